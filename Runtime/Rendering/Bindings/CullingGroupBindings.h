#pragma once
// The internal calls of the managed CullingGroup. The native group's address lives in the script
// object's "m_Ptr"; a call on a null object or a disposed group raises
// System.NullReferenceException "GetRef", except Dispose and FinalizerFailure, which then do
// nothing more. Main thread only, except FinalizerFailure, which the runtime's finalizer thread
// makes: it logs and only queues the group for disposal on the main thread.
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class CullingGroup;

namespace CullingGroupBindings
{
// Null for a null object or a disposed group.
CullingGroup* GetNativeCullingGroup(ScriptingObjectPtr self);

void Init(ScriptingObjectPtr self);
void Dispose(ScriptingObjectPtr self);
void FinalizerFailure(ScriptingObjectPtr self);
bool get_enabled(ScriptingObjectPtr self);
void set_enabled(ScriptingObjectPtr self, bool enabled);
ScriptingObjectPtr get_targetCamera(ScriptingObjectPtr self);
void set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera);
void SetBoundingSpheres(ScriptingObjectPtr self, ScriptingArrayPtr spheres);
void SetBoundingSphereCount(ScriptingObjectPtr self, int32_t count);
void EraseSwapBack(ScriptingObjectPtr self, int32_t index);
// A negative first index raises System.IndexOutOfRangeException "firstIndex must not be negative.".
int32_t QueryIndices(ScriptingObjectPtr self, bool visible, int32_t distanceIndex, int32_t options,
                     ScriptingArrayPtr result, int32_t firstIndex);
// An index outside [0, count) raises System.IndexOutOfRangeException "Sphere index is out of range.".
// IsVisible answers the last reported visibility, GetDistance the current band.
bool IsVisible(ScriptingObjectPtr self, int32_t index);
int32_t GetDistance(ScriptingObjectPtr self, int32_t index);
void SetBoundingDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances);
void SetDistanceReferencePoint(ScriptingObjectPtr self, ScriptingObjectPtr transform);
void INTERNAL_CALL_SetDistanceReferencePoint(ScriptingObjectPtr self, const Vector3f* point);
} // namespace CullingGroupBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(CullingGroup);

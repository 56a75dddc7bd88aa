#include "Runtime/Rendering/Bindings/CullingGroupBindings.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Rendering/CullingGroup.h"

#include <cstring>

namespace
{
// The managed class keeps the group's address in its first field, "m_Ptr": read where it lies
// rather than looked up by name on every call.
void* CullingGroupRecordSlot(ScriptingObjectPtr self)
{
    return reinterpret_cast<char*>(self) + GetScriptingObjectLayout().headerSize;
}

void SetCullingGroupRecord(ScriptingObjectPtr self, CullingGroup* group)
{
    std::memcpy(CullingGroupRecordSlot(self), &group, sizeof(group));
}

CullingGroup& GetRefCullingGroupBindings(ScriptingObjectPtr self)
{
    CullingGroup* group = CullingGroupBindings::GetNativeCullingGroup(self);
    if (group == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    return *group;
}

// The group of a sphere index; outside [0, count) the script gets an exception.
const CullingGroup& GroupOfSphereOrRaise(ScriptingObjectPtr self, int32_t index)
{
    const CullingGroup& group = GetRefCullingGroupBindings(self);
    if (index < 0 || index >= group.GetBoundingSphereCount())
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
    return group;
}
} // namespace

namespace CullingGroupBindings
{
CullingGroup* GetNativeCullingGroup(ScriptingObjectPtr self)
{
    CullingGroup* group = nullptr;
    if (self != nullptr)
        std::memcpy(&group, CullingGroupRecordSlot(self), sizeof(group));
    return group;
}

void Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    if (CullingGroupManager* manager = GetCullingGroupManager())
        manager->DisposeQueuedCullingGroups();
    // Weak: the group must not keep its owner from being finalized.
    CullingGroup* group = NIMBO_NEW(CullingGroup, kMemCulling, ScriptingGCHandleNewWeak(self));
    SetCullingGroupRecord(self, group);
}

// A group already disposed has nothing left to free: a second Dispose does nothing.
void Dispose(ScriptingObjectPtr self)
{
    CullingGroup* group = GetNativeCullingGroup(self);
    if (group == nullptr)
        return;
    SetCullingGroupRecord(self, nullptr);
    if (CullingGroupManager* manager = GetCullingGroupManager())
        manager->DestroyCullingGroup(group);
    else
        NIMBO_DELETE(group, kMemCulling);
}

// Runs on the finalizer thread, where nothing may be raised.
void FinalizerFailure(ScriptingObjectPtr self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This "
                "will likely result in a crash.");
    CullingGroup* group = GetNativeCullingGroup(self);
    if (group == nullptr)
        return;
    SetCullingGroupRecord(self, nullptr);
    // The manager's list belongs to the main thread: the group is disposed there, not here.
    // Without a manager (shut down) no list holds the group any more.
    if (CullingGroupManager* manager = GetCullingGroupManager())
        manager->QueueDisposal(group);
    else
        NIMBO_DELETE(group, kMemCulling);
}

bool get_enabled(ScriptingObjectPtr self)
{
    return GetRefCullingGroupBindings(self).IsEnabled();
}

void set_enabled(ScriptingObjectPtr self, bool enabled)
{
    GetRefCullingGroupBindings(self).SetEnabled(enabled);
}

ScriptingObjectPtr get_targetCamera(ScriptingObjectPtr self)
{
    const int32_t camera = GetRefCullingGroupBindings(self).GetTargetCamera();
    return camera != 0 ? ScriptingWrapperForInstanceID(camera) : nullptr;
}

void set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    GetRefCullingGroupBindings(self).SetTargetCamera(ScriptingObjectToInstanceID(camera));
}

void SetBoundingSpheres(ScriptingObjectPtr self, ScriptingArrayPtr spheres)
{
    CullingGroup& group = GetRefCullingGroupBindings(self);
    const size_t length = GetScriptingArrayLength(spheres);
    const Sphere* first =
        length != 0 ? static_cast<const Sphere*>(ScriptingArrayElementAddress(spheres, 0, sizeof(Sphere))) : nullptr;
    group.SetBoundingSpheres(reinterpret_cast<ScriptingObjectPtr>(spheres), first, int(length));
}

void SetBoundingSphereCount(ScriptingObjectPtr self, int32_t count)
{
    GetRefCullingGroupBindings(self).SetBoundingSphereCount(count);
}

void EraseSwapBack(ScriptingObjectPtr self, int32_t index)
{
    GetRefCullingGroupBindings(self).EraseSwapBack(index);
}

int32_t QueryIndices(ScriptingObjectPtr self, bool visible, int32_t distanceIndex, int32_t options,
                     ScriptingArrayPtr result, int32_t firstIndex)
{
    // Checked before the group is looked up: a disposed group given a negative index reports the index.
    if (firstIndex < 0)
        RaiseIndexOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = GetRefCullingGroupBindings(self);
    const size_t length = GetScriptingArrayLength(result);
    int32_t* indices =
        length != 0 ? static_cast<int32_t*>(ScriptingArrayElementAddress(result, 0, sizeof(int32_t))) : nullptr;
    // A given but empty array holds nothing: the scan covers no sphere.
    if (result != nullptr && length == 0)
        return 0;
    return group.QueryIndices(visible, distanceIndex, options, indices, int(length), firstIndex);
}

// What the script was last told: a cull by another camera leaves it as the target camera saw it.
bool IsVisible(ScriptingObjectPtr self, int32_t index)
{
    return (GroupOfSphereOrRaise(self, index).GetPreviousState(index) & kCullingGroupVisibleBit) != 0;
}

int32_t GetDistance(ScriptingObjectPtr self, int32_t index)
{
    return GroupOfSphereOrRaise(self, index).GetState(index) & kCullingGroupDistanceMask;
}

void SetBoundingDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    CullingGroup& group = GetRefCullingGroupBindings(self);
    const size_t length = GetScriptingArrayLength(distances);
    const float* values =
        length != 0 ? static_cast<const float*>(ScriptingArrayElementAddress(distances, 0, sizeof(float))) : nullptr;
    group.SetBoundingDistances(values, int(length));
}

void SetDistanceReferencePoint(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    GetRefCullingGroupBindings(self).SetDistanceReferenceTransform(ScriptingObjectToInstanceID(transform));
}

void INTERNAL_CALL_SetDistanceReferencePoint(ScriptingObjectPtr self, const Vector3f* point)
{
    GetRefCullingGroupBindings(self).SetDistanceReferencePoint(*point);
}
} // namespace CullingGroupBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    CullingGroup,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.CullingGroup", CullingGroupBindings, Init, Dispose,
                                 FinalizerFailure, get_enabled, set_enabled, get_targetCamera,
                                 set_targetCamera, SetBoundingSpheres, SetBoundingSphereCount, EraseSwapBack,
                                 QueryIndices, IsVisible, GetDistance, SetBoundingDistances,
                                 SetDistanceReferencePoint, INTERNAL_CALL_SetDistanceReferencePoint))

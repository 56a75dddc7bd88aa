/*
 * Forwards the managed LODGroup calls to the native group, resolving self anew on each call.
 * Levels arrive as parallel arrays plus one flat list of renderer ids; Internal_SetLODs assembles
 * them in a local list and hands it over only once it is complete and valid. Levels are read back
 * one at a time through a range check. The cross-fade duration belongs to the global manager, not
 * to a group.
 */
#include "Runtime/ScriptingAPI/LODGroupBindings.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <algorithm>

namespace
{
// The raise does not return, so callers always get a live group.
LODGroup& LODGroupSelf(ScriptingObjectPtr self)
{
    LODGroup* group = ScriptingObjectToNative<LODGroup>(self);
    if (group == nullptr)
        RaiseNullReferenceException();
    return *group;
}

// With 3 levels, 0 to 2 are accepted, while -1 and 3 raise. The result refers to the level in the
// group, so read it before the levels are replaced.
const LOD& LevelOf(LODGroup& group, int32_t level)
{
    if (level < 0 || level >= group.GetLODCount())
        RaiseIndexOutOfRangeException("LOD index %d is out of range.", level);
    return group.GetLODs()[size_t(level)];
}

// Counts a null array as empty, so callers need no null check of their own.
size_t LengthOf(ScriptingArrayPtr array)
{
    return array != nullptr ? ScriptingArrayLength(array) : 0;
}

// T must match the managed element type, because its size is the stride. The index is not checked
// here; callers keep it below LengthOf.
template <typename T>
T ElementOf(ScriptingArrayPtr array, size_t index)
{
    return *static_cast<const T*>(ScriptingArrayElementAddress(array, index, sizeof(T)));
}
} // namespace

namespace LODGroupBindings
{
void INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* value)
{
    *value = LODGroupSelf(self).GetLocalReferencePoint();
}
void INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value)
{
    LODGroupSelf(self).SetLocalReferencePoint(*value);
}
float get_size(ScriptingObjectPtr self)
{
    return LODGroupSelf(self).GetSize();
}
void set_size(ScriptingObjectPtr self, float value)
{
    LODGroupSelf(self).SetSize(value);
}
int32_t get_lodCount(ScriptingObjectPtr self)
{
    return LODGroupSelf(self).GetLODCount();
}
int32_t get_fadeMode(ScriptingObjectPtr self)
{
    return LODGroupSelf(self).GetFadeMode();
}
void set_fadeMode(ScriptingObjectPtr self, int32_t value)
{
    LODGroupSelf(self).SetFadeMode(value);
}
uint8_t get_animateCrossFading(ScriptingObjectPtr self)
{
    // Flags cross the boundary as one byte: exactly 0 or 1 going out, any non-zero value taken as
    // true coming in.
    return LODGroupSelf(self).GetAnimateCrossFading() ? 1 : 0;
}
void set_animateCrossFading(ScriptingObjectPtr self, uint8_t value)
{
    LODGroupSelf(self).SetAnimateCrossFading(value != 0);
}
uint8_t get_enabled(ScriptingObjectPtr self)
{
    return LODGroupSelf(self).GetEnabled() ? 1 : 0;
}
void set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    LODGroupSelf(self).SetEnabled(value != 0);
}

float get_crossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManager();
    // Without a manager the duration reads as 0, a value the setter would refuse.
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0f;
}
void set_crossFadeAnimationDuration(float value)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!(value > 0.0f))
        RaiseArgumentException("Duration must be positive.");
    // Without a manager a valid value is dropped silently.
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(value);
}

void RecalculateBounds(ScriptingObjectPtr self)
{
    LODGroupSelf(self).RecalculateBounds();
}
void ForceLOD(ScriptingObjectPtr self, int32_t index)
{
    // The index is passed on unchecked, unlike the level getters.
    LODGroupSelf(self).ForceLOD(index);
}

void Internal_SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr heights, ScriptingArrayPtr widths,
                      ScriptingArrayPtr rendererCounts, ScriptingArrayPtr rendererIDs)
{
    LODGroup& group = LODGroupSelf(self);
    // The shortest array decides: lengths 3, 3 and 2 give two levels. If one of the three is null
    // the count is 0, and the group is given an empty list.
    size_t count = std::min(LengthOf(heights), std::min(LengthOf(widths), LengthOf(rendererCounts)));
    if (count > size_t(kMaximumLODLevels))
    {
        ReportLogMessage(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping",
                                kMaximumLODLevels),
                         0, __FILE__, __LINE__, kLogModeWarning, group.GetInstanceID(), 0, 0);
        // Levels beyond the maximum are dropped from the end; the call goes on with the rest.
        count = kMaximumLODLevels;
    }
    std::vector<LOD> levels(count);
    for (size_t i = 0; i < count; ++i)
    {
        // Clamping comes before the order check, so heights 1.5 and 1.2 both become 1.0 and the
        // second level is then refused as equal.
        levels[i].screenRelativeHeight = std::clamp(ElementOf<float>(heights, i), 0.0f, 1.0f);
        levels[i].fadeTransitionWidth = std::clamp(ElementOf<float>(widths, i), 0.0f, 1.0f);
        // Heights must fall strictly from level to level: 0.6, 0.3, 0.1 passes, while 0.6, 0.6
        // fails.
        if (i > 0 && levels[i].screenRelativeHeight >= levels[i - 1].screenRelativeHeight)
        {
            ReportLogMessage("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal "
                             "to a higher detail LOD level.",
                             0, __FILE__, __LINE__, kLogModeError, group.GetInstanceID(), 0, 0);
            // Only the local list has been filled so far, so the group keeps its former levels.
            return;
        }
    }
    // Renderer ids run level after level; a count past what the ids hold takes what is there.
    const size_t idCount = LengthOf(rendererIDs);
    // Runs on across levels and is not reset. Counts 2 and 1 with ids 10, 11, 12 give level 0 the
    // ids 10 and 11, and level 1 the id 12.
    size_t next = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // A negative count adds no renderers and uses up no ids.
        const int32_t stated = ElementOf<int32_t>(rendererCounts, i);
        for (int32_t r = 0; r < stated && next < idCount; ++r, ++next)
            levels[i].renderers.push_back({PPtr<Renderer>::FromInstanceID(ElementOf<int32_t>(rendererIDs, next))});
    }
    group.SetLODs(levels);
    // Must follow SetLODs, so that the bounds are worked out with the new levels in place.
    group.RecalculateBounds();
}

float Internal_GetLODHeight(ScriptingObjectPtr self, int32_t level)
{
    LODGroup& group = LODGroupSelf(self);
    return LevelOf(group, level).screenRelativeHeight;
}
float Internal_GetLODFadeWidth(ScriptingObjectPtr self, int32_t level)
{
    LODGroup& group = LODGroupSelf(self);
    return LevelOf(group, level).fadeTransitionWidth;
}
// Builds a new managed array for one level, or returns null when the Renderer class or the array
// cannot be had.
ScriptingArrayPtr Internal_GetLODRenderers(ScriptingObjectPtr self, int32_t level)
{
    LODGroup& group = LODGroupSelf(self);
    const LOD& lod = LevelOf(group, level);
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Renderer");
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(klass, sizeof(void*), lod.renderers.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < lod.renderers.size(); ++i)
    {
        Renderer* renderer = lod.renderers[i].renderer;
        // A missing renderer leaves a null at its index, so the array keeps the length and order
        // of the level.
        ScriptingArraySetRef(array, i, renderer != nullptr ? ScriptingWrapperFor(renderer) : nullptr);
    }
    return array;
}
} // namespace LODGroupBindings

// Spares repeating the managed class name in each entry below.
#define LODGROUP_CALL(name) SCRIPTING_INTERNAL_CALL("NimboEngine.LODGroup", LODGroupBindings, name)
DEFINE_SCRIPTING_INTERNAL_CALLS(LODGroup,
    LODGROUP_CALL(INTERNAL_get_localReferencePoint), LODGROUP_CALL(INTERNAL_set_localReferencePoint),
    LODGROUP_CALL(get_size), LODGROUP_CALL(set_size), LODGROUP_CALL(get_lodCount),
    LODGROUP_CALL(get_fadeMode), LODGROUP_CALL(set_fadeMode),
    LODGROUP_CALL(get_animateCrossFading), LODGROUP_CALL(set_animateCrossFading),
    LODGROUP_CALL(get_enabled), LODGROUP_CALL(set_enabled),
    LODGROUP_CALL(get_crossFadeAnimationDuration), LODGROUP_CALL(set_crossFadeAnimationDuration),
    LODGROUP_CALL(RecalculateBounds), LODGROUP_CALL(ForceLOD), LODGROUP_CALL(Internal_SetLODs),
    LODGROUP_CALL(Internal_GetLODHeight), LODGROUP_CALL(Internal_GetLODFadeWidth),
    LODGROUP_CALL(Internal_GetLODRenderers))

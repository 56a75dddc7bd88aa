/*
 * Serves the managed LODGroup class: a function with a self reference resolves it to the native
 * LODGroup through ScriptingSelf and forwards to it, while the two cross-fade duration calls take
 * no self and go to the LODGroupManager. SetLODs and GetLODs do more, moving levels between native
 * LOD records and the managed LOD structs that lie inside an array. Both must have the field
 * offsets from GetManagedLODLayout before they address elements with ManagedLODElement and copy
 * single fields with memcpy. The table at the end ties the functions to the managed class.
 */
#include "Runtime/Meshes/Bindings/LODGroupBindings.h"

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
#include <cstring>
#include <vector>

namespace
{
// Where the managed LOD struct keeps its fields inside an array element, asked of the runtime:
// its layout follows the runtime's packing (16 bytes on 64-bit targets), not a fixed one.
struct ManagedLODLayout
{
    // Element class from which GetLODs creates its array. The offsets below count from the start
    // of an array element, with no object header in front.
    ScriptingClassHandle klass = nullptr;
    size_t height = 0;
    size_t fadeWidth = 0;
    size_t renderers = 0;
};

// Looks a field up by name and converts its offset for use inside an array element. The runtime
// counts from the start of a boxed object, but array elements carry no header, so its size is
// taken off: with a 16-byte header, a field at 24 lies at 8 in the element. On failure offset is
// left untouched.
bool ManagedLODFieldOffset(ScriptingClassHandle klass, const char* name, size_t& offset)
{
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, name);
    const size_t header = GetScriptingObjectLayout().headerSize;
    // An offset smaller than the header would wrap to a huge size_t in the subtraction below.
    if (field == nullptr || ScriptingFieldGetOffset(field) < header)
        return false;
    offset = ScriptingFieldGetOffset(field) - header;
    return true;
}

// Stops at the first class or field that is not found, leaving the later offsets at 0, so callers
// may use the layout only after a true result. The names must match the managed struct's fields
// exactly.
bool GetManagedLODLayout(ManagedLODLayout& layout)
{
    layout.klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "LOD");
    return layout.klass != nullptr && ManagedLODFieldOffset(layout.klass, "screenRelativeTransitionHeight", layout.height) &&
           ManagedLODFieldOffset(layout.klass, "fadeTransitionWidth", layout.fadeWidth) &&
           ManagedLODFieldOffset(layout.klass, "renderers", layout.renderers);
}

// The stride is read from the array's own class, so it follows the runtime's packing as the
// offsets do. The index is not checked here; both callers loop within the array's length.
char* ManagedLODElement(ScriptingArrayPtr array, size_t index)
{
    const size_t stride = size_t(ScriptingArrayGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(array))));
    return static_cast<char*>(ScriptingArrayElementAddress(array, index, stride));
}
} // namespace

namespace LODGroupBindings
{
void INTERNAL_get_localReferencePoint(ScriptingObjectPtr self, Vector3f* value)
{
    *value = ScriptingSelf<LODGroup>(self).GetLocalReferencePoint();
}
void INTERNAL_set_localReferencePoint(ScriptingObjectPtr self, const Vector3f* value)
{
    ScriptingSelf<LODGroup>(self).SetLocalReferencePoint(*value);
}
float get_size(ScriptingObjectPtr self)
{
    return ScriptingSelf<LODGroup>(self).GetSize();
}
void set_size(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<LODGroup>(self).SetSize(value);
}
int32_t get_lodCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<LODGroup>(self).GetLODCount();
}
int32_t get_fadeMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<LODGroup>(self).GetFadeMode();
}
void set_fadeMode(ScriptingObjectPtr self, int32_t value)
{
    ScriptingSelf<LODGroup>(self).SetFadeMode(value);
}
// Booleans cross the boundary as one byte: getters return exactly 1 or 0, setters take any
// non-zero value as true.
uint8_t get_animateCrossFading(ScriptingObjectPtr self)
{
    return ScriptingSelf<LODGroup>(self).GetAnimateCrossFading() ? 1 : 0;
}
void set_animateCrossFading(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<LODGroup>(self).SetAnimateCrossFading(value != 0);
}
uint8_t get_enabled(ScriptingObjectPtr self)
{
    return ScriptingSelf<LODGroup>(self).GetEnabled() ? 1 : 0;
}
void set_enabled(ScriptingObjectPtr self, uint8_t value)
{
    ScriptingSelf<LODGroup>(self).SetEnabled(value != 0);
}

// Shared by all groups, hence no self; reads as 0 while there is no manager.
float get_crossFadeAnimationDuration()
{
    const LODGroupManager* manager = GetLODGroupManager();
    return manager != nullptr ? manager->GetCrossFadeAnimationDuration() : 0.0f;
}
void set_crossFadeAnimationDuration(float value)
{
    // The negated test also refuses NaN, which value <= 0 would let through. It runs before the
    // manager lookup, so a bad duration raises even when there is no manager to store a good one.
    if (!(value > 0.0f))
        RaiseArgumentException("Duration must be positive.");
    if (LODGroupManager* manager = GetLODGroupManager())
        manager->SetCrossFadeAnimationDuration(value);
}

void RecalculateBounds(ScriptingObjectPtr self)
{
    ScriptingSelf<LODGroup>(self).RecalculateBounds();
}
void ForceLOD(ScriptingObjectPtr self, int32_t index)
{
    ScriptingSelf<LODGroup>(self).ForceLOD(index);
}

// Collects every level in a local vector and hands it over only at the end, so an early return
// leaves the group's former levels in place.
void SetLODs(ScriptingObjectPtr self, ScriptingArrayPtr lods)
{
    LODGroup& group = ScriptingSelf<LODGroup>(self);
    ManagedLODLayout layout;
    if (!GetManagedLODLayout(layout))
        return;
    size_t count = GetScriptingArrayLength(lods);
    if (count > size_t(kMaximumLODLevels))
    {
        ReportLogMessage(Format("SetLODs: Attempting to set more then the maximum number of LODS (%i) clamping",
                                kMaximumLODLevels),
                         0, __FILE__, __LINE__, kLogModeWarning, group.GetInstanceID(), 0, 0);
        // With ten elements given, the first eight are used and the last two are never read.
        count = kMaximumLODLevels;
    }
    std::vector<LOD> levels(count);
    for (size_t i = 0; i < count; ++i)
    {
        const char* element = ManagedLODElement(lods, i);
        float height;
        float width;
        ScriptingArrayPtr renderers;
        std::memcpy(&height, element + layout.height, sizeof(height));
        std::memcpy(&width, element + layout.fadeWidth, sizeof(width));
        std::memcpy(&renderers, element + layout.renderers, sizeof(renderers));
        // Clamping comes before the comparison, so heights of 1.5 and 1.2 both become 1 and the
        // second is refused. Equal heights fail too: 0.6, 0.3, 0.3 stops at the third level.
        levels[i].screenRelativeHeight = std::clamp(height, 0.0f, 1.0f);
        if (i > 0 && levels[i].screenRelativeHeight >= levels[i - 1].screenRelativeHeight)
        {
            ReportLogMessage("SetLODs: Attempting to set LOD where the screen relative size is greater then or equal "
                             "to a higher detail LOD level.",
                             0, __FILE__, __LINE__, kLogModeError, group.GetInstanceID(), 0, 0);
            return;
        }
        levels[i].fadeTransitionWidth = std::clamp(width, 0.0f, 1.0f);
        const size_t rendererCount = GetScriptingArrayLength(renderers);
        for (size_t r = 0; r < rendererCount; ++r)
        {
            Renderer* renderer = ScriptingObjectToNative<Renderer>(ScriptingArrayGetRef(renderers, r));
            // A null entry is kept as instance ID 0 rather than skipped, so later renderers keep
            // their index.
            levels[i].renderers.push_back({PPtr<Renderer>::FromInstanceID(renderer != nullptr ? renderer->GetInstanceID() : 0)});
        }
    }
    group.SetLODs(levels);
    // Has to follow SetLODs so that the bounds are worked out from the new levels.
    group.RecalculateBounds();
}

// Creates fresh managed arrays on each call, one for the levels and one per level for its
// renderers. A group without levels gives an empty array; null means that a class, field or
// allocation was not available.
ScriptingArrayPtr GetLODs(ScriptingObjectPtr self)
{
    LODGroup& group = ScriptingSelf<LODGroup>(self);
    ManagedLODLayout layout;
    ScriptingClassHandle rendererClass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Renderer");
    if (!GetManagedLODLayout(layout) || rendererClass == nullptr)
        return nullptr;
    const std::vector<LOD>& levels = group.GetLODs();
    ScriptingArrayPtr lods = ScriptingArrayNew(layout.klass, 0, levels.size());
    if (lods == nullptr)
        return nullptr;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        const LOD& level = levels[i];
        ScriptingArrayPtr renderers = ScriptingArrayNew(rendererClass, sizeof(void*), level.renderers.size());
        if (renderers == nullptr)
            return nullptr;
        for (size_t r = 0; r < level.renderers.size(); ++r)
        {
            Renderer* renderer = level.renderers[r].renderer;
            // Slots whose renderer no longer resolves stay in the array as null, which keeps its
            // length equal to the native list.
            ScriptingArraySetRef(renderers, r, renderer != nullptr ? ScriptingWrapperFor(renderer) : nullptr);
        }
        char* element = ManagedLODElement(lods, i);
        std::memcpy(element + layout.height, &level.screenRelativeHeight, sizeof(float));
        std::memcpy(element + layout.fadeWidth, &level.fadeTransitionWidth, sizeof(float));
        std::memcpy(element + layout.renderers, &renderers, sizeof(renderers));
    }
    return lods;
}
} // namespace LODGroupBindings

// A new internal call needs its name in this list besides its declaration in the header.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    LODGroup,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.LODGroup", LODGroupBindings, INTERNAL_get_localReferencePoint,
                                 INTERNAL_set_localReferencePoint, get_size, set_size, get_lodCount,
                                 get_fadeMode, set_fadeMode, get_animateCrossFading, set_animateCrossFading,
                                 get_enabled, set_enabled, get_crossFadeAnimationDuration,
                                 set_crossFadeAnimationDuration, RecalculateBounds, ForceLOD, SetLODs,
                                 GetLODs))

/*
 * Gives scripts access to the baked light probes: positions and coefficients go out as new managed
 * arrays, replacement coefficients come in after a length check, and a probe can be interpolated
 * at a point. The array getters share NewLightProbesArray, which looks up the element class and
 * copies the values in one block. The probe group calls only check self, and their getter uses the
 * same helper to return an empty array. The tables at the end tie each namespace to its managed
 * class.
 */
#include "Runtime/Rendering/Bindings/LightProbesBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/Rendering/LightProbes.h"

#include <cstring>

namespace
{
// The pointer to member picks the entry, so one function serves every element class. A missing
// table and an empty entry end in the same engine exception, and callers therefore need no null
// check on the class.
ScriptingClassHandle LightProbesCommonClass(ScriptingClassPtr CommonScriptingClasses::*member)
{
    const CommonScriptingClasses* classes = GetCommonScriptingClasses();
    ScriptingClassHandle klass = classes != nullptr ? classes->*member : nullptr;
    if (klass == nullptr)
        RaiseEngineException("The array class is not available");
    return klass;
}

// The values are copied as raw bytes, so elementSize must be the size of both the native struct
// and the managed element: 4 positions copy 4 * sizeof(Vector3f) bytes.
ScriptingArrayPtr NewLightProbesArray(ScriptingClassPtr CommonScriptingClasses::*member, size_t elementSize,
                                      const void* values, size_t count)
{
    ScriptingArrayPtr array = ScriptingArrayNew(LightProbesCommonClass(member), int(elementSize), count);
    // With a count of 0 there is no element 0 to address and values may be null, as in the probe
    // group getter. A failed allocation is passed on as null.
    if (array != nullptr && count != 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, elementSize), values, count * elementSize);
    return array;
}
} // namespace

namespace LightProbesBindings
{
void INTERNAL_CALL_GetInterpolatedProbe(const Vector3f* position, ScriptingObjectPtr renderer,
                                        SphericalHarmonicsL2* coefficients)
{
    // Filled anew for each call and passed along for the case without probe cells, where the
    // ambient probe is the answer.
    LightingEnvironment environment;
    environment.Set();
    // The renderer is optional, so it is converted without raising, unlike self elsewhere. Its
    // cached cell is copied into a local, and whatever the search does to that local leaves the
    // renderer's cache alone.
    const Renderer* native = ScriptingObjectToNative<Renderer>(renderer);
    int tetIndex = native != nullptr ? native->GetRendererData().lightProbeTetIndex : -1;
    GetInterpolatedProbeOrAmbient(environment, *position, tetIndex, *coefficients);
}

ScriptingArrayPtr get_positions(ScriptingObjectPtr self)
{
    // The script receives a copy; writing to its elements does not move the asset's probes.
    const LightProbes& probes = ScriptingSelf<LightProbes>(self);
    return NewLightProbesArray(&CommonScriptingClasses::vector3, sizeof(Vector3f), probes.GetPositions(),
                               size_t(probes.GetProbeCount()));
}

ScriptingArrayPtr get_bakedProbes(ScriptingObjectPtr self)
{
    // Uses the number of stored coefficients and not the probe count, so the copy stays within the
    // coefficient buffer even if the two differ. Edits to the returned array take effect only
    // through set_bakedProbes.
    const LightProbes& probes = ScriptingSelf<LightProbes>(self);
    return NewLightProbesArray(&CommonScriptingClasses::sphericalHarmonicsL2, sizeof(SphericalHarmonicsL2),
                               probes.GetBakedCoefficients(), size_t(probes.GetBakedCoefficientCount()));
}

void set_bakedProbes(ScriptingObjectPtr self, ScriptingArrayPtr probes)
{
    LightProbes& native = ScriptingSelf<LightProbes>(self);
    // For an asset with 8 probes only a length of 8 passes; 7, 9 or a null array raise before
    // anything is stored.
    const size_t count = probes != nullptr ? GetScriptingArrayLength(probes) : 0;
    // A null array counts as empty: it is accepted by an asset without probes.
    if (count != size_t(native.GetProbeCount()))
        RaiseArgumentException("Coefficients array must have the same amount of elements as the probe count.");
    // The address of element 0 is requested only when that element exists; an empty input passes
    // null with a count of 0.
    const auto* values = count != 0 ? static_cast<const SphericalHarmonicsL2*>(
                                          ScriptingArrayElementAddress(probes, 0, sizeof(SphericalHarmonicsL2)))
                                    : nullptr;
    native.SetBakedCoefficients(values, int(count));
}

int32_t get_count(ScriptingObjectPtr self)
{
    return ScriptingSelf<LightProbes>(self).GetProbeCount();
}

int32_t get_cellCount(ScriptingObjectPtr self)
{
    // A cell is one tetrahedron between probes, so this number is separate from the probe count.
    return ScriptingSelf<LightProbes>(self).GetTetrahedraCount();
}
} // namespace LightProbesBindings

namespace LightProbeGroupBindings
{
ScriptingArrayPtr get_probePositions(ScriptingObjectPtr self)
{
    // Only the presence of a native object matters, since nothing is read from it.
    if (ScriptingObjectToNative<LightProbeGroup>(self) == nullptr)
        RaiseNullReferenceException();
    return NewLightProbesArray(&CommonScriptingClasses::vector3, sizeof(Vector3f), nullptr, 0);
}

// The array is left unnamed because it is ignored: after any assignment get_probePositions still
// returns an empty array.
void set_probePositions(ScriptingObjectPtr self, ScriptingArrayPtr)
{
    if (ScriptingObjectToNative<LightProbeGroup>(self) == nullptr)
        RaiseNullReferenceException();
}
} // namespace LightProbeGroupBindings

// There is one table per managed class, matching the two declarations in the header; a call added
// above needs an entry in the right one.
DEFINE_SCRIPTING_INTERNAL_CALLS(LightProbes,
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbes", LightProbesBindings, INTERNAL_CALL_GetInterpolatedProbe),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbes", LightProbesBindings, get_positions),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbes", LightProbesBindings, get_bakedProbes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbes", LightProbesBindings, set_bakedProbes),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbes", LightProbesBindings, get_count),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbes", LightProbesBindings, get_cellCount))

DEFINE_SCRIPTING_INTERNAL_CALLS(LightProbeGroup,
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbeGroup", LightProbeGroupBindings, get_probePositions),
    SCRIPTING_INTERNAL_CALL("NimboEngine.LightProbeGroup", LightProbeGroupBindings, set_probePositions))

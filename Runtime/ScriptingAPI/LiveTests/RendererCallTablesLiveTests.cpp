// The renderer, mesh filter, skinned renderer and property block call tables as the player's
// registration pass binds them: every name once, none missing.
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/StartupServices.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
// The test runs the real registration pass with a counting function in place of the binder, then
// looks up how often each listed name came by. The arrays hold bare method names, and the test
// puts the class in front to form the full name, such as "NimboEngine.Renderer::get_enabled". A
// name that is registered but not listed here goes unnoticed, so a new call has to be added to its
// array to be covered.
const char* const kRendererCallNames[] = {
    // Renderer
    "get_enabled", "set_enabled", "get_shadowCastingMode", "set_shadowCastingMode", "get_castShadows",
    "set_castShadows", "get_receiveShadows", "set_receiveShadows", "get_motionVectorGenerationMode",
    "set_motionVectorGenerationMode", "get_isVisible", "get_useLightProbes", "set_useLightProbes",
    "get_lightProbeUsage", "set_lightProbeUsage", "get_reflectionProbeUsage", "set_reflectionProbeUsage",
    "get_lightProbeProxyVolumeOverride", "set_lightProbeProxyVolumeOverride", "get_probeAnchor", "set_probeAnchor",
    "get_material", "get_materials", "get_sharedMaterial", "get_sharedMaterials", "set_material",
    "set_sharedMaterial", "set_materials", "set_sharedMaterials", "INTERNAL_get_bounds",
    "INTERNAL_get_worldToLocalMatrix", "INTERNAL_get_localToWorldMatrix", "get_lightmapIndex",
    "get_realtimeLightmapIndex", "set_lightmapIndex", "set_realtimeLightmapIndex", "INTERNAL_get_lightmapScaleOffset",
    "INTERNAL_get_realtimeLightmapScaleOffset", "INTERNAL_set_lightmapScaleOffset",
    "INTERNAL_set_realtimeLightmapScaleOffset", "get_isPartOfStaticBatch", "get_staticBatchIndex",
    "SetStaticBatchInfo", "get_staticBatchRootTransform", "set_staticBatchRootTransform", "SetPropertyBlock",
    "GetPropertyBlock", "get_sortingLayerID", "set_sortingLayerID", "get_sortingLayerName", "set_sortingLayerName",
    "get_sortingOrder", "set_sortingOrder", "GetClosestReflectionProbesInternal"};

// get_sharedMesh and set_sharedMesh also occur under MeshFilter. The class prefix keeps the two
// pairs apart in the counts.
const char* const kSkinnedCallNames[] = {
    "get_bones", "set_bones", "get_rootBone", "set_rootBone", "get_quality", "set_quality", "get_sharedMesh",
    "set_sharedMesh", "get_updateWhenOffscreen", "set_updateWhenOffscreen", "get_skinnedMotionVectors",
    "set_skinnedMotionVectors", "INTERNAL_get_localBounds", "INTERNAL_set_localBounds", "BakeMesh",
    "GetBlendShapeWeight", "SetBlendShapeWeight"};

// Added after the size check in the test, so a change to this list leaves the 77 there as it is.
const char* const kPropertyBlockCallNames[] = {
    "InitBlock", "DestroyBlock", "get_isEmpty", "Clear", "SetFloat", "INTERNAL_CALL_SetVector",
    "INTERNAL_CALL_SetColor", "INTERNAL_CALL_SetMatrix", "SetTexture", "SetBuffer", "GetFloat",
    "INTERNAL_CALL_GetVector", "INTERNAL_CALL_GetMatrix", "GetTexture", "SetFloatArrayImpl", "SetFloatArrayImplList",
    "SetVectorArrayImpl", "SetVectorArrayImplList", "SetMatrixArrayImpl", "SetMatrixArrayImplList", "GetFloatArray",
    "GetVectorArray", "GetMatrixArray", "GetFloatArrayImplList", "GetVectorArrayImplList", "GetMatrixArrayImplList"};

// At file scope because the binder is a plain function pointer and can carry no state. It holds
// every name the pass registers, not only the listed ones.
std::map<std::string, int> s_RendererTableCounts;
void CountRendererTableCall(const ScriptingInternalCall& call)
{
    // A name seen for the first time starts at 0, so one registration gives 1 and a duplicate
    // gives 2.
    ++s_RendererTableCounts[call.name];
}

TEST(RendererCallTables, EveryNameIsRegisteredExactlyOnce)
{
    std::vector<std::string> names;
    for (const char* name : kRendererCallNames)
        names.push_back(std::string("NimboEngine.Renderer::") + name);
    for (const char* name : {"get_sharedMesh", "set_sharedMesh", "get_mesh", "set_mesh"})
        names.push_back(std::string("NimboEngine.MeshFilter::") + name);
    for (const char* name : {"get_additionalVertexStreams", "set_additionalVertexStreams"})
        names.push_back(std::string("NimboEngine.MeshRenderer::") + name);
    for (const char* name : kSkinnedCallNames)
        names.push_back(std::string("NimboEngine.SkinnedMeshRenderer::") + name);
    // 54 Renderer names, 4 of MeshFilter, 2 of MeshRenderer and 17 of SkinnedMeshRenderer. Adding
    // or dropping one of these means changing this number too.
    ASSERT_EQ(names.size(), 77u);
    for (const char* name : kPropertyBlockCallNames)
        names.push_back(std::string("NimboEngine.MaterialPropertyBlock::") + name);

    s_RendererTableCounts.clear();
    // While the counter is installed, the pass only counts. The previous binder is put back right
    // after it, so that later registrations do not end up in the map.
    ScriptingInternalCallBinder previous = SetScriptingInternalCallBinder(&CountRendererTableCall);
    RegisterAllInternalCalls();
    SetScriptingInternalCallBinder(previous);

    // Collects every offending name, so that one run reports them all instead of stopping at the
    // first.
    std::string wrong;
    for (const std::string& name : names)
    {
        const auto found = s_RendererTableCounts.find(name);
        // A name that was never registered has no entry and counts as 0, so missing and duplicate
        // names fail through the same check.
        const int count = found != s_RendererTableCounts.end() ? found->second : 0;
        if (count != 1)
            wrong += "\n  " + name + " registered " + std::to_string(count) + " times";
    }
    EXPECT_TRUE(wrong.empty()) << wrong;
}
} // namespace

/*
 * Gathers render nodes that share an applied pass into runs and draws each run with one batched or
 * instanced call, or node by node where that is not possible. ApplyPass picks the programs, the
 * pass flags and the instanced layout; Add then collects nodes, CanBatch tells the caller whether
 * a node fits the current run, and Flush draws what was collected. ApplyPass and the property
 * setters do not flush, so the caller flushes before changing the pass or any run property.
 * Reflection probe values reach the draws through the run's property sheet, which the next Add
 * applies to the device.
 */
#include "Runtime/Rendering/BatchRenderer.h"
#include "Runtime/Rendering/ForwardLightsBlock.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/RenderLoopKeywords.h"
#include "Runtime/GfxDevice/RenderNodeDrawing.h"
#include "Runtime/Rendering/RenderNodeStateSetters.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassCache.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cstring>

namespace
{
constexpr int kProbeCubeTextureDimension = 4;

// Builds the name from the parameter's number and a tag bit instead of looking up a string, so the
// run's sheet can address a built-in parameter directly.
FastPropertyName RunBuiltinVectorName(BuiltinShaderVectorParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamVectorBit | uint32_t(param));
    return name;
}

FastPropertyName RunBuiltinTextureName(BuiltinShaderTextureParam param)
{
    FastPropertyName name;
    name.index = static_cast<int32_t>(kBuiltinShaderParamTextureBit | uint32_t(param));
    return name;
}

// The value goes to two places: the device's built-in values at once, and the run's sheet, which
// reaches the shader programs only when ApplyPendingRunProperties next runs.
void SetRunVector(BatchRenderer& run, BuiltinShaderVectorParam param, const Vector4f& value)
{
    run.GetDevice().GetBuiltinParamValues().SetVectorParam(param, value);
    run.GetRunProperties().SetVector(RunBuiltinVectorName(param), value);
    run.MarkRunPropertiesPending();
}

void SetRunCubeTexture(BatchRenderer& run, BuiltinShaderTextureParam param, int32_t textureID)
{
    BuiltinShaderTextureValue& value = run.GetDevice().GetBuiltinParamValues().GetWritableTextureParam(param);
    value.textureID = static_cast<uint32_t>(textureID);
    value.dimension = kProbeCubeTextureDimension;
    run.GetRunProperties().SetTextureId(RunBuiltinTextureName(param), static_cast<uint32_t>(textureID),
                                        kProbeCubeTextureDimension, 0);
    run.MarkRunPropertiesPending();
}

Vector4f ProbeVectorWithW(const Vector3f& v, float w)
{
    return Vector4f(v.x, v.y, v.z, w);
}
} // namespace

// Instancing needs both the caller's permission and the device's support; either one missing turns
// it off for this object's whole life.
BatchRenderer::BatchRenderer(ShaderStateContext& context, RenderNodeQueue& nodes, bool dynamicBatchingAllowed,
                             bool instancingAllowed)
    : m_Device(GetCurrentGfxDevice()), m_Context(&context),
      m_RunProperties(NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader)), m_Run(kMemDynamicArray),
      m_DynamicBatchingAllowed(dynamicBatchingAllowed), m_InstancingAllowed(instancingAllowed && IsInstancingSupported()),
      m_Nodes(&nodes)
{
    m_Run.reserve(128);
}

BatchRenderer::~BatchRenderer()
{
    BatchRendererPass& pass = GetCurrentBatchRendererPass();
    // The current pass outlives this object and may still point at its layout storage, so that
    // pointer is cleared before the storage goes away.
    if (pass.instancedLayout == m_InstancedLayout)
        pass = BatchRendererPass();
    // Nodes still in the run are dropped here, not drawn; the last Flush has to come before
    // destruction.
    m_Run.clear_dealloc();
    m_RunProperties->Release(kMemShader);
}

// Nodes without custom properties share key 0. Without an instanced layout, CanBatch lets a node
// join only when its key equals that of the run's first node.
uint32_t BatchRenderer::GetBatchKey(const RenderNode& node)
{
    return node.rendererData.customProperties != nullptr ? node.customPropertiesHash : 0u;
}

uint32_t BatchRenderer::GetInstancingKey(const RenderNode& node)
{
    return node.rendererData.customProperties != nullptr ? node.customPropertiesLayoutHash : 0u;
}

bool BatchRenderer::IsNodeInstancingCompatible(const RenderNode& node) const
{
    const ShaderPropertySheet* sheet = node.rendererData.customProperties;
    return sheet == nullptr || m_InstancedLayout == nullptr || m_InstancedLayout->IsCompatible(*sheet);
}

// Dynamic batching is published as off; Flush turns it on only for the length of a batched draw.
void BatchRenderer::PublishPass()
{
    BatchRendererPass& pass = GetCurrentBatchRendererPass();
    pass.instancedLayout = m_InstancedLayout;
    pass.allowDynamicBatching = false;
}

// Returns the applied pass, or null when nothing can be drawn; Add and CanBatch then refuse every
// node until a later call succeeds.
const uint32_t* BatchRenderer::ApplyPass(ShaderStateContext& context, SharedMaterialData& material, Shader* shader,
                                         ShaderPass* pass, int passIndex, uint32_t nodeFlags,
                                         bool forbidDynamicBatching, GrabTextureMap* grabMap)
{
    (void)passIndex;
    m_AppliedPass = nullptr;
    if (m_Device == nullptr || pass == nullptr)
    {
        m_InstancedLayout = nullptr;
        PublishPass();
        return nullptr;
    }
    const bool instancing =
        m_InstancingAllowed && pass->HasInstancingVariant() && (nodeFlags & kRenderNodeBatchInstanced) != 0;
    // Set before ApplyMaterialPass, which receives this context. The other branch is needed too:
    // the keyword would otherwise stay on from an earlier instanced pass.
    if (instancing)
        context.keywords.Enable(kKeywordInstancingOn);
    else
        context.keywords.Disable(kKeywordInstancingOn);
    // Only the compatible bit survives from the previous pass. The requested bit records the
    // caller's flag, even if instancing was turned down, and CanBatch compares later nodes with
    // it.
    m_RunState = (m_RunState & kBatchRunCompatible) | (pass->HasInstancingVariant() ? kBatchRunPassInstanced : 0u) |
                 ((nodeFlags & kRenderNodeBatchInstanced) != 0 ? kBatchRunInstancingRequested : 0u);

    SubProgram* chosen[ShaderPass::kStageCount] = {};
    m_AppliedPass = ApplyMaterialPass(material, context, shader, pass, !context.graphicsJobs, grabMap, chosen);

    const RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
    // The mask keeps the mode within 0..3, so once shifted it fills two bits of m_PassFlags. No
    // runtime shader gives mode 0.
    const uint32_t batchingMode = runtime != nullptr ? static_cast<uint32_t>(runtime->GetDisableBatching()) & 3u : 0u;
    m_PassFlags = (m_AppliedPass != nullptr ? kBatchPassCanBatch : 0u) |
                  (forbidDynamicBatching ? kBatchPassForbidDynamicBatching : 0u) |
                  (batchingMode << kBatchPassBatchingModeShift);

    if (m_AppliedPass != nullptr && instancing)
    {
        // The loop indexes chosen, so kInstancedLayoutStageCount must not exceed
        // ShaderPass::kStageCount.
        const GpuProgramParams* programs[kInstancedLayoutStageCount] = {};
        for (int stage = 0; stage < kInstancedLayoutStageCount; ++stage)
            programs[stage] = chosen[stage] != nullptr ? &chosen[stage]->GetParams() : nullptr;
        // The layout is rebuilt only when a stage's program differs by address from the last
        // build, or when no layout is in use. Two materials drawn in turn with the same programs
        // share one build.
        if (m_InstancedLayout == nullptr ||
            std::memcmp(programs, m_LayoutPrograms, sizeof(programs)) != 0)
        {
            std::memcpy(m_LayoutPrograms, programs, sizeof(programs));
            m_LayoutStorage.Build(programs);
        }
        // Set on every call, since a reused layout may now serve another material. It keeps the
        // address of the material's properties, so the material must live as long as the layout is
        // drawn with.
        m_LayoutStorage.defaultValues = &material.properties;
        // A pass whose programs read nothing per instance cannot draw instanced.
        m_InstancedLayout = m_LayoutStorage.maxInstanceCount != 0 ? &m_LayoutStorage : nullptr;
    }
    else
    {
        std::memset(m_LayoutPrograms, 0, sizeof(m_LayoutPrograms));
        m_InstancedLayout = nullptr;
    }
    PublishPass();
    return m_AppliedPass;
}

void BatchRenderer::ApplyPassAndDraw(ShaderStateContext& context, SharedMaterialData& material, Shader* shader,
                                     ShaderPass* pass, int passIndex, GrabTextureMap* grabMap, int nodeIndex,
                                     int subMeshIndex, bool drawNow)
{
    // No node type has a draw of its own for immediate drawing: drawNow draws as any other.
    (void)drawNow;
    // With node flags of 0 ApplyPass turns the keyword off itself, but not when it returns early
    // for a null pass; this line covers that path.
    context.keywords.Disable(kKeywordInstancingOn);
    ApplyPass(context, material, shader, pass, passIndex, 0, true, grabMap);
    if (m_AppliedPass == nullptr)
        return;
    ApplyPendingRunProperties();
    DrawSingle(nodeIndex, subMeshIndex);
}

// Takes effect at once, also for nodes gathered but not yet drawn. That is why a run property may
// change only after a Flush, as ApplyReflectionProbes does.
void BatchRenderer::ApplyPendingRunProperties()
{
    if (!m_RunPropertiesPending)
        return;
    m_RunPropertiesPending = false;
    if (!m_RunProperties->IsEmpty())
        m_Device->ApplyShaderPrograms(*m_RunProperties);
}

void BatchRenderer::DrawSingle(int nodeIndex, int subMeshIndex)
{
    const RenderNode& node = m_Nodes->GetNode(nodeIndex);
    SetDeviceWorldMatrix(*m_Device, node);
    if (node.drawCallback != nullptr)
        node.drawCallback(*m_Nodes, nodeIndex, m_AppliedPass, subMeshIndex);
}

// Does not ask CanBatch itself: the caller asks first and flushes on a refusal, or nodes with
// different properties end up in one run.
void BatchRenderer::Add(int nodeIndex, int subMeshIndex)
{
    // An applied pass also implies a device, because ApplyPass fails without one; the code below
    // uses m_Device unchecked.
    if (m_AppliedPass == nullptr || nodeIndex < 0 || nodeIndex >= m_Nodes->GetNodeCount())
        return;
    ApplyPendingRunProperties();
    const RenderNode& node = m_Nodes->GetNode(nodeIndex);
    if (node.drawCallback != m_SingleDraw || node.batchedDrawCallback != m_BatchDraw ||
        node.batchingFlags != m_NodeBatchingFlags)
    {
        // Must come before the new callbacks are stored, as Flush draws the gathered nodes with
        // the old m_BatchDraw.
        Flush();
        m_SingleDraw = node.drawCallback;
        m_BatchDraw = node.batchedDrawCallback;
        m_NodeBatchingFlags = node.batchingFlags;
    }

    // Under the LOD-fade mode a node with lodFade 0 can still be merged, while one at 0.5 is drawn
    // alone.
    const uint32_t batchingMode = (m_PassFlags & kBatchPassBatchingModeMask) >> kBatchPassBatchingModeShift;
    // A node type without a batched draw can only be drawn alone.
    const bool alone = (m_PassFlags & kBatchPassCanBatch) == 0 || (node.batchingFlags & kRenderNodeBatchMergeable) == 0 ||
                       node.batchedDrawCallback == nullptr || batchingMode == kShaderBatchingDisabled ||
                       (batchingMode == kShaderBatchingDisabledWithLODFade && node.lodFade != 0.0f);
    if (m_InstancedLayout == nullptr && alone)
    {
        // The gathered nodes are drawn first, which keeps the order in which nodes were added.
        Flush();
        DrawSingle(nodeIndex, subMeshIndex);
        return;
    }

    if (m_Run.empty())
    {
        // The first node sets the keys that CanBatch holds later nodes against.
        m_BatchKey = GetBatchKey(node);
        if (m_InstancedLayout != nullptr)
        {
            m_InstancingKey = GetInstancingKey(node);
            const bool compatible = IsNodeInstancingCompatible(node);
            m_RunState = compatible ? (m_RunState | kBatchRunCompatible) : (m_RunState & ~kBatchRunCompatible);
            if (!compatible && node.rendererData.customProperties != nullptr)
                m_Device->ApplyShaderPrograms(*node.rendererData.customProperties);
        }
    }
    m_Run.push_back(RenderNodeBatchEntry{nodeIndex, subMeshIndex});
}

// More than a query: with an instanced layout it may replace the run's key and compatible bit. Say
// the run's key is 7 and compatible: a node with key 7 passes at once, while one with key 9 is
// checked against the layout and, if it fits, makes 9 the key for the next shortcut.
bool BatchRenderer::CanBatch(const RenderNode& node, uint32_t nodeFlags)
{
    if (m_AppliedPass == nullptr)
        return false;
    const bool callerInstancing = (nodeFlags & kRenderNodeBatchInstanced) != 0;
    const bool runInstancing = (m_RunState & kBatchRunInstancingRequested) != 0;
    // A layout exists only if ApplyPass was given the instanced flag, so this refuses nodes that
    // come without it.
    if (m_InstancedLayout != nullptr && callerInstancing != runInstancing)
        return false;
    if (m_InstancedLayout == nullptr)
        return GetBatchKey(node) == m_BatchKey;
    if (GetInstancingKey(node) == m_InstancingKey && (m_RunState & kBatchRunCompatible) != 0)
        return true;
    m_InstancingKey = GetInstancingKey(node);
    const bool compatible = IsNodeInstancingCompatible(node);
    m_RunState = compatible ? (m_RunState | kBatchRunCompatible) : (m_RunState & ~kBatchRunCompatible);
    return compatible;
}

void BatchRenderer::Flush()
{
    if (m_Run.empty())
        return;
    if (m_Run.size() == 1 && m_InstancedLayout == nullptr)
        DrawSingle(m_Run[0].nodeIndex, m_Run[0].subMeshIndex);
    else if (m_BatchDraw != nullptr)
    {
        // The current pass is state outside this object, so the layout is published again right
        // before the draw that reads it.
        BatchRendererPass& pass = GetCurrentBatchRendererPass();
        pass.instancedLayout = m_InstancedLayout;
        pass.allowDynamicBatching = m_DynamicBatchingAllowed && (m_PassFlags & kBatchPassForbidDynamicBatching) == 0;
        m_BatchDraw(*m_Nodes, m_Run.data(), static_cast<int>(m_Run.size()), m_AppliedPass);
        pass.allowDynamicBatching = false;
    }
    // Cleared only after the draw, which reads the entries through a pointer into m_Run.
    m_Run.clear();
}

void SetMirroredTransformSign(GfxDevice& device, bool mirrored)
{
    Vector4f& params = device.GetBuiltinParamValues().GetWritableVectorParam(kShaderVecWorldTransformParams);
    params.w = mirrored ? -1.0f : 1.0f;
}

// Falls back to the ambient light unless the node is probe-lit, has no fixed tetrahedron and the
// environment has light probes. ApplySH runs only when the result differs from run.last, so
// neighbouring nodes under equal light cost one comparison.
void SetNodeProbeLighting(SHSetter& run, const SphericalHarmonicsL2& ambientSH, const RenderNode& node, bool probeLit,
                          const LightingEnvironment* environment)
{
    const bool fixedProbe = (node.rendererData.rendererFlags & kRendererFixedLightProbeTet) != 0;
    if (probeLit && !fixedProbe && environment != nullptr && environment->lightProbes != nullptr)
    {
        int tetIndex = node.lightProbeSample.tetrahedronIndex;
        GetInterpolatedProbeOrAmbient(*environment, node.probeLookupBounds.m_Center, tetIndex, run.candidate);
    }
    else
        run.candidate = ambientSH;
    if (!SHEquals(run.candidate, run.last))
        ApplySH(run, run.candidate);
}

// Applies the initial record at once, so that m_Current matches the run's values from the start
// and ApplyReflectionProbes can skip an equal record.
ReflectionProbeRunState::ReflectionProbeRunState(BatchRenderer& run, const ReflectionProbeSampleData& initial)
    : m_Run(&run), m_Current(initial)
{
    Apply();
}

void ReflectionProbeRunState::Apply()
{
    BatchRenderer& run = *m_Run;
    const ReflectionProbeSample& probe0 = m_Current.probes[0];
    const ReflectionProbeSample& probe1 = m_Current.probes[1];
    SetRunVector(run, kShaderVecSpecCube0HDR, probe0.decodeValues);
    // The box is stored as centre and extents but sent as corners: centre (10, 0, 0) with extents
    // (5, 5, 5) gives max (15, 5, 5) and min (5, -5, -5). The first probe's min carries the blend
    // factor in w.
    SetRunVector(run, kShaderVecSpecCube0BoxMax, ProbeVectorWithW(probe0.boxCenter + probe0.boxExtents, 1.0f));
    SetRunVector(run, kShaderVecSpecCube0BoxMin, ProbeVectorWithW(probe0.boxCenter - probe0.boxExtents, m_Current.blendFactor));
    SetRunVector(run, kShaderVecSpecCube0ProbePosition, ProbeVectorWithW(probe0.position, probe0.boxProjection));
    SetRunVector(run, kShaderVecSpecCube1HDR, probe1.decodeValues);
    SetRunVector(run, kShaderVecSpecCube1BoxMax, ProbeVectorWithW(probe1.boxCenter + probe1.boxExtents, 1.0f));
    SetRunVector(run, kShaderVecSpecCube1BoxMin, ProbeVectorWithW(probe1.boxCenter - probe1.boxExtents, 1.0f));
    SetRunVector(run, kShaderVecSpecCube1ProbePosition, ProbeVectorWithW(probe1.position, probe1.boxProjection));
    SetRunCubeTexture(run, kShaderTexSpecCube0, probe0.textureID);
    SetRunCubeTexture(run, kShaderTexSpecCube1, probe1.textureID);
}

bool ApplyReflectionProbes(ReflectionProbeRunState& state, const ReflectionProbeSampleData& record)
{
    // Words, not floats: a NaN or a signed zero that changed is a change.
    if (std::memcmp(&state.m_Current, &record, sizeof(record)) == 0)
        return false;
    state.m_Current = record;
    // Nodes gathered so far belong to the old probes, and Apply overwrites the device's values
    // immediately, so they are drawn first.
    state.m_Run->Flush();
    state.Apply();
    return true;
}

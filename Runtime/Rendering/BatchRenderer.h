#pragma once
// The batch renderer every render loop draws its sorted nodes through. The loop applies a shader
// pass once and then adds the nodes that use it one after the other; the renderer collects
// consecutive nodes that can be drawn together into a run and hands each run to the nodes'
// batched draw (which combines them by dynamic batching or draws them as instances), or draws a
// node alone through its single draw when it cannot join a run. Per-node state the setters change
// between nodes (SH, reflection probes, LOD fade, lightmap scale and offset) flushes the pending
// run before the device sees the new value.
//
// One renderer per render job, on the thread that runs the job and with that thread's current
// device; it never locks. While a pass is applied it publishes the pass's instanced layout as
// this thread's current batch-renderer pass (Runtime/GfxDevice/BatchRenderer.h), which the device
// layer's batched draws read.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/Rendering/ReflectionProbes.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"

#include <cstdint>

class GfxDevice;
class GpuProgramParams;
class GrabTextureMap;
class Shader;
class ShaderPass;
class ShaderPropertySheet;
class SharedMaterialData;
struct SHSetter;
struct ShaderStateContext;

// The pass flags the renderer keeps for the applied pass.
enum BatchRendererPassFlags : uint32_t
{
    kBatchPassCanBatch = 1u << 0,
    kBatchPassForbidDynamicBatching = 1u << 1,
    kBatchPassBatchingModeShift = 2,
    kBatchPassBatchingModeMask = 3u << 2,
};

// The shader's batching mode (its "DisableBatching" tag).
enum ShaderBatchingMode : uint32_t
{
    kShaderBatchingAllowed = 0,
    kShaderBatchingDisabled = 1,
    kShaderBatchingDisabledWithLODFade = 2,
};

// The run state bits.
enum BatchRendererRunState : uint32_t
{
    kBatchRunPassInstanced = 1u << 0,
    kBatchRunInstancingRequested = 1u << 1,
    kBatchRunCompatible = 1u << 2,
};

struct LightingEnvironment;
class BatchRenderer
{
public:
    // context: the job's pass context (keywords and properties); nodes: the queue the node
    // indices refer to. Instancing also needs the device's instancing support.
    BatchRenderer(ShaderStateContext& context, RenderNodeQueue& nodes, bool dynamicBatchingAllowed,
                  bool instancingAllowed);
    ~BatchRenderer();
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;

    // Applies the pass for batched drawing. nodeFlags: the caller's batching flags (the node's,
    // possibly without kRenderNodeBatchInstanced). Answers the applied pass (its vertex channels),
    // null when the pass could not be applied, after which nothing is drawn until the next pass.
    const uint32_t* ApplyPass(ShaderStateContext& context, SharedMaterialData& material, Shader* shader,
                              ShaderPass* pass, int passIndex, uint32_t nodeFlags, bool forbidDynamicBatching,
                              GrabTextureMap* grabMap);
    // Applies the pass without instancing and draws the one node with it at once.
    void ApplyPassAndDraw(ShaderStateContext& context, SharedMaterialData& material, Shader* shader, ShaderPass* pass,
                          int passIndex, GrabTextureMap* grabMap, int nodeIndex, int subMeshIndex, bool drawNow);
    // Adds the node to the run, or draws it alone; nothing while no pass is applied.
    void Add(int nodeIndex, int subMeshIndex);
    // Whether the node may continue the current run without applying the pass again.
    bool CanBatch(const RenderNode& node, uint32_t nodeFlags);
    // Draws the run and empties it.
    void Flush();

    // What the setters read and write.
    GfxDevice& GetDevice() const { return *m_Device; }
    bool HasAppliedPass() const { return m_AppliedPass != nullptr; }
    bool IsInstancing() const { return m_InstancedLayout != nullptr; }
    int GetRunSize() const { return static_cast<int>(m_Run.size()); }
    ShaderPropertySheet& GetRunProperties() { return *m_RunProperties; }
    // The run's properties changed: they are applied before the next node is added.
    void MarkRunPropertiesPending() { m_RunPropertiesPending = true; }
    const InstancedPropertyLayout* GetInstancedLayout() const { return m_InstancedLayout; }

private:
    void ApplyPendingRunProperties();
    void DrawSingle(int nodeIndex, int subMeshIndex);
    void PublishPass();
    // The node's key of the run without instancing, and with instancing.
    static uint32_t GetBatchKey(const RenderNode& node);
    static uint32_t GetInstancingKey(const RenderNode& node);
    bool IsNodeInstancingCompatible(const RenderNode& node) const;

    GfxDevice* m_Device;
    ShaderStateContext* m_Context;
    ShaderPropertySheet* m_RunProperties;
    bool m_RunPropertiesPending = false;
    dynamic_array<RenderNodeBatchEntry> m_Run;
    bool m_DynamicBatchingAllowed;
    bool m_InstancingAllowed;
    RenderNodeQueue* m_Nodes;
    RenderNodeDrawCallback m_SingleDraw = nullptr;
    RenderNodeDrawBatchedCallback m_BatchDraw = nullptr;
    uint32_t m_NodeBatchingFlags = 0;
    const uint32_t* m_AppliedPass = nullptr;
    uint32_t m_PassFlags = 0;
    uint32_t m_BatchKey = 0;
    // The per-stage parameters the instanced layout was built from, and the layout (null while
    // the pass does not draw instanced).
    const GpuProgramParams* m_LayoutPrograms[kInstancedLayoutStageCount] = {};
    InstancedPropertyLayout m_LayoutStorage;
    const InstancedPropertyLayout* m_InstancedLayout = nullptr;
    uint32_t m_RunState = kBatchRunInstancingRequested | kBatchRunCompatible;
    uint32_t m_InstancingKey = 0;
};

// "nimbo_WorldTransformParams".w: -1 for a mirrored node, else +1.
void SetMirroredTransformSign(GfxDevice& device, bool mirrored);

// The node's SH: for a probe-lit node the probes interpolated at its probe lookup centre (the
// ambient SH without an environment holding probe cells), for any other node the ambient SH of
// the lighting environment. Applied through the SH setter (flushing the run) only when one of the
// 27 words differs from the last applied.
void SetNodeProbeLighting(SHSetter& run, const SphericalHarmonicsL2& ambientSH, const RenderNode& node,
                          bool probeLit, const LightingEnvironment* environment = nullptr);

// The reflection-probe record of a run: applied at construction, then re-applied (after a flush)
// only when a record differs from it in any 32-bit word.
class ReflectionProbeRunState
{
public:
    ReflectionProbeRunState(BatchRenderer& run, const ReflectionProbeSampleData& initial);
    const ReflectionProbeSampleData& GetCurrent() const { return m_Current; }

private:
    friend bool ApplyReflectionProbes(ReflectionProbeRunState& state, const ReflectionProbeSampleData& record);
    void Apply();

    BatchRenderer* m_Run;
    ReflectionProbeSampleData m_Current;
};
// Answers whether the record differed and was applied.
bool ApplyReflectionProbes(ReflectionProbeRunState& state, const ReflectionProbeSampleData& record);

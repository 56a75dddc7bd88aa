#pragma once
// Which shader properties a pass reads per instance, built from the pass's stage programs: it
// decides whether draws can merge into one instanced draw and lays out the per-instance data.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

class GpuProgramParams;
class ShaderPropertySheet;
struct BatchPair;
struct MeshBuffers;
struct RenderNode;

enum InstancedPropertyKind : int32_t
{
    kInstancedPropertyNotPerInstance = 0,
    kInstancedPropertyFloat = 1,
    kInstancedPropertyVector = 2,
    kInstancedPropertyMatrix = 3,
};

struct InstancedProperty
{
    int32_t nameId;
    int32_t kind;
};

constexpr int kInstancedLayoutStageCount = 6;

// Nodes whose values are read at the same byte offsets, placed at consecutive instances.
struct InstancedFillRun
{
    int first; // position in the pair list
    int count;
    int firstInstance; // within the batch's arrays
};

// Nodes drawn by one call: the same mesh and sub-mesh, within one batch.
struct InstancedDrawGroup
{
    int first;
    int count;
    int firstInstance;
    bool prepareMesh; // false: the previous group's prepared mesh is drawn again
};

// A per-instance property of the layout as a sheet holds it (or lacks it).
struct InstancedSheetProperty
{
    int entry;         // index in the layout's property list
    int sourceOffset;  // byte offset in the sheet, -1 when missing
    int defaultOffset; // byte offset in the default-values sheet, -1 when absent
    int arraySize;     // elements in the sheet, 0 when missing
};

// Splits a batch's pairs into fill runs and draw groups, at most maxInstances per batch.
void SplitInstancedRuns(dynamic_array<InstancedFillRun>& runs, dynamic_array<InstancedDrawGroup>& groups,
                        const RenderNode* nodes, int pairCount, int maxInstances, const BatchPair* pairs);

// The process-wide flag the batch renderer asks before it batches instanced; it follows
// GraphicsCaps::supportsInstancing each time the capabilities are filled.
bool IsInstancingSupported();
// Makes the instanced-mesh renderer's nodes draw their instance sheets with the current pass's
// layout; done at start-up.
void InstallInstancedMeshDraw();

class InstancedPropertyLayout
{
public:
    void Reset();
    // One entry per stage, null for a stage without a program.
    void Build(const GpuProgramParams* const programs[kInstancedLayoutStageCount]);
    // Whether a renderer's custom properties can be fed per instance.
    bool IsCompatible(const ShaderPropertySheet& sheet) const;

    // Draws the nodes of the pairs on the current device, at most maxInstanceCount per batch.
    void DrawNodesInstanced(const RenderNode* nodes, const BatchPair* pairs, int count,
                            const uint32_t* channelMask) const;
    // Draws the instances of a sheet holding "nimbo_ObjectToWorldArray" and the other
    // per-instance arrays; nothing without that array.
    void DrawFromSheetInstanced(ShaderPropertySheet& sheet, const MeshBuffers& buffers, const DrawBuffersRange& range,
                                const uint32_t* channelMask) const;
    // A new sheet (one reference) with an array of instanceCount elements per property.
    ShaderPropertySheet* CreateBatchSheet(int instanceCount) const;
    void FillInstanceValues(ShaderPropertySheet& batch, int firstInstance, const BatchPair* pairs, int count,
                            const RenderNode* nodes) const;
    void ClassifySheetProperties(dynamic_array<InstancedSheetProperty>& found, int& foundBytes,
                                 dynamic_array<InstancedSheetProperty>& missing, int& missingBytes,
                                 const ShaderPropertySheet& sheet) const;

    uint32_t maxInstanceCount = 0; // 0: the pass is not instanced
    bool hasObjectToWorld = false;
    bool hasWorldToObject = false;
    bool hasLODFade = false;
    dynamic_array<InstancedProperty> properties; // sorted by name id, one per id
    int perInstanceCount = 0;
    int bytesPerInstance = 0;
    // The material's values, for properties a node's sheet lacks; set by the render loop when it
    // applies an instanced pass, before any draw.
    const ShaderPropertySheet* defaultValues = nullptr;
};

// Packing of per-instance values into array properties of one sheet per batch, and the
// instanced draws of render nodes and of instance sheets.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/GfxDevice/MeshRenderNode.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The first three are array properties that the fill code takes from a node's world matrix and LOD
// fade rather than from its property sheet; the last is a single float, set anew before the draws.
struct InstancingNames
{
    FastPropertyName objectToWorld;
    FastPropertyName worldToObject;
    FastPropertyName lodFade;
    FastPropertyName baseInstanceID;
};

FastPropertyName Bind(const char* name)
{
    FastPropertyName property;
    property.Init(name);
    return property;
}

// The names are bound on the first call, when the function's static is initialised, so nothing is
// looked up while the program's globals are still being built.
const InstancingNames& Names()
{
    static const InstancingNames names = {Bind("nimbo_ObjectToWorldArray"), Bind("nimbo_WorldToObjectArray"),
                                          Bind("nimbo_LODFadeArray"), Bind("nimbo_BaseInstanceID")};
    return names;
}

// Wraps an id that is already known, with no string lookup. The id has to come from a name that
// was bound before, as the layout's nameId values do.
FastPropertyName NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

// Sixteen steps of fading in; a value not above 0 is a fade out, stored as its magnitude.
float PackLODFade(float value)
{
    // The multiplication truncates, so 0.5 gives step 8 and comes back as 0.5. Without the cap 1.0
    // would be step 16; with it, the largest result is 15 / 16 = 0.9375. An input of 0 takes the
    // other return and gives a negative zero, which compares equal to 0.
    if (value > 0.0f)
        return static_cast<float>(std::min(static_cast<int>(value * 16.0f), 15)) * 0.0625f;
    return -value;
}

// Takes the matrix as affine, which holds for world matrices built from translation, rotation and
// scale, and returns by value so that callers can copy the bytes straight into a sheet.
Matrix4x4f AffineInverse(const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    InvertMatrix4x4Affine(matrix, inverse);
    return inverse;
}

// The value of a property the nodes do not supply: the material's, else zero.
const uint8_t* DefaultValue(const ShaderPropertySheet* defaults, int type, int32_t nameId, int& offsetOut)
{
    // An offset of -1 stands for both "no default sheet" and "sheet without this property", and
    // the returned pointer is null in either case. ClassifySheetProperties keeps the offset,
    // FillInstanceValues uses the pointer.
    offsetOut = defaults != nullptr ? defaults->FindOffset(type, NameOf(nameId)) : -1;
    return offsetOut >= 0 ? defaults->GetValueBytes() + offsetOut : nullptr;
}

// Writes count copies of one element, or zero bytes when value is null. A count of 0 writes
// nothing, which DrawFromSheetInstanced relies on when its copy has already filled the whole
// array.
void FillWithDefault(uint8_t* out, int count, int elementBytes, const uint8_t* value)
{
    for (int c = 0; c < count; ++c)
    {
        if (value != nullptr)
            memcpy(out + size_t(c) * elementBytes, value, size_t(elementBytes));
        else
            memset(out + size_t(c) * elementBytes, 0, size_t(elementBytes));
    }
}

// Cached copy of the capability. It stays false until the graphicsCapsFilled callback has run, so
// instanced draws of sheet nodes are skipped before that.
bool s_InstancingSupported = false;

// Runs as the graphicsCapsFilled callback. A change to the caps shows in IsInstancingSupported
// only once this has run again.
void CopyInstancingSupport()
{
    s_InstancingSupported = GetGraphicsCaps().supportsInstancing;
}

// The instanced-mesh renderer's nodes: their instance sheet drawn with the current pass's layout.
void DrawInstanceSheetOfNode(const RenderNode& node, const MeshRenderingData& mesh, const ShaderPropertySheet& sheet,
                             uint32_t channelMask)
{
    // The layout belongs to the pass that is current when the node is drawn, not to the node, so
    // the pass has to be set up before its batched draw callback runs.
    const InstancedPropertyLayout* layout = GetCurrentBatchRendererPass().instancedLayout;
    MeshBuffers buffers;
    DrawBuffersRange range;
    // PrepareDraw stands last in the condition, so no mesh is prepared when there is no layout or
    // no instancing. Its failure also ends the draw, as buffers and range would not be usable.
    if (layout == nullptr || !IsInstancingSupported() ||
        !mesh.PrepareDraw(channelMask, node.subMeshIndex, buffers, range))
        return;
    // Only the reference count changes: the sheet is handed to the device as it is.
    layout->DrawFromSheetInstanced(const_cast<ShaderPropertySheet&>(sheet), buffers, range, &channelMask);
}

void RegisterInstancingSupport(void*)
{
    GetEngineEventCallbacks().graphicsCapsFilled.Register(&CopyInstancingSupport);
    SetInstancedNodesDraw(&DrawInstanceSheetOfNode);
}

// Takes back both registrations, so that neither the callback list nor the draw hook still points
// at these functions.
void UnregisterInstancingSupport(void*)
{
    GetEngineEventCallbacks().graphicsCapsFilled.Unregister(&CopyInstancingSupport);
    SetInstancedNodesDraw(nullptr);
}

// The comma expression yields true whatever the call returns, which lets the call serve as the
// initialiser of a namespace-scope constant. It only registers the two functions;
// RegisterInstancingSupport itself runs later, with the pending runtime static initialisers.
const bool s_InstancingSupportRegistered =
    (RegisterRuntimeStatic(&RegisterInstancingSupport, &UnregisterInstancingSupport, 0, nullptr), true);

// A node without a property sheet counts as hash 0, whatever its customPropertiesHash field holds,
// so all such nodes can share a run.
uint32_t RunKeyHash(const RenderNode& node)
{
    return node.rendererData.customProperties != nullptr ? node.customPropertiesHash : 0;
}
// Second half of the run key: sheets whose hashes agree but whose data sizes differ still end up
// in separate runs.
size_t RunKeySize(const RenderNode& node)
{
    return node.rendererData.customProperties != nullptr ? node.rendererData.customProperties->GetDataSize() : 0;
}
} // namespace

bool IsInstancingSupported()
{
    return s_InstancingSupported;
}

// Sets the same hook as RegisterInstancingSupport but leaves the caps callback alone, so the hook
// can be put in place on its own.
void InstallInstancedMeshDraw()
{
    SetInstancedNodesDraw(&DrawInstanceSheetOfNode);
}

// Cuts the pairs in two independent ways in one pass. Runs hold neighbours with the same sheet
// layout, groups hold neighbours with the same mesh and submesh, and both are also cut at every
// maxInstances pairs. Two nodes with sheet layout A followed by three with B, all of one mesh,
// give runs starting at pairs 0 and 2 but a single group of 5.
void SplitInstancedRuns(dynamic_array<InstancedFillRun>& runs, dynamic_array<InstancedDrawGroup>& groups,
                        const RenderNode* nodes, int pairCount, int maxInstances, const BatchPair* pairs)
{
    // Both lists are emptied before the early return, so a call with no pairs leaves no entries
    // from an earlier use.
    runs.resize_uninitialized(0);
    groups.resize_uninitialized(0);
    if (pairCount <= 0 || maxInstances <= 0)
        return;
    InstancedFillRun run{0, 0, 0};
    // The first group has prepareMesh set, since no mesh has been prepared before it.
    InstancedDrawGroup group{0, 0, 0, true};
    const RenderNode* runNode = &nodes[pairs[0].nodeIndex];
    const RenderNode* groupNode = runNode;
    int groupSubMesh = pairs[0].subMeshIndex;
    for (int i = 1; i < pairCount; ++i)
    {
        const RenderNode& node = nodes[pairs[i].nodeIndex];
        // Slot of pair i within the current batch. In a run that starts at pair 2 in slot 2, pair
        // 4 gets slot 4; with a limit of 250, pair 250 of a first run gets 250, which means the
        // batch is full.
        const int l = run.firstInstance + (i - run.first);
        const bool full = l == maxInstances;
        // Comparing with the run's first node is enough, because every node already in the run
        // matched it. A full batch ends the run too, so no run crosses a batch boundary;
        // DrawNodesInstanced depends on that when it fills batch by batch.
        if (full || RunKeyHash(node) != RunKeyHash(*runNode) || RunKeySize(node) != RunKeySize(*runNode))
        {
            run.count = i - run.first;
            runs.push_back(run);
            run = InstancedFillRun{i, 0, full ? 0 : l};
            runNode = &node;
        }
        // Kept apart from full because it becomes prepareMesh of the next group: a cut made only
        // by the batch limit can go on with the mesh already prepared.
        const bool groupChanged = node.meshKey != groupNode->meshKey || pairs[i].subMeshIndex != groupSubMesh;
        if (full || groupChanged)
        {
            group.count = i - group.first;
            groups.push_back(group);
            // Uses the count set just above: a group of 3 from slot 0 puts the next one at slot 3.
            // After a full batch the slots start again at 0.
            group = InstancedDrawGroup{i, 0, full ? 0 : group.firstInstance + group.count, groupChanged};
            groupNode = &node;
            groupSubMesh = pairs[i].subMeshIndex;
        }
    }
    // The last run and the last group are still open when the loop ends. With a single pair the
    // loop body does not run, and these four lines make the only entries.
    run.count = pairCount - run.first;
    runs.push_back(run);
    group.count = pairCount - group.first;
    groups.push_back(group);
}

// Makes a sheet with one array of instanceCount elements per instanced property; the values come
// from FillInstanceValues afterwards. The caller owns the reference and must release it with
// kMemShader.
ShaderPropertySheet* InstancedPropertyLayout::CreateBatchSheet(int instanceCount) const
{
    ShaderPropertySheet* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    sheet->Reserve(perInstanceCount);
    // A negative count is raised to 0 before the cast, since as size_t it would turn into a huge
    // reservation.
    sheet->ReserveData(size_t(std::max(instanceCount, 0)) * size_t(bytesPerInstance));
    // Kinds lie one above the shader property types, so kind - 1 is the type. Entries with a kind
    // outside the float to matrix range get no array.
    for (const InstancedProperty& property : properties)
        if (property.kind >= kInstancedPropertyFloat && property.kind <= kInstancedPropertyMatrix)
            sheet->AddArrayProperty(NameOf(property.nameId), property.kind - 1, size_t(instanceCount));
    const InstancingNames& names = Names();
    if (hasLODFade)
        sheet->AddArrayProperty(names.lodFade, kShaderPropertyFloat, size_t(instanceCount));
    if (hasObjectToWorld)
        sheet->AddArrayProperty(names.objectToWorld, kShaderPropertyMatrix, size_t(instanceCount));
    if (hasWorldToObject)
        sheet->AddArrayProperty(names.worldToObject, kShaderPropertyMatrix, size_t(instanceCount));
    return sheet;
}

// Fills the slots from firstInstance on for one run of pairs. It walks the batch sheet's own
// properties and picks a source for each: LOD fade or world matrix of the node, then the node's
// property sheet, then the default value or zero. The pairs must form one run as cut by
// SplitInstancedRuns, because a single offset is used for all their sheets.
void InstancedPropertyLayout::FillInstanceValues(ShaderPropertySheet& batch, int firstInstance, const BatchPair* pairs,
                                                 int count, const RenderNode* nodes) const
{
    if (count <= 0)
        return;
    const InstancingNames& names = Names();
    const RenderNode& firstNode = nodes[pairs[0].nodeIndex];
    const ShaderPropertySheet* firstSheet = firstNode.rendererData.customProperties;
    // Set once the inverses have been written together with the world matrices. It is local to the
    // call, so each run writes its own slots.
    bool worldToObjectDone = false;
    for (int type = kShaderPropertyFloat; type <= kShaderPropertyMatrix; ++type)
    {
        const int elementBytes = kShaderPropertyElementBytes[type];
        for (int p = batch.GetRangeBegin(type); p < batch.GetRangeEnd(type); ++p)
        {
            const int32_t nameId = batch.GetNameId(p);
            const int arraySize = ShaderPropertySheet::GetArraySize(batch.GetDescriptor(p));
            // Elements past the array are dropped: the sheet capped it.
            const int writable = std::min(count, std::max(arraySize - firstInstance, 0));
            // Slot firstInstance in bytes: for matrices of 64 bytes, a run starting at instance 2
            // writes from byte 128 of the array.
            uint8_t* out = batch.GetWritableValueData(p) + size_t(firstInstance) * elementBytes;
            if (type == kShaderPropertyFloat && nameId == names.lodFade.index)
            {
                for (int c = 0; c < writable; ++c)
                {
                    const float value = PackLODFade(nodes[pairs[c].nodeIndex].lodFade);
                    memcpy(out + size_t(c) * 4, &value, 4);
                }
                continue;
            }
            if (type == kShaderPropertyMatrix && nameId == names.objectToWorld.index)
            {
                // When the batch holds both arrays, the inverses are written in the same loop as
                // the world matrices. The number of writable elements is worked out from the world
                // array and used for both, which CreateBatchSheet supports by asking for the same
                // count in each.
                uint8_t* inverseOut = nullptr;
                if (hasWorldToObject)
                {
                    const int inverse = batch.FindMatrix(names.worldToObject);
                    if (inverse >= 0)
                    {
                        inverseOut = batch.GetWritableValueData(inverse) + size_t(firstInstance) * 64;
                        worldToObjectDone = true;
                    }
                }
                for (int c = 0; c < writable; ++c)
                {
                    const Matrix4x4f& world = nodes[pairs[c].nodeIndex].rendererData.worldMatrix;
                    memcpy(out + size_t(c) * 64, &world, 64);
                    if (inverseOut != nullptr)
                    {
                        const Matrix4x4f inverse = AffineInverse(world);
                        memcpy(inverseOut + size_t(c) * 64, &inverse, 64);
                    }
                }
                continue;
            }
            if (type == kShaderPropertyMatrix && nameId == names.worldToObject.index)
            {
                // Nothing is left to do if the world matrix branch came first. Otherwise, for
                // instance in a layout without world matrices, the inverses are computed here.
                if (worldToObjectDone)
                    continue;
                for (int c = 0; c < writable; ++c)
                {
                    const Matrix4x4f inverse = AffineInverse(nodes[pairs[c].nodeIndex].rendererData.worldMatrix);
                    memcpy(out + size_t(c) * 64, &inverse, 64);
                }
                continue;
            }
            // Every sheet of a run shares the first one's layout: one offset serves them all.
            const int offset = firstSheet != nullptr ? firstSheet->FindOffset(type, NameOf(nameId)) : -1;
            if (offset >= 0)
            {
                for (int c = 0; c < writable; ++c)
                {
                    const ShaderPropertySheet* sheet = nodes[pairs[c].nodeIndex].rendererData.customProperties;
                    // Equal hash and size within a run normally make the offset fit. The check
                    // keeps the read inside the sheet when a node has none or a shorter one, and
                    // the element then becomes zero.
                    if (sheet != nullptr && size_t(offset) + size_t(elementBytes) <= sheet->GetDataSize())
                        memcpy(out + size_t(c) * elementBytes, sheet->GetValueBytes() + offset, size_t(elementBytes));
                    else
                        memset(out + size_t(c) * elementBytes, 0, size_t(elementBytes));
                }
                continue;
            }
            int defaultOffset = -1;
            FillWithDefault(out, writable, elementBytes, DefaultValue(defaultValues, type, nameId, defaultOffset));
        }
    }
}

// Draws the pairs group by group. A group in slot 0 opens a new batch, whose sheet is filled from
// all the runs it covers and handed over before any draw reads it; later groups of that batch only
// move the base instance.
void InstancedPropertyLayout::DrawNodesInstanced(const RenderNode* nodes, const BatchPair* pairs, int count,
                                                 const uint32_t* channelMask) const
{
    GfxDevice* device = GetCurrentGfxDevice();
    if (device == nullptr || count <= 0 || maxInstanceCount == 0)
        return;
    const uint32_t mask = channelMask != nullptr ? *channelMask : 0;
    const int maxInstances = static_cast<int>(maxInstanceCount);

    // Set once from the first node for all draws below, so a list that mixed mirrored and
    // unmirrored nodes would be drawn with the first one's winding.
    device->SetFrontFaceFlipped((nodes[pairs[0].nodeIndex].rendererData.transformType & kTransformMirror) != 0);

    dynamic_array<InstancedFillRun> runs(kMemTempAlloc);
    dynamic_array<InstancedDrawGroup> groups(kMemTempAlloc);
    SplitInstancedRuns(runs, groups, nodes, count, maxInstances, pairs);

    ShaderPropertySheet transient(kMemTempAlloc);
    transient.SetFloat(Names().baseInstanceID, 0.0f);

    // Carries on from batch to batch. Runs and groups follow the same pair order and are both cut
    // at full batches, so the next unread run begins exactly where the next batch does.
    size_t nextRun = 0;
    MeshBuffers buffers;
    DrawBuffersRange range;
    // Lives across groups together with buffers and range: a group without prepareMesh reuses the
    // previous result, including a failed one.
    bool prepared = false;
    for (const InstancedDrawGroup& group : groups)
    {
        if (group.firstInstance == 0)
        {
            // For 600 pairs and a limit of 250 this gives 250, 250 and 100.
            const int size = std::min(maxInstances, count - group.first);
            ShaderPropertySheet* batch = CreateBatchSheet(size);
            int covered = 0;
            while (covered < size && nextRun < runs.size())
            {
                const InstancedFillRun& run = runs[nextRun++];
                FillInstanceValues(*batch, run.firstInstance, pairs + run.first, run.count, nodes);
                covered += run.count;
            }
            // The sheet is handed to the device before this side drops its reference; the other
            // way round the release would free it first.
            device->SetShaderPrograms(batch);
            batch->Release(kMemShader);
        }
        if (group.prepareMesh)
        {
            const RenderNode& node = nodes[pairs[group.first].nodeIndex];
            const auto* mesh = static_cast<const MeshRenderingData*>(node.payload);
            prepared = mesh != nullptr && mesh->PrepareDraw(mask, pairs[group.first].subMeshIndex, buffers, range);
        }
        // Only the draw is skipped. The group's slots stay in the batch sheet, so the base
        // instances of later groups remain right.
        if (!prepared)
            continue;
        // The added half keeps the value between two whole numbers: slot 3 becomes 3.5, which
        // still truncates to 3 if rounding shifts it a little.
        transient.SetFloat(Names().baseInstanceID, static_cast<float>(group.firstInstance) + 0.5f);
        device->ApplyShaderPrograms(transient);
        // Drawn from a copy, because the next group may reuse range without preparing the mesh
        // again.
        DrawBuffersRange draw = range;
        draw.instanceCount = static_cast<uint32_t>(group.count);
        draw.baseInstanceID = static_cast<uint32_t>(group.firstInstance);
        device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &draw, 1, buffers.declaration,
                            mask);
    }
}

// Sorts the layout's properties by whether the instance sheet has them. The entry field is an
// index into properties, and both byte totals are for one instance, to be multiplied by the batch
// size later.
void InstancedPropertyLayout::ClassifySheetProperties(dynamic_array<InstancedSheetProperty>& found, int& foundBytes,
                                                      dynamic_array<InstancedSheetProperty>& missing,
                                                      int& missingBytes, const ShaderPropertySheet& sheet) const
{
    found.resize_uninitialized(0);
    missing.resize_uninitialized(0);
    foundBytes = 0;
    missingBytes = 0;
    for (size_t e = 0; e < properties.size(); ++e)
    {
        const InstancedProperty& property = properties[e];
        if (property.kind < kInstancedPropertyFloat || property.kind > kInstancedPropertyMatrix)
            continue;
        const int type = property.kind - 1;
        const int elementBytes = kShaderPropertyElementBytes[type];
        int defaultOffset = -1;
        DefaultValue(defaultValues, type, property.nameId, defaultOffset);
        const int index = sheet.Find(type, NameOf(property.nameId));
        if (index >= 0)
        {
            const uint32_t desc = sheet.GetDescriptor(index);
            // The array size is stored as the descriptor gives it; DrawFromSheetInstanced reads a
            // size below 1 as one element.
            found.push_back(InstancedSheetProperty{static_cast<int>(e), ShaderPropertySheet::GetOffset(desc),
                                                   defaultOffset, ShaderPropertySheet::GetArraySize(desc)});
            foundBytes += elementBytes;
        }
        else
        {
            missing.push_back(InstancedSheetProperty{static_cast<int>(e), -1, defaultOffset, 0});
            missingBytes += elementBytes;
        }
    }
}

// The world matrix array decides how many instances there are; without it nothing is drawn.
// Properties the sheet lacks go out first in one defaults sheet, then each batch gets its sheets
// and one draw. The mesh must already be prepared in buffers and range, and the caller keeps its
// own reference to the sheet.
void InstancedPropertyLayout::DrawFromSheetInstanced(ShaderPropertySheet& sheet, const MeshBuffers& buffers,
                                                     const DrawBuffersRange& range, const uint32_t* channelMask) const
{
    GfxDevice* device = GetCurrentGfxDevice();
    const InstancingNames& names = Names();
    const int objectToWorld = sheet.FindMatrix(names.objectToWorld);
    if (device == nullptr || objectToWorld < 0 || maxInstanceCount == 0)
        return;
    const uint32_t mask = channelMask != nullptr ? *channelMask : 0;
    const int instances = std::max(ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(objectToWorld)), 1);
    const int maxInstances = static_cast<int>(maxInstanceCount);
    const uint8_t* matrices = sheet.GetValueData(objectToWorld);

    {
        // Each batch below has its arrays starting at slot 0, so applying the base instance id
        // once serves all the draws.
        ShaderPropertySheet transient(kMemTempAlloc);
        transient.SetFloat(names.baseInstanceID, 0.0f);
        device->ApplyShaderPrograms(transient);
    }

    dynamic_array<InstancedSheetProperty> found(kMemTempAlloc);
    dynamic_array<InstancedSheetProperty> missing(kMemTempAlloc);
    int foundBytes = 0;
    int missingBytes = 0;
    ClassifySheetProperties(found, foundBytes, missing, missingBytes, sheet);

    // An offset of 0 or more exists only if DefaultValue found a default sheet, so defaultValues
    // needs no null check here.
    const auto defaultOf = [&](const InstancedSheetProperty& entry) -> const uint8_t*
    { return entry.defaultOffset >= 0 ? defaultValues->GetValueBytes() + entry.defaultOffset : nullptr; };

    if (!missing.empty())
    {
        // Sized for the largest batch, since this one sheet serves them all: 300 instances with a
        // limit of 250 need 250 elements, and the last 50 instances use the front of the same
        // arrays.
        const int size = std::min(instances, maxInstances);
        ShaderPropertySheet* defaults = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
        defaults->Reserve(static_cast<int>(missing.size()));
        defaults->ReserveData(size_t(size) * size_t(missingBytes));
        for (const InstancedSheetProperty& entry : missing)
        {
            const InstancedProperty& property = properties[size_t(entry.entry)];
            const int type = property.kind - 1;
            defaults->AddArrayProperty(NameOf(property.nameId), type, size_t(size));
            const int index = defaults->Find(type, NameOf(property.nameId));
            if (index >= 0)
                FillWithDefault(defaults->GetWritableValueData(index), ShaderPropertySheet::GetArraySize(defaults->GetDescriptor(index)),
                                kShaderPropertyElementBytes[type], defaultOf(entry));
        }
        device->SetShaderPrograms(defaults);
        defaults->Release(kMemShader);
    }

    for (int c = 0; c < instances; c += maxInstances)
    {
        const int q = std::min(instances - c, maxInstances);
        // Only the first batch can use the caller's sheet as it is, because later ones start in
        // the middle of its arrays. Each property found must also cover the whole batch: 100
        // colours for 250 instances force a copy that can be padded.
        bool longEnough = c == 0;
        for (const InstancedSheetProperty& entry : found)
            longEnough = longEnough && std::max(entry.arraySize, 1) >= q;

        ShaderPropertySheet* batch = nullptr;
        if (longEnough)
        {
            device->SetShaderPrograms(&sheet);
            // The sheet goes out unchanged, so the inverse matrices need a second, small sheet of
            // their own.
            if (hasWorldToObject)
            {
                batch = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
                batch->ReserveData(size_t(q) * 64);
            }
        }
        else
        {
            batch = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
            batch->Reserve(static_cast<int>(found.size()) + 2);
            batch->ReserveData(size_t(q) * (size_t(foundBytes) + (hasObjectToWorld ? 64 : 0) +
                                            (hasWorldToObject ? 64 : 0)));
            for (const InstancedSheetProperty& entry : found)
            {
                const InstancedProperty& property = properties[size_t(entry.entry)];
                const int type = property.kind - 1;
                const int elementBytes = kShaderPropertyElementBytes[type];
                batch->AddArrayProperty(NameOf(property.nameId), type, size_t(q));
                const int index = batch->Find(type, NameOf(property.nameId));
                if (index < 0)
                    continue;
                const int size = ShaderPropertySheet::GetArraySize(batch->GetDescriptor(index));
                const int sourceSize = std::max(entry.arraySize, 1);
                // Number of source elements that fall into this batch. With 100 elements, the
                // batch from 0 to 250 gets 100 and the one from 250 to 300 gets clamp(100, 250,
                // 300) - 250 = 0; with 280 elements the second would get 30.
                const int m = std::clamp(sourceSize, c, c + q) - c;
                uint8_t* out = batch->GetWritableValueData(index);
                const int copied = std::min(m, size);
                // With nothing to copy, the source address would lie beyond the property's own
                // elements, so it is not even formed; the fill below then covers the whole array.
                if (copied > 0)
                    memcpy(out, sheet.GetValueBytes() + entry.sourceOffset + size_t(c) * elementBytes,
                           size_t(copied) * elementBytes);
                FillWithDefault(out + size_t(copied) * elementBytes, size - copied, elementBytes, defaultOf(entry));
            }
            if (hasObjectToWorld)
                batch->SetArrayProperty(names.objectToWorld, kShaderPropertyMatrix, matrices + size_t(c) * 64, 64, size_t(q));
        }
        // Reached by the copied sheet as well as by the one made for the inverses alone. The world
        // matrices are read from the caller's sheet in both cases, shifted by c.
        if (batch != nullptr && hasWorldToObject)
        {
            batch->AddArrayProperty(names.worldToObject, kShaderPropertyMatrix, size_t(q));
            const int index = batch->FindMatrix(names.worldToObject);
            if (index >= 0)
            {
                const int size = ShaderPropertySheet::GetArraySize(batch->GetDescriptor(index));
                uint8_t* out = batch->GetWritableValueData(index);
                for (int i = 0; i < size; ++i)
                {
                    Matrix4x4f world;
                    memcpy(&world, matrices + size_t(c + i) * 64, 64);
                    const Matrix4x4f inverse = AffineInverse(world);
                    memcpy(out + size_t(i) * 64, &inverse, 64);
                }
            }
        }
        if (batch != nullptr)
        {
            device->SetShaderPrograms(batch);
            batch->Release(kMemShader);
        }
        DrawBuffersRange draw = range;
        // The base instance stays 0 in later batches too: instances 250 to 299 sit in slots 0 to
        // 49 of their own sheet.
        draw.instanceCount = static_cast<uint32_t>(q);
        draw.baseInstanceID = 0;
        device->DrawBuffers(buffers.indexBuffer, buffers.streams, buffers.streamCount, &draw, 1, buffers.declaration,
                            mask);
    }
}

// Instanced draws of render nodes and of instance sheets on a recording device: the batch
// sheets handed over, call by call, and the draws with their instance ranges.
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/InstancedMeshIntermediateRenderer.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Carries no data; the fixture needs only objects whose addresses can stand in the meshes' device
// buffers.
class FakeBuffer : public GfxBuffer
{
public:
    void UnloadFromGfxDevice() override {}
};

// Keeps a copy of every sheet handed over and the draws with the base instance id applied
// before each.
class InstancingDevice : public RecordingGfxDevice
{
public:
    struct Draw
    {
        DrawBuffersRange range;
        float baseInstance;
        // Number of sheets handed over up to this draw, which lets a test check that a batch's
        // sheet came before the draw that reads it.
        int sheetsBefore;
    };

    void SetShaderPrograms(ShaderPropertySheet* sheet) override
    {
        RecordingGfxDevice::SetShaderPrograms(sheet);
        handed.push_back(sheet);
        // A copy is needed because the drawing code releases its batch sheets right after handing
        // them over. The raw pointer in handed serves only to compare identity.
        sheets.push_back(std::make_unique<ShaderPropertySheet>(kMemShader, *sheet));
    }
    void ApplyShaderPrograms(const ShaderPropertySheet& sheet) override
    {
        RecordingGfxDevice::ApplyShaderPrograms(sheet);
        // A sheet without this name leaves the last value in place, so a draw records whatever was
        // applied most recently before it.
        const int index = sheet.FindFloat(PropertyName("nimbo_BaseInstanceID"));
        if (index >= 0)
            baseInstance = sheet.GetFloat(index);
    }
    void DrawBuffers(GfxBuffer* indexBuffer, const VertexStreamSource* streams, int streamCount,
                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                     uint32_t channelMask) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, streams, streamCount, ranges, rangeCount, declaration,
                                        channelMask);
        // Records the first range only, which is enough because the instanced draws pass one range
        // per call.
        draws.push_back({ranges[0], baseInstance, static_cast<int>(sheets.size())});
    }
    void SetFrontFaceFlipped(bool flipped) override
    {
        RecordingGfxDevice::SetFrontFaceFlipped(flipped);
        flips.push_back(flipped);
    }

    std::vector<ShaderPropertySheet*> handed;
    std::vector<std::unique_ptr<ShaderPropertySheet>> sheets;
    std::vector<Draw> draws;
    // One entry per call, so a test can tell a single winding change from several.
    std::vector<bool> flips;
    // Negative until a base instance id has been applied; the drawing code applies only values
    // from 0 up.
    float baseInstance = -1.0f;
};

// Reads one element of an array property. T must have the size of the stored element, since it is
// also the stride, and element must lie within the array. A missing property fails the test and
// returns a zeroed value instead of reading on.
template <typename T>
T Element(const ShaderPropertySheet& sheet, int type, const char* name, int element)
{
    const int index = sheet.Find(type, PropertyName(name));
    EXPECT_GE(index, 0) << name;
    T value{};
    if (index >= 0)
        memcpy(&value, sheet.GetValueData(index) + size_t(element) * sizeof(T), sizeof(T));
    return value;
}

// Returns -1 for a missing property, which no expected size in the tests equals.
int ArraySize(const ShaderPropertySheet& sheet, int type, const char* name)
{
    const int index = sheet.Find(type, PropertyName(name));
    return index >= 0 ? ShaderPropertySheet::GetArraySize(sheet.GetDescriptor(index)) : -1;
}

// Elements 12 and 13 hold the translation, so the inverse has the negated values there. The tests
// need only look at element 12 to tell which instance a matrix belongs to.
Matrix4x4f InstanceTranslation(float x, float y = 0.0f)
{
    Matrix4x4f m;
    m.SetIdentity();
    m[12] = x;
    m[13] = y;
    return m;
}

// Two small meshes with fake device buffers, a node queue, a layout and the recording device. A
// test builds the layout, adds nodes, draws, and then reads the recorded sheets and draws.
struct InstancedDrawing : testing::Test
{
    void SetUp() override
    {
        // Runs the registered start-up functions first, RegisterInstancingSupport among them, as
        // the tests do not go through a normal engine start.
        ExecutePendingRuntimeStaticInitializers();
        for (int i = 0; i < 2; ++i)
        {
            mesh[i] = NIMBO_NEW(SharedMeshData, kMemVertexData, kMemGfxDevice);
            FillTestVertexData(mesh[i]->m_VertexData, 4, 1u << kShaderChannelVertex);
            // Two triangles over four vertices, hence the index count of 6 expected of the draws.
            FillTestSubMeshes(*mesh[i], {{{0, 1, 2, 0, 2, 3}}});
            payload[i].sharedMeshData = mesh[i];
            payload[i].deviceBuffers = MakeTestDeviceBuffers(*mesh[i], &vertexBuffer, &indexBuffer);
        }
    }
    void TearDown() override
    {
        // The tests' sheets live on their stacks and are gone: the queue must not release them.
        for (int i = 0; i < queue.GetNodeCount(); ++i)
            queue.GetNode(i).rendererData.customProperties = nullptr;
        // Drops the reference taken when the mesh was created in SetUp; the device buffers are
        // released separately below.
        for (SharedMeshData* data : mesh)
            data->Release();
        for (MeshRenderingData& data : payload)
            data.deviceBuffers->Release();
    }

    // A pass with the world matrices, their inverses, LOD fade, and a per-instance colour.
    void BuildLayout(int maxInstances, bool withColor = true)
    {
        // The layout is built from shader parameters, as in a real pass. Each array is declared
        // with maxInstances elements, and that length becomes the layout's instance limit.
        GpuProgramParams vertex;
        const int cb = vertex.AddConstantBuffer("test_InstancingCB", 0, 4, kConstantBufferInstancing, nullptr);
        vertex.AddMatrixParam("nimbo_ObjectToWorldArray", 0, maxInstances, 0, 4, 4, cb, nullptr);
        vertex.AddMatrixParam("nimbo_WorldToObjectArray", 0, maxInstances, 0, 4, 4, cb, nullptr);
        vertex.AddVectorParam("nimbo_LODFadeArray", 0, maxInstances, 0, 1, cb, nullptr);
        if (withColor)
            vertex.AddVectorParam("test_Color", 0, maxInstances, 0, 4, cb, nullptr);
        vertex.CommitParams();
        // One program per stage; only the second entry is filled, and the layout has to cope with
        // null for the others.
        const GpuProgramParams* programs[kInstancedLayoutStageCount] = {nullptr, &vertex, nullptr,
                                                                         nullptr, nullptr, nullptr};
        layout.Build(programs);
        // A fatal assertion in a helper returns from the helper only, so the calling test would
        // still go on after a failure here.
        ASSERT_EQ(layout.maxInstanceCount, uint32_t(maxInstances));
    }

    // n nodes of one mesh at x = index, each with the given sheet.
    std::vector<BatchPair> AddNodes(int n, int meshIndex = 0, const ShaderPropertySheet* sheet = nullptr)
    {
        std::vector<BatchPair> pairs;
        for (int i = 0; i < n; ++i)
        {
            // Indices continue over several calls: after three nodes, the next call's first node
            // has index 3 and so x = 3.
            const int index = queue.Add();
            RenderNode& node = queue.GetNode(index);
            node.rendererData.worldMatrix = InstanceTranslation(float(index));
            node.payload = &payload[meshIndex];
            node.payloadKind = kRenderNodePayloadMesh;
            // The mesh's address serves as the key, so nodes of the two meshes differ and
            // SplitInstancedRuns starts a new group between them.
            node.meshKey = reinterpret_cast<uintptr_t>(mesh[meshIndex]);
            node.rendererData.customProperties = const_cast<ShaderPropertySheet*>(sheet);
            // The hash is read from the sheet at this point, so a test must call ComputeHash on it
            // before adding nodes.
            node.customPropertiesHash = sheet != nullptr ? sheet->GetLayoutHash() : 0;
            pairs.push_back({index, 0});
        }
        return pairs;
    }
    void Draw(const std::vector<BatchPair>& pairs)
    {
        ScopedCurrentGfxDevice current(device);
        const uint32_t mask = 1;
        // The pairs' node indices are offsets from the queue's first node, whose address is
        // passed, so the queue must hold at least one node.
        layout.DrawNodesInstanced(&queue.GetNode(0), pairs.data(), static_cast<int>(pairs.size()), &mask);
    }

    FakeBuffer vertexBuffer;
    FakeBuffer indexBuffer;
    SharedMeshData* mesh[2] = {};
    MeshRenderingData payload[2];
    RenderNodeQueue queue;
    InstancedPropertyLayout layout;
    InstancingDevice device;
};
} // namespace

// Goes twice over the batch limit with one mesh and no property sheets, so the only cuts come from
// the limit: 600 = 250 + 250 + 100.
TEST_F(InstancedDrawing, SixHundredNodesMakeBatchesOf250250And100WithMatricesAndInverses)
{
    BuildLayout(250);
    Draw(AddNodes(600));
    ASSERT_EQ(device.sheets.size(), 3u);
    ASSERT_EQ(device.draws.size(), 3u);
    const int sizes[3] = {250, 250, 100};
    for (int b = 0; b < 3; ++b)
    {
        const ShaderPropertySheet& sheet = *device.sheets[b];
        EXPECT_EQ(ArraySize(sheet, kShaderPropertyMatrix, "nimbo_ObjectToWorldArray"), sizes[b]);
        EXPECT_EQ(ArraySize(sheet, kShaderPropertyMatrix, "nimbo_WorldToObjectArray"), sizes[b]);
        EXPECT_EQ(ArraySize(sheet, kShaderPropertyFloat, "nimbo_LODFadeArray"), sizes[b]);
        EXPECT_EQ(ArraySize(sheet, kShaderPropertyVector, "test_Color"), sizes[b]);
        const Matrix4x4f last = Element<Matrix4x4f>(sheet, kShaderPropertyMatrix, "nimbo_ObjectToWorldArray", sizes[b] - 1);
        // The last element of each batch shows that its slots restart while the nodes go on: in
        // the third batch, 2 * 250 + 100 - 1 = 599.
        EXPECT_EQ(last[12], float(b * 250 + sizes[b] - 1));
        const Matrix4x4f inverse = Element<Matrix4x4f>(sheet, kShaderPropertyMatrix, "nimbo_WorldToObjectArray", sizes[b] - 1);
        EXPECT_EQ(inverse[12], -float(b * 250 + sizes[b] - 1));
        EXPECT_EQ(device.draws[b].range.instanceCount, uint32_t(sizes[b]));
        EXPECT_EQ(device.draws[b].range.baseInstanceID, 0u);
        // Each of these groups begins at slot 0, and the node path adds a half to the slot.
        EXPECT_EQ(device.draws[b].baseInstance, 0.5f);
        EXPECT_EQ(device.draws[b].sheetsBefore, b + 1) << "each batch's sheet precedes its draw";
        // Only the first group prepares the mesh; the same index count in the later draws shows
        // that its range was carried over.
        EXPECT_EQ(device.draws[b].range.indexCount, 6u);
    }
    // The device got its own references; none is left on this side.
    EXPECT_EQ(device.CountOf("SetShaderPrograms"), 3u);
}

TEST_F(InstancedDrawing, LODFadeIsPackedInSixteenStepsAndEveryInstanceTakesTheFirstWinding)
{
    BuildLayout(250, false);
    std::vector<BatchPair> pairs = AddNodes(4);
    // One value for each case: an exact step, the cap at step 15, a negative value kept as its
    // magnitude, and zero.
    const float fades[4] = {0.5f, 1.0f, -0.25f, 0.0f};
    for (int i = 0; i < 4; ++i)
        queue.GetNode(i).lodFade = fades[i];
    // Only the first node is mirrored. The single recorded flip shows that the other three are
    // drawn with its winding and cause no change of their own.
    queue.GetNode(0).rendererData.transformType = kTransformMirror;
    Draw(pairs);
    ASSERT_EQ(device.sheets.size(), 1u);
    const float expected[4] = {0.5f, 0.9375f, 0.25f, 0.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Element<float>(*device.sheets[0], kShaderPropertyFloat, "nimbo_LODFadeArray", i), expected[i]) << i;
    EXPECT_EQ(device.flips, std::vector<bool>{true});
}

// The sheet layout changes between the second and third node while the mesh stays the same, so
// there must be two fill runs but one batch and one draw.
TEST_F(InstancedDrawing, CustomSheetsOfTwoLayoutsFillOneBatchAtConsecutiveInstances)
{
    BuildLayout(250);
    ShaderPropertySheet a(kMemShader);
    a.SetVector(PropertyName("test_Color"), Vector4f(1, 2, 3, 4));
    a.ComputeHash();
    ShaderPropertySheet b(kMemShader);
    // The additional float gives this sheet a different layout hash, so an offset found in the
    // first sheet must not be used for it.
    b.SetFloat(PropertyName("test_Other"), 7.0f);
    b.SetVector(PropertyName("test_Color"), Vector4f(5, 6, 7, 8));
    b.ComputeHash();
    ASSERT_NE(a.GetLayoutHash(), b.GetLayoutHash());

    std::vector<BatchPair> pairs = AddNodes(2, 0, &a);
    const std::vector<BatchPair> more = AddNodes(3, 0, &b);
    pairs.insert(pairs.end(), more.begin(), more.end());

    dynamic_array<InstancedFillRun> runs;
    dynamic_array<InstancedDrawGroup> groups;
    SplitInstancedRuns(runs, groups, &queue.GetNode(0), 5, 250, pairs.data());
    // Calling the split directly shows what the recorded draw cannot: a new sheet layout cuts the
    // runs and leaves the group whole.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].first, 2);
    EXPECT_EQ(runs[1].firstInstance, 2);
    ASSERT_EQ(groups.size(), 1u);

    Draw(pairs);
    ASSERT_EQ(device.sheets.size(), 1u);
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.instanceCount, 5u);
    const ShaderPropertySheet& batch = *device.sheets[0];
    // Instances 1 and 2 lie on either side of the cut between the runs, and instance 4 is the last
    // one. A run written to the wrong slots would show in one of the three.
    EXPECT_EQ(Element<Vector4f>(batch, kShaderPropertyVector, "test_Color", 1).x, 1.0f);
    EXPECT_EQ(Element<Vector4f>(batch, kShaderPropertyVector, "test_Color", 2).x, 5.0f);
    EXPECT_EQ(Element<Vector4f>(batch, kShaderPropertyVector, "test_Color", 4).w, 8.0f);
}

// Draws the same nodes twice, first without default values and then with a material sheet, so the
// only difference is the source of the colour.
TEST_F(InstancedDrawing, PropertyMissingFromNodesTakesTheMaterialsValueOrZero)
{
    BuildLayout(250);
    const std::vector<BatchPair> pairs = AddNodes(3);
    Draw(pairs);
    ASSERT_EQ(device.sheets.size(), 1u);
    for (int i = 0; i < 3; ++i)
    {
        const Vector4f color = Element<Vector4f>(*device.sheets[0], kShaderPropertyVector, "test_Color", i);
        EXPECT_TRUE(color.x == 0 && color.y == 0 && color.z == 0 && color.w == 0) << i;
    }

    ShaderPropertySheet material(kMemShader);
    material.SetVector(PropertyName("test_Color"), Vector4f(0.25f, 0.5f, 0.75f, 1.0f));
    // The layout stores just the pointer, so the material has to stay alive until the draw below
    // is done.
    layout.defaultValues = &material;
    Draw(pairs);
    ASSERT_EQ(device.sheets.size(), 2u);
    // The second draw adds a second recorded sheet, and its last instance is read to show that the
    // value was repeated for all of them.
    EXPECT_EQ(Element<Vector4f>(*device.sheets[1], kShaderPropertyVector, "test_Color", 2).z, 0.75f);
}

TEST_F(InstancedDrawing, GroupStartingMidBatchDrawsFromItsFirstInstance)
{
    BuildLayout(250, false);
    std::vector<BatchPair> pairs = AddNodes(3, 0);
    // The other mesh changes the mesh key at the fourth pair, in the middle of a batch that is far
    // from full.
    const std::vector<BatchPair> second = AddNodes(2, 1);
    pairs.insert(pairs.end(), second.begin(), second.end());
    Draw(pairs);
    ASSERT_EQ(device.sheets.size(), 1u) << "one batch sheet for both meshes";
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].range.instanceCount, 3u);
    EXPECT_EQ(device.draws[1].range.instanceCount, 2u);
    EXPECT_EQ(device.draws[1].range.baseInstanceID, 3u);
    // Three instances come before this group, so it starts at slot 3, and the added half makes
    // 3.5.
    EXPECT_EQ(device.draws[1].baseInstance, 3.5f);

    // A group split only by a full batch keeps the prepared mesh.
    dynamic_array<InstancedFillRun> runs;
    dynamic_array<InstancedDrawGroup> groups;
    const std::vector<BatchPair> many = AddNodes(300);
    SplitInstancedRuns(runs, groups, &queue.GetNode(0), 300, 250, many.data());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].prepareMesh);
    // Counts pairs, not nodes: the queue already holds five nodes, so pair 250 refers to node 255.
    EXPECT_EQ(groups[1].first, 250);
    EXPECT_EQ(groups[1].firstInstance, 0);
    EXPECT_FALSE(groups[1].prepareMesh);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].firstInstance, 0);
}

// The second mesh fails in PrepareDraw while the first is fine, so one batch holds both a drawn
// group and a skipped one.
TEST_F(InstancedDrawing, GroupWhoseMeshCannotBePreparedIsNotDrawn)
{
    BuildLayout(250, false);
    std::vector<BatchPair> pairs = AddNodes(2, 0);
    const std::vector<BatchPair> second = AddNodes(2, 1);
    pairs.insert(pairs.end(), second.begin(), second.end());
    payload[1].deviceBuffers->vertexFormat = nullptr; // never uploaded
    Draw(pairs);
    ASSERT_EQ(device.draws.size(), 1u);
    // The batch is filled before the meshes are prepared, so it still has slots for the two nodes
    // that are not drawn.
    EXPECT_EQ(ArraySize(*device.sheets[0], kShaderPropertyMatrix, "nimbo_ObjectToWorldArray"), 4);
}

// Goes through the three outcomes of the sheet path in turn: arrays too short and therefore copied
// and padded, arrays long enough to be passed on as they are, and no world matrices at all.
TEST_F(InstancedDrawing, SheetPathPadsShortArraysWithDefaultsAndHandsALongFirstBatchOverUncopied)
{
    BuildLayout(250);
    ShaderPropertySheet material(kMemShader);
    material.SetVector(PropertyName("test_Color"), Vector4f(9, 9, 9, 9));
    layout.defaultValues = &material;

    std::vector<Matrix4x4f> matrices;
    for (int i = 0; i < 300; ++i)
        matrices.push_back(InstanceTranslation(float(i)));
    std::vector<Vector4f> colors;
    // 100 colours against 300 matrices: the first batch has to pad from element 100 on, and the
    // second finds no colour at all.
    for (int i = 0; i < 100; ++i)
        colors.push_back(Vector4f(float(i), 0, 0, 1));
    ShaderPropertySheet* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    sheet->SetArrayProperty(PropertyName("nimbo_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(),
                            64, 300);
    sheet->SetArrayProperty(PropertyName("test_Color"), kShaderPropertyVector, colors.data(), 16, 100);

    MeshBuffers buffers;
    DrawBuffersRange range;
    ASSERT_TRUE(payload[0].PrepareDraw(1, 0, buffers, range));
    const uint32_t mask = 1;
    {
        ScopedCurrentGfxDevice current(device);
        layout.DrawFromSheetInstanced(*sheet, buffers, range, &mask);
    }
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[0].range.instanceCount, 250u);
    EXPECT_EQ(device.draws[1].range.instanceCount, 50u);
    // This path applies the base instance id without the half that the node path adds.
    EXPECT_EQ(device.draws[0].baseInstance, 0.0f);
    // The sheet has a colour array, if a short one, so the property counts as found and no
    // defaults sheet is sent: one copied sheet per batch is all.
    ASSERT_EQ(device.sheets.size(), 2u);
    const ShaderPropertySheet& first = *device.sheets[0];
    EXPECT_EQ(ArraySize(first, kShaderPropertyVector, "test_Color"), 250);
    EXPECT_EQ(Element<Vector4f>(first, kShaderPropertyVector, "test_Color", 99).x, 99.0f);
    // Element 99 is the last one copied and element 100 the first one padded, so the two checks
    // fix the border exactly.
    EXPECT_EQ(Element<Vector4f>(first, kShaderPropertyVector, "test_Color", 100).x, 9.0f);
    EXPECT_EQ(Element<Vector4f>(first, kShaderPropertyVector, "test_Color", 249).x, 9.0f);
    EXPECT_EQ(Element<Matrix4x4f>(first, kShaderPropertyMatrix, "nimbo_WorldToObjectArray", 10)[12], -10.0f);
    const ShaderPropertySheet& second = *device.sheets[1];
    EXPECT_EQ(ArraySize(second, kShaderPropertyVector, "test_Color"), 50);
    // This batch starts at instance 250, beyond the 100 colours, so its very first element is
    // already the default.
    EXPECT_EQ(Element<Vector4f>(second, kShaderPropertyVector, "test_Color", 0).x, 9.0f);
    // Slot 0 holds instance 250 and slot 49 holds instance 299, which shows that the matrices are
    // read from the start of the batch.
    EXPECT_EQ(Element<Matrix4x4f>(second, kShaderPropertyMatrix, "nimbo_ObjectToWorldArray", 0)[12], 250.0f);
    EXPECT_EQ(Element<Matrix4x4f>(second, kShaderPropertyMatrix, "nimbo_WorldToObjectArray", 49)[12], -299.0f);

    // Arrays long enough for the first batch: the sheet itself goes to the device.
    InstancingDevice again;
    ShaderPropertySheet* small = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    small->SetArrayProperty(PropertyName("nimbo_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(),
                            64, 100);
    small->SetArrayProperty(PropertyName("test_Color"), kShaderPropertyVector, colors.data(), 16, 100);
    {
        ScopedCurrentGfxDevice current(again);
        layout.DrawFromSheetInstanced(*small, buffers, range, &mask);
    }
    ASSERT_EQ(again.handed.size(), 2u);
    // Comparing the pointers proves that the sheet was not copied; the recorded contents alone
    // could not show it.
    EXPECT_EQ(again.handed[0], small);
    EXPECT_EQ(ArraySize(*again.sheets[1], kShaderPropertyMatrix, "nimbo_WorldToObjectArray"), 100);
    // The second sheet holds nothing but the inverses, as everything else is already in the
    // caller's sheet.
    EXPECT_EQ(again.sheets[1]->GetPropertyCount(), 1);
    ASSERT_EQ(again.draws.size(), 1u);
    EXPECT_EQ(again.draws[0].range.instanceCount, 100u);

    // Without the world matrices there is nothing to draw.
    InstancingDevice none;
    // Has a colour array but no world matrices, and so nothing that would tell the number of
    // instances.
    ShaderPropertySheet* empty = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    empty->SetArrayProperty(PropertyName("test_Color"), kShaderPropertyVector, colors.data(), 16, 100);
    {
        ScopedCurrentGfxDevice current(none);
        layout.DrawFromSheetInstanced(*empty, buffers, range, &mask);
    }
    EXPECT_EQ(none.CountOf("DrawBuffers"), 0u);
    sheet->Release();
    small->Release();
    empty->Release();
}

// The layout wants a colour that the sheet lacks. With no default values set, the colour must
// still arrive as an array, sent ahead of the instance sheet.
TEST_F(InstancedDrawing, SheetPathSuppliesPropertiesTheSheetLacksAsOneDefaultsSheet)
{
    BuildLayout(250);
    std::vector<Matrix4x4f> matrices(20, InstanceTranslation(1));
    ShaderPropertySheet* sheet = NIMBO_NEW(ShaderPropertySheet, kMemShader, kMemShader);
    sheet->SetArrayProperty(PropertyName("nimbo_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(),
                            64, 20);
    MeshBuffers buffers;
    DrawBuffersRange range;
    ASSERT_TRUE(payload[0].PrepareDraw(1, 0, buffers, range));
    const uint32_t mask = 1;
    {
        ScopedCurrentGfxDevice current(device);
        layout.DrawFromSheetInstanced(*sheet, buffers, range, &mask);
    }
    ASSERT_GE(device.sheets.size(), 2u);
    // 20 instances are below the limit of 250, so the defaults array has min(20, 250) = 20
    // elements.
    EXPECT_EQ(ArraySize(*device.sheets[0], kShaderPropertyVector, "test_Color"), 20);
    // With no found property there is no array that could be too short, so the sheet itself
    // follows the defaults sheet uncopied.
    EXPECT_EQ(device.handed[1], sheet);
    sheet->Release();
}

TEST(InstancingSupport, FollowsTheCapabilitiesWhenTheyAreFilled)
{
    ExecutePendingRuntimeStaticInitializers();
    const GraphicsCaps saved = GetGraphicsCaps();
    // Both values are tried in turn, so a flag that could only be switched on would fail in the
    // second round.
    for (const bool supported : {true, false})
    {
        GetGraphicsCaps().supportsInstancing = supported;
        // Fires the callback that copies the capability; setting the field above does not reach
        // the cached flag by itself.
        GetGraphicsCaps().PostInitialize();
        EXPECT_EQ(IsInstancingSupported(), supported);
    }
    GetGraphicsCaps() = saved;
}

// Takes the whole way from DrawMeshInstanced through the render node's callback to the hook that
// draws the sheet with the current pass's layout.
TEST_F(InstancedDrawing, InstancedMeshRendererNodesDrawTheirSheetWithThePassLayout)
{
    BuildLayout(250, false);
    InstallInstancedMeshDraw();
    const GraphicsCaps saved = GetGraphicsCaps();
    GetGraphicsCaps().supportsInstancing = true;
    // The draw hook returns early unless the cached flag is true, so the changed capability has to
    // be announced before the draw.
    GetGraphicsCaps().PostInitialize();
    // The pass is global and the layout belongs to the fixture, which is why the pointer is set
    // back to null further down.
    GetCurrentBatchRendererPass().instancedLayout = &layout;

    InstallMeshHooks();
    Mesh cube;
    FillTestMesh(cube, 4, 1u << kShaderChannelVertex, {{{0, 1, 2, 0, 2, 3}}});
    ScopedCurrentGfxDevice uploading(device); // the node's preparation uploads the mesh
    std::vector<Matrix4x4f> matrices = {InstanceTranslation(1), InstanceTranslation(2), InstanceTranslation(3)};
    DrawMeshInstanced(cube, 0, nullptr, 0, false, 0, nullptr, matrices.data(), 3, nullptr);
    IntermediateRenderers& renderers = GetGlobalIntermediateRenderers();
    // The three matrices become one intermediate renderer, and so one render node with a single
    // instance sheet.
    ASSERT_EQ(renderers.GetCount(), 1);
    {
        RenderNodeQueue nodes;
        const int index = renderers.Get(0)->AddAsRenderNode(nodes, RenderNodeAddRequest());
        ASSERT_GE(index, 0);
        ScopedCurrentGfxDevice current(device);
        const RenderNodeBatchEntry entry{index, 0};
        const uint32_t channels = 1;
        // Calls the node's callback just as a batch would, with one entry; this is what leads to
        // the instanced draw.
        nodes.GetNode(index).batchedDrawCallback(nodes, &entry, 1, &channels);
    }
    // Renderers, pass layout and caps are global. They are put back before the checks that follow,
    // because a failing fatal check would leave the test at once.
    renderers.Clear();
    GetCurrentBatchRendererPass().instancedLayout = nullptr;
    GetGraphicsCaps() = saved;

    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].range.instanceCount, 3u);
    ASSERT_FALSE(device.sheets.empty());
    // The inverses are in the last sheet handed over, and instance 2 was placed at x = 3.
    EXPECT_EQ(Element<Matrix4x4f>(*device.sheets.back(), kShaderPropertyMatrix, "nimbo_WorldToObjectArray", 2)[12], -3.0f);
}

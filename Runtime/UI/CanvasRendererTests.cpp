// The canvas renderer on real canvases and game objects: its setters and dirty bits, its slots in
// the canvas's elements, its messages, and the whole canvas update through the job workers into
// the buffers of the geometry device whose buffers are plain memory.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Adds two materials made from the error shader and builders for quads and renderers to the canvas
// fixture. Meshes and materials belong to the test, while renderers hang under a canvas's game
// object and go with it. Reading vertices or indices back needs a current MemoryGeometryDevice and
// both fences waited for, which Settle does.
class CanvasRendererTest : public CanvasTest
{
protected:
    void SetUp() override
    {
        CanvasTest::SetUp();
        m_Material = Material::CreateMaterial(Shader::GetErrorShader(), 0);
        m_Other = Material::CreateMaterial(Shader::GetErrorShader(), 0);
    }
    void TearDown() override
    {
        // Game objects go first, so the renderers are gone before the meshes and materials they
        // refer to are destroyed.
        CanvasTest::TearDown();
        for (Mesh* mesh : m_Meshes)
            DestroyObjectChecked(mesh, true);
        m_Meshes.clear();
        DestroyObjectChecked(m_Material, true);
        DestroyObjectChecked(m_Other, true);
    }
    // An axis-aligned quad from (x0, y0) to (x1, y1) with the given number of sub-meshes, each
    // the whole quad.
    Mesh* Quad(float x0, float y0, float x1, float y1, int subMeshes = 1, const char* name = "Quad")
    {
        Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        mesh->SetName(name);
        // The corners run counter-clockwise from the lower left, so corner 2 is (x1, y1); the
        // buffer checks rely on that when they look at vertices 2 and 6.
        const Vector3f positions[] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        mesh->SetVertices(positions, 4);
        // The sub-meshes must exist before SetIndices addresses them by number. Each gets its own
        // six indices over the same four vertices, so three sub-meshes make 18 indices.
        mesh->SetSubMeshCount(subMeshes, false);
        const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
        for (int i = 0; i < subMeshes; ++i)
            mesh->SetIndices(static_cast<const void*>(indices), 6, i, kPrimitiveTriangles, kMeshIndices16Bit);
        m_Meshes.push_back(mesh);
        return mesh;
    }
    CanvasRenderer* Renderer(const char* name, GameObject& parent)
    {
        GameObject* object = Make(name, &parent);
        return Add<CanvasRenderer>(*object);
    }
    // A renderer drawing the quad with the test's material.
    CanvasRenderer* Drawn(const char* name, GameObject& parent, Mesh* mesh, const ColorRGBAf& color)
    {
        CanvasRenderer* renderer = Renderer(name, parent);
        renderer->SetMesh(mesh);
        // The slot has to exist before a material goes in: SetMaterial with an index past the
        // count logs an error and changes nothing.
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(m_Material, 0);
        renderer->SetColor(color);
        return renderer;
    }
    // Runs one update to its end. UpdateCanvas may return with jobs still running, so first the
    // batch jobs and then the geometry jobs are waited for, the latter through the current device
    // when there is one.
    static void Settle(Canvas& canvas)
    {
        canvas.UpdateCanvas(false);
        if (!canvas.GetBatchData().batchFence.IsEmpty())
            WaitForFence(canvas.GetBatchData().batchFence);
        if (GfxDevice* device = GetCurrentGfxDevice())
            device->WaitOnGeometryJobFence(canvas.GetBatchData().geometryFence);
    }
    // Follows the renderer's slot into the element list, so it shows what the canvas last took
    // over rather than what the setters hold. The slot must be attached: neither the list pointer
    // nor the index is checked.
    static const CanvasElement& ElementOf(CanvasRenderer& renderer)
    {
        CanvasRendererSlot& slot = renderer.GetPrimarySlot();
        return slot.list->GetElements()[static_cast<size_t>(slot.elementIndex)];
    }
    // Copies the first count vertices from the start of the buffer. The cast is unchecked, so the
    // buffer must come from a MemoryGeometryDevice, and count must not exceed what it holds.
    static std::vector<UIVertex> Vertices(const CanvasBatchData& data, size_t count)
    {
        const auto& bytes = static_cast<MemoryGeometryBuffer*>(data.vertexBuffer->GetBuffer())->bytes;
        std::vector<UIVertex> out(count);
        std::memcpy(out.data(), bytes.data(), count * sizeof(UIVertex));
        return out;
    }
    static std::vector<uint16_t> Indices(const CanvasBatchData& data, size_t count)
    {
        const auto& bytes = static_cast<MemoryGeometryBuffer*>(data.indexBuffer->GetBuffer())->bytes;
        std::vector<uint16_t> out(count);
        std::memcpy(out.data(), bytes.data(), count * 2);
        return out;
    }

    Material* m_Material = nullptr;
    Material* m_Other = nullptr;
    std::vector<Mesh*> m_Meshes;
};

} // namespace

TEST_F(CanvasRendererTest, TheElementRebuildAttachesSlotsDepthFirstWithPopSlotsAfterTheirSubtree)
{
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    GameObject& root = canvas->GetGameObject();
    CanvasRenderer* mask = Renderer("Mask", root);
    CanvasRenderer* inner = Renderer("Inner", mask->GetGameObject());
    CanvasRenderer* after = Renderer("After", root);
    // A pop instruction gives the renderer a second element, placed once its children are done.
    // The walk yields Mask 0, Inner 1, Mask's pop 2 and After 3.
    mask->SetHasPopInstruction(true);
    GameObject* loose = Make("Loose");
    CanvasRenderer* detached = Add<CanvasRenderer>(*loose);
    canvas->UpdateCanvas(false);
    ASSERT_EQ(canvas->GetElements().size(), 4u);
    EXPECT_EQ(mask->GetRelativeDepth(), 0);
    EXPECT_EQ(inner->GetRelativeDepth(), 1);
    EXPECT_EQ(mask->GetPopSlot().elementIndex, 2);
    EXPECT_EQ(after->GetRelativeDepth(), 3);
    EXPECT_EQ(mask->GetAbsoluteDepth(), 0);
    EXPECT_EQ(inner->GetAbsoluteDepth(), 1);
    EXPECT_EQ(mask->GetPopSlot().absoluteDepth, 2);
    EXPECT_EQ(after->GetAbsoluteDepth(), 3);
    EXPECT_EQ(detached->GetRelativeDepth(), -1);
    EXPECT_EQ(detached->GetAbsoluteDepth(), -1);
    // Each element knows its own index once synced.
    for (size_t i = 0; i < canvas->GetElements().size(); ++i)
        EXPECT_EQ(canvas->GetElements()[i].elementIndex, static_cast<int32_t>(i));
    // Destroying a renderer detaches its slot and asks for a rebuild.
    DestroyObjectChecked(&inner->GetGameObject(), true);
    EXPECT_NE(canvas->GetDirtyBits() & kCanvasDirtyElements, 0);
    canvas->UpdateCanvas(false);
    EXPECT_EQ(canvas->GetElements().size(), 3u);
    EXPECT_EQ(after->GetRelativeDepth(), 2);
}

TEST_F(CanvasRendererTest, SettersMarkTheirBitsAndTheSameColourTwiceStillRebuildsTheBatches)
{
    MemoryGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    CanvasRenderer* renderer = Drawn("Image", canvas->GetGameObject(), Quad(0, 0, 10, 10), ColorRGBAf(1, 0, 0, 1));
    Settle(*canvas);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
    const int calls = GetLastCanvasGeometryRun().calls;
    for (int i = 0; i < 2; ++i)
    {
        // SetColor does not compare with the old colour, unlike the cull, clip and material
        // setters below, so even red over red marks 0x40 along with the batch bit 0x800.
        renderer->SetColor(ColorRGBAf(1, 0, 0, 1));
        EXPECT_EQ(renderer->GetDirtyBits(), 0x840);
        EXPECT_EQ(Manager().GetDirtyRendererCount(canvas), 1u);
        Settle(*canvas);
        EXPECT_EQ(GetLastCanvasGeometryRun().calls, calls + i + 1);
    }
    struct Case
    {
        const char* what;
        void (*set)(CanvasRenderer&, Material*);
        uint16_t bits;
    };
    // The cases build on each other and must stay in this order: a repeat needs the state its
    // predecessor left, and the second material needs the slot added before it. A change that
    // alters the drawing carries 0x800 plus its own bits, as clipping does with 0x800 | 0x10 =
    // 0x810.
    const Case cases[] = {
        {"cull", [](CanvasRenderer& r, Material*) { r.SetCull(true); }, 0xA00},
        {"the same cull", [](CanvasRenderer& r, Material*) { r.SetCull(true); }, 0},
        {"clipping on", [](CanvasRenderer& r, Material*) { r.EnableRectClipping(Rectf(0, 0, 5, 5)); }, 0x810},
        {"the same rectangle", [](CanvasRenderer& r, Material*) { r.EnableRectClipping(Rectf(0, 0, 5, 5)); }, 0},
        {"clipping off", [](CanvasRenderer& r, Material*) { r.DisableRectClipping(); }, 0x810},
        {"a second material slot", [](CanvasRenderer& r, Material*) { r.SetMaterialCount(2); }, 0x808},
        {"the same material", [](CanvasRenderer& r, Material*) { r.SetMaterial(r.GetMaterial(0), 0); }, 0},
        {"another material", [](CanvasRenderer& r, Material* m) { r.SetMaterial(m, 1); }, 0x808},
        {"no alpha texture again", [](CanvasRenderer& r, Material*) { r.SetAlphaTexture(nullptr); }, 0},
        {"the mesh", [](CanvasRenderer& r, Material*) { r.SetMesh(nullptr); }, 0x825},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Settle(*canvas);
        c.set(*renderer, m_Other);
        EXPECT_EQ(renderer->GetDirtyBits(), c.bits);
    }
    // Materials by index: null past the count, the second with two.
    EXPECT_EQ(renderer->GetMaterial(1), m_Other);
    EXPECT_EQ(renderer->GetMaterial(2), nullptr);
    renderer->SetMaterialCount(1);
    EXPECT_EQ(renderer->GetMaterial(1), nullptr);
    // Settling here gives a zero to start from; the last check then proves that the refused call
    // marks nothing.
    Settle(*canvas);
    {
        LogCapture log;
        renderer->SetMaterial(m_Other, 1);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Failed setting material. Index is out of bounds.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    }
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    EXPECT_EQ(renderer->GetMaterial(0), m_Material);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
}

TEST_F(CanvasRendererTest, SubMeshesBeyondEightAreIgnoredAndDrawCountsAndContributionsFollow)
{
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    CanvasRenderer* renderer = Renderer("Many", canvas->GetGameObject());
    Mesh* many = Quad(0, 0, 10, 10, 10, "Many");
    {
        LogCapture log;
        renderer->SetMesh(many);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "Mesh 'Many' has more than the 8 submeshes. Extra submeshes will be ignored.");
        EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    }
    struct Case
    {
        int materials;
        bool cull, pop;
        int drawCount;
        int vertices, indices;
    };
    // The draw count is the smaller of the material count and the eight kept sub-meshes, so 3
    // materials give 3 and 10 give 8. The contribution ignores the material count: 8 x 4 = 32
    // vertices and 8 x 6 = 48 indices. Culling takes it to zero but leaves the draw count, and a
    // pop instruction doubles it to 64 and 96.
    const Case cases[] = {
        {3, false, false, 3, 32, 48},
        {10, false, false, 8, 32, 48},
        {10, true, false, 8, 0, 0},
        {10, false, true, 8, 64, 96},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.materials << " materials, cull " << c.cull << ", pop " << c.pop);
        renderer->SetMaterialCount(c.materials);
        renderer->SetCull(c.cull);
        renderer->SetHasPopInstruction(c.pop);
        canvas->UpdateCanvas(false);
        WaitForFence(canvas->GetBatchData().batchFence);
        EXPECT_EQ(ElementOf(*renderer).drawCount, c.drawCount);
        EXPECT_EQ(renderer->GetContributedVertexCount(), c.vertices);
        EXPECT_EQ(renderer->GetContributedIndexCount(), c.indices);
        EXPECT_EQ(canvas->GetTotalVertexCount(), c.vertices);
        EXPECT_EQ(canvas->GetTotalIndexCount(), c.indices);
    }
}

TEST_F(CanvasRendererTest, AnInactiveRendererKeepsItsChangesUntilActivatedWhileAClearSyncsAtOnce)
{
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    CanvasRenderer* renderer = Drawn("Image", canvas->GetGameObject(), Quad(0, 0, 10, 10), ColorRGBAf(1, 1, 1, 1));
    canvas->UpdateCanvas(false);
    WaitForFence(canvas->GetBatchData().batchFence);
    GameObject& object = renderer->GetGameObject();
    object.SetActive(false);
    JobGroupFence none;
    renderer->SetColor(ColorRGBAf(0, 1, 0, 1));
    // The sync passes over an inactive renderer: the bits stay pending and the element keeps its
    // red of 1 while the renderer already holds 0.
    renderer->SyncDirtyElements(none);
    EXPECT_EQ(renderer->GetDirtyBits(), 0x840);
    EXPECT_EQ(ElementOf(*renderer).color.r, 1.0f);
    // A clear reaches the element of an inactive renderer.
    renderer->Clear();
    EXPECT_EQ(renderer->GetDirtyBits() & 0xC6D, 0xC6D);
    renderer->SyncDirtyElements(none);
    EXPECT_EQ(renderer->GetDirtyBits(), 0);
    EXPECT_EQ(ElementOf(*renderer).meshData, nullptr);
    EXPECT_EQ(ElementOf(*renderer).drawCount, 0);
    // Clear puts red back to 1 from the 0 set above and drops the material slots as well.
    EXPECT_EQ(renderer->GetColor().r, 1.0f);
    EXPECT_EQ(renderer->GetMaterialCount(), 0);
}

TEST_F(CanvasRendererTest, TransformChangesMarkTheMoveAndAnAncestorsMoveOnlyTheBoundsUnlessPixelPerfect)
{
    struct Case
    {
        int bits;
        bool recheck;
        bool pixelPerfect;
        uint16_t marked;
    };
    // Bits 1, 2 and 8 mark 0x813, that is 0x800 | 0x13. Bit 0x10 can leave out 0x800 and so spare
    // a batch rebuild, but this needs both a recheck requested beforehand and a canvas that is not
    // pixel perfect; the last two rows take away one condition each.
    const Case cases[] = {
        {1, false, false, 0x813},
        {2, false, false, 0x813},
        {8, false, false, 0x813},
        {0x10, true, false, 0x013},
        {0x10, true, true, 0x813},
        {0x10, false, false, 0x813},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bits " << c.bits << ", recheck " << c.recheck << ", pixel perfect " << c.pixelPerfect);
        CanvasStoredFields fields = Mode(kCanvasScreenSpaceOverlay);
        fields.pixelPerfect = c.pixelPerfect;
        Canvas* canvas = MakeCanvas("Root", fields);
        CanvasRenderer* renderer = Renderer("Image", canvas->GetGameObject());
        canvas->UpdateCanvas(false);
        WaitForFence(canvas->GetBatchData().batchFence);
        ASSERT_EQ(renderer->GetDirtyBits(), 0);
        if (c.recheck)
            renderer->SetCanvasRecheck();
        renderer->OnTransformChanged(c.bits);
        EXPECT_EQ(renderer->GetDirtyBits(), c.marked);
        // Without 0x800 the bounds and matrix are refreshed but the batches stay.
        canvas->ClearDirtyBits(kCanvasDirtyBatches);
        JobGroupFence none;
        renderer->SyncDirtyElements(none);
        // The canvas's batch bit was cleared just before, so here it comes back through the sync,
        // which hands on the renderer's 0x800.
        EXPECT_EQ((canvas->GetDirtyBits() & kCanvasDirtyBatches) != 0, (c.marked & 0x800) != 0);
    }
}

TEST_F(CanvasRendererTest, ASubMeshReachingPastItsMeshIsClippedToTheMeshsIndicesAndVertices)
{
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    CanvasRenderer* renderer = Renderer("Image", canvas->GetGameObject());
    Mesh* mesh = Quad(0, 0, 10, 10, 3);
    // Acquiring takes a reference that must be released. The records are changed before SetMesh
    // because that call makes the renderer's clipped list; no canvas update follows it here.
    SharedMeshData* data = mesh->AcquireSharedData();
    // As a damaged stored mesh may give them: 10 indices past the end, a start past the end, and
    // vertices past the last.
    data->m_SubMeshes[0].indexCount = 6 * 3 + 10;
    data->m_SubMeshes[1].firstByte = 2 * 100;
    data->m_SubMeshes[2].firstVertex = 2;
    data->m_SubMeshes[2].vertexCount = 10;
    data->Release();
    renderer->SetMesh(mesh);
    const dynamic_array<SubMesh>& subs = renderer->GetSubMeshes();
    ASSERT_EQ(subs.size(), 3u);
    // The mesh holds 3 x 6 = 18 indices, so 28 is cut to 18: the limit is the end of the whole
    // index data, not of the sub-mesh.
    EXPECT_EQ(subs[0].indexCount, 18u);
    // Byte 200 lies past the 18 x 2 = 36 bytes of indices, so nothing is left to draw and the
    // vertex count drops to 0 too.
    EXPECT_EQ(subs[1].indexCount, 0u);
    EXPECT_EQ(subs[1].vertexCount, 0u);
    EXPECT_EQ(subs[2].vertexCount, 2u);
}

TEST_F(CanvasRendererTest, TheCanvasUpdateWritesItsRenderersIntoItsBuffersOnTheWorkers)
{
    for (int workers : {2, 8})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        // Locals end in reverse order: the current device is put back, then the device goes, and
        // the job system is replaced last.
        CanvasScopedWorkers scoped(workers);
        MemoryGeometryDevice device;
        ScopedCurrentGfxDevice current(device);
        Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
        Mesh* first = Quad(0, 0, 10, 10);
        Drawn("Red", canvas->GetGameObject(), first, ColorRGBAf(1, 0, 0, 1));
        Drawn("Green", canvas->GetGameObject(), Quad(5, 5, 20, 20), ColorRGBAf(0, 1, 0, 0.5f));
        Settle(*canvas);
        const CanvasBatchData& data = canvas->GetBatchData();
        ASSERT_EQ(data.batchesInUse, 1);
        // The quads share a material and so join in one batch despite their different colours: 2 x
        // 4 vertices and 2 x 6 indices.
        EXPECT_EQ(data.batches[0].range.vertexCount, 8u);
        EXPECT_EQ(data.batches[0].range.indexCount, 12u);
        EXPECT_EQ(data.bounds.GetMax(), Vector3f(20, 20, 0));
        const std::vector<UIVertex> vertices = Vertices(data, 8);
        EXPECT_EQ(vertices[2].position, Vector3f(10, 10, 0));
        EXPECT_EQ(vertices[6].position, Vector3f(20, 20, 0));
        EXPECT_EQ(std::memcmp(&vertices[0].color, "\xFF\x00\x00\xFF", 4), 0);
        // Half alpha is stored as 0x80: 0.5 x 255 = 127.5 rounds up to 128.
        EXPECT_EQ(std::memcmp(&vertices[4].color, "\x00\xFF\x00\x80", 4), 0);
        // The second quad's indices are shifted by the four vertices before it, so 0, 1, 2 becomes
        // 4, 5, 6.
        EXPECT_EQ(Indices(data, 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
        // After the job the mesh's data is held by the mesh, its renderer and its element only.
        SharedMeshData* shared = first->AcquireSharedData();
        // The fourth reference is the one just acquired; a job that kept its own would make it
        // five.
        EXPECT_EQ(shared->GetRefCount(), 4);
        shared->Release();
        // The canvas must go while its device still exists. Clearing the list keeps TearDown from
        // destroying it a second time, while the meshes stay listed until then.
        DestroyObjectChecked(&canvas->GetGameObject(), true);
        m_Objects.clear();
    }
}

TEST_F(CanvasRendererTest, TheJobsKeepAMeshTheScriptDropsAndADestroyedRendererWaitsForThem)
{
    MemoryGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    Canvas* canvas = MakeCanvas("Root", Mode(kCanvasScreenSpaceOverlay));
    Mesh* dropped = Quad(1, 2, 3, 4);
    CanvasRenderer* renderer = Drawn("Image", canvas->GetGameObject(), dropped, ColorRGBAf(1, 1, 1, 1));
    CanvasRenderer* other = Drawn("Other", canvas->GetGameObject(), Quad(0, 0, 1, 1), ColorRGBAf(1, 1, 1, 1));
    // Settle would wait for the jobs, and the next steps are about what happens before anyone has
    // waited.
    canvas->UpdateCanvas(false);
    // The jobs are running: the script lets go of the mesh and it is destroyed.
    renderer->SetMesh(nullptr);
    // The dropped mesh was made first, so it heads the list; TearDown must not destroy it again.
    m_Meshes.erase(m_Meshes.begin());
    DestroyObjectChecked(dropped, true);
    // Destroying a renderer waits for the batch jobs before its slot goes.
    DestroyObjectChecked(&other->GetGameObject(), true);
    // The test has not waited for this fence itself, so finding it empty shows that the
    // destruction did the waiting.
    EXPECT_TRUE(canvas->GetBatchData().batchFence.IsEmpty());
    device.WaitOnGeometryJobFence(canvas->GetBatchData().geometryFence);
    const std::vector<UIVertex> vertices = Vertices(canvas->GetBatchData(), 4);
    EXPECT_EQ(vertices[0].position, Vector3f(1, 2, 0));
    EXPECT_EQ(vertices[2].position, Vector3f(3, 4, 0));
}

// A mesh may not have more than 65000 vertices, so the element between two small ones is made to
// claim 70000, as a record of a mesh read from a file may.
TEST_F(CanvasRendererTest, ADrawTooLargeForABatchIsLeftOutWithAWarningNamingTheCanvas)
{
    MemoryGeometryDevice device;
    ScopedCurrentGfxDevice current(device);
    Canvas* canvas = MakeCanvas("Big Canvas", Mode(kCanvasScreenSpaceOverlay));
    Drawn("Before", canvas->GetGameObject(), Quad(0, 0, 10, 10), ColorRGBAf(1, 1, 1, 1));
    Drawn("Huge", canvas->GetGameObject(), Quad(0, 0, 10, 10), ColorRGBAf(1, 1, 1, 1));
    Drawn("After", canvas->GetGameObject(), Quad(0, 0, 10, 10), ColorRGBAf(1, 1, 1, 1));
    Settle(*canvas);
    ASSERT_EQ(canvas->GetBatchData().batches[0].range.vertexCount, 12u);
    canvas->GetElements()[1].subMeshes[0].vertexCount = 70000;
    // Writing to the element directly marks nothing, so the rebuild has to be asked for.
    canvas->SetDirtyBits(kCanvasDirtyBatches);
    LogCapture log;
    Settle(*canvas);
    // A 16-bit index cannot reach all of 70000 vertices. Three elements were offered, and the
    // message counts the single one left out.
    EXPECT_EQ(log.CountContaining("Canvas 'Big Canvas' has 1 mesh draws of more than 65535 vertices"), 1u);
    ASSERT_EQ(canvas->GetBatchData().batchesInUse, 1);
    // 12 - 4 = 8 vertices remain, and the last quad's indices start at 4: the skipped draw leaves
    // neither a gap nor a second batch.
    EXPECT_EQ(canvas->GetBatchData().batches[0].range.vertexCount, 8u);
    EXPECT_EQ(Indices(canvas->GetBatchData(), 12), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

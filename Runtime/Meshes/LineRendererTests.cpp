// Line and trail renderers on live game objects: defaults and scene membership, the script-facing
// operations and their errors, the geometry jobs their will-render callbacks schedule into a
// memory-backed dynamic geometry buffer (reuse for an unchanged camera), the nodes drawn through
// the line draw callbacks, trail recording over stepped game time, autodestruction through the
// delayed-call manager, and the serialized forms (the former field name, version-1 trails).
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/TrailRenderer.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/AnimationModuleInterface.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/DestroyObjectDelayed.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace
{
// Exercises live line and trail components through a fixture that owns a memory-backed device,
// replaces the game time and tracks the game objects it creates. A typical test changes a
// component, runs ProcessPendingRenderers so that scene membership and trail points catch up,
// invokes the will-render callback through Render, then uses DrawNode to add a render node and
// read back the vertices it draws. Geometry has to be scheduled before a node is drawn, because
// the node just names vertices in the chunk the last job wrote. The device counters and the
// s_GameTime clock are the state tests steer by. The comma expression below adds the class lists
// before SetUp initializes the object model.
const bool s_ClassesAddedLines =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

// Counts the batches handed to the device.
class LineGeometryDevice : public MemoryGeometryDevice
{
public:
    void ScheduleDynamicGeometryJobs(DynamicGeometryJobFunc job, DynamicGeometryJobCompletion completion,
                                     DynamicGeometryJobHeader* header, int entryCount,
                                     GfxPrimitiveType topology, DynamicGeometryChunk& chunk) override
    {
        // Counts the call once and its entries separately, so a test can tell one batch of 40 jobs
        // from 40 batches of one. The base class still has to be called: it does the scheduling
        // that leaves vertices to read back.
        ++batches;
        jobs += entryCount;
        lastTopology = topology;
        MemoryGeometryDevice::ScheduleDynamicGeometryJobs(job, completion, header, entryCount, topology,
                                                          chunk);
    }
    int batches = 0;
    int jobs = 0;
    GfxPrimitiveType lastTopology = kPrimitiveTriangles;
};

// Lives at namespace scope because the gameTime service is a plain function pointer, which a
// capturing lambda could not convert to. SetUp puts it back to 0 so no test inherits another's
// clock.
double s_GameTime = 0.0;

// The cast is unchecked and the result is dereferenced, so the renderer must sit on an object that
// has a Transform. Make creates its objects that way.
Transform& TransformOf(Renderer& renderer)
{
    return *static_cast<Transform*>(renderer.GetGameObject().FindTransform());
}

// Used as a world-to-camera matrix: (0, 0, 0) gives the identity, and (0.25, 0, 0) differs from it
// in a single element, which is enough to count as a moved camera.
Matrix4x4f LineTranslation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, z));
    return m;
}

// The services table and the main device are global, so the fixture replaces both in SetUp and
// undoes that in TearDown. Tests that add their own global state, such as a manager or a job
// system, put it back themselves.
class LineRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAddedLines);
        InstallRendererSceneHooks();
        EnsureObjectModelInitialized();
        // Chunks of a main-thread buffer expire with the frame.
        SetMainThreadID(GetCurrentThreadID());
        SetMainGfxDevice(&m_Device);
        // Saved before the clock is replaced, so that TearDown can restore the whole table,
        // including a camera hook that may already be installed.
        m_PreviousServices = GetLineRendererServices();
        GetLineRendererServices().gameTime = [] { return s_GameTime; };
        s_GameTime = 0.0;
        // Flushes work pending from before the test, so that the counts a test reads come from its
        // own objects.
        ProcessPendingRenderers(true);
    }
    void TearDown() override
    {
        // A test may already have destroyed its object, as the autodestruct test does. The stored
        // pointer is therefore just compared, never dereferenced, until its instance ID still
        // resolves to that same pointer.
        for (GameObject* go : m_GameObjects)
            if (Object::IDToPointer(m_IDs[go]) == go)
                DestroyObjectChecked(go, false);
        ProcessPendingRenderers(true);
        GetLineRendererServices() = m_PreviousServices;
        // Waits before the device is unset, since m_Device is a member and its storage ends with
        // the fixture.
        m_Device.WaitOnAllGeometryJobs();
        SetMainGfxDevice(nullptr);
    }

    // T and className must name the same component class, because the query result is cast without
    // a check. The position is set before any pending update runs, so a trail made at (1, 0, 0)
    // records that place as its first point and not the origin.
    template <typename T>
    T& Make(const char* className, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* go = CreateGameObject("Line", true, 0, "Transform", className, nullptr);
        m_GameObjects.push_back(go);
        m_IDs[go] = go->GetInstanceID();
        static_cast<Transform*>(go->FindTransform())->SetPosition(position);
        return *static_cast<T*>(go->QueryComponentByType(T::s_TypeRecord));
    }
    LineRenderer& MakeLine(const Vector3f& position = Vector3f(0, 0, 0))
    {
        return Make<LineRenderer>("LineRenderer", position);
    }
    TrailRenderer& MakeTrail(const Vector3f& position = Vector3f(0, 0, 0))
    {
        return Make<TrailRenderer>("TrailRenderer", position);
    }
    // Goes through the registered event table and not straight to the scheduling function, so the
    // class's callback registration is covered too. The one-element list can live on the stack
    // because the callback waits for its jobs before it returns.
    static void Render(BaseRenderer& renderer, const Matrix4x4f& worldToCamera, RendererType type)
    {
        BaseRenderer* list[] = {&renderer};
        GetEngineEventCallbacks().willRender[type].InvokeWithFourArgs(list, 1, static_cast<Camera*>(nullptr),
                                                                      worldToCamera);
    }
    // Positions of the vertices the node draws.
    std::vector<Vector3f> DrawNode(BaseRenderer& renderer)
    {
        RenderNodeQueue queue;
        const int index = renderer.AddAsRenderNode(queue, RenderNodeAddRequest());
        // A non-fatal check, since the fatal gtest macros cannot be used in a function that
        // returns a value. On failure the result is empty, and callers assert the vertex count
        // before they index into it.
        EXPECT_GE(index, 0);
        if (index < 0)
            return {};
        const uint32_t channels = kLineVertexChannels;
        // Draws from earlier calls are dropped, so exactly one recorded draw must come from this
        // node.
        m_Device.draws.clear();
        queue.GetNode(index).drawCallback(queue, index, &channels, 0);
        std::vector<Vector3f> out;
        if (m_Device.draws.size() != 1)
            return out;
        const RecordedDraw& draw = m_Device.draws[0];
        // Reads three floats at byte offset 0 of each vertex, where the position lies; the rest of
        // the 24-byte vertex is skipped.
        for (uint32_t v = 0; v < draw.VertexCount(); ++v)
            out.push_back(draw.VertexAt<Vector3f>(v, 0));
        return out;
    }

    // Belongs to the fixture object, which gtest builds anew for each test, so batches and jobs
    // start at 0 every time.
    LineGeometryDevice m_Device;
    LineRendererServices m_PreviousServices;
    std::vector<GameObject*> m_GameObjects;
    // IDs are taken at creation because a pointer alone cannot tell whether its object still
    // exists.
    std::map<GameObject*, InstanceID> m_IDs;
};

// ---- Lines

TEST_F(LineRendererTest, ANewLineHasTwoWorldSpacePositionsWidthOneAndJoinsTheSceneWhileItHasTwo)
{
    LineRenderer& line = MakeLine();
    ASSERT_EQ(line.GetPositionCount(), 2);
    EXPECT_EQ(line.GetPosition(0), Vector3f(0, 0, 0));
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 1));
    EXPECT_TRUE(line.GetUseWorldSpace());
    EXPECT_FLOAT_EQ(GetLineStartWidth(line.GetParameters()), 1.0f);
    EXPECT_FLOAT_EQ(GetLineEndWidth(line.GetParameters()), 1.0f);
    EXPECT_EQ(line.GetRendererType(), kRendererLine);
    EXPECT_EQ(line.GetMotionVectorMode(), 0);
    EXPECT_EQ(line.GetLightProbeUsage(), 0);
    EXPECT_EQ(line.GetReflectionProbeUsage(), 0);
    // Joining and leaving the scene take effect in this pass, so each membership check below runs
    // it first.
    ProcessPendingRenderers(true);
    EXPECT_TRUE(line.IsInScene());

    // One position spans no segment, so the line leaves the scene, and asking for a node directly
    // also gives -1. Growing to 3 brings it back.
    line.SetVertexCount(1);
    ProcessPendingRenderers(true);
    EXPECT_FALSE(line.IsInScene());
    RenderNodeQueue queue;
    EXPECT_EQ(line.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
    line.SetVertexCount(3);
    ProcessPendingRenderers(true);
    EXPECT_TRUE(line.IsInScene());
}

TEST_F(LineRendererTest, OutOfRangeIndicesShortArraysAndNegativeCountsLogAndChangeNothing)
{
    LineRenderer& line = MakeLine();
    LogCapture log;
    // With two positions the valid indices are 0 and 1, so 2 is the first one out of range. The
    // write is dropped and logged.
    line.SetPosition(2, Vector3f(5, 5, 5));
    EXPECT_TRUE(log.Contains("LineRenderer.SetPosition index out of bounds!"));
    EXPECT_EQ(line.GetPosition(1), Vector3f(0, 0, 1));
    // A bad read logs as well and returns the zero vector, so a caller cannot tell it from a real
    // position at the origin by the value alone.
    EXPECT_EQ(line.GetPosition(-1), Vector3f(0, 0, 0));
    EXPECT_TRUE(log.Contains("LineRenderer.GetPosition index out of bounds!"));

    line.SetVertexCount(5);
    Vector3f three[3];
    // Five positions into room for three: min(5, 3) = 3 are copied, and 3 is returned along with
    // the message.
    EXPECT_EQ(line.GetPositions(three, 3), 3);
    EXPECT_TRUE(log.Contains("LineRenderer.GetPositions array is too small!"));
    // A longer array copies only the count; the count never changes.
    const Vector3f seven[7] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}};
    line.SetPositions(seven, 7);
    EXPECT_EQ(line.GetPositionCount(), 5);
    // min(5, 7) = 5 elements are taken, so the last position is seven[4], and the final two inputs
    // are ignored.
    EXPECT_EQ(line.GetPosition(4), Vector3f(5, 0, 0));

    // A negative count is logged and then acts as 0: the five positions are gone, not kept.
    line.SetVertexCount(-3);
    EXPECT_TRUE(log.Contains("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!"));
    EXPECT_EQ(line.GetPositionCount(), 0);
}

TEST_F(LineRendererTest, GrownPositionsAreZeroAndTheBoundsHoldExactlyThePositions)
{
    LineRenderer& line = MakeLine(Vector3f(10, 0, 0));
    line.SetPosition(0, Vector3f(1, 2, 3));
    line.SetPosition(1, Vector3f(3, 4, 5));
    // Growing from 2 to 5 appends three zero positions, and these count for the bounds. The box
    // then spans (0, 0, 0) to (3, 4, 5), which gives a centre and an extent of (1.5, 2, 2.5).
    line.SetVertexCount(5);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(line.GetPosition(i), Vector3f(0, 0, 0));
    const AABB& world = line.GetWorldAABB();
    // World space: the transform does not move the box.
    EXPECT_EQ(world.m_Center, Vector3f(1.5f, 2.0f, 2.5f));
    EXPECT_EQ(world.m_Extent, Vector3f(1.5f, 2.0f, 2.5f));
    // The local box is the world box seen from the object at x = 10, so its centre is 1.5 - 10 =
    // -8.5 on that axis.
    EXPECT_EQ(line.GetRendererData().localAABB.m_Center, Vector3f(-8.5f, 2.0f, 2.5f));
}

TEST_F(LineRendererTest, WidthsSetUnderAZeroMultiplierReadBackWithoutInfiniteKeys)
{
    LineRenderer& line = MakeLine();
    // Valid until the record is next made unique: if something else holds it by then, the renderer
    // moves to a copy and this reference would miss later changes. That is why the writable record
    // is asked for again further down.
    LineParameters& parameters = line.GetParametersWritable();
    SetLineEndWidth(parameters, 0.5f);
    // A negative multiplier is raised to 0 by CheckConsistency, which sets up the case where a
    // width can no longer be divided by the multiplier.
    parameters.widthMultiplier = -1.0f;
    line.CheckConsistency();
    ASSERT_EQ(line.GetParameters().widthMultiplier, 0.0f);

    // Dividing 2 by a multiplier of 0 would give an infinite key. Instead the multiplier becomes 1
    // and the keys 0, then the start key becomes 2. The end width read 0.5 * 0 = 0 before and
    // still reads 0.
    SetLineStartWidth(line.GetParametersWritable(), 2.0f);
    EXPECT_FLOAT_EQ(GetLineStartWidth(line.GetParameters()), 2.0f);
    EXPECT_FLOAT_EQ(GetLineEndWidth(line.GetParameters()), 0.0f);
    const AnimationCurve& curve = line.GetParameters().widthCurve;
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        EXPECT_TRUE(std::isfinite(curve.GetKey(i).value)) << i;

    // A single key gets a second one for the end width.
    LineRenderer& other = MakeLine();
    SetLineEndWidth(other.GetParametersWritable(), 3.0f);
    EXPECT_EQ(other.GetParameters().widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(GetLineEndWidth(other.GetParameters()), 3.0f);
    EXPECT_FLOAT_EQ(GetLineStartWidth(other.GetParameters()), 1.0f);

    // Start and end colours are separate keys, so turning the end red must leave the start's green
    // at 1.
    SetLineEndColor(other.GetParametersWritable(), ColorRGBAf(1, 0, 0, 1));
    const ColorRGBAf end = GetLineEndColor(other.GetParameters());
    EXPECT_EQ(end.r, 1.0f);
    EXPECT_EQ(end.g, 0.0f);
    EXPECT_EQ(GetLineStartColor(other.GetParameters()).g, 1.0f);
}

TEST_F(LineRendererTest, TheCameraCallbackBuildsTheStripOnceAndAgainWhenTheCameraMoves)
{
    LineRenderer& line = MakeLine();
    line.SetVertexCount(3);
    line.SetPosition(0, Vector3f(0, 0, 5));
    line.SetPosition(1, Vector3f(1, 0, 5));
    line.SetPosition(2, Vector3f(1, 1, 5));
    const Matrix4x4f camera = LineTranslation(0, 0, 0);

    Render(line, camera, kRendererLine);
    EXPECT_EQ(m_Device.batches, 1);
    EXPECT_EQ(m_Device.jobs, 1);
    EXPECT_EQ(m_Device.lastTopology, kPrimitiveTriangleStrip);
    // A copy, so it keeps the values of the first build even after later renders update the
    // renderer's own cache.
    const LineGeometryCache cache = line.GetGeometryCache();
    EXPECT_NE(cache.geometryFence.id, -1);

    const std::vector<Vector3f> vertices = DrawNode(line);
    ASSERT_EQ(vertices.size(), 6u) << "two vertices per point";
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].stride, 24u);
    EXPECT_EQ(m_Device.draws[0].world.Get(0, 3), 0.0f);
    // Width 1 around each point, at the points' depth.
    for (size_t v = 0; v < vertices.size(); ++v)
        EXPECT_NEAR(vertices[v].z, 5.0f, 1e-4f) << v;
    // The first segment runs along x, so the ribbon's width of 1 is spread along y: 0.5 to either
    // side of the point at y = 0, with the upper side first in the strip.
    EXPECT_NEAR(vertices[0].y, 0.5f, 1e-4f);
    EXPECT_NEAR(vertices[1].y, -0.5f, 1e-4f);

    // Unchanged camera, chunk still valid: no job.
    Render(line, camera, kRendererLine);
    EXPECT_EQ(m_Device.batches, 1);
    Render(line, LineTranslation(0.25f, 0, 0), kRendererLine);
    EXPECT_EQ(m_Device.batches, 2) << "a moved camera rebuilds";
    // A new frame expires the chunk.
    AdvanceDynamicGeometryFrame();
    // Same matrix as the render before it, so the camera cannot be what triggers the third batch;
    // the expired chunk is.
    Render(line, LineTranslation(0.25f, 0, 0), kRendererLine);
    EXPECT_EQ(m_Device.batches, 3);

    RenderNodeQueue queue;
    const int index = line.AddAsRenderNode(queue, RenderNodeAddRequest());
    const RenderNode& node = queue.GetNode(index);
    // The batch key and both draw callbacks identify a line node to the queue. A trail carries a
    // different key, kTrailBatchKey.
    EXPECT_EQ(node.meshKey, kLineBatchKey);
    EXPECT_EQ(node.drawCallback, &DrawLineNode);
    EXPECT_EQ(node.batchedDrawCallback, &DrawLineNodesBatched);
}

TEST_F(LineRendererTest, ALocalSpaceLineFollowsItsTransform)
{
    LineRenderer& line = MakeLine();
    line.SetUseWorldSpace(false);
    line.SetPosition(0, Vector3f(0, 0, 5));
    line.SetPosition(1, Vector3f(1, 0, 5));
    ProcessPendingRenderers(true);
    const Matrix4x4f camera = LineTranslation(0, 0, 0);
    Render(line, camera, kRendererLine);
    const std::vector<Vector3f> before = DrawNode(line);
    ASSERT_EQ(before.size(), 4u);

    TransformOf(line).SetPosition(Vector3f(2, 0, 0));
    ProcessPendingRenderers(true);
    line.GetWorldAABB();
    // The reuse check compares the cache with the camera alone and knows nothing of the object's
    // transform. With the camera unchanged, the old vertices would be drawn again at x + 0, so the
    // chunk is expired to force a rebuild.
    AdvanceDynamicGeometryFrame();
    Render(line, camera, kRendererLine);
    const std::vector<Vector3f> after = DrawNode(line);
    ASSERT_EQ(after.size(), 4u);
    for (size_t v = 0; v < 4; ++v)
        EXPECT_NEAR(after[v].x - before[v].x, 2.0f, 1e-4f) << v;
    // The local points span x from 0 to 1, centre 0.5, and the object now stands at x = 2, which
    // gives 2.5.
    EXPECT_FLOAT_EQ(line.GetWorldAABB().m_Center.x, 2.5f);
}

TEST_F(LineRendererTest, ManyLinesShareOneBatchOnWorkerThreads)
{
    // Worker threads are started for this test alone and shut down at its end, so the geometry
    // jobs can run in parallel while they write to one shared chunk.
    InitializeJobSystem(3);
    std::vector<BaseRenderer*> lines;
    for (int i = 0; i < 40; ++i)
    {
        LineRenderer& line = MakeLine();
        line.SetVertexCount(8);
        for (int p = 0; p < 8; ++p)
            line.SetPosition(p, Vector3f(float(p), float(i), 10.0f));
        lines.push_back(&line);
    }
    const Matrix4x4f camera = LineTranslation(0, 0, 0);
    // Invoked directly because Render passes a single renderer, whereas here all 40 lines must
    // arrive in one call to share a batch.
    GetEngineEventCallbacks().willRender[kRendererLine].InvokeWithFourArgs(
        lines.data(), int(lines.size()), static_cast<Camera*>(nullptr), camera);
    EXPECT_EQ(m_Device.batches, 1);
    EXPECT_EQ(m_Device.jobs, 40);
    // Each line has 8 points and thus 16 vertices. The last line lies at y = 39, so its first
    // vertex is at 39 + 0.5 = 39.5. Any other value would mean the node read a different line's
    // part of the chunk.
    const std::vector<Vector3f> last = DrawNode(*lines.back());
    ASSERT_EQ(last.size(), 16u);
    EXPECT_NEAR(last[0].y, 39.5f, 1e-3f) << "the last line's vertices at its own offset";
    ShutdownJobSystem();
}

// The stored form of an older line: its world-space flag under the former name.
struct FormerLine
{
    dynamic_array<Vector3f> m_Positions{kMemTempAlloc};
    // False, the opposite of the renderer's default for m_UseWorldSpace, so a rename that failed
    // to match would show up in the test.
    bool m_WorldSpace = false;
    // Names the real class, so the stored tree poses as a LineRenderer and not as this helper
    // type.
    static const char* GetTypeString() { return "LineRenderer"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Positions, "m_Positions");
        transfer.Transfer(m_WorldSpace, "m_WorldSpace");
    }
};

// Reads through the stored type tree, which lets fields be matched by name. Former names and older
// versions need this; the plain stream reader used in other tests expects the bytes in the current
// layout.
template <typename T>
void SafeReadObject(const StoredForm& stored, T& object)
{
    MemoryCacheReader source(stored.bytes);
    SafeReadTransfer transfer;
    transfer.Init(stored.tree.Root(), 0, stored.bytes.size(), 0, kMemSerialization)
        .InitRead(source, 0, stored.bytes.size());
    object.VirtualTransfer(transfer);
    transfer.GetCachedReader().End();
}

TEST_F(LineRendererTest, TheStreamFormRoundTripsAndTheFormerFieldNameLoads)
{
    LineRenderer& line = MakeLine();
    line.SetVertexCount(3);
    line.SetPosition(2, Vector3f(7, 8, 9));
    line.SetUseWorldSpace(false);
    SetLineStartWidth(line.GetParametersWritable(), 0.2f);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    line.VirtualTransfer(writer);
    // Writing must be completed before the bytes are read, since the writer works through a cache
    // that may still hold the tail of the data.
    writer.CompleteWriting();

    // A fresh line has two positions, world space on and width 1, so each value checked below
    // differs from the default and has to come from the stream.
    LineRenderer& read = MakeLine();
    MemoryCacheReader source(bytes);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, bytes.size());
    read.VirtualTransfer(reader);
    reader.GetCachedReader().End();
    ASSERT_EQ(read.GetPositionCount(), 3);
    EXPECT_EQ(read.GetPosition(2), Vector3f(7, 8, 9));
    EXPECT_FALSE(read.GetUseWorldSpace());
    EXPECT_FLOAT_EQ(GetLineStartWidth(read.GetParameters()), 0.2f);

    FormerLine former;
    former.m_Positions.push_back(Vector3f(1, 1, 1));
    former.m_WorldSpace = false;
    StoredForm stored;
    MakeStoredForm(former, stored);
    LineRenderer& renamed = MakeLine();
    // Guards the test itself: if the default were already false, the check after the read would
    // prove nothing.
    ASSERT_TRUE(renamed.GetUseWorldSpace());
    SafeReadObject(stored, renamed);
    EXPECT_FALSE(renamed.GetUseWorldSpace()) << "m_WorldSpace reads into m_UseWorldSpace";
    // The single stored position replaces the two default ones; the lists are not merged.
    ASSERT_EQ(renamed.GetPositionCount(), 1);
}

TEST_F(LineRendererTest, AStoredCountBeyondTheBytesLeftReadsNoPositions)
{
    LineRenderer& line = MakeLine();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    line.VirtualTransfer(writer);
    writer.CompleteWriting();
    // The position count follows the renderer fields: find it by its value 2 before (0, 0, 0).
    size_t at = 0;
    for (size_t i = 0; i + 16 <= bytes.size(); ++i)
    {
        uint32_t count;
        float z1;
        std::memcpy(&count, bytes.data() + i, 4);
        std::memcpy(&z1, bytes.data() + i + 4 + 12 + 8, 4);
        if (count == 2 && z1 == 1.0f)
        {
            at = i;
            break;
        }
    }
    // 0 doubles as "not found". That works because the renderer's own fields come first in the
    // stream, so the count cannot sit at offset 0.
    ASSERT_NE(at, 0u);
    // At 12 bytes a position this asks for 12 GiB. The product is 3 * 2^32, which wraps to 0 in
    // 32-bit arithmetic, so a size check done in 32 bits would wrongly accept it.
    const uint32_t huge = 0x40000000u;
    std::memcpy(bytes.data() + at, &huge, 4);
    LineRenderer& read = MakeLine();
    LogCapture log;
    MemoryCacheReader source(bytes);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, bytes.size());
    read.VirtualTransfer(reader);
    // The corrupt count leaves the list empty; the two default positions do not survive the failed
    // read.
    EXPECT_EQ(read.GetPositionCount(), 0);
    EXPECT_TRUE(log.Contains("is corrupted!"));
}

// ---- Trails

TEST_F(LineRendererTest, ATrailRecordsItsFirstPositionThenOnlyMovesBeyondTheMinimumDistance)
{
    TrailRenderer& trail = MakeTrail(Vector3f(1, 0, 0));
    EXPECT_EQ(trail.GetRendererType(), kRendererTrail);
    EXPECT_FLOAT_EQ(trail.GetTime(), 5.0f);
    EXPECT_FLOAT_EQ(trail.GetMinVertexDistance(), 0.1f);
    // A new trail starts out marked as moved. This is what lets the first pending update record a
    // point although the transform has not changed since creation.
    EXPECT_TRUE(trail.HasMoved());
    ProcessPendingRenderers(true);
    ASSERT_EQ(trail.GetPointCount(), 1) << "the first update records the current position";
    EXPECT_FALSE(trail.HasMoved());

    Transform& transform = TransformOf(trail);
    struct Case
    {
        float x;
        int expectedCount;
    };
    // Distances from the newest point: 0.0625 (kept out), 0.125 and 0.11 (each added).
    const Case cases[] = {{1.0625f, 1}, {1.125f, 2}, {1.235f, 3}};
    // Distance is measured from the newest recorded point, not from the last place the object was
    // seen. After the skipped move to 1.0625, going to 1.125 is a step of just 0.0625, yet it lies
    // 0.125 from the point at 1 and is added.
    for (const Case& c : cases)
    {
        transform.SetPosition(Vector3f(c.x, 0, 0));
        ProcessPendingRenderers(true);
        EXPECT_EQ(trail.GetPointCount(), c.expectedCount) << c.x;
    }
    // Without a move no point is considered.
    ProcessPendingRenderers(true);
    EXPECT_EQ(trail.GetPointCount(), 3);
}

TEST_F(LineRendererTest, MovesOfExactlyAndJustBeyondTheMinimumDistance)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetMinVertexDistance(0.1f);
    ProcessPendingRenderers(true);
    Transform& transform = TransformOf(trail);
    // (0, 0.1, 0) from the origin: the squared distance equals 0.1 squared.
    transform.SetPosition(Vector3f(0, 0.1f, 0));
    ProcessPendingRenderers(true);
    // The comparison is strict: a move of exactly the minimum distance adds nothing.
    EXPECT_EQ(trail.GetPointCount(), 1);
    // Still measured from the origin, since the previous move left no point: 0.11 exceeds 0.1,
    // although the object itself moved by 0.01.
    transform.SetPosition(Vector3f(0, 0.11f, 0));
    ProcessPendingRenderers(true);
    EXPECT_EQ(trail.GetPointCount(), 2);
}

TEST_F(LineRendererTest, PointsExpireByAgeAndAFullRingGrowsInOrder)
{
    s_GameTime = 10.0;
    TrailRenderer& trail = MakeTrail();
    ProcessPendingRenderers(true);
    ASSERT_EQ(trail.GetPointCount(), 1);
    EXPECT_FLOAT_EQ(trail.GetPointsHolder().points[trail.GetHeadIndex()].time, 10.0f);
    s_GameTime = 15.0;
    ProcessPendingRenderers(true);
    EXPECT_EQ(trail.GetPointCount(), 1) << "15.0 does not exceed 10.0 + 5";
    s_GameTime = 15.001;
    // Age applies to the newest point too, so a trail that stands still empties completely.
    ProcessPendingRenderers(true);
    EXPECT_EQ(trail.GetPointCount(), 0);

    // Four points, then two expire and two more wrap around the ring of four; the fifth grows it.
    TrailRenderer& ring = MakeTrail();
    Transform& transform = TransformOf(ring);
    // Records x = 0, 1, 2, 3 at times 20 to 23. The first pass adds a point at x = 0 without a
    // move because the trail is new.
    for (int i = 0; i < 4; ++i)
    {
        s_GameTime = 20.0 + i;
        transform.SetPosition(Vector3f(float(i), 0, 0));
        ProcessPendingRenderers(true);
    }
    ASSERT_EQ(ring.GetPointCount(), 4);
    EXPECT_EQ(ring.GetPointsHolder().points.size(), 4u);
    // With a lifetime of 5 the first two points end at 25 and 26, both before 26.5, while the one
    // from time 22 lasts until 27. The tail moves to slot 2, and x = 4 and x = 5 then take the
    // freed slots 0 and 1.
    s_GameTime = 26.5; // points at 20 and 21 expire
    transform.SetPosition(Vector3f(4, 0, 0));
    ProcessPendingRenderers(true);
    transform.SetPosition(Vector3f(5, 0, 0));
    ProcessPendingRenderers(true);
    ASSERT_EQ(ring.GetPointCount(), 4);
    EXPECT_EQ(ring.GetTailIndex(), 2u);
    // The ring is full, so it grows to five slots and is straightened at the same time: the oldest
    // point, x = 2, moves to slot 0 and the new x = 6 lands in slot 4. Code that kept a slot index
    // across an added point would now be wrong.
    transform.SetPosition(Vector3f(6, 0, 0));
    ProcessPendingRenderers(true);
    ASSERT_EQ(ring.GetPointCount(), 5);
    ASSERT_EQ(ring.GetPointsHolder().points.size(), 5u);
    EXPECT_EQ(ring.GetTailIndex(), 0u);
    EXPECT_EQ(ring.GetHeadIndex(), 4u);
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(ring.GetPointsHolder().points[size_t(i)].position.x, float(i + 2)) << i;
}

TEST_F(LineRendererTest, ATrailIsDrawnFromTheObjectThroughItsPointsNewestFirst)
{
    TrailRenderer& trail = MakeTrail(Vector3f(0, 0, 5));
    Transform& transform = TransformOf(trail);
    ProcessPendingRenderers(true);
    transform.SetPosition(Vector3f(2, 0, 5));
    ProcessPendingRenderers(true);
    // No pending update follows, so this place is not recorded: the trail holds points at x = 0
    // and x = 2 while the object stands at x = 3.
    transform.SetPosition(Vector3f(3, 0, 5));
    ASSERT_EQ(trail.GetPointCount(), 2);
    trail.GetWorldAABB();
    Render(trail, LineTranslation(0, 0, 0), kRendererTrail);
    EXPECT_EQ(m_Device.batches, 1);
    const std::vector<Vector3f> vertices = DrawNode(trail);
    ASSERT_EQ(vertices.size(), 6u) << "the current position and the two points";
    // Each point gives two vertices, so the even indices step through the points: 3 for the
    // object, then 2 and 0. The trail runs along x and its width spreads across it, so x stays
    // exact.
    EXPECT_NEAR(vertices[0].x, 3.0f, 1e-4f);
    EXPECT_NEAR(vertices[2].x, 2.0f, 1e-4f);
    EXPECT_NEAR(vertices[4].x, 0.0f, 1e-4f);
    RenderNodeQueue queue;
    EXPECT_EQ(queue.GetNode(trail.AddAsRenderNode(queue, RenderNodeAddRequest())).meshKey, kTrailBatchKey);
}

TEST_F(LineRendererTest, AutodestructFiresOnlyAfterTheTrailHadTwoPointsAndAtTheNextDelayedPass)
{
    auto* calls = static_cast<DelayedCallManager*>(
        Object::Produce(TypeOf<DelayedCallManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Kept so that the test's own manager can be swapped out again at the end.
    Object* previous = GetManagerFromContext(kManagerDelayedCallManager);
    GetManagerContext().SetManager(kManagerDelayedCallManager, calls);

    TrailRenderer& trail = MakeTrail();
    trail.SetAutodestruct(true);
    // Taken now because the trail and its object are gone by the time the last check runs, and an
    // ID can still be looked up then.
    const InstanceID go = trail.GetGameObject().GetInstanceID();
    ProcessPendingRenderers(true);
    EXPECT_EQ(calls->GetCallCount(), 0u) << "one point, never two";
    Transform& transform = TransformOf(trail);
    transform.SetPosition(Vector3f(1, 0, 0));
    ProcessPendingRenderers(true);
    // This flag remembers that two points once existed. It has to outlast them, because the trail
    // is destroyed when the count has fallen back below two.
    ASSERT_TRUE(trail.HadTwoPoints());
    // Both points were recorded at time 0 and last 5 seconds, so they are long expired at 100.
    s_GameTime = 100.0;
    ProcessPendingRenderers(true);
    EXPECT_LT(trail.GetPointCount(), 2);
    EXPECT_GE(calls->GetCallCount(), 1u);
    EXPECT_NE(Object::IDToPointer(go), nullptr) << "destroyed only when the delayed calls run";
    calls->Update(kDestroyObjectDelayedMode);
    EXPECT_EQ(Object::IDToPointer(go), nullptr);

    // The old manager goes back before the test's one is deleted, so the context never points at a
    // deleted object.
    GetManagerContext().SetManager(kManagerDelayedCallManager, previous);
    DeleteObjectImmediate(calls);
}

TEST_F(LineRendererTest, ClearEmptiesTheBoundsToTheZeroBoxUntilAPointIsAdded)
{
    TrailRenderer& trail = MakeTrail(Vector3f(3, 4, 5));
    ProcessPendingRenderers(true);
    EXPECT_EQ(trail.GetWorldAABB().m_Center, Vector3f(3, 4, 5));
    trail.Clear();
    // Marks the cached box stale, so the next read works it out from the emptied trail and does
    // not return the old one around (3, 4, 5).
    trail.SetBoundsDirty();
    const AABB& box = trail.GetWorldAABB();
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Extent, Vector3f(0, 0, 0));
    RenderNodeQueue queue;
    EXPECT_EQ(trail.AddAsRenderNode(queue, RenderNodeAddRequest()), -1);
}

// A version-1 trail: widths and five packed colours after the version-2 fields.
struct TrailV1
{
    // Time and minimum distance differ from the defaults of 5 and 0.1, so a value that was not
    // read cannot pass for one that was.
    float m_Time = 2.0f;
    float m_MinVertexDistance = 0.5f;
    bool m_Autodestruct = false;
    float m_StartWidth = 4.0f;
    float m_EndWidth = 2.0f;
    struct Colors
    {
        ColorRGBA32 c[5];
        static const char* GetTypeString() { return "DeprecatedColors"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // The colours are stored as five separately named fields, not as an array, so a reader
            // has to ask for each by name.
            const char* names[5] = {"m_Color0", "m_Color1", "m_Color2", "m_Color3", "m_Color4"};
            for (int i = 0; i < 5; ++i)
                transfer.Transfer(c[i], names[i]);
        }
    } m_Colors;
    static const char* GetTypeString() { return "TrailRenderer"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version stored here is what tells the renderer to convert the old widths and
        // colours.
        transfer.SetVersion(1);
        transfer.Transfer(m_Time, "m_Time");
        transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
        // The flag takes one byte; the align flag pads after it so that the float that follows
        // starts on an aligned offset.
        transfer.Transfer(m_Autodestruct, "m_Autodestruct", kMetaFlagAlignBytes);
        transfer.Transfer(m_StartWidth, "m_StartWidth");
        transfer.Transfer(m_EndWidth, "m_EndWidth");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};

TEST_F(LineRendererTest, AVersionOneTrailConvertsItsWidthsAndFiveColours)
{
    TrailV1 old;
    // Red runs 0, 50, 100, 150, 200 and alpha 255, 205, 155, 105, 55. All fit a byte and differ
    // per key, so swapped or dropped keys would be noticed.
    for (int i = 0; i < 5; ++i)
        old.m_Colors.c[i] = ColorRGBA32(uint8_t(i * 50), 0, 255, uint8_t(255 - i * 50));
    StoredForm stored;
    MakeStoredForm(old, stored);
    TrailRenderer& trail = MakeTrail();
    SafeReadObject(stored, trail);
    EXPECT_FLOAT_EQ(trail.GetTime(), 2.0f);
    EXPECT_FLOAT_EQ(trail.GetMinVertexDistance(), 0.5f);
    const LineParameters& parameters = trail.GetParameters();
    // The start width 4 becomes the multiplier and the keys are stored relative to it: 4 / 4 = 1
    // and 2 / 4 = 0.5.
    EXPECT_FLOAT_EQ(parameters.widthMultiplier, 4.0f);
    ASSERT_EQ(parameters.widthCurve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(parameters.widthCurve.GetKey(0).value, 1.0f);
    EXPECT_FLOAT_EQ(parameters.widthCurve.GetKey(1).value, 0.5f);
    const Gradient& gradient = parameters.colorGradient;
    ASSERT_EQ(gradient.m_NumColorKeys, 5);
    ASSERT_EQ(gradient.m_NumAlphaKeys, 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(gradient.m_Keys[i].r, uint8_t(i * 50)) << i;
        EXPECT_EQ(gradient.m_Keys[i].a, uint8_t(255 - i * 50)) << i;
        // Key times are 16-bit fractions of 65535. A quarter is 16383.75 and cannot be stored
        // exactly, but the error of less than one step, about 0.000015, is well within the
        // tolerance.
        EXPECT_NEAR(gradient.m_ColorTimes[i] / 65535.0f, i * 0.25f, 1e-4f) << i;
    }

    // Version 2 round-trips through the stream writer and reader.
    trail.SetAutodestruct(true);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    trail.VirtualTransfer(writer);
    writer.CompleteWriting();
    // Its default time is 5, so reading 2 shows that the value came through the stream.
    TrailRenderer& read = MakeTrail();
    MemoryCacheReader source(bytes);
    StreamReadTransfer reader;
    reader.SetupRead(source, 0, bytes.size());
    read.VirtualTransfer(reader);
    EXPECT_FLOAT_EQ(read.GetTime(), 2.0f);
    EXPECT_TRUE(read.GetAutodestruct());
    EXPECT_FLOAT_EQ(read.GetParameters().widthMultiplier, 4.0f);
}
} // namespace

// ---- Animation binding

namespace
{
// Keeps registrations in call order, and the test relies on that order to tell the line's handler
// from the trail's. The handlers are borrowed: ReleaseLineWidthBindings frees them, after which
// the stored pointers must not be used.
class LineBindingRecorder : public AnimationModuleInterface
{
public:
    void RegisterCustomBinding(int32_t classID, int32_t customType, CustomBindingHandler* handler) override
    {
        registrations.push_back({classID, customType, handler});
    }
    struct Registration
    {
        int32_t classID;
        int32_t customType;
        CustomBindingHandler* handler;
    };
    std::vector<Registration> registrations;
};

// The bindings are made again with a recording module present and freed afterwards, so the
// other tests see the classes as the start-up left them (no module, no binding).
class LineWidthBindingTest : public LineRendererTest
{
protected:
    void SetUp() override
    {
        LineRendererTest::SetUp();
        // The module must be set before the two PostInitializeClass calls, since a binding is
        // registered just when a module is present. Lines go first, which makes them entry 0 and
        // trails entry 1.
        SetAnimationInterface(&m_Animation);
        LineRenderer::PostInitializeClass();
        TrailRenderer::PostInitializeClass();
    }
    void TearDown() override
    {
        // Handlers are freed while the module is still set. The module pointer is then cleared,
        // because m_Animation is a member and ends with the fixture.
        ReleaseLineWidthBindings();
        SetAnimationInterface(nullptr);
        LineRendererTest::TearDown();
    }
    LineBindingRecorder m_Animation;
};
} // namespace

TEST_F(LineWidthBindingTest, TheWidthMultiplierOfLinesAndTrailsIsAnimatedThroughTheirClassesBindings)
{
    ASSERT_EQ(m_Animation.registrations.size(), 2u);
    EXPECT_EQ(m_Animation.registrations[0].classID, 120);
    EXPECT_EQ(m_Animation.registrations[0].customType, 29);
    EXPECT_EQ(m_Animation.registrations[1].classID, 96);
    EXPECT_EQ(m_Animation.registrations[1].customType, 30);
    const CustomBindingHandler& lineBinding = *m_Animation.registrations[0].handler;
    const CustomBindingHandler& trailBinding = *m_Animation.registrations[1].handler;

    GenericBinding generic;
    ASSERT_TRUE(lineBinding.GenerateBinding("m_Parameters.widthMultiplier", false, generic));
    // A binding stores the CRC-32 of the property path and not the text, so renaming the path
    // would break the match with stored curves.
    EXPECT_EQ(generic.attribute, ComputeCRC32OfString("m_Parameters.widthMultiplier"));
    LineRenderer& line = MakeLine();
    TrailRenderer& trail = MakeTrail();
    BoundCurve bound;
    ASSERT_EQ(lineBinding.BindValue(line, generic, bound), kBindingValueFloat);
    EXPECT_EQ(bound.targetObject, &line);
    GenericBinding reference = generic;
    // An object-reference curve cannot drive a float, so the same attribute is refused once it is
    // marked as one.
    reference.isPPtrCurve = 1;
    BoundCurve unbound;
    EXPECT_EQ(lineBinding.BindValue(line, reference, unbound), kNotBound);

    const LineParameters* shared = &line.GetParameters();
    // The extra reference brings the count to 2, which forces the next write to copy the record.
    // The cast is needed because the getter hands out a const record.
    const_cast<LineParameters*>(shared)->AddRef(); // a job still holds the record
    lineBinding.SetFloatValue(bound, 0.25f);
    EXPECT_FLOAT_EQ(lineBinding.GetFloatValue(bound), 0.25f);
    EXPECT_NE(&line.GetParameters(), shared) << "written through a unique copy";
    EXPECT_FLOAT_EQ(shared->widthMultiplier, 1.0f);
    // Gives back the reference taken above. The line no longer holds this record, so it must not
    // be touched afterwards.
    const_cast<LineParameters*>(shared)->Release();

    BoundCurve trailBound;
    // The generic binding made by the line's handler is reused here: the attribute hash is the
    // same for both classes, and the handler decides which renderer it applies to.
    ASSERT_EQ(trailBinding.BindValue(trail, generic, trailBound), kBindingValueFloat);
    trailBinding.SetFloatValue(trailBound, 3.0f);
    EXPECT_FLOAT_EQ(trail.GetParameters().widthMultiplier, 3.0f);
    // The class id picks the renderer: the line's binding leaves a trail alone.
    lineBinding.SetFloatValue(trailBound, 7.0f);
    EXPECT_FLOAT_EQ(trail.GetParameters().widthMultiplier, 3.0f);
}

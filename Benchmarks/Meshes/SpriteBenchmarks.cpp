// The batch vertex transforms and sprite batching beside their peers in one run.
// - TransformVerticesStrided over 100 meshes of 300 vertices in four layouts (position; position
//   and normal; position, normal and one texture coordinate; position, normal, colour, texture
//   coordinate and tangent), beside the same transform written with glm 0.9.9 (a mat4 for the
//   position, the mat3 for normal and tangent, the other words copied). Figure to reach: at least
//   1.5 times the glm loop.
// - 10,000 sprites batched through the job-filled dynamic geometry buffer of the memory device
//   (DrawSpriteNodesBatched) with 1 and with N workers, beside oneTBB's parallel_for filling one
//   chunk of the same buffer with the same writer (WriteSpriteGeometry), 64 sprites per task.
//   Figure to reach: within 1.2 times the oneTBB run.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/GfxDevice/MeshBatching.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Meshes/VertexData/TransformVertices.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <cstring>
#include <thread>
#include <vector>

namespace
{
constexpr int kMeshVertices = 300;
constexpr int kMeshes = 100;

// Interleaved source: position, normal, colour word, texture coordinate, tangent (52 bytes).
struct SourceVertex
{
    // Byte offsets follow from the order: normal at 12, colour at 24, texture coordinate at 28,
    // tangent at 36. The benchmark passes 12 and 36 as literals, so reordering the members means
    // changing them too.
    float position[3], normal[3];
    uint32_t color;
    float uv[2], tangent[4];
};

struct Layout
{
    // extra covers the words copied without a transform; color is consulted only when extra is
    // set, and then puts the colour word ahead of the texture coordinate.
    bool normal, extra, color, tangent;
    // Must equal the sum of the enabled channels: 3 for position, 3 for normal, 2 for texture
    // coordinate, 1 for colour, 4 for tangent, 13 in full. It sets where the next mesh starts.
    int outFloats; // destination words per vertex
};
// The benchmark argument 0 to 3 indexes this table.
const Layout kLayouts[4] = {
    {false, false, false, false, 3},
    {true, false, false, false, 6},
    {true, true, false, false, 8},
    {true, true, true, true, 13},
};

struct TransformScene
{
    std::vector<SourceVertex> vertices;
    std::vector<Matrix4x4f> matrices;
    std::vector<float> out;
};

// Built on first use and shared by both transform benchmarks, so they read the same vertices and
// matrices and overwrite the same output buffer.
TransformScene& Transforms()
{
    static TransformScene s_Scene = [] {
        TransformScene scene;
        scene.vertices.resize(kMeshVertices);
        for (int v = 0; v < kMeshVertices; ++v)
        {
            SourceVertex& s = scene.vertices[size_t(v)];
            const float f = float(v);
            s = SourceVertex{{f, f * 0.5f, -f}, {0, 0, 1}, 0xFF8040C0u, {f / 300.0f, 1 - f / 300.0f}, {1, 0, 0, -1}};
        }
        for (int m = 0; m < kMeshes; ++m)
        {
            Matrix4x4f matrix;
            matrix.SetIdentity();
            // Elements run column by column: 0, 5 and 10 scale, 4 adds a quarter of y to x, 12 and
            // 13 translate. For mesh 10 the point (4, 2, -4) becomes (14.9, 24, -2).
            matrix[0] = 1.0f + m * 0.01f;
            matrix[5] = 2.0f;
            matrix[10] = 0.5f;
            matrix[4] = 0.25f;
            matrix[12] = float(m);
            matrix[13] = float(m) * 2;
            scene.matrices.push_back(matrix);
        }
        // Sized for the widest layout, 390,000 floats; the narrower ones fill only the front of
        // it.
        scene.out.resize(size_t(kMeshVertices) * kMeshes * 13);
        return scene;
    }();
    return s_Scene;
}

void BM_TransformVerticesStrided(benchmark::State& state)
{
    TransformScene& scene = Transforms();
    const Layout& layout = kLayouts[state.range(0)];
    const SourceVertex* source = scene.vertices.data();
    // Colour and texture coordinate are adjacent in the source, so 4 + 8 bytes go as one block;
    // without colour just the 8 bytes of the texture coordinate are taken.
    const uint32_t extraSize = layout.extra ? (layout.color ? 12u : 8u) : 0u;
    // Points into the first vertex at the start of the copied block. The call also receives the
    // vertex size as the stride of this block.
    const void* extra = !layout.extra ? nullptr : layout.color ? static_cast<const void*>(&source->color)
                                                               : static_cast<const void*>(source->uv);
    for (auto _ : state)
    {
        float* out = scene.out.data();
        for (int m = 0; m < kMeshes; ++m)
        {
            // The offsets are in bytes from the start of a vertex, with -1 passed where the layout
            // lacks the channel.
            TransformVerticesStrided(out, scene.matrices[size_t(m)], kMeshVertices, source, layout.normal ? 12 : -1,
                                     layout.tangent ? 36 : -1, sizeof(SourceVertex), extra, sizeof(SourceVertex),
                                     extraSize, 0);
            // Counts in floats, so the meshes lie packed one after another, as the glm loop also
            // leaves them.
            out += size_t(kMeshVertices) * layout.outFloats;
        }
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}
BENCHMARK(BM_TransformVerticesStrided)->DenseRange(0, 3);

void BM_GlmTransformVertices(benchmark::State& state)
{
    TransformScene& scene = Transforms();
    const Layout& layout = kLayouts[state.range(0)];
    std::vector<glm::mat4> matrices;
    for (const Matrix4x4f& m : scene.matrices)
    {
        // Both sides store columns first, so element c * 4 + r goes to column c, row r. The
        // conversion is finished before timing starts.
        glm::mat4 g(1.0f);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                g[c][r] = m[c * 4 + r];
        matrices.push_back(g);
    }
    for (auto _ : state)
    {
        float* out = scene.out.data();
        for (int m = 0; m < kMeshes; ++m)
        {
            const glm::mat4& matrix = matrices[size_t(m)];
            // Extracted once per mesh, since it doesn't change from vertex to vertex.
            const glm::mat3 m3(matrix);
            for (const SourceVertex& v : scene.vertices)
            {
                const glm::vec4 p = matrix * glm::vec4(v.position[0], v.position[1], v.position[2], 1.0f);
                out[0] = p.x;
                out[1] = p.y;
                out[2] = p.z;
                // The pointer moves on after each channel written, so disabled channels leave no
                // gap and the order is position, normal, extra words, tangent.
                out += 3;
                if (layout.normal)
                {
                    const glm::vec3 n = m3 * glm::vec3(v.normal[0], v.normal[1], v.normal[2]);
                    out[0] = n.x;
                    out[1] = n.y;
                    out[2] = n.z;
                    out += 3;
                }
                if (layout.extra)
                {
                    const size_t words = layout.color ? 3 : 2;
                    // With colour enabled, the three words start at the colour and run on into the
                    // texture coordinate that follows it in the struct.
                    std::memcpy(out, layout.color ? static_cast<const void*>(&v.color) : v.uv, words * 4);
                    out += words;
                }
                if (layout.tangent)
                {
                    const glm::vec3 t = m3 * glm::vec3(v.tangent[0], v.tangent[1], v.tangent[2]);
                    out[0] = t.x;
                    out[1] = t.y;
                    out[2] = t.z;
                    // The tangent's w is copied, not transformed.
                    out[3] = v.tangent[3];
                    out += 4;
                }
            }
        }
        benchmark::DoNotOptimize(scene.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kMeshes * kMeshVertices);
}
BENCHMARK(BM_GlmTransformVertices)->DenseRange(0, 3);

// ---- Sprite batching

constexpr int kSprites = 10000;
// Shared by the batched draw, the stride query and the DrawChunk call of the oneTBB run; keep it
// in one place so that the two runs stay comparable.
constexpr uint32_t kSpriteChannels = 0x0d;

// The comma expression adds the registrars in order during static initialisation and yields true.
// Sprites() mentions the variable before it initialises the object model, which needs the class
// lists added first.
const bool s_SpriteClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

// One quad mesh block drawn by 10,000 nodes, each at its own place.
struct SpriteScene
{
    SpriteMeshData* mesh = nullptr;
    std::vector<Matrix4x4f> matrices;
};

// Built once on first use, so both sprite benchmarks draw the same mesh with the same matrices.
SpriteScene& Sprites()
{
    static SpriteScene s_Scene = [] {
        (void)s_SpriteClassesAdded;
        EnsureObjectModelInitialized();
        SpriteScene scene;
        scene.mesh = NIMBO_NEW(SpriteMeshData, kMemSprites);
        // Order is top left, top right, bottom left, bottom right. Adding 0.5 to a corner turns it
        // into a texture coordinate between 0 and 1.
        const float corners[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
        for (const auto& c : corners)
            scene.mesh->vertices.push_back(SpriteVertex{Vector3f(c[0], c[1], 0), Vector2f(c[0] + 0.5f, c[1] + 0.5f)});
        // Two triangles share the edge from 1 to 2 and wind the same way, clockwise with y
        // pointing up.
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            scene.mesh->indices.push_back(i);
        for (int i = 0; i < kSprites; ++i)
        {
            Matrix4x4f m;
            m.SetIdentity();
            // Lays the unit quads on a grid of 100 by 100 without overlap: sprite 1234 sits at x
            // 34, y 12.
            m[12] = float(i % 100);
            m[13] = float(i / 100);
            scene.matrices.push_back(m);
        }
        return scene;
    }();
    return s_Scene;
}

// Argument 1 means one worker; any other value means one fewer than the hardware threads, leaving
// one for the calling thread. With 16 threads that is 15. hardware_concurrency may return 0, and
// the lower bound of 2 then still gives one worker.
int WorkersOf(const benchmark::State& state)
{
    return state.range(0) == 1 ? 1 : int(std::max(2u, std::thread::hardware_concurrency()) - 1);
}

// Fills the queue with one node per sprite before timing, so the loop measures the batched draw
// and the frame advance, not node creation.
void BM_SpriteBatchJobs(benchmark::State& state)
{
    SpriteScene& scene = Sprites();
    InitializeJobSystem(WorkersOf(state));
    MemoryGeometryDevice device;
    device.recordDraws = false;
    // The device is a local object, so the thread's current device has to be reset before this
    // function returns.
    SetCurrentGfxDeviceForThread(&device);
    RenderNodeQueue queue;
    std::vector<RenderNodeBatchEntry> entries;
    for (int i = 0; i < kSprites; ++i)
    {
        const int index = queue.Add();
        RenderNode& node = queue.GetNode(index);
        // The payload is constructed in memory from the queue's own allocator, so it must not be
        // deleted individually; the node carries ReleaseSpriteNode as its cleanup callback.
        auto* payload = new (queue.GetMainAllocator().Allocate<SpriteRenderingData>()) SpriteRenderingData();
        // All 10,000 payloads share one mesh, so a reference is taken for each before the pointer
        // is stored.
        scene.mesh->AddRef();
        payload->meshData = scene.mesh;
        node.payload = payload;
        node.cleanupCallback = &ReleaseSpriteNode;
        node.rendererData.worldMatrix = scene.matrices[size_t(i)];
        entries.push_back({index, 0});
    }
    for (auto _ : state)
    {
        // Each iteration starts a new dynamic geometry frame before asking for space, in the same
        // way as the oneTBB run.
        AdvanceDynamicGeometryFrame();
        DrawSpriteNodesBatched(queue, entries.data(), int(entries.size()), &kSpriteChannels);
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.counters["workers"] = double(WorkersOf(state));
    SetCurrentGfxDeviceForThread(nullptr);
    ShutdownJobSystem();
}
// Much of the work can run on worker threads, so wall time is the measure; the CPU time of the
// calling thread alone would miss it.
BENCHMARK(BM_SpriteBatchJobs)->Arg(1)->Arg(0)->UseRealTime();

void BM_TbbSpriteBatch(benchmark::State& state)
{
    SpriteScene& scene = Sprites();
    // oneTBB's limit includes the calling thread, hence the extra one. It holds while this object
    // lives, so it must outlast the loop.
    oneapi::tbb::global_control workers(oneapi::tbb::global_control::max_allowed_parallelism,
                                        size_t(WorkersOf(state)) + 1);
    MemoryGeometryDevice device;
    device.recordDraws = false;
    SetCurrentGfxDeviceForThread(&device);
    const uint32_t stride = SpriteVertexStride(kSpriteChannels);
    const ColorRGBA32 white(255, 255, 255, 255);
    const uint32_t vertices = uint32_t(scene.mesh->vertices.size());
    const uint32_t indices = uint32_t(scene.mesh->indices.size());
    // As the batched draw splits them: draws of up to 5,333 sprites (31,998 indices).
    constexpr int kPerDraw = 5333;
    for (auto _ : state)
    {
        AdvanceDynamicGeometryFrame();
        DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
        for (int first = 0; first < kSprites; first += kPerDraw)
        {
            // 10,000 sprites split into draws of 5,333 and 4,667. With four vertices each, the
            // larger has 21,332, well within the range of 16-bit indices.
            const int count = std::min(kPerDraw, kSprites - first);
            DynamicGeometryChunk chunk;
            // If no chunk is granted, the draw is skipped before anything touches the chunk's
            // pointers.
            if (!buffer.GetChunk(stride, vertices * uint32_t(count), indices * uint32_t(count), kPrimitiveTriangles,
                                 chunk))
                continue;
            // Rounds up so that a partial group still gets a task: 5,333 sprites in groups of 64
            // make 84 tasks, the last holding 21. The call returns only when all have finished.
            oneapi::tbb::parallel_for(0, (count + kSpritesPerGroup - 1) / kSpritesPerGroup, [&](int group) {
                const int begin = group * kSpritesPerGroup;
                const int end = std::min(begin + kSpritesPerGroup, count);
                // Both start positions follow from begin alone, so tasks write separate ranges and
                // need no locking.
                uint8_t* v = static_cast<uint8_t*>(chunk.vertexData) + size_t(begin) * vertices * stride;
                uint16_t* i = chunk.indexData + size_t(begin) * indices;
                // The loop doesn't move v or i itself, so it depends on WriteSpriteGeometry
                // advancing them. The last argument is the sprite's first vertex within the chunk,
                // not within the whole scene: sprite 5,332 starts at 21,328.
                for (int s = begin; s < end; ++s)
                    WriteSpriteGeometry(v, i, kSpriteVertexFormatMasks[0], scene.matrices[size_t(first + s)],
                                        scene.mesh->vertices.data(), int(vertices), scene.mesh->indices.data(),
                                        int(indices), white, s * int(vertices));
            });
            // Must come after parallel_for, when no task is writing any more; the counts are the
            // same as those requested.
            buffer.ReleaseChunk(chunk, vertices * uint32_t(count), indices * uint32_t(count));
            buffer.DrawChunk(chunk, kSpriteChannels, kSpriteChannels, nullptr, nullptr, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSprites);
    state.counters["workers"] = double(WorkersOf(state));
    // Clears the thread's pointer before the local device is destroyed.
    SetCurrentGfxDeviceForThread(nullptr);
}
BENCHMARK(BM_TbbSpriteBatch)->Arg(1)->Arg(0)->UseRealTime();
} // namespace

// CPU skinning of 1,000 to 65,536 vertices with 1, 2 and 4 bones per vertex over streams of 12,
// 24 and 40 bytes (position; with normal; with normal and tangent), single-threaded, beside the
// same blend written with glm 0.9.9 and with Eigen 3.4; and blend-shape application with one and
// four active channels over 65,536 vertices beside a glm loop adding the same deltas.
#include "Runtime/Meshes/BlendShapeApplication.h"
#include "Runtime/Meshes/MeshSkinning.h"

#include <Eigen/Dense>
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>

#include <cstring>
#include <vector>

namespace
{
// Influence indices are taken modulo this count, so it has to stay equal to the length of the
// three palettes (engine, glm, Eigen).
constexpr int kPaletteBones = 64;

// Builds one pseudo-random mesh, palette and set of influences, then points info at them. Because
// info holds raw pointers into the vectors, none may be resized after construction, and a copied
// scene would still refer to the original's storage.
struct SkinScene
{
    int vertexCount = 0;
    int stride = 0;
    int bones = 0;
    std::vector<uint8_t> source, output;
    std::vector<Matrix4x4f> palette; // operator new aligns to 16
    // All three influence tables are filled whatever bones says; the peers choose one by template
    // argument, SkinVertices through info.boneInfluences.
    std::vector<BoneInfluence> four;
    std::vector<BoneInfluence2> two;
    std::vector<int32_t> one;
    SkinMeshInfo info;

    SkinScene(int count, int streamStride, int bonesPerVertex)
        : vertexCount(count), stride(streamStride), bones(bonesPerVertex)
    {
        source.resize(size_t(count) * size_t(stride));
        output.resize(source.size());
        // The fixed seed gives scenes with the same count and stride identical bytes, so the three
        // skinning benchmarks work on the same input.
        uint32_t state = 12345;
        auto next = [&] {
            // The unsigned multiply and add wrap modulo 2^32, which the generator relies on.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly, so the result lies in [-0.5, 0.5): a shifted
            // value of 0 gives -0.5 and 8388608 gives 0.
            return float(state >> 8) / float(1u << 24) - 0.5f;
        };
        // The strides in use are multiples of four, so whole floats cover the stream with no bytes
        // left over.
        for (size_t i = 0; i + 4 <= source.size(); i += 4)
        {
            const float f = next();
            std::memcpy(&source[i], &f, 4);
        }
        palette.resize(kPaletteBones);
        for (Matrix4x4f& m : palette)
        {
            for (float& e : m.m_Data)
                e = next();
            // Storage is column by column, so elements 3, 7, 11 and 15 form the bottom row.
            // Setting it to 0, 0, 0, 1 makes each bone affine, and blending with weights that add
            // up to one keeps it so.
            m.m_Data[3] = m.m_Data[7] = m.m_Data[11] = 0;
            m.m_Data[15] = 1;
        }
        for (int v = 0; v < count; ++v)
        {
            BoneInfluence b;
            for (int k = 0; k < 4; ++k)
            {
                // Gives weights of about 0.1, 0.2, 0.3 and 0.4, which add up to one.
                b.weight[k] = 0.25f + 0.1f * float(k) - 0.15f;
                // The offsets 0, 13, 26 and 39 are distinct below 64, so a vertex never names the
                // same bone twice. Vertex 10 gets bones 6, 19, 32 and 45.
                b.boneIndex[k] = (v * 7 + k * 13) % kPaletteBones;
            }
            four.push_back(b);
            // The smaller tables reuse the first bones of the same vertex; a single bone carries
            // no weight and counts in full.
            two.push_back({{0.6f, 0.4f}, {b.boneIndex[0], b.boneIndex[1]}});
            one.push_back(b.boneIndex[0]);
        }
        // Pointers are taken only now, after the last resize and push_back, since growth could
        // have moved the storage.
        info.inputVertices = source.data();
        info.outputVertices = output.data();
        info.inputStride = info.outputStride = stride;
        // Both offsets are set for every stride, even where they lie past the end of the vertex;
        // the two flags below say whether the channel exists.
        info.normalOffset = 12;
        info.tangentOffset = 24;
        // 24 bytes hold position and normal (12 + 12); 40 add a four-float tangent (16).
        info.hasNormals = stride >= 24;
        info.hasTangents = stride >= 40;
        info.vertexCount = count;
        info.bonesPerVertex = bones;
        // The element type is lost behind the void pointer, so the table chosen here must agree
        // with bonesPerVertex. The casts give the branches a common type.
        info.boneInfluences = bones == 1 ? static_cast<const void*>(one.data())
                              : bones == 2 ? static_cast<const void*>(two.data())
                                           : static_cast<const void*>(four.data());
        info.boneCount = kPaletteBones;
        info.palette = palette.data();
    }
};

// Registers 27 runs (3 bone counts, 3 strides, 3 vertex counts). The order count, stride, bones
// must match the range(0), range(1) and range(2) that the benchmarks read.
void SkinArguments(benchmark::internal::Benchmark* b)
{
    for (int bones : {1, 2, 4})
        for (int stride : {12, 24, 40})
            for (int count : {1000, 8192, 65536})
                b->Args({count, stride, bones});
}

void SetCounters(benchmark::State& state, int count)
{
    // Reports vertices per second. The product needs 64 bits: 32,768 iterations of 65,536 vertices
    // already exceed an int.
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_SkinVertices(benchmark::State& state)
{
    // The scene is built before the loop, so generating its data is not timed.
    SkinScene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    for (auto _ : state)
    {
        SkinVertices(scene.info);
        // Exposing the buffer and then clobbering memory makes the compiler treat the output as
        // read, so it can't drop the stores of an iteration.
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, scene.vertexCount);
}
BENCHMARK(BM_SkinVertices)->Apply(SkinArguments);

// The peers blend the matrices the same way and transform the same channels.
template <int kBones>
glm::mat4 GlmBlend(const SkinScene& scene, const glm::mat4* palette, int v)
{
    // The bone count is resolved at compile time, so the loop over vertices carries no branch on
    // it, and each instantiation reads only its own influence table.
    if constexpr (kBones == 1)
        return palette[scene.one[size_t(v)]];
    else if constexpr (kBones == 2)
    {
        const BoneInfluence2& b = scene.two[size_t(v)];
        return palette[b.boneIndex[0]] * b.weight[0] + palette[b.boneIndex[1]] * b.weight[1];
    }
    else
    {
        const BoneInfluence& b = scene.four[size_t(v)];
        return palette[b.boneIndex[0]] * b.weight[0] + palette[b.boneIndex[1]] * b.weight[1] +
               palette[b.boneIndex[2]] * b.weight[2] + palette[b.boneIndex[3]] * b.weight[3];
    }
}

// Writes to output and leaves the source stream untouched, so every iteration repeats the same
// work. Channels are found from the stride alone: normal at byte 12, tangent at byte 24.
template <int kBones>
void GlmSkin(const SkinScene& scene, const glm::mat4* palette, uint8_t* output)
{
    const int stride = scene.stride;
    for (int v = 0; v < scene.vertexCount; ++v)
    {
        const uint8_t* in = scene.source.data() + size_t(v) * size_t(stride);
        uint8_t* out = output + size_t(v) * size_t(stride);
        const glm::mat4 m = GlmBlend<kBones>(scene, palette, v);
        glm::vec3 p;
        // The stream is raw bytes, so values are copied in and out rather than accessed through a
        // cast pointer.
        std::memcpy(&p, in, sizeof(p));
        // With w set to 1 the translation column applies to the position.
        const glm::vec3 q = glm::vec3(m * glm::vec4(p, 1.0f));
        std::memcpy(out, &q, sizeof(q));
        if (stride >= 24)
        {
            // Taking the upper 3x3 drops the translation, which must not affect directions. The
            // result is not normalised again.
            const glm::mat3 r(m);
            glm::vec3 n;
            std::memcpy(&n, in + 12, sizeof(n));
            n = r * n;
            std::memcpy(out + 12, &n, sizeof(n));
            if (stride >= 40)
            {
                glm::vec4 t;
                std::memcpy(&t, in + 24, sizeof(t));
                // Only xyz is rotated; the tangent's w passes through unchanged.
                const glm::vec4 u(r * glm::vec3(t), t.w);
                std::memcpy(out + 24, &u, sizeof(u));
            }
        }
    }
}

void BM_GlmSkinPeer(benchmark::State& state)
{
    SkinScene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    std::vector<glm::mat4> palette(kPaletteBones);
    // The conversion happens once, outside the timed loop. glm indexes column first while Get
    // takes the row first, hence the swapped order.
    for (int b = 0; b < kPaletteBones; ++b)
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                palette[size_t(b)][c][r] = scene.palette[size_t(b)].Get(r, c);
    for (auto _ : state)
    {
        // The instantiation is picked once per pass over the mesh, not per vertex.
        if (scene.bones == 1)
            GlmSkin<1>(scene, palette.data(), scene.output.data());
        else if (scene.bones == 2)
            GlmSkin<2>(scene, palette.data(), scene.output.data());
        else
            GlmSkin<4>(scene, palette.data(), scene.output.data());
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, scene.vertexCount);
}
BENCHMARK(BM_GlmSkinPeer)->Apply(SkinArguments);

// Does the same work as GlmSkin on the same layout, with fixed-size Eigen blocks in place of glm
// types.
template <int kBones>
void EigenSkin(const SkinScene& scene, const Eigen::Matrix4f* palette, uint8_t* output)
{
    const int stride = scene.stride;
    for (int v = 0; v < scene.vertexCount; ++v)
    {
        const uint8_t* in = scene.source.data() + size_t(v) * size_t(stride);
        uint8_t* out = output + size_t(v) * size_t(stride);
        Eigen::Matrix4f m;
        if constexpr (kBones == 1)
            m = palette[scene.one[size_t(v)]];
        else if constexpr (kBones == 2)
        {
            const BoneInfluence2& b = scene.two[size_t(v)];
            m = palette[b.boneIndex[0]] * b.weight[0] + palette[b.boneIndex[1]] * b.weight[1];
        }
        else
        {
            const BoneInfluence& b = scene.four[size_t(v)];
            m = palette[b.boneIndex[0]] * b.weight[0] + palette[b.boneIndex[1]] * b.weight[1] +
                palette[b.boneIndex[2]] * b.weight[2] + palette[b.boneIndex[3]] * b.weight[3];
        }
        Eigen::Vector3f p;
        std::memcpy(p.data(), in, 12);
        // Adds the translation column directly instead of multiplying a four-vector; for affine
        // matrices the result is the same. The explicit Vector3f type forces evaluation, so
        // q.data() refers to real storage.
        const Eigen::Vector3f q = m.topLeftCorner<3, 3>() * p + m.topRightCorner<3, 1>();
        std::memcpy(out, q.data(), 12);
        if (stride >= 24)
        {
            Eigen::Vector3f n;
            std::memcpy(n.data(), in + 12, 12);
            const Eigen::Vector3f r = m.topLeftCorner<3, 3>() * n;
            std::memcpy(out + 12, r.data(), 12);
            if (stride >= 40)
            {
                Eigen::Vector3f t;
                std::memcpy(t.data(), in + 24, 12);
                const Eigen::Vector3f u = m.topLeftCorner<3, 3>() * t;
                std::memcpy(out + 24, u.data(), 12);
                // The tangent was read as three floats, so its w at bytes 36 to 39 is copied
                // separately.
                std::memcpy(out + 36, in + 36, 4);
            }
        }
    }
}

void BM_EigenSkinPeer(benchmark::State& state)
{
    SkinScene scene(int(state.range(0)), int(state.range(1)), int(state.range(2)));
    // Eigen's fixed-size matrices may be accessed with aligned vector instructions, so the vector
    // uses Eigen's own allocator.
    std::vector<Eigen::Matrix4f, Eigen::aligned_allocator<Eigen::Matrix4f>> palette(kPaletteBones);
    // A plain copy suffices because Eigen also stores columns first by default; both types must
    // hold the same 16 floats.
    for (int b = 0; b < kPaletteBones; ++b)
        std::memcpy(palette[size_t(b)].data(), scene.palette[size_t(b)].m_Data, sizeof(Matrix4x4f));
    for (auto _ : state)
    {
        if (scene.bones == 1)
            EigenSkin<1>(scene, palette.data(), scene.output.data());
        else if (scene.bones == 2)
            EigenSkin<2>(scene, palette.data(), scene.output.data());
        else
            EigenSkin<4>(scene, palette.data(), scene.output.data());
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    SetCounters(state, scene.vertexCount);
}
BENCHMARK(BM_EigenSkinPeer)->Apply(SkinArguments);

// 65,536 vertices of the 40-byte stream; channel c moves every vertex whose index is not a
// multiple of c + 2, with position, normal and tangent deltas.
struct BlendScene
{
    static constexpr uint32_t kVertices = 65536;
    std::vector<uint8_t> source, output;
    BlendShapeData shapes;
    std::vector<float> weights;
    SkinMeshInfo info;

    explicit BlendScene(int channels)
    {
        // The base mesh is all zeros, so the output consists of nothing but the weighted deltas.
        source.assign(size_t(kVertices) * 40, 0);
        output.resize(source.size());
        // The three arrays are reused between channels; the loop below rewrites every element, so
        // no delta carries over.
        std::vector<Vector3f> dv(kVertices), dn(kVertices), dt(kVertices);
        for (int c = 0; c < channels; ++c)
        {
            for (uint32_t i = 0; i < kVertices; ++i)
            {
                // Channel 0 moves the odd vertices, 32,768 of them; channel 2 skips multiples of
                // four and moves 49,152.
                const bool moved = i % uint32_t(c + 2) != 0;
                dv[i] = moved ? Vector3f(0.1f, float(c), 0.3f) : Vector3f(0, 0, 0);
                dn[i] = moved ? Vector3f(0, 0.01f, 0) : Vector3f(0, 0, 0);
                dt[i] = moved ? Vector3f(0.02f, 0, 0) : Vector3f(0, 0, 0);
            }
            // The entry must exist before AddFrameVertices, which is handed a reference to it.
            shapes.shapes.push_back(MeshBlendShape());
            shapes.AddFrameVertices(dv.data(), dn.data(), dt.data(), shapes.shapes.back(), kVertices);
            // Channel c, shape c and full weight c share one index; BM_GlmBlendShapesPeer relies
            // on this. A weight of 60 against 100 applies 0.6 of each delta.
            shapes.fullWeights.push_back(100);
            shapes.channels.push_back(MeshBlendShapeChannel{"c", 0, c, 1});
            weights.push_back(60);
        }
        info.inputVertices = source.data();
        info.inputStride = 40;
        info.normalOffset = 12;
        info.tangentOffset = 24;
        info.hasNormals = info.hasTangents = true;
        info.vertexCount = int32_t(kVertices);
        // Taken after the loop because push_back may move the weights. blendShapes points at a
        // member, so the scene has to stay where it was built.
        info.blendWeights = weights.data();
        info.blendCount = channels;
        info.blendShapes = &shapes;
    }
};

void BM_ApplyBlendShapes(benchmark::State& state)
{
    BlendScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        // The destination is passed as an argument; info.outputVertices is not set by this scene.
        ApplyBlendShapes(scene.info, scene.output.data());
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    // Items are mesh vertices, not deltas, so with four channels one item stands for more work
    // than with one.
    state.SetItemsProcessed(int64_t(state.iterations()) * BlendScene::kVertices);
}
BENCHMARK(BM_ApplyBlendShapes)->Arg(1)->Arg(4);

void BM_GlmBlendShapesPeer(benchmark::State& state)
{
    BlendScene scene(int(state.range(0)));
    for (auto _ : state)
    {
        // Starting again from the source keeps deltas from piling up over iterations; the copy is
        // part of the measured time.
        std::memcpy(scene.output.data(), scene.source.data(), scene.source.size());
        for (size_t c = 0; c < scene.shapes.channels.size(); ++c)
        {
            const float w = scene.weights[c] / scene.shapes.fullWeights[c];
            const MeshBlendShape& frame = scene.shapes.shapes[c];
            for (uint32_t k = 0; k < frame.vertexCount; ++k)
            {
                // r.index names the vertex to change, so the record number k need not equal the
                // vertex number.
                const BlendShapeVertex& r = scene.shapes.vertices[frame.firstVertex + k];
                uint8_t* vertex = scene.output.data() + size_t(r.index) * 40;
                glm::vec3 p, n, t;
                std::memcpy(&p, vertex, 12);
                std::memcpy(&n, vertex + 12, 12);
                // Only the tangent's xyz is read and written back; w at byte 36 keeps the value
                // copied from the source.
                std::memcpy(&t, vertex + 24, 12);
                p += glm::vec3(r.vertex.x, r.vertex.y, r.vertex.z) * w;
                n += glm::vec3(r.normal.x, r.normal.y, r.normal.z) * w;
                t += glm::vec3(r.tangent.x, r.tangent.y, r.tangent.z) * w;
                std::memcpy(vertex, &p, 12);
                std::memcpy(vertex + 12, &n, 12);
                std::memcpy(vertex + 24, &t, 12);
            }
        }
        benchmark::DoNotOptimize(scene.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * BlendScene::kVertices);
}
BENCHMARK(BM_GlmBlendShapesPeer)->Arg(1)->Arg(4);
} // namespace

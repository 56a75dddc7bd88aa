// 1,000 frames of a steady mix of vertex, index and constant-buffer uploads on Mesa's llvmpipe
// through EGL surfaceless: through the OpenGL device's buffer pool, which hands buffers out
// again once the GPU passed them, and the same uploads with a buffer created and deleted per use
// straight on the driver, in the same run. The pooled run reports its reuse rate and the buffers
// its trimming deleted.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Benchmarks/GfxDeviceGLES/BenchmarkDeviceGLES.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace
{
template <typename Fn>
Fn* Gl(void* slot)
{
    return reinterpret_cast<Fn*>(slot);
}

constexpr int kFrames = 1000;

struct Upload
{
    int usage;
    size_t size;
};

// One device for the whole run and one frame's uploads, repeated every frame with small changes
// in size, as a scene with moving dynamic geometry gives.
struct Scene
{
    GfxDevice* device = nullptr;
    std::vector<Upload> frame;
    std::vector<unsigned char> bytes;

    Scene()
    {
        device = GetBenchmarkDeviceGLES();
        std::mt19937 random(7);
        for (int i = 0; i < 24; ++i)
            frame.push_back({2, 4096 + random() % 60000});
        for (int i = 0; i < 24; ++i)
            frame.push_back({6, 1024 + random() % 16000});
        for (int i = 0; i < 48; ++i)
            frame.push_back({kDataBufferUsageConstant, 64 + random() % 960});
        bytes.assign(65536, 0x5A);
    }
    // The frame's sizes drift by a few bytes, as dynamic geometry does.
    size_t SizeOf(const Upload& upload, int frameIndex) const
    {
        return upload.size + static_cast<size_t>(frameIndex % 7) * 16;
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void BM_UploadsThroughTheBufferPool(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    BufferManagerGLES& pool = GetBufferManagerGLES();
    ApiGLES& api = *GetApiGLES();
    uint64_t created = 0;
    uint64_t reused = 0;
    uint64_t trimmed = 0;
    for (auto _ : state)
    {
        const uint64_t created0 = pool.GetCreatedCount();
        const uint64_t reused0 = pool.GetReusedCount();
        const uint64_t trimmed0 = pool.GetTrimmedCount();
        for (int f = 0; f < kFrames; ++f)
        {
            for (const Upload& upload : scene.frame)
            {
                const size_t size = scene.SizeOf(upload, f);
                DataBufferGLES* buffer = pool.AcquireBuffer(size, upload.usage, false);
                buffer->Upload(0, size, scene.bytes.data());
                buffer->MarkUsed();
                buffer->Release();
            }
            api.Submit(0);
            pool.AdvanceFrame();
        }
        api.Submit(1);
        created += pool.GetCreatedCount() - created0;
        reused += pool.GetReusedCount() - reused0;
        trimmed += pool.GetTrimmedCount() - trimmed0;
    }
    const double total = static_cast<double>(created + reused);
    state.counters["reuse_rate"] = total > 0 ? static_cast<double>(reused) / total : 0.0;
    state.counters["trimmed_per_run"] =
        benchmark::Counter(static_cast<double>(trimmed), benchmark::Counter::kAvgIterations);
    state.counters["created_per_run"] =
        benchmark::Counter(static_cast<double>(created), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UploadsThroughTheBufferPool)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UploadsWithABufferPerUse(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no OpenGL device");
        return;
    }
    ApiGLES& api = *GetApiGLES();
    // The binds below bypass the cache; a deleted buffer leaves the driver's binding at 0, which
    // the cache then holds too.
    api.BindBufferTarget(2, 0);
    for (auto _ : state)
    {
        for (int f = 0; f < kFrames; ++f)
        {
            for (const Upload& upload : scene.frame)
            {
                const size_t size = scene.SizeOf(upload, f);
                GLuint buffer = 0;
                Gl<void(GLsizei, GLuint*)>(api.glGenBuffers)(1, &buffer);
                Gl<void(GLenum, GLuint)>(api.glBindBuffer)(GL_COPY_WRITE_BUFFER, buffer);
                Gl<void(GLenum, intptr_t, const void*, GLenum)>(api.glBufferData)(
                    GL_COPY_WRITE_BUFFER, static_cast<intptr_t>(size), scene.bytes.data(), GL_STREAM_DRAW);
                Gl<void(GLsizei, const GLuint*)>(api.glDeleteBuffers)(1, &buffer);
            }
            api.Submit(0);
        }
        api.Submit(1);
    }
}
BENCHMARK(BM_UploadsWithABufferPerUse)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

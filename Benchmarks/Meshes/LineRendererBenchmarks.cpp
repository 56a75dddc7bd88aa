// One camera's line geometry: 1,000 line renderers of 64 positions each handed to the lines'
// will-render callback, which schedules one geometry job per line into one dynamic-geometry chunk
// on the job system (1 worker, or all but one processor), beside oneTBB's parallel_for running
// BuildLineGeometry over the same lines into the same kind of chunk. Each iteration is a new
// frame, so every line is rebuilt; the reuse run keeps the frame and the camera, so the callback
// only checks the caches.
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GeometryTestSupport.h"
#include "Runtime/Meshes/LineGeometry.h"
#include "Runtime/Meshes/LineRenderer.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace
{
// Three benchmarks work on one list of line objects that Lines builds on first use. Each makes a
// MemoryGeometryDevice current for its thread before asking for geometry and clears it again at
// the end; the two that use the job system start it before the device and shut it down after the
// device is cleared. AdvanceDynamicGeometryFrame is what separates a rebuild from a reuse: the
// rebuilding loops call it on every pass, the reuse loop only once beforehand.
constexpr int kLines = 1000;
constexpr int kPositions = 64;

// The comma operator runs these calls from left to right, and the final true gives the constant
// its value.
const bool s_LineClassesAdded =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses),
     AddClassListRegistrar(&RegisterMeshClasses), AddClassListRegistrar(&RegisterRendererClasses),
     AddClassListRegistrar(&RegisterMeshRendererClasses), true);

std::vector<BaseRenderer*>& Lines()
{
    // Built on the first call only and then shared; no benchmark deletes the lines, so they must
    // not be changed by one in a way that affects the next.
    static std::vector<BaseRenderer*> s_Lines = []
    {
        (void)s_LineClassesAdded;
        EnsureObjectModelInitialized();
        // The thread that first asks for the lines is named the main thread before any game object
        // is created.
        SetMainThreadID(GetCurrentThreadID());
        std::vector<BaseRenderer*> lines;
        std::vector<Vector3f> points(kPositions);
        for (int i = 0; i < kLines; ++i)
        {
            GameObject* go = CreateGameObject("Line", true, 0, "Transform", "LineRenderer", nullptr);
            auto* line = static_cast<LineRenderer*>(go->QueryComponentByType(LineRenderer::s_TypeRecord));
            for (int p = 0; p < kPositions; ++p)
                points[size_t(p)] =
                    Vector3f(float(p) * 0.1f, float(i % 40) + 0.3f * float(p % 3), 10.0f + float(i / 40));
            line->SetVertexCount(kPositions);
            line->SetPositions(points.data(), kPositions);
            line->GetParametersWritable().widthMultiplier = 0.2f;
            lines.push_back(line);
        }
        return lines;
    }();
    return s_Lines;
}

int LineWorkers(const benchmark::State& state)
{
    // Eight processors give 7 workers. hardware_concurrency may return 0 when the count is
    // unknown, and the lower bound of 2 then still leaves 1 worker.
    return state.range(0) == 1 ? 1 : int(std::max(2u, std::thread::hardware_concurrency()) - 1);
}

Matrix4x4f Camera()
{
    Matrix4x4f m;
    // Roughly centres the sheet of lines: x from 0 to 6.3 becomes -3 to 3.3, and y from 0 to 39.6
    // becomes -20 to 19.6.
    m.SetTranslate(Vector3f(-3.0f, -20.0f, 0.0f));
    return m;
}

void ScheduleOnce(std::vector<BaseRenderer*>& lines)
{
    LineRenderer::ScheduleGeometryJobs(lines.data(), int(lines.size()), nullptr, Camera());
}

void BM_LineRendererGeometryJobs(benchmark::State& state)
{
    std::vector<BaseRenderer*>& lines = Lines();
    InitializeJobSystem(LineWorkers(state));
    MemoryGeometryDevice device(2, size_t(64) << 20);
    device.recordDraws = false;
    SetCurrentGfxDeviceForThread(&device);
    for (auto _ : state)
    {
        // Without a new frame, later passes would find valid caches and measure the reuse case.
        AdvanceDynamicGeometryFrame();
        ScheduleOnce(lines);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["workers"] = double(LineWorkers(state));
    // The device is a local, so the thread must let go of it before it is destroyed at the end of
    // the function.
    SetCurrentGfxDeviceForThread(nullptr);
    ShutdownJobSystem();
}
// Much of the work runs on other threads, so wall time is measured, not the calling thread's CPU
// time.
BENCHMARK(BM_LineRendererGeometryJobs)->Arg(1)->Arg(0)->UseRealTime();

// The unchanged camera within one frame: every cache is still valid.
void BM_LineRendererGeometryReuse(benchmark::State& state)
{
    std::vector<BaseRenderer*>& lines = Lines();
    InitializeJobSystem(LineWorkers(state));
    MemoryGeometryDevice device(2, size_t(64) << 20);
    device.recordDraws = false;
    SetCurrentGfxDeviceForThread(&device);
    AdvanceDynamicGeometryFrame();
    // Fills the caches outside the timing, so the loop sees hits from its first pass.
    ScheduleOnce(lines);
    for (auto _ : state)
        ScheduleOnce(lines);
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["workers"] = double(LineWorkers(state));
    SetCurrentGfxDeviceForThread(nullptr);
    ShutdownJobSystem();
}
BENCHMARK(BM_LineRendererGeometryReuse)->Arg(1)->UseRealTime();

void BM_TbbLineGeometry(benchmark::State& state)
{
    std::vector<BaseRenderer*>& lines = Lines();
    // oneTBB's limit counts the calling thread as well, hence one more than the worker count: 7
    // workers give a limit of 8. The limit lasts as long as this object.
    oneapi::tbb::global_control workers(oneapi::tbb::global_control::max_allowed_parallelism,
                                        size_t(LineWorkers(state)) + 1);
    MemoryGeometryDevice device(2, size_t(64) << 20);
    device.recordDraws = false;
    SetCurrentGfxDeviceForThread(&device);
    const Matrix4x4f build = Camera();
    Matrix4x4f output;
    // The inverse is worked out once, since the camera is the same for every line and pass.
    InvertMatrix4x4Affine(build, output);
    const uint32_t perLine = uint32_t(GetLineVertexCount(kPositions, 0, 0));
    for (auto _ : state)
    {
        AdvanceDynamicGeometryFrame();
        DynamicGeometryBuffer& buffer = *device.GetDynamicGeometryBuffer();
        DynamicGeometryChunk chunk;
        // One chunk holds all 1,000 lines, perLine vertices each.
        if (!buffer.GetChunk(kLineVertexStride, perLine * kLines, 0, kPrimitiveTriangleStrip, chunk))
            continue;
        oneapi::tbb::parallel_for(
            0, kLines,
            [&](int i)
            {
                // Line i writes only from i * perLine up to the next line's start, so the ranges
                // never overlap and the tasks need no lock.
                const LineRenderer& line = *static_cast<LineRenderer*>(lines[size_t(i)]);
                LineVertex* cursor = static_cast<LineVertex*>(chunk.vertexData) + size_t(i) * perLine;
                BuildLineGeometry(cursor, line.GetParameters(), build, output,
                                  line.GetPositionsHolder().positions.data(), kPositions);
            });
        // parallel_for returns only when every line is written, so the chunk is released complete.
        buffer.ReleaseChunk(chunk, perLine * kLines, 0);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["workers"] = double(LineWorkers(state));
    SetCurrentGfxDeviceForThread(nullptr);
}
BENCHMARK(BM_TbbLineGeometry)->Arg(1)->Arg(0)->UseRealTime();
} // namespace

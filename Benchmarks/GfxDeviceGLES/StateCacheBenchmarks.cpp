// A scripted frame of about 10,000 state changes (enables, texture binds, program changes and
// attribute setups, many of them redundant) on Mesa's llvmpipe through EGL surfaceless: through
// the cached ApiGLES, and the same sequence issued straight to the driver without the cache, in
// the same run. Each reports the calls that reached the driver per frame beside the calls asked for.
#include "Runtime/Core/Utilities/Argv.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GLContext.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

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
Fn* StateCacheGl(void* slot)
{
    return reinterpret_cast<Fn*>(slot);
}

constexpr int kFrameChanges = 10000;
constexpr GLenum kStaticDraw = 0x88E4;

struct Change
{
    enum Kind
    {
        kEnable,
        kDisable,
        kTexture,
        kProgram,
        kAttribute
    } kind;
    int a, b, c;
};

// One context for the whole run, with its programs, textures and buffers.
struct StateCacheScene
{
    ApiGLES api;
    std::vector<GLuint> programs{0};
    std::vector<GLuint> textures;
    std::vector<GLuint> buffers;
    std::vector<Change> frame;
    bool ready = false;

    StateCacheScene()
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        static const char* arguments[] = {"benchmark"}; // the command line keeps the pointers
        SetupCommandLine(1, arguments);
        if (CreateMasterGraphicsContext(12) != 12)
            return;
        // The capability report goes to the console; the benchmark's own table stays readable.
        std::fflush(stdout);
        const int saved = dup(1);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        api.Init(GetMasterGraphicsContext()->identifier, 12);
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
        close(quiet);
        api.ResetState(kWindowFramebufferGLES, api.GenVertexArray());

        const char* vertex = "#version 330\nlayout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n";
        const char* fragment = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        for (int i = 0; i < 4; ++i)
        {
            const GLuint vs = api.CreateShader(0, vertex);
            const GLuint fs = api.CreateShader(4, fragment);
            GLuint program = api.CreateProgramWithShaders(vs, 0, 0, 0, fs);
            api.LinkProgram(program);
            if (api.CheckProgram(program))
                programs.push_back(program);
        }
        for (int i = 0; i < 8; ++i)
            textures.push_back(api.CreateTexture(kTexDim2D, GetRenderTextureFormatRowGLES(kRTFormatRGBA8), 1, 4, 4, 1));
        for (int i = 0; i < 3; ++i)
        {
            GLuint buffer = 0;
            StateCacheGl<void(GLsizei, GLuint*)>(api.glGenBuffers)(1, &buffer);
            api.BindBufferTarget(1, buffer); // the array buffer itself: the data call below names it
            const float data[64] = {};
            StateCacheGl<void(GLenum, intptr_t, const void*, GLenum)>(api.glBufferData)(0x8892, sizeof(data), data, kStaticDraw);
            buffers.push_back(buffer);
        }

        // Draw-call-like runs: each draw sets its whole state, most of which the previous draw
        // already set: a material (program and textures) lasts eight draws, a mesh four, and a
        // capability flips now and then.
        std::mt19937 random(7);
        const int caps[] = {kGLCapBlend, kGLCapDepthTest, kGLCapScissorTest, kGLCapStencilTest, kGLCapCullFace};
        bool enabled[5] = {false, true, false, false, true};
        for (int draw = 0; static_cast<int>(frame.size()) < kFrameChanges; ++draw)
        {
            const int material = draw / 8;
            const int mesh = draw / 4;
            for (int i = 0; i < 5; ++i)
            {
                if (random() % 10 == 0)
                    enabled[i] = !enabled[i];
                frame.push_back({enabled[i] ? Change::kEnable : Change::kDisable, caps[i], 0, 0});
            }
            frame.push_back({Change::kProgram, static_cast<int>(programs[material % programs.size()]), 0, 0});
            for (int unit = 0; unit < 4; ++unit)
                frame.push_back(
                    {Change::kTexture, unit, static_cast<int>(textures[(unit + material) % textures.size()]), 0});
            for (int attribute = 0; attribute < 3; ++attribute)
                frame.push_back({Change::kAttribute, attribute, static_cast<int>(buffers[mesh % buffers.size()]),
                                 attribute == 2 ? 2 : 0});
        }
        frame.resize(kFrameChanges);
        ready = CheckGLError("benchmark set-up", "", 0);
    }

    void Cached()
    {
        for (const Change& change : frame)
        {
            switch (change.kind)
            {
                case Change::kEnable: api.Enable(change.a); break;
                case Change::kDisable: api.Disable(change.a); break;
                case Change::kProgram: api.UseProgram(static_cast<GLuint>(change.a), false); break;
                case Change::kTexture: api.BindTextureOnUnit(change.a, static_cast<GLuint>(change.b), kTexDim2D); break;
                case Change::kAttribute:
                    api.VertexAttribPointer(change.a, static_cast<GLuint>(change.b), 0, 4, change.c, 16,
                                            static_cast<uintptr_t>(change.a) * 16);
                    break;
            }
        }
    }

    // The same sequence as plain driver calls: what each change costs without the cache.
    void Direct()
    {
        const TranslateGLES& t = api.translate();
        for (const Change& change : frame)
        {
            switch (change.kind)
            {
                case Change::kEnable: StateCacheGl<void(GLenum)>(api.glEnable)(t.enableCap[change.a]); break;
                case Change::kDisable: StateCacheGl<void(GLenum)>(api.glDisable)(t.enableCap[change.a]); break;
                case Change::kProgram: StateCacheGl<void(GLuint)>(api.glUseProgram)(static_cast<GLuint>(change.a)); break;
                case Change::kTexture:
                    StateCacheGl<void(GLenum)>(api.glActiveTexture)(GL_TEXTURE0 + static_cast<GLenum>(change.a));
                    StateCacheGl<void(GLenum, GLuint)>(api.glBindTexture)(GL_TEXTURE_2D, static_cast<GLuint>(change.b));
                    break;
                case Change::kAttribute:
                    StateCacheGl<void(GLuint)>(api.glEnableVertexAttribArray)(static_cast<GLuint>(change.a));
                    StateCacheGl<void(GLenum, GLuint)>(api.glBindBuffer)(GL_ARRAY_BUFFER, static_cast<GLuint>(change.b));
                    StateCacheGl<void(GLuint, GLint, GLenum, GLboolean, GLsizei, const void*)>(api.glVertexAttribPointer)(
                        static_cast<GLuint>(change.a), 4, t.vertexFormat[change.c], 0, 16,
                        reinterpret_cast<const void*>(static_cast<uintptr_t>(change.a) * 16));
                    break;
            }
        }
    }
};

StateCacheScene& StateCacheGetScene()
{
    static StateCacheScene scene;
    return scene;
}

void Report(benchmark::State& state, uint64_t driverCalls)
{
    state.counters["requested"] = static_cast<double>(kFrameChanges);
    state.counters["driverCalls"] = static_cast<double>(driverCalls);
    state.SetItemsProcessed(state.iterations() * kFrameChanges);
}

void BM_FrameThroughTheCache(benchmark::State& state)
{
    StateCacheScene& scene = StateCacheGetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no llvmpipe context");
        return;
    }
    uint64_t driverCalls = 0;
    {
        CountingGLES counting(scene.api);
        scene.Cached();
        counting.Reset();
        scene.Cached();
        driverCalls = counting.Total();
    }
    for (auto _ : state)
        scene.Cached();
    Report(state, driverCalls);
}
BENCHMARK(BM_FrameThroughTheCache)->Unit(benchmark::kMicrosecond);

void BM_FrameStraightToTheDriver(benchmark::State& state)
{
    StateCacheScene& scene = StateCacheGetScene();
    if (!scene.ready)
    {
        state.SkipWithError("no llvmpipe context");
        return;
    }
    uint64_t driverCalls = 0;
    {
        CountingGLES counting(scene.api);
        scene.Direct();
        driverCalls = counting.Total();
    }
    for (auto _ : state)
        scene.Direct();
    // The direct side changed the driver behind the cache's back.
    scene.api.ResetState(kWindowFramebufferGLES, scene.api.GenVertexArray());
    Report(state, driverCalls);
}
BENCHMARK(BM_FrameStraightToTheDriver)->Unit(benchmark::kMicrosecond);
} // namespace

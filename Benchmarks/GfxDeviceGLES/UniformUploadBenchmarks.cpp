// A GLSL program's parameter buffer (20 vectors and 4 matrices, 576 bytes of values) applied
// for 1,000 draws on Mesa's llvmpipe, with two vectors changing per draw: through the OpenGL
// device's set-shaders path and its uniform value cache, and the same values sent to the driver
// unconditionally, in the same run. The cached run reports the share of vector sends it skipped.
#include "Benchmarks/GfxDeviceGLES/BenchmarkDeviceGLES.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/opengles/CountingGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgram.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
template <typename Fn>
Fn* UniformUploadGl(void* slot)
{
    // The slot carries no type, so the compiler cannot check Fn: the caller must spell out the
    // exact signature of the GL function.
    return reinterpret_cast<Fn*>(slot);
}

constexpr int kDraws = 1000;
constexpr int kVectors = 20;
constexpr int kMatrices = 4;

struct UniformScene
{
    GfxDeviceGLES* device = nullptr;
    // Filled through output.holder when the program is created. Apply passes the address of its
    // parameters, so it has to live as long as the scene.
    GpuProgramParamsHolder holder;
    // Stays null when there is no device or the program is unsupported; both benchmarks test this
    // one pointer before they run.
    GpuProgram* program = nullptr;
    std::vector<uint8_t> buffer;
    std::vector<size_t> changingOffsets; // byte offsets of the values that change per draw
    // Each list follows the order of its kind in the buffer, so the unconditional path can walk it
    // with a plain counter.
    std::vector<GLint> vectorLocations, matrixLocations;

    UniformScene()
    {
        device = GetBenchmarkDeviceGLES();
        if (device == nullptr)
            return;
        // One text holds both stages, separated by the VERTEX and FRAGMENT conditionals.
        std::string text = "#version 330\n#ifdef VERTEX\nin vec4 _glesVertex;\n";
        std::string sum = "_glesVertex";
        for (int i = 0; i < kVectors; ++i)
        {
            text += "uniform vec4 _V" + std::to_string(i) + ";\n";
            sum += " + _V" + std::to_string(i);
        }
        for (int i = 0; i < kMatrices; ++i)
        {
            text += "uniform mat4 _M" + std::to_string(i) + ";\n";
            // Each matrix wraps the expression so far. Two vectors and two matrices would give _M1
            // * (_M0 * (_glesVertex + _V0 + _V1)). Every uniform thus feeds gl_Position, which
            // keeps the linker from dropping it as unused.
            sum = "_M" + std::to_string(i) + " * (" + sum + ")";
        }
        text += "void main(){gl_Position=" + sum + ";}\n#endif\n#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(1.0);}\n#endif\n";
        CreateGpuProgramOutput output;
        output.holder = &holder;
        program = device->CreateGpuProgram(kGpuProgramGLFirst + 2, GpuProgramSource(text.data(), text.size()), output);
        if (!program->IsSupported())
        {
            program = nullptr;
            return;
        }
        // The buffer in the writer's format: every value present, in the committed order.
        const ValueParameterGroups& groups = holder.GetParams().GetValueParams();
        const GLuint name = static_cast<GlslGpuProgram*>(program)->GetGLProgram();
        auto word = [&](uint32_t w) { buffer.insert(buffer.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); };
        int vectorsSeen = 0;
        for (size_t i = 0; i < groups.params.size(); ++i)
        {
            const ValueParameter& param = groups.params[i];
            const bool matrix = param.IsMatrix();
            // The low half of the header is the parameter's index and the upper half is 1, so
            // parameter 5 gives 0x00010005. The set upper half keeps a header from ever equalling
            // the 0xFFFF end mark.
            word(uint32_t(i) | 1u << 16);
            // Taken after the header is written, so the offset names the vector's first float.
            // Offsets are kept, not pointers, because the buffer still grows and may move.
            // Matrices short-circuit the test and do not use up the count of two.
            if (!matrix && vectorsSeen++ < 2)
                changingOffsets.push_back(buffer.size());
            const size_t floats = matrix ? 16 : 4;
            for (size_t f = 0; f < floats; ++f)
            {
                // Gives each parameter its own run of values: parameter 3 starts 3.0, 3.25, 3.5,
                // 3.75.
                const float value = float(i) + float(f) * 0.25f;
                uint32_t bits;
                std::memcpy(&bits, &value, sizeof(bits));
                word(bits);
            }
            const std::string uniform = FastPropertyNameText(param.nameId);
            (matrix ? matrixLocations : vectorLocations)
                .push_back(UniformUploadGl<GLint(GLuint, const char*)>(device->GetApi().glGetUniformLocation)(name, uniform.c_str()));
        }
        // End mark. The unconditional loop stops at this word and does not read the two after it.
        word(0xFFFF);
        word(0);
        word(0xFFFFFFFFu);
    }
    static std::string FastPropertyNameText(int32_t nameId)
    {
        FastPropertyName property;
        property.index = nameId;
        return property.GetName();
    }
    void Change(int draw)
    {
        for (size_t offset : changingOffsets)
        {
            // Rewriting one float is enough to make the whole vector differ. Consecutive draws
            // never repeat a value, and neither does draw 0 after a pass that ended on 999.
            const float value = float(draw);
            std::memcpy(buffer.data() + offset, &value, 4);
        }
    }
    void Apply()
    {
        // The program, its parameters and its values must sit at the same index in the three
        // arrays; the remaining entries are null.
        GpuProgram* programs[6] = {nullptr, program};
        const GpuProgramParams* params[6] = {nullptr, &holder.GetParams()};
        const uint8_t* buffers[6] = {nullptr, buffer.data()};
        device->SetShadersThreadable(programs, params, buffers);
    }
};

UniformScene& GetUniformScene()
{
    // Both benchmarks share this scene, so the changing values carry over from one to the other;
    // each draw overwrites them before use.
    static UniformScene scene;
    return scene;
}

void BM_UniformsThroughTheValueCache(benchmark::State& state)
{
    UniformScene& scene = GetUniformScene();
    if (scene.program == nullptr)
    {
        state.SkipWithError("no OpenGL program");
        return;
    }
    // One counted pass for the skip rate, outside the timing.
    double skipRate = 0.0;
    {
        // The inner scope ends the counter's life before the timed loop starts.
        CountingGLES counting(scene.device->GetApi());
        for (int draw = 0; draw < kDraws; ++draw)
        {
            scene.Change(draw);
            scene.Apply();
        }
        const double offered = double(kDraws) * kVectors;
        // Matrices are left out of the rate. If each draw sent just its two changed vectors, 2,000
        // calls against 20,000 offered would give 0.9.
        skipRate = 1.0 - double(counting.Count("glUniform4fv")) / offered;
    }
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            scene.Change(draw);
            scene.Apply();
        }
        scene.device->GetApi().Submit(1);
    }
    state.counters["vector_skip_rate"] = skipRate;
}
BENCHMARK(BM_UniformsThroughTheValueCache)->Unit(benchmark::kMillisecond);

void BM_UniformsSentUnconditionally(benchmark::State& state)
{
    UniformScene& scene = GetUniformScene();
    if (scene.program == nullptr)
    {
        state.SkipWithError("no OpenGL program");
        return;
    }
    ApiGLES& api = scene.device->GetApi();
    const GLuint name = static_cast<GlslGpuProgram*>(scene.program)->GetGLProgram();
    // Uniform calls act on the program in use, so it must be bound before the loop. Calling the
    // driver directly leaves the cache unaware of the change.
    UniformUploadGl<void(GLuint)>(api.glUseProgram)(name);
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Done inside the timing here as in the cached run, so both sides carry the cost of
            // editing the buffer.
            scene.Change(draw);
            size_t at = 0;
            // Both counters restart with each draw because the buffer is walked again from its
            // start.
            size_t vector = 0, matrix = 0;
            while (true)
            {
                uint32_t header = 0;
                std::memcpy(&header, scene.buffer.data() + at, 4);
                at += 4;
                if (header == 0xFFFF)
                    break;
                // The header does not give the value's size; the parameter's kind decides both the
                // call and the step, 64 bytes for a matrix or 16 for a vector.
                const ValueParameter& param = scene.holder.GetParams().GetValueParams().params[header & 0xFFFF];
                const float* values = reinterpret_cast<const float*>(scene.buffer.data() + at);
                if (param.IsMatrix())
                {
                    UniformUploadGl<void(GLint, GLsizei, GLboolean, const float*)>(api.glUniformMatrix4fv)(
                        scene.matrixLocations[matrix++], 1, 0, values);
                    at += 64;
                }
                else
                {
                    UniformUploadGl<void(GLint, GLsizei, const float*)>(api.glUniform4fv)(scene.vectorLocations[vector++], 1, values);
                    at += 16;
                }
            }
        }
        api.Submit(1);
    }
    // The cache's program state no longer matches the driver's.
    api.UseProgram(0, false);
    // The cached call above can skip the driver if it already records program 0, so this direct
    // call unbinds the program in either case.
    UniformUploadGl<void(GLuint)>(api.glUseProgram)(0);
}
BENCHMARK(BM_UniformsSentUnconditionally)->Unit(benchmark::kMillisecond);
} // namespace

// The player's shared routines beside their library peers: vertex welding beside
// meshoptimizer's vertex remap on the same meshes (1M vertices in meshes of 65536, the most
// 16-bit indices address, a third of each mesh duplicates), UTF-8 to UTF-16 of 1 MB of mixed
// text beside ICU's u_strFromUTF8, and the main thread's share of a 1920 x 1080 screenshot (the
// read-back into its image, without the encoding) on a device that fills the pixels.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Player/FrameRendering.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"
#include "Runtime/Player/Screenshot.h"
#include "Runtime/Core/Math/VertexWelding.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>
#include <png.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
// Indices run from 0 to 65535, the full range of uint16_t; one more vertex would wrap the casts in
// the weld benchmark to 0.
constexpr size_t kMeshVertices = 65536;
constexpr size_t kMeshCount = 16;

// The seed fixes the mesh, so runs on the same build weld the same data.
std::vector<Vector3f> MeshPositions(uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
    std::vector<Vector3f> positions(kMeshVertices);
    // Copies fall on i = 2, 5, 8 and so on, 21845 of the 65536. The first is at 2, so the modulo
    // never divides by zero, and its result is below i, a position already filled. The source may
    // itself be a copy, so some positions occur more than twice.
    for (size_t i = 0; i < kMeshVertices; ++i)
        positions[i] = i % 3 == 2 ? positions[random() % i] // a third repeat an earlier vertex
                                  : Vector3f(coordinate(random), coordinate(random), coordinate(random));
    return positions;
}

const std::vector<std::vector<Vector3f>>& Meshes()
{
    // Built once and handed out as const, so both benchmarks work on identical input.
    static const std::vector<std::vector<Vector3f>> meshes = []
    {
        std::vector<std::vector<Vector3f>> all;
        // Seeds 1 to 16 give each mesh its own positions.
        for (size_t m = 0; m < kMeshCount; ++m)
            all.push_back(MeshPositions(static_cast<uint32_t>(m + 1)));
        return all;
    }();
    return meshes;
}

void BM_WeldVertexPositions(benchmark::State& state)
{
    dynamic_array<Vector3f> positions(kMemDefault);
    dynamic_array<uint16_t> indices(kMemDefault);
    dynamic_array<uint16_t> remap(kMemDefault);
    indices.resize_uninitialized(kMeshVertices);
    for (auto _ : state)
        for (const std::vector<Vector3f>& mesh : Meshes())
        {
            // Positions and indices are passed as mutable arrays, so each weld first gets a fresh
            // copy of the mesh and the identity indices, whatever the last call left in them. The
            // refill is kept off the clock because the peer reads its input in place and needs
            // none.
            state.PauseTiming();
            positions.assign(mesh.data(), mesh.data() + mesh.size());
            for (size_t i = 0; i < kMeshVertices; ++i)
                indices[i] = static_cast<uint16_t>(i);
            state.ResumeTiming();
            benchmark::DoNotOptimize(WeldVertexPositions(positions, indices, remap));
        }
    state.SetItemsProcessed(state.iterations() * kMeshVertices * kMeshCount);
}
BENCHMARK(BM_WeldVertexPositions)->Unit(benchmark::kMillisecond);

void BM_MeshoptGenerateVertexRemap(benchmark::State& state)
{
    std::vector<unsigned int> remap(kMeshVertices);
    // The null index pointer tells meshoptimizer that the vertices are unindexed, so the index
    // count passed is the vertex count. Vertices are matched by their bytes, 12 for three floats.
    for (auto _ : state)
        for (const std::vector<Vector3f>& mesh : Meshes())
            benchmark::DoNotOptimize(meshopt_generateVertexRemap(remap.data(), nullptr, kMeshVertices, mesh.data(),
                                                                  kMeshVertices, sizeof(Vector3f)));
    state.SetItemsProcessed(state.iterations() * kMeshVertices * kMeshCount);
}
BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMillisecond);

const std::string& MixedText()
{
    static const std::string text = []
    {
        // The lead bytes C3 and D0 start sequences of two bytes, E2 of three and F0 of four, so
        // with the ASCII piece every UTF-8 length occurs; the four-byte one becomes a surrogate
        // pair.
        const char* pieces[] = {"plain ascii words ", "caf\xC3\xA9 ", "\xE2\x82\xAC\xE2\x82\xAC ", "\xF0\x9F\x98\x80 ",
                                "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "};
        std::string all;
        // Adds whole pieces until 1048576 bytes are reached, so the text may run slightly over but
        // never ends inside a sequence.
        for (size_t i = 0; all.size() < (1u << 20); ++i)
            all += pieces[i % 5];
        return all;
    }();
    return text;
}

void BM_ConvertUTF8ToUTF16(benchmark::State& state)
{
    const std::string& text = MixedText();
    // One unit per input byte is always enough: sequences of one, two or three bytes give one
    // unit, and four bytes give two.
    std::vector<uint16_t> units(text.size());
    for (auto _ : state)
    {
        size_t written = 0;
        benchmark::DoNotOptimize(ConvertUTF8ToUTF16(text.data(), text.size(), units.data(), written));
        benchmark::DoNotOptimize(written);
    }
    // The rate counts UTF-8 input bytes, as the ICU benchmark does, so the two compare directly.
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_ConvertUTF8ToUTF16);

void BM_IcuStrFromUTF8(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<UChar> units(text.size());
    for (auto _ : state)
    {
        int32_t length = 0;
        // ICU functions return at once when handed a failed status, so it starts clean in each
        // iteration.
        UErrorCode status = U_ZERO_ERROR;
        u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                      static_cast<int32_t>(text.size()), &status);
        benchmark::DoNotOptimize(length);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(BM_IcuStrFromUTF8);

// Stands in for a real read-back: the offsets are ignored and each pixel gets four equal bytes,
// 8294400 for 1920 x 1080. The cost measured is therefore a memory fill, not a GPU transfer.
class FillingDevice final : public DeviceOnlyTestDevice
{
public:
    bool CaptureScreenshot(int, int, int width, int height, uint8_t* rgba32) override
    {
        std::memset(rgba32, 0x5A, static_cast<size_t>(width) * height * 4);
        return true;
    }
};

void BM_ScreenshotCaptureMainThread(benchmark::State& state)
{
    FillingDevice device;
    // The device is a local, so the thread's pointer to it must be cleared before returning.
    SetCurrentGfxDeviceForThread(&device);
    GetFrameRenderingHooks().getScreenWidth = [] { return 1920; };
    GetFrameRenderingHooks().getScreenHeight = [] { return 1080; };
    for (auto _ : state)
    {
        ScreenshotImage* image = CaptureScreenshotImage(1);
        benchmark::DoNotOptimize(image);
        // Freed within the iteration, so the figure includes releasing the image and memory does
        // not pile up.
        ScreenshotImage::Destroy(image);
    }
    // The hooks are global; resetting them keeps the fixed screen size from reaching later
    // benchmarks.
    GetFrameRenderingHooks() = FrameRenderingHooks();
    SetCurrentGfxDeviceForThread(nullptr);
}
BENCHMARK(BM_ScreenshotCaptureMainThread)->Unit(benchmark::kMillisecond);
// The writer's share: the request goes through the player's hook and the writer thread encodes
// and writes the 1920 x 1080 PNG; waiting for the writer ends each iteration.
void BM_ScreenshotEncodeAndWrite(benchmark::State& state)
{
    FillingDevice device;
    SetCurrentGfxDeviceForThread(&device);
    GetFrameRenderingHooks().getScreenWidth = [] { return 1920; };
    GetFrameRenderingHooks().getScreenHeight = [] { return 1080; };
    const core::string path = TemporaryPath("nimbo-benchmark-screenshot.png").c_str();
    for (auto _ : state)
    {
        RequestScreenshot(path, 0);
        ProcessScreenshotRequest();
        // Also keeps iterations from overlapping on the one path, and ensures the file is finished
        // before it is removed below.
        WaitForScreenshotWriter();
    }
    std::remove(path.c_str());
    GetFrameRenderingHooks() = FrameRenderingHooks();
    SetCurrentGfxDeviceForThread(nullptr);
}
// The writer thread's work shows in the wall time; the CPU time covers the benchmark thread alone.
BENCHMARK(BM_ScreenshotEncodeAndWrite)->Unit(benchmark::kMillisecond);

// libpng called directly on the same RGB24 image, rows written bottom row first as the writer does.
void BM_LibpngWriteDirectly(benchmark::State& state)
{
    const int width = 1920, height = 1080;
    // The same byte value as FillingDevice writes, so both encoders compress a uniform image.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3, 0x5A);
    const std::string target = TemporaryPath("nimbo-benchmark-libpng.png");
    const char* path = target.c_str();
    for (auto _ : state)
    {
        FILE* file = std::fopen(path, "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back here with a nonzero value, which skips the writing
        // and goes on to the clean-up. The file and both structs are set before this point, so
        // they still hold their values after a jump.
        if (setjmp(png_jmpbuf(png)) == 0)
        {
            png_init_io(png, file);
            png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                         PNG_FILTER_TYPE_DEFAULT);
            png_write_info(png, info);
            // Starts at row 1079, byte offset 1079 * 5760 = 6215040, and walks back to offset 0.
            for (int y = height - 1; y >= 0; --y)
                png_write_row(png, pixels.data() + static_cast<size_t>(y) * width * 3);
            png_write_end(png, nullptr);
        }
        // Destroying the structs does not close the file; fclose does, and its flush is part of
        // the measured time.
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
    }
    std::remove(path);
}
BENCHMARK(BM_LibpngWriteDirectly)->Unit(benchmark::kMillisecond);
} // namespace

// Decompression of a 1 MB program blob (GLSL-like entries written by the shader writer tool)
// through the engine's program-blob path beside liblz4's LZ4_decompress_safe on the same
// block; the two should run at the same speed.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <benchmark/benchmark.h>
#include <lz4.h>

#include <cstdio>
#include <cstdlib>

namespace
{
// Builds one compressed container on first use and lets two benchmarks decompress it. The entries
// are serialized, joined into a single blob and compressed for one platform, so both loops read
// the same bytes through the same reference. Each benchmark fetches the container before its timed
// loop, which keeps generation and compression out of the figures, and each reports throughput in
// decompressed bytes.
const ShaderProgramContainer& MegabyteContainer()
{
    static const ShaderProgramContainer container = []
    {
        using namespace ShaderBuilder;
        std::vector<std::vector<uint8_t>> entries;
        size_t total = 0;
        // Entries are added until the running total comes within 4096 bytes of 1 MB, that is
        // 1,044,480. The 8 added per entry counts bytes beyond the entry's own data. The number i
        // goes into the text so that no two entries are identical.
        for (int i = 0; total < (1u << 20) - 4096; ++i)
        {
            char body[160];
            std::snprintf(body, sizeof(body), "uniform vec4 _Color%d;\nvoid main() { gl_Position = _Color%d * %d.0; }\n",
                          i, i, i);
            BlobEntry entry;
            entry.programType = kGLSLProgramType;
            entry.keywords = {"FOG_EXP"};
            entry.code = TextBytes(MakeGLSLProgram(body, body));
            entries.push_back(WriteBlobEntry(entry));
            total += entries.back().size() + 8;
        }
        return CompressProgramBlobs({{kOpenGLCorePlatform, BuildProgramBlob(entries)}});
    }();
    return container;
}

// The null device takes slice 0, the only one.
void BM_DecompressProgramBlob(benchmark::State& state)
{
    ExecutePendingRuntimeStaticInitializers();
    const ShaderProgramContainer& container = MegabyteContainer();
    dynamic_array<uint8_t> blob(kMemShader);
    for (auto _ : state)
    {
        DecompressProgramBlob(container, blob);
        benchmark::DoNotOptimize(blob.data());
    }
    // The size is compared after the loop, so the check costs no measured time; a blob of the
    // wrong length ends the run.
    if (blob.size() != container.decompressedLengths[0])
        std::abort();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * container.decompressedLengths[0]);
}
BENCHMARK(BM_DecompressProgramBlob);

void BM_LZ4DecompressSafe(benchmark::State& state)
{
    const ShaderProgramContainer& container = MegabyteContainer();
    std::vector<char> out(container.decompressedLengths[0]);
    for (auto _ : state)
    {
        // The lengths at index 0 bound the read and the write.
        const int produced = LZ4_decompress_safe(reinterpret_cast<const char*>(container.compressedBlob.data()),
                                                 out.data(), static_cast<int>(container.compressedLengths[0]),
                                                 static_cast<int>(out.size()));
        benchmark::DoNotOptimize(produced);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * container.decompressedLengths[0]);
}
BENCHMARK(BM_LZ4DecompressSafe);
} // namespace

// Managed string to UTF-8: our conversion beside the runtime's own, ICU's u_strToUTF8 and glibc's
// iconv on the same UTF-16 units, for 16, 256 and 4096 units, all-ASCII (second argument 1) or
// with a unit above 127 in every eight. The real runtime starts once, from a temporary data folder.
#include "Benchmarks/Mono/BenchmarkRuntime.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRootDomain.h"
#include "Runtime/Mono/ScriptingRuntime.h"

#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Only the two benchmarks that take a managed string call this, and both return on false before
// any other runtime call. The ICU and iconv ones read the plain vector.
bool StartRuntime(benchmark::State& state)
{
    return StartBenchmarkRuntime(state);
}

std::vector<uint16_t> Units(int64_t count, bool ascii)
{
    // The extra element stays 0 and ends the string: ScriptingStringNewUTF16 gets a bare pointer
    // and no length.
    std::vector<uint16_t> units(static_cast<size_t>(count) + 1, 0);
    // Without ascii, units 7, 15, 23 and so on become U+00E9, which takes two bytes in UTF-8. So
    // 16 units give 18 bytes instead of 16.
    for (int64_t i = 0; i < count; ++i)
        units[i] = (!ascii && i % 8 == 7) ? 0x00E9 : static_cast<uint16_t>('a' + i % 26);
    return units;
}

ScriptingStringPtr ManagedString(const std::vector<uint16_t>& units)
{
    return ScriptingStringNewUTF16(units.data());
}

void StringArguments(benchmark::internal::Benchmark* benchmark)
{
    for (int units : {16, 256, 4096})
        for (int ascii : {1, 0})
            benchmark->Args({units, ascii});
}

void BM_ScriptingStringToUTF8(benchmark::State& state)
{
    if (!StartRuntime(state))
        return;
    ScriptingStringPtr string = ManagedString(Units(state.range(0), state.range(1) != 0));
    for (auto _ : state)
    {
        // The result is built and destroyed in every pass, so both costs are part of the time.
        core::string text = ScriptingStringToUTF8(string);
        benchmark::DoNotOptimize(text.data());
    }
    // Items are UTF-16 units, not output bytes, so the ASCII and mixed rows compare directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScriptingStringToUTF8)->Apply(StringArguments);

void BM_RuntimeStringToUTF8(benchmark::State& state)
{
    if (!StartRuntime(state))
        return;
    ScriptingFunctionTable& table = GetScriptingFunctionTable();
    MonoString* string = reinterpret_cast<MonoString*>(ManagedString(Units(state.range(0), state.range(1) != 0)));
    for (auto _ : state)
    {
        char* text = table.mono_string_to_utf8(string);
        // The runtime hands over a buffer that the caller must release with g_free. Copying first
        // keeps the text and ends in the same string type as our conversion.
        core::string copy = text;
        table.g_free(text);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RuntimeStringToUTF8)->Apply(StringArguments);

void BM_IcuStrToUTF8(benchmark::State& state)
{
    const std::vector<uint16_t> units = Units(state.range(0), state.range(1) != 0);
    const int32_t count = static_cast<int32_t>(state.range(0));
    // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for two units),
    // plus one for a terminator: 49 bytes for 16 units.
    std::vector<char> buffer(static_cast<size_t>(count) * 3 + 1);
    for (auto _ : state)
    {
        // ICU functions do nothing when handed a failed code, so each pass starts from a fresh
        // one.
        UErrorCode error = U_ZERO_ERROR;
        int32_t written = 0;
        u_strToUTF8(buffer.data(), static_cast<int32_t>(buffer.size()), &written,
                    reinterpret_cast<const UChar*>(units.data()), count, &error);
        core::string copy(buffer.data(), static_cast<size_t>(written));
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IcuStrToUTF8)->Apply(StringArguments);

void BM_Iconv(benchmark::State& state)
{
    const std::vector<uint16_t> units = Units(state.range(0), state.range(1) != 0);
    std::vector<char> buffer(static_cast<size_t>(state.range(0)) * 3 + 1);
    iconv_t converter = iconv_open("UTF-8", "UTF-16LE");
    // iconv_open reports failure as -1, not as null.
    if (converter == reinterpret_cast<iconv_t>(-1))
    {
        state.SkipWithError("iconv cannot convert UTF-16LE");
        return;
    }
    for (auto _ : state)
    {
        // iconv moves both pointers and lowers both counts as it goes, so all four are set again
        // in every pass. The input length is in bytes without the terminator: 32 for 16 units.
        char* in = const_cast<char*>(reinterpret_cast<const char*>(units.data()));
        size_t inLeft = static_cast<size_t>(state.range(0)) * 2;
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        iconv(converter, &in, &inLeft, &out, &outLeft);
        // The length is what was used of the buffer: 49 - 31 = 18 bytes for 16 mixed units.
        core::string copy(buffer.data(), buffer.size() - outLeft);
        benchmark::DoNotOptimize(copy.data());
    }
    iconv_close(converter);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Iconv)->Apply(StringArguments);
} // namespace

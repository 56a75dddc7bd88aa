#pragma once
// The one managed runtime of the Mono benchmarks, started on first use from a temporary data
// folder (a process can start it only once, whichever benchmark asks first).
#include "Runtime/Mono/ScriptingRuntime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchmarkRuntime
{
    BenchmarkRuntime()
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/nimbo-mono-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        root = pattern;
        data = root + "/Game_Data";
        fs::create_directories(data + "/Managed/mono/4.5");
        fs::create_directories(data + "/Mono/etc");
        fs::copy_file(MONO_CORLIB_PATH, data + "/Managed/mono/4.5/mscorlib.dll");
        fs::copy_file(MONO_SHIM_PATH, data + "/Mono/mono.dll");
        loaded = LoadScriptingRuntime({(data + "/Managed").c_str(), (data + "/Mono").c_str()},
                                      (data + "/Mono/etc").c_str(), (data + "/Mono/mono.dll").c_str());
    }
    ~BenchmarkRuntime() { std::filesystem::remove_all(root); }

    std::string root;
    std::string data;
    bool loaded = false;
};

inline bool StartBenchmarkRuntime(benchmark::State& state)
{
    static BenchmarkRuntime runtime;
    if (!runtime.loaded)
        state.SkipWithError("the managed runtime did not start");
    return runtime.loaded;
}

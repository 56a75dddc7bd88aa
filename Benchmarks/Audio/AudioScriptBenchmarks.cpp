// The audio script calls over the live runtime, in one data folder our builder writes: the
// internal call AudioSource.set_volume from C# in loops of 100,000, beside the same store through a
// P/Invoke into a small native library that Debian's Mono marshals (figure: ratio at most 1.0); and
// the whole round trip of a pass-through OnAudioFilterRead per 1024-frame stereo block, beside a
// plain C++ copy of the block (figure: below 2 % of the block's 21.3 ms at 48 kHz).
#include "Platform/AudioKit/AudioKitControl.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
// Times calls between native code and C# inside one managed runtime that the benchmarks share.
// Start builds that runtime on first use: it writes a data folder, loads the managers from it and
// asks the script assembly for an audio source and a filter. If a step of the start-up fails, the
// benchmarks that need the runtime are skipped with an error. The store loops run whole in C# and
// hand back the last volume, which two of the benchmarks check against native memory. The filter
// benchmark calls the read callback directly and compares output with input.
constexpr const char* kAssembly = "Assembly - AudioScriptBench.dll";
// One managed call makes this many stores, so the cost of entering the loop is spread thin. The
// per-store figures divide by the same constant that is passed to the script.
constexpr int32_t kStoresPerLoop = 100000;
constexpr unsigned kBlockFrames = 1024;
constexpr int kBlockChannels = 2;

// Owns the temporary folder and the objects the benchmarks use. A failed step returns early from
// the constructor and leaves loaded false, since it is set only at the end.
struct AudioBenchRuntime
{
    AudioBenchRuntime()
    {
        // mkdtemp replaces the six X characters in place, so the string must be writable and
        // afterwards holds the real folder name.
        std::string pattern = TemporaryPath("nimbo-audio-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        Data() = root + "/Game_Data";
        // The last argument 0 keeps a driver already set in the environment; otherwise SDL's dummy
        // driver lets the run go on without a sound device.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        audiokit::SetNonRealtimeMixing(true);
        EnsurePlayerClassesInitialized();
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        SetScriptingDataFolderFunction([] { return core::string(Data().c_str()); });
        DataFolderDescription description;
        description.scripting.enabled = true;
        description.scripting.runtimeLibrary = MONO_SHIM_PATH;
        description.scripting.corlib = MONO_CORLIB_PATH;
        description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
        description.scripting.gameAssemblies = {AUDIO_SCRIPT_BENCH_ASSEMBLY_PATH};
        // The script entry names its assembly without the .dll ending, while kAssembly, used for
        // the invocations, carries it.
        description.scripting.scripts = {{"PassThrough", "", "Assembly - AudioScriptBench"}};
        // This rate must agree with the 48000.0 that BM_ScriptFilterRoundTrip uses for the block's
        // play time.
        description.describedManagers = {R"({"class": "AudioManager", "m_SampleRate": 48000})"};
        core::string error;
        if (!WriteDataFolder(Data().c_str(), description, &error) || !IsScriptingRuntimeLoaded())
            return;
        // The P/Invoke peer's library beside the game assembly, where the runtime looks for it.
        std::error_code copied;
        // The error_code overload reports a failed copy through its argument instead of throwing,
        // so a failure ends in the early return below.
        std::filesystem::copy_file(VOLUME_STORE_PEER_PATH, Data() + "/Managed/libVolumeStorePeer.so", copied);
        if (copied)
            return;
        SetCurrentDirectoryPath(Data().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager(Data().c_str());
        const InstanceID mono =
            GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
        // Asking for the object by its ID comes first, and only then is the global MonoManager
        // checked; both must be there before the other managers are loaded.
        if (InstanceIDToObject(mono) == nullptr || GetMonoManager() == nullptr)
            return;
        core::string loadError;
        GetManagerContext().InitializeTypes();
        // The mask has a single bit set, the one for the AudioManager, which is then checked for
        // null as well as the load's own result.
        if (!LoadGameManagersAndPreloadData(loadError, "globalgamemanagers", "globalgamemanagers.assets",
                                            1 << kManagerAudioManager) ||
            GetAudioManager() == nullptr)
            return;
        ScriptingInvocation makeSource(kAssembly, "", "AudioScriptBench", "MakeSource");
        source = makeSource.Invoke();
        if (source == nullptr)
            return;
        // The garbage collector does not look into this native struct, so the pinned handle keeps
        // the managed source alive and at the address stored in the field.
        sourceHandle = ScriptingGCHandleNewPinned(source);
        // The module's interface, which script filters are made through, as the engine's start-up makes it.
        CreateAudioModuleInterface();
        ScriptingInvocation makeFilter(kAssembly, "", "AudioScriptBench", "MakeFilter");
        ScriptingObjectPtr filter = makeFilter.Invoke();
        // A filter without a native behaviour leaves dsp null, yet loaded still becomes true: the
        // volume benchmarks run and only the filter benchmark is skipped.
        if (MonoBehaviour* behaviour = ScriptingObjectToNative<MonoBehaviour>(filter))
            dsp = static_cast<FMOD::DSP*>(MonoBehaviourGetOrCreateAudioFilter(*behaviour));
        loaded = true;
    }
    ~AudioBenchRuntime() { std::filesystem::remove_all(root); }

    // A function-local static, so the captureless lambda given to the scripting runtime can reach
    // the path while the constructor is still running. It is first used inside that constructor,
    // so it is destroyed after the runtime object.
    static std::string& Data()
    {
        static std::string data;
        return data;
    }

    std::string root;
    ScriptingObjectPtr source = nullptr;
    uint32_t sourceHandle = 0;
    FMOD::DSP* dsp = nullptr;
    // The float the P/Invoke loop writes to. It starts at 1.0, so the 0.5 the benchmark expects
    // can't be there before a store.
    float peerRecord = 1.0f;
    bool loaded = false;
};

// Returns the shared runtime, or null after marking the benchmark as skipped. The static is built
// once, so a failed start-up is not tried again by later benchmarks; its destructor removes the
// folder at exit.
AudioBenchRuntime* Start(benchmark::State& state)
{
    static AudioBenchRuntime runtime;
    if (!runtime.loaded)
    {
        state.SkipWithError("the managed runtime did not start");
        return nullptr;
    }
    return &runtime;
}

void SetPerStore(benchmark::State& state)
{
    // kIsRate divides the number of stores by the elapsed time and kInvert turns that over, giving
    // seconds per store: 10 loops in 0.02 s are 1,000,000 stores, so 2e-8 s or 20 ns.
    state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations() * kStoresPerLoop),
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The boxed float a loop answers (its 32 bits).
float FloatResult(ScriptingInvocation& loop)
{
    // The bits travel as an integer and are copied, not converted: 0.5f arrives as 1056964608
    // (0x3F000000) and becomes 0.5 again.
    const int32_t bits = loop.InvokeReturningInt();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Passes the source and then the count, in the order the arguments are added. The invocation is
// built anew each time, so that cost is timed too, shared among the 100,000 stores.
float InternalCallLoop(AudioBenchRuntime& runtime)
{
    ScriptingInvocation loop(kAssembly, "", "AudioScriptBench", "InternalCallStores");
    loop.AddObject(runtime.source);
    loop.AddInt(kStoresPerLoop);
    return FloatResult(loop);
}

// Gives the script the address of peerRecord, so the caller can read afterwards what the native
// library stored.
float PInvokeLoop(AudioBenchRuntime& runtime)
{
    ScriptingInvocation loop(kAssembly, "", "AudioScriptBench", "PInvokeStores");
    void* record = &runtime.peerRecord;
    loop.AddPointer(record);
    loop.AddInt(kStoresPerLoop);
    return FloatResult(loop);
}

void BM_SetVolumeInternalCall(benchmark::State& state)
{
    AudioBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    // Starts at a value the check below rejects, so a loop whose result never arrived can't pass.
    float last = -1.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(last = InternalCallLoop(*runtime));
    // The source's own volume, read natively, must equal the loop's answer exactly, and both must
    // be 0.5, which a float holds without rounding.
    if (ScriptingObjectToNative<AudioSource>(runtime->source)->GetVolume() != last || last != 0.5f)
        state.SkipWithError("the stores did not reach the source");
    SetPerStore(state);
}
BENCHMARK(BM_SetVolumeInternalCall)->Unit(benchmark::kMillisecond);

void BM_SetVolumePInvokePeer(benchmark::State& state)
{
    AudioBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    float last = -1.0f;
    for (auto _ : state)
        benchmark::DoNotOptimize(last = PInvokeLoop(*runtime));
    if (runtime->peerRecord != last || last != 0.5f)
        state.SkipWithError("the stores did not reach the record");
    SetPerStore(state);
}
BENCHMARK(BM_SetVolumePInvokePeer)->Unit(benchmark::kMillisecond);

// Both loops timed alternately in one benchmark, so the ratio compares like with like.
void BM_SetVolumeRatio(benchmark::State& state)
{
    AudioBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    using Clock = std::chrono::steady_clock;
    double internalSeconds = 0.0, peerSeconds = 0.0;
    for (auto _ : state)
    {
        // Three clock readings bound the two loops, with b ending one and starting the other, so
        // both run once per iteration under nearly the same conditions.
        const Clock::time_point a = Clock::now();
        benchmark::DoNotOptimize(InternalCallLoop(*runtime));
        const Clock::time_point b = Clock::now();
        benchmark::DoNotOptimize(PInvokeLoop(*runtime));
        const Clock::time_point c = Clock::now();
        internalSeconds += std::chrono::duration<double>(b - a).count();
        peerSeconds += std::chrono::duration<double>(c - b).count();
    }
    // Turns the totals into nanoseconds per store: 3 iterations are 300,000 stores, so 0.006 s in
    // all gives 20 ns.
    const double stores = double(state.iterations()) * kStoresPerLoop;
    state.counters["internal_ns"] = internalSeconds * 1e9 / stores;
    state.counters["pinvoke_ns"] = peerSeconds * 1e9 / stores;
    state.counters["ratio"] = peerSeconds > 0.0 ? internalSeconds / peerSeconds : 0.0;
}
// The time reported for this benchmark covers both loops together; the separate figures are in its
// counters.
BENCHMARK(BM_SetVolumeRatio)->Unit(benchmark::kMillisecond);

// One 1024-frame stereo block through the script filter's read callback on the (attached) main
// thread, the managed array filled and copied back, beside a plain copy of the block; the counter
// "of_block_percent" is the round trip's share of the block's play time at 48 kHz.
void BM_ScriptFilterRoundTrip(benchmark::State& state)
{
    AudioBenchRuntime* runtime = Start(state);
    if (runtime == nullptr || runtime->dsp == nullptr)
    {
        // Start has already reported a missing runtime, so only a missing filter unit needs a
        // message here.
        if (runtime != nullptr)
            state.SkipWithError("the filter behaviour has no unit");
        return;
    }
    std::vector<float> in(kBlockFrames * kBlockChannels), out(in.size());
    // The ramp repeats every 97 samples, which is odd, so left and right differ and a block that
    // came back shifted or with swapped channels would fail the comparison.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 97) / 97.0f;
    // A hand-made state stands in for the one the mixer would pass: the unit as instance, no
    // plugin data and no speaker mask.
    FMOD_DSP_STATE dspState{runtime->dsp, nullptr, 0};
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (auto _ : state)
    {
        AudioCustomFilter::ReadCallback(&dspState, in.data(), out.data(), kBlockFrames, kBlockChannels, kBlockChannels);
        benchmark::DoNotOptimize(out.data());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Only the last block is compared, outside the timed loop; out began as zeros, so a callback
    // that wrote nothing fails too.
    if (out != in)
        state.SkipWithError("the pass-through changed the block");
    // 1024 / 48000 is about 0.02133 s. With 1000 iterations in 0.1 s a round trip takes 0.0001 s,
    // about 0.47 % of the block.
    const double blockSeconds = double(kBlockFrames) / 48000.0;
    state.counters["of_block_percent"] = 100.0 * seconds / double(state.iterations()) / blockSeconds;
    // The plain copy of as many blocks, timed after the loop, for the ratio.
    std::vector<float> copy(in.size());
    const Clock::time_point copyStart = Clock::now();
    for (int64_t i = 0; i < int64_t(state.iterations()); ++i)
    {
        std::memcpy(copy.data(), in.data(), in.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    const double copySeconds = std::chrono::duration<double>(Clock::now() - copyStart).count();
    state.counters["ratio_to_copy"] = copySeconds > 0.0 ? seconds / copySeconds : 0.0;
}
BENCHMARK(BM_ScriptFilterRoundTrip)->Unit(benchmark::kMicrosecond);

// Does not call Start, so it runs even where the managed runtime can't. Each iteration copies 1024
// x 2 floats, 8192 bytes.
void BM_PlainBlockCopy(benchmark::State& state)
{
    std::vector<float> in(kBlockFrames * kBlockChannels), out(in.size());
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 97) / 97.0f;
    for (auto _ : state)
    {
        std::memcpy(out.data(), in.data(), in.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(out.data());
}
BENCHMARK(BM_PlainBlockCopy)->Unit(benchmark::kMicrosecond);
} // namespace

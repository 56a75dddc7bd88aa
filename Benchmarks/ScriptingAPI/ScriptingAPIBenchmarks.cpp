// The cost of an internal call from a script, beside the managed and native peers it is judged
// against, all in one runtime: a managed field read in a managed loop, and a raw
// mono_runtime_invoke of an empty static managed method from native code. Each script-side figure
// is one managed loop of kCallsPerLoop calls; "ns_per_call" is the time of one call. BM_Ratios
// prints the figures the frame must reach: the trivial static getters (Application's and
// Time.deltaTime) within 10 times a field read, and Transform.position get below one raw invoke;
// the renderer and property-block figures are printed by BM_RendererBlockRatios.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Bindings/AnimatorControllerPlayableBindings.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/IMGUI/Bindings/IMGUIBindings.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/ScriptingAPI/DebugBindings.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/Texture2D.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <optional>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - ApiBench.dll";
constexpr int32_t kCallsPerLoop = 1000;

struct ApiBenchRuntime
{
    ApiBenchRuntime()
    {
        std::string pattern = TemporaryPath("nimbo-api-bench-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        root = pattern;
        Data() = root + "/Game_Data";
        EnsurePlayerClassesInitialized();
        // The bindings over the player's managers, as the player executable adds them.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
        SetScriptingDataFolderFunction([] { return core::string(Data().c_str()); });
        DataFolderDescription description;
        description.scripting.enabled = true;
        description.scripting.runtimeLibrary = MONO_SHIM_PATH;
        description.scripting.corlib = MONO_CORLIB_PATH;
        description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
        description.scripting.gameAssemblies = {API_BENCH_ASSEMBLY_PATH};
        core::string error;
        if (!WriteDataFolder(Data().c_str(), description, &error) || !IsScriptingRuntimeLoaded())
            return;
        SetCurrentDirectoryPath(Data().c_str());
        CreateAsyncReadManager();
        CreatePersistentManager(Data().c_str());
        const InstanceID manager =
            GetPersistentManager()->GetInstanceIDFromPathAndFileID("globalgamemanagers", kMonoManagerLocalIdentifier);
        if (InstanceIDToObject(manager) == nullptr || GetMonoManager() == nullptr)
            return;
        // The time and input managers of the stored global managers, so Time and Input read
        // real ones (the input manager with the builder's axes).
        core::string loadError;
        GetManagerContext().InitializeTypes();
        if (!LoadGameManagersAndPreloadData(loadError, "globalgamemanagers", "globalgamemanagers.assets",
                                            1 << kManagerTimeManager | 1 << kManagerInputManager) ||
            GetTimeManager() == nullptr || GetInputManager() == nullptr)
            return;
        ScriptingInvocation make(kAssembly, "", "ApiBench", "MakeTransform");
        transform = make.Invoke();
        if (transform != nullptr)
            transformHandle = ScriptingGCHandleNewPinned(transform);
        ScriptingInvocation makeAnimation(kAssembly, "", "ApiBench", "MakeAnimation");
        animation = makeAnimation.Invoke();
        if (Animation* native = ScriptingObjectToNative<Animation>(animation))
        {
            animationHandle = ScriptingGCHandleNewPinned(animation);
            // One legacy clip to play and read.
            AnimationClip* clip = static_cast<AnimationClip*>(
                Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            clip->SetName("walk");
            clip->SetLegacy(true);
            clip->NotifyModified();
            native->GetClips().push_back(PPtr<AnimationClip>(clip));
        }
        loaded = transform != nullptr;
    }
    ~ApiBenchRuntime() { std::filesystem::remove_all(root); }

    static std::string& Data()
    {
        static std::string data;
        return data;
    }

    std::string root;
    ScriptingObjectPtr transform = nullptr;
    uint32_t transformHandle = kScriptingGCHandleInvalid;
    ScriptingObjectPtr animation = nullptr;
    uint32_t animationHandle = kScriptingGCHandleInvalid;
    bool loaded = false;
};

ApiBenchRuntime* Start(benchmark::State& state)
{
    static ApiBenchRuntime runtime;
    if (!runtime.loaded)
    {
        state.SkipWithError("the managed runtime did not start");
        return nullptr;
    }
    return &runtime;
}

// One managed loop of kCallsPerLoop calls.
void RunLoop(const char* method, ScriptingObjectPtr target)
{
    ScriptingInvocation loop(kAssembly, "", "ApiBench", method);
    if (target != nullptr)
        loop.AddObject(target);
    loop.AddInt(kCallsPerLoop);
    benchmark::DoNotOptimize(loop.Invoke());
}

void SetPerCall(benchmark::State& state, int64_t callsPerIteration)
{
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations() * callsPerIteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void ScriptLoop(benchmark::State& state, const char* method, bool onTransform)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    for (auto _ : state)
        RunLoop(method, onTransform ? runtime->transform : nullptr);
    SetPerCall(state, kCallsPerLoop);
}

void BM_ManagedFieldRead(benchmark::State& state)
{
    ScriptLoop(state, "FieldReads", false);
}
BENCHMARK(BM_ManagedFieldRead);

void BM_TrivialStaticGetter(benchmark::State& state)
{
    ScriptLoop(state, "StaticGetters", false);
}
BENCHMARK(BM_TrivialStaticGetter);

void BM_TransformPositionGet(benchmark::State& state)
{
    ScriptLoop(state, "PositionGets", true);
}
BENCHMARK(BM_TransformPositionGet);

void BM_TransformPositionSet(benchmark::State& state)
{
    ScriptLoop(state, "PositionSets", true);
}
BENCHMARK(BM_TransformPositionSet);

// Animation.Play and AnimationState.time beside BM_TransformPositionGet: each within 2 times of it
// (BM_Ratios reports both ratios).
void AnimationLoop(benchmark::State& state, const char* method)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    if (runtime->animation == nullptr)
    {
        state.SkipWithError("no Animation component");
        return;
    }
    for (auto _ : state)
        RunLoop(method, runtime->animation);
    SetPerCall(state, kCallsPerLoop);
}
void BM_AnimationPlay(benchmark::State& state)
{
    AnimationLoop(state, "AnimationPlays");
}
BENCHMARK(BM_AnimationPlay);
void BM_AnimationStateTimeGet(benchmark::State& state)
{
    AnimationLoop(state, "StateTimeGets");
}
BENCHMARK(BM_AnimationStateTimeGet);

void BM_GetComponentFastPath(benchmark::State& state)
{
    ScriptLoop(state, "FastGetComponents", true);
}
BENCHMARK(BM_GetComponentFastPath);
void BM_TypedGetComponentFastPath(benchmark::State& state)
{
    ScriptLoop(state, "TypedGetComponents", true);
}
BENCHMARK(BM_TypedGetComponentFastPath);

// Time.deltaTime: the trivial getter over a manager.
void BM_TimeDeltaTimeGet(benchmark::State& state)
{
    ScriptLoop(state, "DeltaTimeGets", false);
}
BENCHMARK(BM_TimeDeltaTimeGet);

void BM_StringArgumentCall(benchmark::State& state)
{
    ScriptLoop(state, "StringCalls", false);
}
BENCHMARK(BM_StringArgumentCall);

// Mathf.PerlinNoise: the call cost beside the field read of BM_ManagedFieldRead.
void BM_MathfPerlinNoiseCall(benchmark::State& state)
{
    ScriptLoop(state, "PerlinNoiseCalls", false);
}
BENCHMARK(BM_MathfPerlinNoiseCall);

ScriptingMethodHandle EmptyMethod()
{
    return ScriptingFindMethodInAssembly(kAssembly, "", "ApiBench", "Empty");
}

// The peer: native code invoking an empty static managed method through the runtime.
void BM_RawRuntimeInvokeOfEmptyMethod(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return;
    ScriptingMethodHandle empty = EmptyMethod();
    for (auto _ : state)
    {
        ScriptingExceptionPtr exception = nullptr;
        benchmark::DoNotOptimize(ScriptingRuntimeInvoke(empty, nullptr, nullptr, &exception));
    }
    SetPerCall(state, 1);
}
BENCHMARK(BM_RawRuntimeInvokeOfEmptyMethod);

double NanosecondsPerCall(const char* method, ScriptingObjectPtr target, int loops)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < loops; ++i)
        RunLoop(method, target);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(loops) * kCallsPerLoop);
}

double NanosecondsPerRawInvoke(int calls)
{
    ScriptingMethodHandle empty = EmptyMethod();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
    {
        ScriptingExceptionPtr exception = nullptr;
        benchmark::DoNotOptimize(ScriptingRuntimeInvoke(empty, nullptr, nullptr, &exception));
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

// The figures to reach, measured side by side in each iteration: getter_over_field and
// delta_time_over_field below 10, position_get_over_invoke below 1,
// get_component_over_two_position_gets at most 1.
void BM_Ratios(benchmark::State& state)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    double getterOverField = 0, deltaTimeOverField = 0, positionOverInvoke = 0, componentOverTwoPositions = 0,
           perlinOverField = 0, playOverPosition = 0, stateTimeOverPosition = 0;
    for (auto _ : state)
    {
        const double field = NanosecondsPerCall("FieldReads", nullptr, 50);
        const double getter = NanosecondsPerCall("StaticGetters", nullptr, 50);
        deltaTimeOverField = NanosecondsPerCall("DeltaTimeGets", nullptr, 50) / field;
        perlinOverField = NanosecondsPerCall("PerlinNoiseCalls", nullptr, 50) / field;
        const double position = NanosecondsPerCall("PositionGets", runtime->transform, 50);
        const double invoke = NanosecondsPerRawInvoke(50 * kCallsPerLoop);
        const double component = NanosecondsPerCall("FastGetComponents", runtime->transform, 50);
        getterOverField = getter / field;
        positionOverInvoke = position / invoke;
        componentOverTwoPositions = component / (2 * position);
        if (runtime->animation != nullptr)
        {
            playOverPosition = NanosecondsPerCall("AnimationPlays", runtime->animation, 50) / position;
            stateTimeOverPosition = NanosecondsPerCall("StateTimeGets", runtime->animation, 50) / position;
        }
    }
    state.counters["animation_play_over_position_get"] = playOverPosition;
    state.counters["state_time_over_position_get"] = stateTimeOverPosition;
    state.counters["getter_over_field"] = getterOverField;
    state.counters["delta_time_over_field"] = deltaTimeOverField;
    state.counters["position_get_over_invoke"] = positionOverInvoke;
    state.counters["get_component_over_two_position_gets"] = componentOverTwoPositions;
    state.counters["perlin_noise_over_field"] = perlinOverField;
}
BENCHMARK(BM_Ratios)->Iterations(3)->Unit(benchmark::kMillisecond);

// Input calls: a key by code; an axis by its ASCII name (the conversion without the runtime's
// converter) and by a 300-character non-ASCII name (through it). BM_InputRatios prints the axis
// call beside Time.deltaTime (axis_over_delta_time, to stay within 3).
void BM_InputGetKeyByCode(benchmark::State& state)
{
    ScriptLoop(state, "KeyGets", false);
}
BENCHMARK(BM_InputGetKeyByCode);

void BM_InputGetAxisAsciiName(benchmark::State& state)
{
    ScriptLoop(state, "AxisGets", false);
}
BENCHMARK(BM_InputGetAxisAsciiName);

void BM_InputGetAxisLongNonAsciiName(benchmark::State& state)
{
    ScriptLoop(state, "LongAxisGets", false);
}
BENCHMARK(BM_InputGetAxisLongNonAsciiName);

void BM_InputRatios(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return;
    double axisOverDeltaTime = 0;
    for (auto _ : state)
    {
        const double deltaTime = NanosecondsPerCall("DeltaTimeGets", nullptr, 50);
        const double axis = NanosecondsPerCall("AxisGets", nullptr, 50);
        axisOverDeltaTime = axis / deltaTime;
    }
    state.counters["axis_over_delta_time"] = axisOverDeltaTime;
}
BENCHMARK(BM_InputRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

// What a script method without arguments answers (a long or a double), unboxed.
template <typename T>
T ScriptAnswer(const char* className, const char* method)
{
    ScriptingInvocation call(kAssembly, "", className, method);
    ScriptingObjectPtr answer = call.Invoke();
    return answer != nullptr ? *static_cast<const T*>(GetScriptingInvocationRuntime().unbox(answer)) : T(-1);
}

// Texture calls: GetPixels32 and SetPixels32 of a whole 1024 x 1024 RGBA32 level beside a memcpy
// of the same 4 MiB from the same level (the arrays cross as one block, so the calls should stay
// within 2 times it), and a RenderTexture.GetTemporary/ReleaseTemporary pair beside
// Transform.position get. The pool hands out textures made on first use, so the null device
// current here makes no surfaces.
constexpr size_t kPixelBytes = size_t(1024) * 1024 * 4;
// The pixel checksums are printed modulo this prime, so that a counter's double holds them exactly.
constexpr int64_t kChecksumModulus = 1000000007;

bool StartTextureBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static NullGfxDevice device;
    if (GetCurrentGfxDevice() == nullptr)
        SetCurrentGfxDeviceForThread(&device);
    static const bool made = [] {
        ScriptingInvocation make(kAssembly, "", "TextureBench", "MakeTexture");
        ScriptingObjectPtr count = make.Invoke();
        return count != nullptr;
    }();
    if (!made)
        state.SkipWithError("the script texture was not made");
    return made;
}

double NanosecondsPerTextureCall(const char* method, int calls)
{
    ScriptingInvocation loop(kAssembly, "", "TextureBench", method);
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

// The script texture's level 0, the bytes GetPixels32 hands back; null when the level is not
// the 4 MiB the peers copy. Asked before each timing: SetPixels32 may give the texture new data.
const uint8_t* TexturePixelBytes()
{
    ScriptingInvocation get(kAssembly, "", "TextureBench", "Texture");
    const Texture2D* texture = ScriptingObjectToNative<Texture2D>(get.Invoke());
    ImageReference level;
    if (texture == nullptr || texture->GetTextureData() == nullptr ||
        !texture->GetTextureData()->GetImage(0, 0, level) || level.GetFormat() != kTexFormatRGBA32 ||
        size_t(level.GetRowBytes()) * size_t(level.GetHeight()) != kPixelBytes)
        return nullptr;
    return level.GetImageData();
}

// The script's checksum of a Color32[] (TextureBench.Checksum), over the same bytes natively.
int64_t PixelChecksum(const uint8_t* pixels)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < kPixelBytes; i += 4)
        sum = sum * 31 + pixels[i] + (uint64_t(pixels[i + 1]) << 8) + (uint64_t(pixels[i + 2]) << 16) +
              (uint64_t(pixels[i + 3]) << 24);
    return int64_t(sum);
}

// The peer's last copy, for its checksum.
std::vector<uint8_t>& MemcpyDestination()
{
    static std::vector<uint8_t> to(kPixelBytes);
    return to;
}

// Into the same warm buffer every time: no allocation, unlike a getter.
void CopyPixels(const uint8_t* from, int copies)
{
    uint8_t* to = MemcpyDestination().data();
    for (int i = 0; i < copies; ++i)
    {
        std::memcpy(to, from, kPixelBytes);
        benchmark::ClobberMemory();
    }
}

double NanosecondsPerMemcpy(int copies)
{
    const uint8_t* from = TexturePixelBytes();
    if (from == nullptr)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    CopyPixels(from, copies);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / copies;
}

// Into a new C buffer every time, as a getter hands back a new array: from malloc (left as it
// was) or calloc (cleared first, as the runtime clears every new array).
uint8_t* NewBufferCopy(const uint8_t* from, size_t bytes, bool cleared)
{
    void* to = cleared ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (to == nullptr)
        std::abort();
    std::memcpy(to, from, bytes);
    benchmark::DoNotOptimize(to);
    benchmark::ClobberMemory();
    return static_cast<uint8_t*>(to);
}

double NanosecondsPerNewBufferCopy(const uint8_t* from, size_t bytes, int copies, bool cleared)
{
    if (from == nullptr)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i)
        std::free(NewBufferCopy(from, bytes, cleared));
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / copies;
}

// The checksum of what a peer hands back: its warm buffer after a copy, or a new buffer's copy.
int64_t PeerChecksum(bool newBuffer, bool cleared)
{
    const uint8_t* from = TexturePixelBytes();
    if (from == nullptr)
        return -1;
    if (!newBuffer)
    {
        CopyPixels(from, 1);
        return PixelChecksum(MemcpyDestination().data());
    }
    uint8_t* copy = NewBufferCopy(from, kPixelBytes, cleared);
    const int64_t sum = PixelChecksum(copy);
    std::free(copy);
    return sum;
}

void BM_TextureGetPixels32Whole1024(benchmark::State& state)
{
    if (!StartTextureBench(state))
        return;
    // Once, before any timing: between runs, the script's checksum left the runtime's heap larger,
    // and the timed calls that followed about a quarter slower.
    static const int64_t checksum = ScriptAnswer<int64_t>("TextureBench", "GetPixels32Checksum");
    for (auto _ : state)
        NanosecondsPerTextureCall("GetPixels32Calls", 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
    state.counters["pixels_checksum"] = double(checksum % kChecksumModulus);
}
BENCHMARK(BM_TextureGetPixels32Whole1024);

void BM_TextureSetPixels32Whole1024(benchmark::State& state)
{
    if (!StartTextureBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerTextureCall("SetPixels32Calls", 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
}
BENCHMARK(BM_TextureSetPixels32Whole1024);

// The peer of the two pixel calls, from the same level.
void BM_Memcpy4MiB(benchmark::State& state)
{
    if (!StartTextureBench(state))
        return;
    const uint8_t* from = TexturePixelBytes();
    if (from == nullptr)
    {
        state.SkipWithError("the script texture's level is not the 4 MiB the peer copies");
        return;
    }
    for (auto _ : state)
        CopyPixels(from, 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixelBytes));
    state.counters["pixels_checksum"] = double(PixelChecksum(MemcpyDestination().data()) % kChecksumModulus);
}
BENCHMARK(BM_Memcpy4MiB);

void BM_RenderTextureTemporaryPair(benchmark::State& state)
{
    if (!StartTextureBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerTextureCall("TemporaryPairs", kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_RenderTextureTemporaryPair);

// The fastest of seven rounds of each timing, taken in turn, as a ratio: the runtime collects its
// large arrays now and then, and a round that pays for a collection lands in neither figure.
template <typename Ours, typename Peer>
double FastestRatio(Ours&& ours, Peer&& peer)
{
    double fastestOurs = 1e30, fastestPeer = 1e30;
    for (int round = 0; round < 7; ++round)
    {
        fastestOurs = std::min(fastestOurs, ours());
        fastestPeer = std::min(fastestPeer, peer());
    }
    return fastestOurs / fastestPeer;
}

// The checksums of what a getter and its peer hand back: the getter's, or nothing (the benchmark
// skipped with the message) when the two differ.
template <typename T>
std::optional<T> AgreeingChecksums(benchmark::State& state, const char* className, const char* ours,
                                   const char* peer, const char* message)
{
    const T answer = ScriptAnswer<T>(className, ours);
    if (answer != ScriptAnswer<T>(className, peer))
    {
        state.SkipWithError(message);
        return std::nullopt;
    }
    return answer;
}

// Side by side in each iteration: get_pixels32_over_memcpy and set_pixels32_over_memcpy within 2;
// temporary_pair_over_position_get reported, and array_allocation_over_memcpy, the part of
// GetPixels32 that is the runtime allocating (and clearing) the new 4 MiB array. A getter must
// hand back a new managed array, which the runtime allocates: get_pixels32_over_runtime_clone
// sets it beside the runtime's own Array.Clone of the same pixels (a new array filled in one
// block). The memcpy peer copies into a warm buffer and allocates nothing, so the getter is also
// set beside a new C buffer per copy (get_pixels32_over_malloc_copy, and _over_calloc_copy for a
// buffer cleared first as a managed array is), and beside the work it cannot avoid, the runtime's
// new array and one copy (get_pixels32_over_allocation_and_copy, 1 when the call adds nothing).
// Every peer's copy and the clone must have the getter's checksum; memcpy_checksum is the peer's.
void BM_TextureRatios(benchmark::State& state)
{
    if (!StartTextureBench(state))
        return;
    ApiBenchRuntime* runtime = Start(state);
    const std::optional<int64_t> checksum = AgreeingChecksums<int64_t>(
        state, "TextureBench", "GetPixels32Checksum", "PixelCloneChecksum",
        "GetPixels32 and the runtime's clone handed back different pixels");
    if (!checksum)
        return;
    const int64_t memcpyChecksum = PeerChecksum(false, false);
    if (memcpyChecksum != *checksum || PeerChecksum(true, false) != *checksum ||
        PeerChecksum(true, true) != *checksum)
    {
        state.SkipWithError(
            "GetPixels32 and a native copy of the texture's level handed back different pixels");
        return;
    }
    double getOverCopy = 0, setOverCopy = 0, pairOverPosition = 0, allocationOverCopy = 0, getOverClone = 0,
           getOverMallocCopy = 0, getOverCallocCopy = 0, getOverFloor = 0;
    for (auto _ : state)
    {
        const double copy = NanosecondsPerMemcpy(20);
        const double get = NanosecondsPerTextureCall("GetPixels32Calls", 20);
        getOverCopy = get / copy;
        getOverClone = FastestRatio([] { return NanosecondsPerTextureCall("GetPixels32Calls", 5); },
                                    [] { return NanosecondsPerTextureCall("PixelArrayClones", 5); });
        setOverCopy = NanosecondsPerTextureCall("SetPixels32Calls", 20) / copy;
        const double allocation = NanosecondsPerTextureCall("ArrayAllocations", 20);
        allocationOverCopy = allocation / copy;
        getOverFloor = get / (allocation + copy);
        getOverMallocCopy = get / NanosecondsPerNewBufferCopy(TexturePixelBytes(), kPixelBytes, 20, false);
        getOverCallocCopy = get / NanosecondsPerNewBufferCopy(TexturePixelBytes(), kPixelBytes, 20, true);
        const double position = NanosecondsPerCall("PositionGets", runtime->transform, 50);
        pairOverPosition = NanosecondsPerTextureCall("TemporaryPairs", 50 * kCallsPerLoop) / position;
    }
    state.counters["pixels_checksum"] = double(*checksum % kChecksumModulus);
    state.counters["memcpy_checksum"] = double(memcpyChecksum % kChecksumModulus);
    state.counters["get_pixels32_over_runtime_clone"] = getOverClone;
    state.counters["get_pixels32_over_malloc_copy"] = getOverMallocCopy;
    state.counters["get_pixels32_over_calloc_copy"] = getOverCallocCopy;
    state.counters["get_pixels32_over_allocation_and_copy"] = getOverFloor;
    state.counters["get_pixels32_over_memcpy"] = getOverCopy;
    state.counters["set_pixels32_over_memcpy"] = setOverCopy;
    state.counters["temporary_pair_over_position_get"] = pairOverPosition;
    state.counters["array_allocation_over_memcpy"] = allocationOverCopy;
}
BENCHMARK(BM_TextureRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

// Debug.Log of a 40-character message from a script beside ReportLogMessage of the same text with
// the same mode, file and line from native code, both into a player log file on the run's
// temporary folder (standard output goes back to the terminal before the figures print).
// BM_LogRatios prints debug_log_over_report_log_message.
constexpr const char* kLogMessage = "a message of forty characters for a log.";
static_assert(std::char_traits<char>::length(kLogMessage) == 40);

class LogFileScope
{
public:
    explicit LogFileScope(const ApiBenchRuntime& runtime)
    {
        SetLogFilePath((runtime.root + "/bench.log").c_str());
        OpenPlayerLogFile();
    }
    ~LogFileScope() { ClosePlayerLogFile(); }
};

double NanosecondsPerDebugLog(int calls)
{
    ScriptingInvocation loop(kAssembly, "", "LogBench", "DebugLogs");
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double NanosecondsPerReportLogMessage(int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        ReportLogMessage(kLogMessage, 0, kDebugBindingsFile, kDebugBindingsLogLine, ScriptLogTypeToLogMode(LogType_Log),
                         0, 0, 0);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void BM_DebugLog40Characters(benchmark::State& state)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    LogFileScope file(*runtime);
    for (auto _ : state)
        NanosecondsPerDebugLog(kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_DebugLog40Characters);

// The peer: the log entry called directly.
void BM_ReportLogMessage40Characters(benchmark::State& state)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    LogFileScope file(*runtime);
    for (auto _ : state)
        NanosecondsPerReportLogMessage(kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_ReportLogMessage40Characters);

void BM_LogRatios(benchmark::State& state)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr)
        return;
    double ratio = 0;
    {
        LogFileScope file(*runtime);
        for (auto _ : state)
        {
            const double direct = NanosecondsPerReportLogMessage(20 * kCallsPerLoop);
            ratio = NanosecondsPerDebugLog(20 * kCallsPerLoop) / direct;
        }
    }
    state.counters["debug_log_over_report_log_message"] = ratio;
}
BENCHMARK(BM_LogRatios)->Iterations(3)->Unit(benchmark::kMillisecond);
// Mesh.vertices of 10,000 vertices set and read from a script beside a memcpy of the same bytes
// from the mesh's own positions (the array crosses as one block each way: within 2 times it), and
// light.intensity set beside Transform.position get (within 2 times it). BM_MeshLightRatios prints
// those three figures, the part of the getter that is the runtime allocating its new array, the
// getter beside the runtime's own Array.Clone of the same vertices (a new array filled in one
// block), beside a new malloc or calloc buffer per copy and beside the runtime's new array plus one
// copy, as the texture ratios do; every peer's copy and the clone must have the getter's checksum.
constexpr size_t kMeshVertexBytes = size_t(10000) * 12;

bool StartMeshLightBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static NullGfxDevice device;
    if (GetCurrentGfxDevice() == nullptr)
        SetCurrentGfxDeviceForThread(&device);
    static const bool made = [] {
        ScriptingInvocation make(kAssembly, "", "MeshLightBench", "Make");
        return make.Invoke() != nullptr;
    }();
    if (!made)
        state.SkipWithError("the script mesh and light were not made");
    return made;
}

double NanosecondsPerMeshLightCall(const char* method, int calls)
{
    ScriptingInvocation loop(kAssembly, "", "MeshLightBench", method);
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

// The script mesh's positions, the bytes Mesh.vertices hands back; null unless they are the
// 10,000 packed float triples the peers copy. Asked before each timing: a set may move them.
const uint8_t* MeshVertexBytes()
{
    ScriptingInvocation get(kAssembly, "", "MeshLightBench", "BenchMesh");
    const Mesh* mesh = ScriptingObjectToNative<Mesh>(get.Invoke());
    if (mesh == nullptr || !mesh->HasChannel(kShaderChannelVertex) ||
        mesh->GetVertexCount() * sizeof(Vector3f) != kMeshVertexBytes)
        return nullptr;
    const VertexData& data = mesh->GetVertexData();
    const ChannelInfo& channel = data.GetChannel(kShaderChannelVertex);
    if (channel.format != kChannelFormatFloat || channel.dimension != 3 ||
        data.GetChannelStride(kShaderChannelVertex) != sizeof(Vector3f))
        return nullptr;
    return data.GetChannelDataPtr(kShaderChannelVertex);
}

// The script's checksum of a Vector3[] (MeshLightBench.Checksum), over the same floats natively.
double VertexChecksum(const uint8_t* bytes)
{
    double sum = 0;
    for (size_t i = 0; i < kMeshVertexBytes; i += sizeof(Vector3f))
    {
        Vector3f v;
        std::memcpy(&v, bytes + i, sizeof(v));
        sum = sum * 0.5 + v.x + 3 * v.y + 7 * v.z;
    }
    return sum;
}

std::vector<uint8_t>& VertexMemcpyDestination()
{
    static std::vector<uint8_t> to(kMeshVertexBytes);
    return to;
}

// Into the same warm buffer every time: no allocation, unlike the getter.
void CopyVertices(const uint8_t* from, int copies)
{
    uint8_t* to = VertexMemcpyDestination().data();
    for (int i = 0; i < copies; ++i)
    {
        std::memcpy(to, from, kMeshVertexBytes);
        benchmark::ClobberMemory();
    }
}

double NanosecondsPerVertexMemcpy(int copies)
{
    const uint8_t* from = MeshVertexBytes();
    if (from == nullptr)
        return 0;
    const auto start = std::chrono::steady_clock::now();
    CopyVertices(from, copies);
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / copies;
}

// The checksum of what a peer hands back: its warm buffer after a copy, or a new buffer's copy.
double VertexPeerChecksum(bool newBuffer, bool cleared)
{
    const uint8_t* from = MeshVertexBytes();
    if (from == nullptr)
        return -1;
    if (!newBuffer)
    {
        CopyVertices(from, 1);
        return VertexChecksum(VertexMemcpyDestination().data());
    }
    uint8_t* copy = NewBufferCopy(from, kMeshVertexBytes, cleared);
    const double sum = VertexChecksum(copy);
    std::free(copy);
    return sum;
}

void BM_MeshVerticesSet10k(benchmark::State& state)
{
    if (!StartMeshLightBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerMeshLightCall("VerticesSets", 10);
    state.SetBytesProcessed(int64_t(state.iterations()) * 10 * int64_t(kMeshVertexBytes));
}
BENCHMARK(BM_MeshVerticesSet10k);

void BM_MeshVerticesGet10k(benchmark::State& state)
{
    if (!StartMeshLightBench(state))
        return;
    // Once, before any timing, as the texture getter's: a script checksum between runs changes
    // the runtime's heap under the timed calls.
    static const double checksum = ScriptAnswer<double>("MeshLightBench", "VerticesChecksum");
    for (auto _ : state)
        NanosecondsPerMeshLightCall("VerticesGets", 10);
    state.SetBytesProcessed(int64_t(state.iterations()) * 10 * int64_t(kMeshVertexBytes));
    state.counters["vertices_checksum"] = checksum;
}
BENCHMARK(BM_MeshVerticesGet10k);

// The peer of the two vertex calls, from the mesh's positions.
void BM_Memcpy10kVertices(benchmark::State& state)
{
    if (!StartMeshLightBench(state))
        return;
    const uint8_t* from = MeshVertexBytes();
    if (from == nullptr)
    {
        state.SkipWithError("the script mesh's positions are not the packed floats the peer copies");
        return;
    }
    for (auto _ : state)
        CopyVertices(from, 10);
    state.SetBytesProcessed(int64_t(state.iterations()) * 10 * int64_t(kMeshVertexBytes));
    state.counters["vertices_checksum"] = VertexChecksum(VertexMemcpyDestination().data());
}
BENCHMARK(BM_Memcpy10kVertices);

void BM_LightIntensitySet(benchmark::State& state)
{
    if (!StartMeshLightBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerMeshLightCall("IntensitySets", kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_LightIntensitySet);

void BM_MeshLightRatios(benchmark::State& state)
{
    if (!StartMeshLightBench(state))
        return;
    ApiBenchRuntime* runtime = Start(state);
    const std::optional<double> checksum = AgreeingChecksums<double>(
        state, "MeshLightBench", "VerticesChecksum", "VertexCloneChecksum",
        "Mesh.vertices and the runtime's clone handed back different vertices");
    if (!checksum)
        return;
    const double memcpyChecksum = VertexPeerChecksum(false, false);
    if (memcpyChecksum != *checksum || VertexPeerChecksum(true, false) != *checksum ||
        VertexPeerChecksum(true, true) != *checksum)
    {
        state.SkipWithError(
            "Mesh.vertices and a native copy of the mesh's positions handed back different vertices");
        return;
    }
    double setOverCopy = 0, getOverCopy = 0, allocationOverCopy = 0, intensityOverPosition = 0,
           getOverClone = 0, getOverMallocCopy = 0, getOverCallocCopy = 0, getOverFloor = 0;
    for (auto _ : state)
    {
        const double copy = NanosecondsPerVertexMemcpy(200);
        setOverCopy = NanosecondsPerMeshLightCall("VerticesSets", 200) / copy;
        const double get = NanosecondsPerMeshLightCall("VerticesGets", 200);
        getOverCopy = get / copy;
        getOverClone = FastestRatio([] { return NanosecondsPerMeshLightCall("VerticesGets", 50); },
                                    [] { return NanosecondsPerMeshLightCall("VertexArrayClones", 50); });
        const double allocation = NanosecondsPerMeshLightCall("VertexArrayAllocations", 200);
        allocationOverCopy = allocation / copy;
        getOverFloor = get / (allocation + copy);
        getOverMallocCopy =
            get / NanosecondsPerNewBufferCopy(MeshVertexBytes(), kMeshVertexBytes, 200, false);
        getOverCallocCopy = get / NanosecondsPerNewBufferCopy(MeshVertexBytes(), kMeshVertexBytes, 200, true);
        const double position = NanosecondsPerCall("PositionGets", runtime->transform, 50);
        intensityOverPosition = NanosecondsPerMeshLightCall("IntensitySets", 50 * kCallsPerLoop) / position;
    }
    state.counters["vertices_set_over_memcpy"] = setOverCopy;
    state.counters["vertices_get_over_memcpy"] = getOverCopy;
    state.counters["vertices_get_over_runtime_clone"] = getOverClone;
    state.counters["vertices_checksum"] = *checksum;
    state.counters["memcpy_checksum"] = memcpyChecksum;
    state.counters["vertices_get_over_malloc_copy"] = getOverMallocCopy;
    state.counters["vertices_get_over_calloc_copy"] = getOverCallocCopy;
    state.counters["vertices_get_over_allocation_and_copy"] = getOverFloor;
    state.counters["vertex_array_allocation_over_memcpy"] = allocationOverCopy;
    state.counters["intensity_set_over_position_get"] = intensityOverPosition;
}
BENCHMARK(BM_MeshLightRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

// Playable.GetTimeInternal and AnimatorControllerPlayable.SetFloatID beside Transform.position
// get (each to stay within 2 times it), and StringToHash of a 20-character name from a script and
// in native code beside zlib's crc32 of the same 20 bytes (to stay within 1.5 times it).
// BM_PlayableRatios prints the four figures.
constexpr const char* kPlayableBenchName = "locomotion_speed_x20";
static_assert(std::char_traits<char>::length(kPlayableBenchName) == 20);

bool StartPlayableBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static const bool made = [] {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        AnimatorController* controller = MakeBuilderAnimatorController("Bench", {clip->GetInstanceID()});
        ScriptingInvocation make(kAssembly, "", "PlayableBench", "Make");
        make.AddObject(ScriptingWrapperFor(controller));
        return make.InvokeReturningInt() == 2;
    }();
    if (!made)
        state.SkipWithError("the script playables were not made");
    return made;
}

double NanosecondsPerPlayableCall(const char* method, int calls, bool withId)
{
    ScriptingInvocation loop(kAssembly, "", "PlayableBench", method);
    if (withId)
        loop.AddInt(static_cast<int32_t>(GetBuilderControllerIds().speed));
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double NanosecondsPerNativeHash(ScriptingStringPtr name, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
    {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(ScriptingStringToHash(name));
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double NanosecondsPerZlibCRC(int calls)
{
    const Bytef* bytes = reinterpret_cast<const Bytef*>(kPlayableBenchName);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
    {
        benchmark::DoNotOptimize(bytes);
        benchmark::DoNotOptimize(crc32(0, bytes, 20));
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

ScriptingStringPtr PlayableBenchName()
{
    static uint32_t handle = [] {
        ScriptingInvocation name(kAssembly, "", "PlayableBench", "Name");
        return ScriptingGCHandleNewPinned(name.Invoke());
    }();
    return reinterpret_cast<ScriptingStringPtr>(ScriptingGCHandleGetTarget(handle));
}

void BM_PlayableGetTime(benchmark::State& state)
{
    if (!StartPlayableBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerPlayableCall("TimeGets", kCallsPerLoop, false);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_PlayableGetTime);

void BM_ControllerPlayableSetFloatID(benchmark::State& state)
{
    if (!StartPlayableBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerPlayableCall("SetFloatIDs", kCallsPerLoop, true);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_ControllerPlayableSetFloatID);

void BM_StringToHash20Characters(benchmark::State& state)
{
    if (!StartPlayableBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerPlayableCall("StringToHashes", kCallsPerLoop, false);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_StringToHash20Characters);

// The peer: zlib's crc32 of the same 20 bytes.
void BM_ZlibCRC32Of20Bytes(benchmark::State& state)
{
    for (auto _ : state)
        NanosecondsPerZlibCRC(kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_ZlibCRC32Of20Bytes);

void BM_PlayableRatios(benchmark::State& state)
{
    if (!StartPlayableBench(state))
        return;
    ApiBenchRuntime* runtime = Start(state);
    double timeOverPosition = 0, setFloatOverPosition = 0, scriptHashOverCRC = 0, nativeHashOverCRC = 0;
    for (auto _ : state)
    {
        const double position = NanosecondsPerCall("PositionGets", runtime->transform, 50);
        timeOverPosition = NanosecondsPerPlayableCall("TimeGets", 50 * kCallsPerLoop, false) / position;
        setFloatOverPosition = NanosecondsPerPlayableCall("SetFloatIDs", 50 * kCallsPerLoop, true) / position;
        const double crc = NanosecondsPerZlibCRC(50 * kCallsPerLoop);
        scriptHashOverCRC = NanosecondsPerPlayableCall("StringToHashes", 50 * kCallsPerLoop, false) / crc;
        nativeHashOverCRC = NanosecondsPerNativeHash(PlayableBenchName(), 50 * kCallsPerLoop) / crc;
    }
    state.counters["playable_get_time_over_position_get"] = timeOverPosition;
    state.counters["set_float_id_over_position_get"] = setFloatOverPosition;
    state.counters["script_string_to_hash_over_crc32"] = scriptHashOverCRC;
    state.counters["native_string_to_hash_over_crc32"] = nativeHashOverCRC;
}
BENCHMARK(BM_PlayableRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

// Renderer.sharedMaterial get beside Transform.position get (to stay within 2 times it), and
// MaterialPropertyBlock.SetFloat beside a managed field write (the ratio is reported).
// BM_RendererBlockRatios prints both.
bool StartRendererBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static bool s_Made = false;
    if (!s_Made)
    {
        ScriptingInvocation make(kAssembly, "", "RendererBench", "Make");
        Renderer* renderer = ScriptingObjectToNative<Renderer>(make.Invoke());
        if (renderer != nullptr && renderer->GetMaterialCount() > 0)
        {
            renderer->SetMaterial(PPtr<Material>(Material::CreateMaterial(nullptr, 0)), 0);
            s_Made = true;
        }
    }
    if (!s_Made)
        state.SkipWithError("no MeshRenderer with a material");
    return s_Made;
}

double NanosecondsPerRendererCall(const char* method, int calls)
{
    ScriptingInvocation loop(kAssembly, "", "RendererBench", method);
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void RendererLoop(benchmark::State& state, const char* method)
{
    if (!StartRendererBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerRendererCall(method, kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}

void BM_RendererSharedMaterialGet(benchmark::State& state)
{
    RendererLoop(state, "SharedMaterialGets");
}
BENCHMARK(BM_RendererSharedMaterialGet);

void BM_PropertyBlockSetFloat(benchmark::State& state)
{
    RendererLoop(state, "SetFloatCalls");
}
BENCHMARK(BM_PropertyBlockSetFloat);

// The peer of SetFloat.
void BM_ManagedFieldWrite(benchmark::State& state)
{
    RendererLoop(state, "FieldWrites");
}
BENCHMARK(BM_ManagedFieldWrite);

void BM_RendererBlockRatios(benchmark::State& state)
{
    if (!StartRendererBench(state))
        return;
    ApiBenchRuntime* runtime = Start(state);
    double sharedMaterialOverPosition = 0, setFloatOverFieldWrite = 0;
    for (auto _ : state)
    {
        const double position = NanosecondsPerCall("PositionGets", runtime->transform, 50);
        sharedMaterialOverPosition = NanosecondsPerRendererCall("SharedMaterialGets", 50 * kCallsPerLoop) / position;
        const double write = NanosecondsPerRendererCall("FieldWrites", 50 * kCallsPerLoop);
        setFloatOverFieldWrite = NanosecondsPerRendererCall("SetFloatCalls", 50 * kCallsPerLoop) / write;
    }
    state.counters["shared_material_get_over_position_get"] = sharedMaterialOverPosition;
    state.counters["set_float_over_field_write"] = setFloatOverFieldWrite;
}
BENCHMARK(BM_RendererBlockRatios)->Iterations(3)->Unit(benchmark::kMillisecond);
// Camera.main over 20 enabled cameras of which the last made is tagged "MainCamera", beside
// BM_TransformPositionGet; BM_CameraMainRatios prints camera_main_over_position_get (to stay
// within 3).
bool StartCameraMainBench(benchmark::State& state)
{
    static const bool made = [] {
        constexpr uint16_t kMainCameraTag = 5;
        constexpr int kCameras = 20;
        for (int i = 0; i < kCameras; ++i)
        {
            GameObject* object = CreateGameObject("Bench camera", true, 0, "Transform", "Camera", nullptr);
            if (i == kCameras - 1)
                object->SetTag(kMainCameraTag);
        }
        ScriptingInvocation check(kAssembly, "", "ApiBench", "CameraMainGets");
        check.AddInt(1);
        ScriptingObjectPtr found = check.Invoke();
        return found != nullptr && *static_cast<const int32_t*>(GetScriptingInvocationRuntime().unbox(found)) == 1;
    }();
    if (!made)
        state.SkipWithError("Camera.main found no camera");
    return made;
}

void BM_CameraMainGet(benchmark::State& state)
{
    if (Start(state) == nullptr || !StartCameraMainBench(state))
        return;
    for (auto _ : state)
        RunLoop("CameraMainGets", nullptr);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_CameraMainGet);

void BM_CameraMainRatios(benchmark::State& state)
{
    ApiBenchRuntime* runtime = Start(state);
    if (runtime == nullptr || !StartCameraMainBench(state))
        return;
    double mainOverPosition = 0;
    for (auto _ : state)
        mainOverPosition = NanosecondsPerCall("CameraMainGets", nullptr, 50) /
                           NanosecondsPerCall("PositionGets", runtime->transform, 50);
    state.counters["camera_main_over_position_get"] = mainOverPosition;
}
BENCHMARK(BM_CameraMainRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

constexpr int32_t kGLVerticesPerFrame = 10000;

// GL.Vertex3 ten thousand times a frame on the null device, each frame beside the peer: the
// same vertices stored into a native array. ns_per_vertex is the script's; the ratio counter
// compares the two in the same run.
void BM_GLVertex3Frame(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return;
    static NullGfxDevice device;
    if (GetCurrentGfxDevice() == nullptr)
        SetCurrentGfxDeviceForThread(&device);
    std::vector<Vector3f> vertices(kGLVerticesPerFrame);
    double scriptNs = 0, storeNs = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        ScriptingInvocation frame(kAssembly, "", "GLBench", "GLVertices");
        frame.AddInt(kGLVerticesPerFrame);
        ScriptingObjectPtr drawn = frame.Invoke();
        if (drawn == nullptr)
        {
            state.SkipWithError("the script's frame did not run");
            return;
        }
        const auto middle = std::chrono::steady_clock::now();
        for (int32_t i = 0; i < kGLVerticesPerFrame; ++i)
            vertices[size_t(i)] = Vector3f(float(i), 0, 0);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
        const auto end = std::chrono::steady_clock::now();
        scriptNs += std::chrono::duration<double, std::nano>(middle - start).count();
        storeNs += std::chrono::duration<double, std::nano>(end - middle).count();
    }
    const double vertexCount = double(state.iterations()) * kGLVerticesPerFrame;
    state.counters["ns_per_vertex"] = scriptNs / vertexCount;
    state.counters["native_store_ns_per_vertex"] = storeNs / vertexCount;
    state.counters["vertex3_over_native_store"] = storeNs > 0 ? scriptNs / storeNs : 0;
}
BENCHMARK(BM_GLVertex3Frame)->Unit(benchmark::kMillisecond);

// Shader.PropertyToID of a 12-character ASCII name and of a 300-character non-ASCII name, beside
// a managed Dictionary<string,int> look-up of the same names. BM_PropertyToIDRatios prints
// short_id_over_dictionary (the stack path, to stay within 2) and long_id_over_dictionary.
void PropertyIdLoop(benchmark::State& state, const char* method)
{
    if (Start(state) == nullptr)
        return;
    for (auto _ : state)
    {
        ScriptingInvocation loop(kAssembly, "", "PropertyIdBench", method);
        loop.AddInt(kCallsPerLoop);
        benchmark::DoNotOptimize(loop.Invoke());
    }
    SetPerCall(state, kCallsPerLoop);
}

double PropertyIdNanosecondsPerCall(const char* method, int loops)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < loops; ++i)
    {
        ScriptingInvocation loop(kAssembly, "", "PropertyIdBench", method);
        loop.AddInt(kCallsPerLoop);
        benchmark::DoNotOptimize(loop.Invoke());
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(loops) * kCallsPerLoop);
}

void BM_ShaderPropertyToIDAscii12(benchmark::State& state)
{
    PropertyIdLoop(state, "ShortIds");
}
BENCHMARK(BM_ShaderPropertyToIDAscii12);

void BM_ShaderPropertyToIDNonAscii300(benchmark::State& state)
{
    PropertyIdLoop(state, "LongIds");
}
BENCHMARK(BM_ShaderPropertyToIDNonAscii300);

void BM_ManagedDictionaryLookupAscii12(benchmark::State& state)
{
    PropertyIdLoop(state, "ShortLookups");
}
BENCHMARK(BM_ManagedDictionaryLookupAscii12);

void BM_ManagedDictionaryLookupNonAscii300(benchmark::State& state)
{
    PropertyIdLoop(state, "LongLookups");
}
BENCHMARK(BM_ManagedDictionaryLookupNonAscii300);

void BM_PropertyToIDRatios(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return;
    double shortRatio = 0, longRatio = 0;
    for (auto _ : state)
    {
        shortRatio = PropertyIdNanosecondsPerCall("ShortIds", 20) / PropertyIdNanosecondsPerCall("ShortLookups", 20);
        longRatio = PropertyIdNanosecondsPerCall("LongIds", 20) / PropertyIdNanosecondsPerCall("LongLookups", 20);
    }
    state.counters["short_id_over_dictionary"] = shortRatio;
    state.counters["long_id_over_dictionary"] = longRatio;
}
BENCHMARK(BM_PropertyToIDRatios)->Iterations(3)->Unit(benchmark::kMillisecond);
// SphericalHarmonicsL2.AddDirectionalLight from a script (1,000 calls per managed loop) beside a
// plain native loop of the same 27 multiply-adds into the coefficients. BM_HarmonicsRatio prints
// directional_light_call_over_native_loop (the goal: within 3, call overhead included).
double NanosecondsPerNativeHarmonicsAdd(int calls)
{
    float basis[kSHCoefficientCount];
    EvaluateSHBasis(Vector3f(0.48f, -0.6f, 0.64f), basis);
    const float color[kSHChannelCount] = {0.5f, 0.25f, 2.0f};
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < calls; ++n)
    {
        for (int c = 0; c < kSHChannelCount; ++c)
            for (int i = 0; i < kSHCoefficientCount; ++i)
                sh.sh[c * kSHCoefficientCount + i] += basis[i] * color[c];
        benchmark::DoNotOptimize(sh);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double NanosecondsPerScriptHarmonicsAdd(int loops)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < loops; ++i)
    {
        ScriptingInvocation loop(kAssembly, "", "LightingBench", "DirectionalLightAdds");
        loop.AddInt(kCallsPerLoop);
        benchmark::DoNotOptimize(loop.Invoke());
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / (static_cast<double>(loops) * kCallsPerLoop);
}

void BM_SphericalHarmonicsAddDirectionalLightCall(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return;
    for (auto _ : state)
    {
        ScriptingInvocation loop(kAssembly, "", "LightingBench", "DirectionalLightAdds");
        loop.AddInt(kCallsPerLoop);
        benchmark::DoNotOptimize(loop.Invoke());
    }
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_SphericalHarmonicsAddDirectionalLightCall);

void BM_NativeSphericalHarmonicsMultiplyAdds(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(NanosecondsPerNativeHarmonicsAdd(kCallsPerLoop));
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_NativeSphericalHarmonicsMultiplyAdds);

// The engine's whole AddDirectionalLight (basis, constants and the multiply-adds) called natively:
// what the script call costs beyond it is the call itself.
double NanosecondsPerNativeDirectionalLight(int calls)
{
    const Vector3f direction(0.48f, -0.6f, 0.64f);
    const ColorRGBAf color(0.5f, 0.25f, 2.0f, 1.0f);
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < calls; ++n)
    {
        sh.AddDirectionalLight(direction, color);
        benchmark::DoNotOptimize(sh);
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

// The best of five runs of each side, so that a neighbour's load on the machine in one run does
// not decide the ratio.
void BM_HarmonicsRatio(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return;
    double script = 0, native = 0, whole = 0;
    for (auto _ : state)
    {
        script = native = whole = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 5; ++run)
        {
            script = std::min(script, NanosecondsPerScriptHarmonicsAdd(20));
            native = std::min(native, NanosecondsPerNativeHarmonicsAdd(20 * kCallsPerLoop));
            whole = std::min(whole, NanosecondsPerNativeDirectionalLight(20 * kCallsPerLoop));
        }
    }
    state.counters["directional_light_call_ns"] = script;
    state.counters["native_loop_ns"] = native;
    state.counters["native_add_directional_light_ns"] = whole;
    state.counters["directional_light_call_over_native_loop"] = script / native;
}
BENCHMARK(BM_HarmonicsRatio)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// LineRenderer.SetPositions of 1,000 points from a script beside a memcpy of the same 12,000
// bytes (the positions cross as one block copy: within 2 times it). BM_LinePositionsRatio prints
// set_positions_over_memcpy.
constexpr int kLineBenchPoints = 1000;
constexpr size_t kLineBenchBytes = size_t(kLineBenchPoints) * 12;

bool StartLineBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static const bool made = [] {
        ScriptingInvocation make(kAssembly, "", "LineBench", "Make");
        return make.InvokeReturningInt() == kLineBenchPoints;
    }();
    if (!made)
        state.SkipWithError("the script line was not made");
    return made;
}

double NanosecondsPerLinePositionsSet(int calls)
{
    ScriptingInvocation loop(kAssembly, "", "LineBench", "PositionsSets");
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double NanosecondsPerLinePointsMemcpy(int copies)
{
    static std::vector<uint8_t> from(kLineBenchBytes, 7), to(kLineBenchBytes);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i)
    {
        std::memcpy(to.data(), from.data(), kLineBenchBytes);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / copies;
}

void BM_LineSetPositions1000(benchmark::State& state)
{
    if (!StartLineBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerLinePositionsSet(100);
    SetPerCall(state, 100);
    state.SetBytesProcessed(int64_t(state.iterations()) * 100 * int64_t(kLineBenchBytes));
}
BENCHMARK(BM_LineSetPositions1000);

// The peer of the positions call.
void BM_Memcpy1000LinePoints(benchmark::State& state)
{
    for (auto _ : state)
        NanosecondsPerLinePointsMemcpy(100);
    SetPerCall(state, 100);
    state.SetBytesProcessed(int64_t(state.iterations()) * 100 * int64_t(kLineBenchBytes));
}
BENCHMARK(BM_Memcpy1000LinePoints);

// The best of five runs of each side, as for the harmonics.
void BM_LinePositionsRatio(benchmark::State& state)
{
    if (!StartLineBench(state))
        return;
    double call = 0, copy = 0;
    for (auto _ : state)
    {
        call = copy = std::numeric_limits<double>::infinity();
        for (int run = 0; run < 5; ++run)
        {
            copy = std::min(copy, NanosecondsPerLinePointsMemcpy(500));
            call = std::min(call, NanosecondsPerLinePositionsSet(500));
        }
    }
    state.counters["set_positions_ns"] = call;
    state.counters["memcpy_ns"] = copy;
    state.counters["set_positions_over_memcpy"] = call / copy;
}
BENCHMARK(BM_LinePositionsRatio)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

// Animator.SetFloat(int, float) and GetFloat(int) on an Animator bound to a builder controller,
// beside Transform.position get (each to stay within 2 times it); Animator.StringToHash of a
// 20-character name beside zlib's crc32 of the same bytes (within 1.5 times it) is
// BM_StringToHash20Characters beside BM_ZlibCRC32Of20Bytes. BM_AnimatorParameterRatios prints
// all three ratios.
namespace
{
bool StartAnimatorBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static const bool made = [] {
        AnimationClip* clip = static_cast<AnimationClip*>(
            Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        AnimatorController* controller = MakeBuilderAnimatorController("AnimatorBench", {clip->GetInstanceID()});
        controller->AwakeFromLoad(kDefaultAwakeFromLoad);
        ScriptingInvocation make(kAssembly, "", "AnimatorBench", "Make");
        make.AddObject(ScriptingWrapperFor(controller));
        return make.InvokeReturningInt() == 2;
    }();
    if (!made)
        state.SkipWithError("the animator was not bound to its controller");
    return made;
}

double NanosecondsPerAnimatorCall(const char* method, int calls)
{
    ScriptingInvocation loop(kAssembly, "", "AnimatorBench", method);
    loop.AddInt(static_cast<int32_t>(GetBuilderControllerIds().speed));
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void BM_AnimatorSetFloatID(benchmark::State& state)
{
    if (!StartAnimatorBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerAnimatorCall("SetFloatIDs", kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_AnimatorSetFloatID);

void BM_AnimatorGetFloatID(benchmark::State& state)
{
    if (!StartAnimatorBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerAnimatorCall("GetFloatIDs", kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_AnimatorGetFloatID);

void BM_AnimatorParameterRatios(benchmark::State& state)
{
    if (!StartAnimatorBench(state) || !StartPlayableBench(state))
        return;
    ApiBenchRuntime* runtime = Start(state);
    double setOverPosition = 0, getOverPosition = 0, hashOverCRC = 0;
    for (auto _ : state)
    {
        // Each figure is the fastest of several rounds taken in turn in this run, so that a
        // preemption or the first round's compiling lands in no ratio.
        double position = 1e30, set = 1e30, get = 1e30, hash = 1e30, crc = 1e30;
        for (int round = 0; round < 7; ++round)
        {
            position = std::min(position, NanosecondsPerCall("PositionGets", runtime->transform, 20));
            set = std::min(set, NanosecondsPerAnimatorCall("SetFloatIDs", 20 * kCallsPerLoop));
            get = std::min(get, NanosecondsPerAnimatorCall("GetFloatIDs", 20 * kCallsPerLoop));
            hash = std::min(hash, NanosecondsPerPlayableCall("StringToHashes", 20 * kCallsPerLoop, false));
            crc = std::min(crc, NanosecondsPerZlibCRC(20 * kCallsPerLoop));
        }
        setOverPosition = set / position;
        getOverPosition = get / position;
        hashOverCRC = hash / crc;
    }
    state.counters["animator_set_float_id_over_position_get"] = setOverPosition;
    state.counters["animator_get_float_id_over_position_get"] = getOverPosition;
    state.counters["string_to_hash_over_crc32"] = hashOverCRC;
}
BENCHMARK(BM_AnimatorParameterRatios)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace

// CullingGroup.IsVisible from a script beside Transform.position get (to stay within 2 times it);
// BM_CullingGroupRatios prints is_visible_over_position_get.
namespace
{
bool StartCullingGroupBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static const bool made = [] {
        ScriptingInvocation make(kAssembly, "", "CullingGroupBench", "Make");
        return make.InvokeReturningInt() == 64;
    }();
    if (!made)
        state.SkipWithError("the script's culling group was not made");
    return made;
}

double NanosecondsPerIsVisible(int calls)
{
    ScriptingInvocation loop(kAssembly, "", "CullingGroupBench", "IsVisibleCalls");
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void BM_CullingGroupIsVisible(benchmark::State& state)
{
    if (!StartCullingGroupBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerIsVisible(kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_CullingGroupIsVisible);

void BM_CullingGroupRatios(benchmark::State& state)
{
    if (!StartCullingGroupBench(state))
        return;
    ApiBenchRuntime* runtime = Start(state);
    double visibleOverPosition = 0;
    for (auto _ : state)
    {
        const double position = NanosecondsPerCall("PositionGets", runtime->transform, 50);
        visibleOverPosition = NanosecondsPerIsVisible(50 * kCallsPerLoop) / position;
    }
    state.counters["is_visible_over_position_get"] = visibleOverPosition;
}
BENCHMARK(BM_CullingGroupRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

// The canvas and text calls: GetVertices of 4,000 vertices into a managed list beside a plain
// memcpy of the same 60-byte records (the figure to reach: within 3 times), and
// CanvasRenderer.SetColor beside an empty internal call of its signature (the ratio is printed).
void EmptySetColor(ScriptingObjectPtr, const ColorRGBAf*) {}

bool StartUIScriptCallsBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static const bool made = [] {
        ScriptingAddInternalCall("UIScriptCallsBench::INTERNAL_CALL_EmptySetColor",
                                 reinterpret_cast<const void*>(&EmptySetColor));
        ScriptingInvocation make(kAssembly, "", "UIScriptCallsBench", "Make");
        return make.InvokeReturningInt() == 4000;
    }();
    if (!made)
        state.SkipWithError("the script's text generator did not lay out 4,000 vertices");
    return made;
}

double NanosecondsPerUICall(const char* method, int calls)
{
    ScriptingInvocation loop(kAssembly, "", "UIScriptCallsBench", method);
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

double NanosecondsPerVertexCopy(int copies)
{
    static std::vector<uint8_t> from(4000 * 60, 1), to(4000 * 60);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < copies; ++i)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / copies;
}

void BM_TextGeneratorGetVertices4000(benchmark::State& state)
{
    if (!StartUIScriptCallsBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerUICall("GetVerticesCalls", 100);
    SetPerCall(state, 100);
}
BENCHMARK(BM_TextGeneratorGetVertices4000);

void BM_Memcpy4000UIVertices(benchmark::State& state)
{
    for (auto _ : state)
        NanosecondsPerVertexCopy(100);
    SetPerCall(state, 100);
}
BENCHMARK(BM_Memcpy4000UIVertices);

void BM_CanvasRendererSetColor(benchmark::State& state)
{
    if (!StartUIScriptCallsBench(state))
        return;
    for (auto _ : state)
        NanosecondsPerUICall("SetColorCalls", kCallsPerLoop);
    SetPerCall(state, kCallsPerLoop);
}
BENCHMARK(BM_CanvasRendererSetColor);

void BM_UIScriptCallRatios(benchmark::State& state)
{
    if (!StartUIScriptCallsBench(state))
        return;
    double verticesOverMemcpy = 0, setColorOverEmpty = 0;
    for (auto _ : state)
    {
        verticesOverMemcpy = NanosecondsPerUICall("GetVerticesCalls", 500) / NanosecondsPerVertexCopy(500);
        setColorOverEmpty = NanosecondsPerUICall("SetColorCalls", 50 * kCallsPerLoop) /
                            NanosecondsPerUICall("EmptySetColorCalls", 50 * kCallsPerLoop);
    }
    state.counters["get_vertices_over_memcpy"] = verticesOverMemcpy;
    state.counters["set_color_over_empty_call"] = setColorOverEmpty;
}
BENCHMARK(BM_UIScriptCallRatios)->Iterations(3)->Unit(benchmark::kMillisecond);

// The GUI calls of every control: Event.type and GUIUtility.GetControlID, each beside an empty
// internal call of its signature (the figure to reach: within 1.5 times). The control ids are asked
// inside a script pass whose list holds the hint, as in every pass after a control's first.
int32_t EmptyGetType(ScriptingObjectPtr)
{
    return 0;
}
int32_t EmptyGetControlID(int32_t, int32_t)
{
    return 0;
}

bool StartGUICallsBench(benchmark::State& state)
{
    if (Start(state) == nullptr)
        return false;
    static ScriptGUIState s_Script;
    static const bool made = [] {
        size_t count = 0;
        const ScriptingInternalCall* calls = GetIMGUIInternalCalls(count);
        for (size_t i = 0; i < count; ++i)
            ScriptingAddInternalCall(calls[i].name, calls[i].function);
        ScriptingAddInternalCall("GUICallsBench::EmptyGetType", reinterpret_cast<const void*>(&EmptyGetType));
        ScriptingAddInternalCall("GUICallsBench::EmptyGetControlID",
                                 reinterpret_cast<const void*>(&EmptyGetControlID));
        if (!GUIStatesExist())
            CreateGUIStates();
        DisplayGUIState& display = *GetGUIState(0);
        display.currentEvent->type = InputEvent::kRepaint;
        BeginScriptGUI(display, s_Script);
        ScriptingInvocation make(kAssembly, "", "GUICallsBench", "Make");
        // The display's filtering may answer Ignore outside the manager's pass; either is a read.
        const int type = make.InvokeReturningInt();
        return type == 0 || type == 11;
    }();
    if (!made)
        state.SkipWithError("the script's event type did not read through the GUI");
    return made;
}

double NanosecondsPerGUICall(const char* method, int calls)
{
    DisplayGUIState& display = *GetGUIState(0);
    // Every loop is one pass: the list's entries are met again from the first.
    if (display.scriptState != nullptr)
        display.scriptState->Rewind();
    ScriptingInvocation loop(kAssembly, "", "GUICallsBench", method);
    loop.AddInt(calls);
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.Invoke());
    const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
    return elapsed.count() / calls;
}

void BM_GUICallRatios(benchmark::State& state)
{
    if (!StartGUICallsBench(state))
        return;
    // The first pass fills the control list with the loop's ids.
    NanosecondsPerGUICall("GetControlIDCalls", kCallsPerLoop);
    double typeOverEmpty = 0, idOverEmpty = 0, typeNs = 0, idNs = 0;
    for (auto _ : state)
    {
        typeNs = NanosecondsPerGUICall("GetTypeCalls", kCallsPerLoop);
        typeOverEmpty = typeNs / NanosecondsPerGUICall("EmptyGetTypeCalls", kCallsPerLoop);
        idNs = NanosecondsPerGUICall("GetControlIDCalls", kCallsPerLoop);
        idOverEmpty = idNs / NanosecondsPerGUICall("EmptyGetControlIDCalls", kCallsPerLoop);
    }
    state.counters["event_type_ns"] = typeNs;
    state.counters["event_type_over_empty_call"] = typeOverEmpty;
    state.counters["control_id_ns"] = idNs;
    state.counters["control_id_over_empty_call"] = idOverEmpty;
}
BENCHMARK(BM_GUICallRatios)->Iterations(20)->Unit(benchmark::kMillisecond);
} // namespace

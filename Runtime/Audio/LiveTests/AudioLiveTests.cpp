// The audio manager's configuration-changed notification on the real runtime, the engine started
// as the player starts it from a data folder our builder writes in a child process (its audio
// manager opening SDL's dummy driver): a probe of a test assembly listens through
// AudioSettings.OnAudioConfigurationChanged.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/modules/Audio/AudioBindings.h"
#include "Runtime/Audio/modules/Audio/VideoTextureBindings.h"
#include "Runtime/Audio/MovieTexture.h"
#include "Runtime/Audio/WebCamTexture.h"
#include "Platform/Host/Fakes/FakeVideoCapture.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Logging/ScriptingStackTraceHook.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Mono/LiveTests/LiveSceneFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include "Platform/AudioKit/Fakes/FakeRecordDrivers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <sstream>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kAssembly = "Assembly - AudioProbe.dll";
std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

void Describe(DataFolderDescription& description)
{
    description.describedManagers = {R"({"class": "AudioManager", "m_SampleRate": 48000})"};
    description.scripting.scripts.push_back({"SlowFilter", "", kAssembly});
}

int WriteFolder()
{
    return WriteLiveSceneFolder(s_Data, s_ScriptingDataFolder, &ScriptingDataFolder,
                                AUDIO_PROBE_ASSEMBLY_PATH, kAssembly, "AudioFilterProbe", &Describe);
}

const ::testing::Environment* const s_Environment =
    ::testing::AddGlobalTestEnvironment(new ChildWrittenFolderEnvironment(
        TemporaryPath("nimbo-audio-live-XXXXXX"), &WriteFolder, s_Root, s_Data));

double s_Now = 1.0;

int Heard()
{
    ScriptingInvocation call(kAssembly, "", "AudioProbe", "Count");
    return call.InvokeReturningInt();
}

class AudioLive : public ::testing::Test
{
protected:
    // Once per process (a runtime starts once), whichever suite runs first.
    static void SetUpTestSuite()
    {
        static bool setUp = false;
        if (setUp)
            return;
        setUp = true;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        s_ScriptingDataFolder = s_Data.c_str();
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_LoadConsole = testing::internal::GetCapturedStdout();
    }

    static bool s_Started;
    static std::string s_LoadConsole;
};
bool AudioLive::s_Started = false;
std::string AudioLive::s_LoadConsole;

TEST_F(AudioLive, AConfigurationChangeReachesTheScriptsWithDeviceWasChangedFalse)
{
    ASSERT_TRUE(s_Started) << s_LoadConsole;
    AudioManager* manager = GetAudioManager();
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(manager->GetFMODSystem(), nullptr) << "the folder's audio manager opened the output";
    ScriptingInvocation listen(kAssembly, "", "AudioProbe", "Listen");
    listen.Invoke();
    ASSERT_EQ(Heard(), 0);

    manager->RequestConfigurationChanged(false);
    manager->InvokeConfigurationChanged();
    EXPECT_EQ(Heard(), 1);

    // A new configuration re-creates the output and tells the scripts once more.
    AudioConfiguration configuration = manager->GetConfiguration();
    EXPECT_EQ(configuration.sampleRate, 48000);
    configuration.dspBufferSize = 1024;
    ASSERT_TRUE(manager->SetConfiguration(configuration));
    EXPECT_EQ(manager->GetConfiguration().dspBufferSize, 1024);
    EXPECT_EQ(Heard(), 2);
}
std::vector<std::pair<std::string, int32_t>> s_Exceptions;
void RecordException(const LogMessage& record)
{
    s_Exceptions.emplace_back(record.message != nullptr ? record.message : "", record.instanceID);
}

int ProbeInt(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "AudioFilterProbe", method);
    return call.InvokeReturningInt();
}

// One block through the filter's read callback on a thread of its own, as the mixer runs it.
// With heldAttached the thread holds an attachment of its own around the blocks, so each
// callback's attachment nests inside it and the runtime's thread record is made only once.
std::vector<float> FilterOnAnotherThread(FMOD::DSP* dsp, const std::vector<float>& in, int channels, int blocks = 1,
                                         bool heldAttached = false, int* heapGrowth = nullptr)
{
    std::vector<float> out(in.size(), -7.0f);
    std::thread mixer(
        [&]
        {
            if (heldAttached)
                AttachCurrentThreadToScripting(GetAudioManager()->GetExistingScriptingBufferPool()->Domain());
            const int before = heapGrowth != nullptr ? ProbeInt("HeapKiB") : 0;
            FMOD_DSP_STATE state{dsp, nullptr, 0};
            for (int i = 0; i < blocks; ++i)
                AudioCustomFilter::ReadCallback(&state, const_cast<float*>(in.data()), out.data(),
                                                unsigned(in.size() / channels), channels, channels);
            if (heapGrowth != nullptr)
                *heapGrowth = ProbeInt("HeapKiB") - before;
            if (heldAttached)
                DetachCurrentThreadFromScripting();
        });
    mixer.join();
    return out;
}

// The scene's filter probe, a script filter on the mixer thread over the real runtime: the block
// handed over whole with its channel count, what the script wrote is the output, a disabled
// behaviour or a throwing script leaves the output unwritten, and 100 blocks allocate nothing
// managed.
TEST_F(AudioLive, AScriptFilterGetsTheWholeBlockOnTheMixerThreadAndItsWritesAreTheOutput)
{
    ASSERT_TRUE(s_Started) << s_LoadConsole;
    ASSERT_NE(GetAudioManager(), nullptr);
    dynamic_array<Object*> behaviours(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<MonoBehaviour>(), behaviours);
    MonoBehaviour* probe = nullptr;
    FMOD::DSP* dsp = nullptr;
    for (Object* object : behaviours)
        if (void* unit = MonoBehaviourGetOrCreateAudioFilter(*static_cast<MonoBehaviour*>(object)))
        {
            probe = static_cast<MonoBehaviour*>(object);
            dsp = static_cast<FMOD::DSP*>(unit);
        }
    ASSERT_NE(dsp, nullptr) << "the probe's script has OnAudioFilterRead";
    ASSERT_NE(CustomFilterOfDSP(dsp), nullptr);
    ScriptingBufferPool* pool = GetAudioManager()->GetScriptingBufferPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->ReaderCapacity(), ScriptingBufferPool::kReaderCapacity);
    ASSERT_GE(pool->FilterCapacity(), 2048);

    std::vector<float> in(2048);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i % 100) / 1000.0f;
    const int before = ProbeInt("Calls");
    std::vector<float> out = FilterOnAnotherThread(dsp, in, 2);
    EXPECT_EQ(ProbeInt("Calls"), before + 1);
    EXPECT_EQ(ProbeInt("Length"), 2048);
    EXPECT_EQ(ProbeInt("Channels"), 2);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_FLOAT_EQ(out[i], in[i] * 2.0f + 0.5f) << i;

    // The visible length follows the block and never passes the capacity.
    out = FilterOnAnotherThread(dsp, std::vector<float>(512, 0.0f), 1);
    EXPECT_EQ(ProbeInt("Length"), 512);
    EXPECT_EQ(pool->FilterArray(size_t(pool->FilterCapacity()) + 1), nullptr);

    // A disabled behaviour: the callback returns at once.
    probe->SetEnabled(false);
    const int disabledBefore = ProbeInt("Calls");
    out = FilterOnAnotherThread(dsp, in, 2);
    EXPECT_EQ(ProbeInt("Calls"), disabledBefore);
    EXPECT_EQ(out, std::vector<float>(in.size(), -7.0f));
    probe->SetEnabled(true);
    bool bypass = false;
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass) << "enabling removes the bypass";

    // A throwing script: logged, the block unwritten, the next block fine again.
    {
        ScriptingInvocation set(kAssembly, "", "AudioFilterProbe", "SetThrow");
        set.AddBoolean(true);
        set.Invoke();
    }
    s_Exceptions.clear();
    SetScriptingExceptionDispatch(&RecordException);
    out = FilterOnAnotherThread(dsp, in, 2);
    SetScriptingExceptionDispatch(nullptr);
    ASSERT_EQ(s_Exceptions.size(), 1u);
    EXPECT_NE(s_Exceptions[0].first.find("filter probe threw"), std::string::npos) << s_Exceptions[0].first;
    EXPECT_EQ(s_Exceptions[0].second, probe->GetInstanceID()) << "the behaviour is the context";
    EXPECT_EQ(out, std::vector<float>(in.size(), -7.0f));
    {
        ScriptingInvocation set(kAssembly, "", "AudioFilterProbe", "SetThrow");
        set.AddBoolean(false);
        set.Invoke();
    }

    // A hundred blocks allocate nothing managed: the heap read in KiB before and after on the
    // mixer thread, its attachment held around them (each callback's own attachment nests, and
    // is undone, inside it).
    int growth = -1;
    FilterOnAnotherThread(dsp, in, 2, 100, true, &growth);
    EXPECT_EQ(growth, 0) << "KiB grown across 100 blocks";
    EXPECT_EQ(ProbeInt("Length"), 2048);
}

namespace audiocalls
{
std::string Text(ScriptingObjectPtr string)
{
    return string != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(string)).c_str() : "";
}

// One case of the calls probe: what it read back or raised.
std::string Case(const char* what)
{
    ScriptingInvocation call(kAssembly, "", "AudioCallsProbe", "Run");
    call.AddString(what);
    return Text(call.Invoke());
}

int ProbeInt(const char* method)
{
    ScriptingInvocation call(kAssembly, "", "AudioCallsProbe", method);
    return call.InvokeReturningInt();
}

// The context object of each script-traced message, by text, while a case runs: the runtime's
// trace provider is chained, so the messages keep their traces.
std::vector<std::pair<std::string, int32_t>> s_Contexts;
ScriptingStackTraceCallback s_RuntimeTraces = nullptr;
void RecordContext(const core::string& message, core::string& strippedStackTrace, core::string& stackTrace,
                   int errorNum, core::string& file, int* line, int32_t mode, int32_t instanceID)
{
    s_Contexts.emplace_back(message.c_str(), instanceID);
    if (s_RuntimeTraces != nullptr)
        s_RuntimeTraces(message, strippedStackTrace, stackTrace, errorNum, file, line, mode, instanceID);
}

// A case whose messages are expected: the console muted, the messages kept with their contexts.
struct Logged
{
    std::string result;
    std::vector<LogCapture::Entry> entries;
    std::vector<std::pair<std::string, int32_t>> contexts;
    // The context of every message of that text (none: an empty list).
    std::vector<int32_t> ContextsOf(const std::string& text) const
    {
        std::vector<int32_t> ids;
        for (const auto& [message, id] : contexts)
            if (message == text)
                ids.push_back(id);
        return ids;
    }
    size_t Count(LogType type, const std::string& text) const
    {
        size_t n = 0;
        for (const LogCapture::Entry& entry : entries)
            n += entry.type == type && entry.text == text;
        return n;
    }
};
Logged CaseLogged(const char* what)
{
    Logged logged;
    LogCapture capture;
    s_Contexts.clear();
    s_RuntimeTraces = GetScriptingStackTraceCallback();
    SetScriptingStackTraceCallback(&RecordContext);
    testing::internal::CaptureStdout();
    logged.result = Case(what);
    testing::internal::GetCapturedStdout();
    SetScriptingStackTraceCallback(s_RuntimeTraces);
    logged.entries = capture.Entries();
    logged.contexts = s_Contexts;
    return logged;
}

AudioSource* s_Source = nullptr;

class AudioCalls : public AudioLive
{
protected:
    static void SetUpTestSuite()
    {
        AudioLive::SetUpTestSuite();
        if (s_Started && s_Source == nullptr)
            s_Source = dynamic_cast<AudioSource*>(Object::IDToPointer(ProbeInt("Setup")));
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_Started) << s_LoadConsole;
        ASSERT_NE(s_Source, nullptr) << "the probe made its speaker";
    }
};

// Check 1: the table holds the 218 names in the classes' order, each bound to a function, and
// every audio declaration of the engine assembly is one of them; a gone self raises.
TEST_F(AudioCalls, TheTableHolds218NamesInClassOrderAndEveryDeclarationIsOne)
{
    const char* const* names = GetAudioScriptingCallNames();
    const void* const* functions = GetAudioScriptingCallFunctions();
    size_t count = 0;
    std::vector<std::string> classOrder;
    std::set<std::string> table;
    for (; names[count] != nullptr; ++count)
    {
        EXPECT_NE(functions[count], nullptr) << names[count];
        const std::string name = names[count];
        const std::string klass = name.substr(0, name.find("::"));
        if (classOrder.empty() || classOrder.back() != klass)
            classOrder.push_back(klass);
        EXPECT_TRUE(table.insert(name).second) << "twice: " << name;
    }
    EXPECT_EQ(functions[count], nullptr);
    EXPECT_EQ(count, 218u);
    EXPECT_STREQ(names[0], "NimboEngine.AudioSettings::get_driverCapabilities");
    const std::vector<std::string> expectedOrder = {
        "NimboEngine.AudioSettings",       "NimboEngine.AudioClip",           "NimboEngine.AudioListener",
        "NimboEngine.AudioSource",         "NimboEngine.AudioReverbZone",     "NimboEngine.AudioLowPassFilter",
        "NimboEngine.AudioHighPassFilter", "NimboEngine.AudioDistortionFilter", "NimboEngine.AudioEchoFilter",
        "NimboEngine.AudioChorusFilter",   "NimboEngine.AudioReverbFilter",   "NimboEngine.Microphone"};
    EXPECT_EQ(classOrder, expectedOrder);

    std::set<std::string> declared;
    std::istringstream lines(Case("declared"));
    for (std::string line; std::getline(lines, line);)
        for (const std::string& klass : expectedOrder)
            if (line.rfind(klass + "::", 0) == 0)
                declared.insert(line);
    std::vector<std::string> unbound, undeclared;
    for (const std::string& name : declared)
        if (table.count(name) == 0)
            unbound.push_back(name);
    for (const std::string& name : table)
        if (declared.count(name) == 0)
            undeclared.push_back(name);
    EXPECT_TRUE(unbound.empty()) << unbound.size() << " declared, not in the table, first " << unbound[0];
    EXPECT_TRUE(undeclared.empty()) << undeclared.size() << " in the table, not declared, first " << undeclared[0];

    EXPECT_EQ(Case("destroyedSelf"), "System.NullReferenceException: ");
}

uint64_t StartDelayTicks(const AudioSource& source)
{
    unsigned high = 0, low = 0;
    if (source.GetMainChannel().IsValid())
        source.GetMainChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, high, low);
    return (uint64_t(high) << 32) | low;
}

// Check 2: Play's deprecated delay (one second of 44100 samples, with its warning), the forms
// that play at the next update, pitch values the setter refuses, a one-shot of nothing.
TEST_F(AudioCalls, PlayDelaysAndWarnsPitchRefusesNonFiniteValuesAndAOneShotOfNothingDoesNothing)
{
    AudioManager& manager = *GetAudioManager();
    const std::string deprecated = "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!";
    Logged delayed = CaseLogged("play44100");
    EXPECT_EQ(delayed.result, "ok");
    EXPECT_EQ(delayed.Count(LogType_Warning, deprecated), 1u);
    EXPECT_EQ(delayed.ContextsOf(deprecated), std::vector<int32_t>{s_Source->GetInstanceID()}) << "the source";
    const uint64_t before = manager.GetDSPClock();
    manager.Update();
    const uint64_t start = StartDelayTicks(*s_Source);
    EXPECT_GE(start, before + 48000) << "one second on the 48 kHz clock";
    EXPECT_LE(start, manager.GetDSPClock() + 48000);
    Case("stop");

    for (const char* atOnce : {"play0", "playDelayedMinus1", "playScheduledMinus5"})
    {
        Logged now = CaseLogged(atOnce);
        EXPECT_EQ(now.result, "ok") << atOnce;
        EXPECT_EQ(now.entries.size(), 0u) << atOnce << ": " << (now.entries.empty() ? "" : now.entries[0].text);
        EXPECT_TRUE(s_Source->IsScheduled()) << atOnce;
        manager.Update();
        EXPECT_EQ(StartDelayTicks(*s_Source), 0u) << atOnce << " starts at the next update, undelayed";
        EXPECT_EQ(Case("isPlaying"), "True") << atOnce;
        EXPECT_EQ(Case("stop"), "False");
    }

    Logged pitch = CaseLogged("pitch");
    EXPECT_EQ(pitch.result, "1.5,1.5,1.5");
    EXPECT_EQ(pitch.Count(LogType_Warning, "Attempt to set pitch to infinite value from script ignored!"), 2u);
    EXPECT_EQ(pitch.Count(LogType_Warning, "Attempt to set pitch to NaN value from script ignored!"), 1u);
    EXPECT_EQ(pitch.ContextsOf("Attempt to set pitch to infinite value from script ignored!"),
              std::vector<int32_t>(2, s_Source->GetInstanceID()));

    Logged oneShot = CaseLogged("oneShotNull");
    EXPECT_EQ(oneShot.result, "ok");
    EXPECT_TRUE(oneShot.entries.empty());
    EXPECT_EQ(s_Source->GetOneShotCount(), 0u);
}

// Check 3: the clip's data calls check offsets and lengths before any copy, never write past the
// array, and a clip without channels is refused by name.
TEST_F(AudioCalls, ClipDataCallsCheckOffsetsAndLengthsAndNeverWritePastTheArray)
{
    const struct
    {
        const char* what;
        const char* raised;
    } kRefused[] = {
        {"setDataAtEnd", "System.ArgumentException: AudioClip.SetData failed; invalid offsetSamples"},
        {"setDataNegative", "System.ArgumentException: AudioClip.SetData failed; invalid offsetSamples"},
        {"setDataEmpty", "System.ArgumentException: AudioClip.SetData failed; invalid data"},
        {"setDataNull", "System.ArgumentException: AudioClip.SetData failed; invalid data"},
    };
    for (const auto& row : kRefused)
        EXPECT_EQ(Case(row.what), row.raised) << row.what;

    Logged empty = CaseLogged("getDataNoChannels");
    EXPECT_EQ(empty.result, "False,False");
    EXPECT_EQ(empty.Count(LogType_Error, "AudioClip.GetData failed; AudioClip Empty contains no data"), 1u);
    EXPECT_EQ(empty.Count(LogType_Error, "AudioClip.SetData failed; AudioClip Empty contains no data"), 1u);
    const std::vector<int32_t> clipContext = empty.ContextsOf("AudioClip.GetData failed; AudioClip Empty contains no data");
    ASSERT_EQ(clipContext.size(), 1u);
    auto* emptyClip = dynamic_cast<AudioClip*>(Object::IDToPointer(clipContext[0]));
    ASSERT_NE(emptyClip, nullptr) << "the clip is the context";
    EXPECT_EQ(emptyClip->GetName(), std::string("Empty"));

    // One element holds no stereo frame; three hold one, the third stays as it was.
    Logged stereo = CaseLogged("getDataStereo");
    std::vector<std::string> parts;
    std::istringstream pieces(stereo.result);
    for (std::string part; std::getline(pieces, part, '|');)
        parts.push_back(part);
    ASSERT_EQ(parts.size(), 4u) << stereo.result;
    EXPECT_EQ(parts[0], "-7");
    EXPECT_EQ(parts[1], "0.02,0.021,-7");
    EXPECT_EQ(parts[3], "-7") << "offsets past the clip never reach the third element";

    EXPECT_EQ(Case("createBadSizes"), "length channels frequency");
}

// The reader clip's kit sound, as the mixer reads it.
FMOD_SOUND* SoundOfClip(int instanceID)
{
    auto* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(instanceID));
    SoundHandle::Instance* instance = clip != nullptr ? clip->m_Sound.GetInstance() : nullptr;
    return instance != nullptr ? reinterpret_cast<FMOD_SOUND*>(instance->m_Sound) : nullptr;
}

// A script clip's reader and position setter on the mixer thread over the real runtime: a request
// of 4096 bytes hands the reader 1024 floats; a request larger than the pinned array is served in
// chunks, each one's writes landing where it belongs; the position setter gets the position.
TEST_F(AudioCalls, AScriptClipsReaderGetsEachRequestInChunksTheArrayHoldsAndTheSetterGetsThePosition)
{
    FMOD_SOUND* sound = SoundOfClip(ProbeInt("ReaderClip"));
    ASSERT_NE(sound, nullptr) << "the script's clip has its user sound";
    const int calls = ProbeInt("ReaderCalls");
    Case("declared"); // any main-thread call; the reader's own list is emptied next
    {
        ScriptingInvocation clear(kAssembly, "", "AudioCallsProbe", "Lengths");
        clear.Invoke();
    }
    std::vector<float> block(1024, -7.0f);
    const size_t capacity = size_t(ScriptingBufferPool::kReaderCapacity);
    std::vector<float> large(2 * capacity + 808, -7.0f);
    FMOD_RESULT small = FMOD_ERR_INTERNAL, chunked = FMOD_ERR_INTERNAL, position = FMOD_ERR_INTERNAL;
    std::thread mixer(
        [&]
        {
            small = AudioClip::ScriptPCMReadCallback(sound, block.data(), 4096);
            chunked = AudioClip::ScriptPCMReadCallback(sound, large.data(), unsigned(large.size() * sizeof(float)));
            position = AudioClip::ScriptPCMSetPositionCallback(sound, 0, 1234, FMOD_TIMEUNIT_PCM);
        });
    mixer.join();
    EXPECT_EQ(small, FMOD_OK);
    EXPECT_EQ(chunked, FMOD_OK);
    EXPECT_EQ(position, FMOD_OK);
    ScriptingInvocation lengths(kAssembly, "", "AudioCallsProbe", "Lengths");
    EXPECT_EQ(Text(lengths.Invoke()), "1024," + std::to_string(capacity) + "," + std::to_string(capacity) + ",808");
    EXPECT_EQ(ProbeInt("ReaderCalls"), calls + 4);
    EXPECT_EQ(block, std::vector<float>(1024, float(calls + 1)));
    for (size_t i = 0; i < large.size(); ++i)
        ASSERT_EQ(large[i], float(calls + 2 + int(i / capacity))) << i;
    EXPECT_EQ(ProbeInt("LastPosition"), 1234);
}

// Check 4: the listener's data calls take only an output channel, read from the master group.
TEST_F(AudioCalls, TheListenersDataCallsRefuseAChannelTheOutputLacksAndReadTheMasterGroup)
{
    EXPECT_EQ(Case("listenerChannel2"), "System.ArgumentException: AudioListener.GetOutputDataHelper failed; invalid channel");
    EXPECT_EQ(Case("listenerChannelMinus1"),
              "System.ArgumentException: AudioListener.GetSpectrumDataHelper failed; invalid channel");
    EXPECT_EQ(Case("listenerChannel0"), "0") << "every element written from the master group's wave data";
    const std::string odd = Case("listenerOddSpectrum");
    EXPECT_EQ(odd.find("Exception"), std::string::npos) << odd;
    EXPECT_EQ(std::count(odd.begin(), odd.end(), ','), 2) << "three values, nothing past them: " << odd;

    // While the speaker plays its half-level beep, the master group's output carries it.
    ASSERT_EQ(Case("play0"), "ok");
    for (int i = 0; i < 20; ++i)
    {
        GetAudioManager()->Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const float peak = std::stof(Case("listenerPeak"));
    Case("stop");
    EXPECT_GT(peak, 0.05f) << "the beep is in the listener's output data";
    EXPECT_LE(peak, 0.5001f);
}

// Check 5: values read back as each setter stores them.
TEST_F(AudioCalls, PropertiesReadBackAsTheirSettersStoreThem)
{
    EXPECT_EQ(Case("roundTrips"), "") << "each plain property reads back what was set";
    EXPECT_EQ(Case("echoDelay"), "10");
    EXPECT_EQ(Case("spread"), "90");
    Logged legacy = CaseLogged("legacyRolloff");
    EXPECT_EQ(legacy.result, "0,0,0");
    for (const char* text : {"minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                             "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.",
                             "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead."})
        EXPECT_EQ(legacy.Count(LogType_Error, text), 2u) << text;
    EXPECT_EQ(Case("chorusFeedback"), "0,0.25");

    // A zone's property runs its clamps and reaches the kit's reverb.
    const std::string zone = Case("zoneRoom");
    EXPECT_EQ(zone.substr(zone.find(',') + 1), "0,20") << zone;
    auto* native = dynamic_cast<AudioReverbZone*>(Object::IDToPointer(std::atoi(zone.c_str())));
    ASSERT_NE(native, nullptr);
    ASSERT_NE(native->GetFMODReverb(), nullptr);
    FMOD_REVERB_PROPERTIES properties{};
    ASSERT_EQ(native->GetFMODReverb()->get3DAttributes(nullptr, nullptr, nullptr), FMOD_OK);
    ASSERT_EQ(native->GetFMODReverb()->getProperties(&properties), FMOD_OK);
    EXPECT_EQ(properties.Room, 0);
    EXPECT_FLOAT_EQ(properties.DecayTime, 20.0f);
}

// Check 7: the load states scripts read, and the curve setters' refusals (a null curve is one
// without keys).
TEST_F(AudioCalls, LoadStatesMapAndCurveSettersRefuseEmptyNullAndUnknownCurves)
{
    const int kStates[][2] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {-1, 0}};
    for (const auto& state : kStates)
        EXPECT_EQ(AudioClipLoadStateForScripts(state[0]), state[1]) << state[0];

    EXPECT_EQ(Case("curveSpread"), "90,1,0.25");
    const std::string needsKeys = "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.";
    for (const char* empty : {"curveNoKeys", "curveNull"})
    {
        Logged refused = CaseLogged(empty);
        EXPECT_EQ(refused.result, "90") << empty << ": the spread is unchanged";
        EXPECT_EQ(refused.Count(LogType_Error, needsKeys), 1u) << empty;
        EXPECT_EQ(refused.ContextsOf(needsKeys), std::vector<int32_t>{s_Source->GetInstanceID()}) << empty;
    }
    Logged unknown = CaseLogged("curveType4");
    EXPECT_EQ(unknown.Count(LogType_Error, "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve."), 1u);
    Logged unknownGet = CaseLogged("getCurveType4");
    EXPECT_EQ(unknownGet.result, "True");
    EXPECT_EQ(unknownGet.Count(LogType_Error, "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve."), 1u);
    Logged lowPass = CaseLogged("lowPassNull");
    EXPECT_EQ(lowPass.result, "1") << "the default cutoff curve stays";
    EXPECT_EQ(lowPass.Count(LogType_Error,
                            "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element."),
              2u);
}

// Check 8: with no record device (an empty fake driver list in place of SDL's capture devices)
// every microphone call answers its empty value.
TEST_F(AudioCalls, WithoutARecordDeviceTheMicrophoneCallsAnswerNothing)
{
    audiokit::FakeRecordDrivers none;
    EXPECT_EQ(Case("microphone"), "0,True,False,0,-3,-3");
}

// Check 6 with a system (the player run covers a game with audio disabled): the output settings,
// and the deprecated speaker-mode setter applying its configuration.
TEST_F(AudioCalls, OutputSettingsReadTheSystemAndTheDeprecatedSpeakerModeSetterApplies)
{
    AudioManager& manager = *GetAudioManager();
    EXPECT_EQ(Case("outputSampleRate"), "48000");
    const AudioConfiguration active = manager.GetConfiguration();
    EXPECT_EQ(Case("configuration"), std::to_string(active.speakerMode) + "," + std::to_string(active.dspBufferSize) +
                                         ",48000," + std::to_string(active.realVoiceCount) + "," +
                                         std::to_string(active.virtualVoiceCount));
    const std::string deprecated = "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio "
                                   "project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.";
    Logged mono = CaseLogged("speakerModeMono");
    EXPECT_EQ(mono.Count(LogType_Warning, deprecated), 1u);
    EXPECT_EQ(manager.GetConfiguration().speakerMode, 1) << "the configuration was applied";
    EXPECT_EQ(mono.result, "1");
    CaseLogged("speakerModeStereo");
    EXPECT_EQ(manager.GetConfiguration().speakerMode, 2);
}
// A behaviour destroyed while the mixer thread runs its OnAudioFilterRead: the destruction waits
// until the callback has left, and no callback follows it.
TEST_F(AudioCalls, ABehaviourDestroyedWhileItsFilterRunsWaitsForTheCallbackToLeave)
{
    AudioManager& manager = *GetAudioManager();
    ASSERT_EQ(Case("slowSpeaker"), "ok");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ProbeInt("SlowEntered") == ProbeInt("SlowLeft") && std::chrono::steady_clock::now() < deadline)
    {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(ProbeInt("SlowEntered"), ProbeInt("SlowLeft")) << "the mixer is inside the script's callback";
    ASSERT_EQ(Case("destroySlow"), "ok");
    const int entered = ProbeInt("SlowEntered");
    EXPECT_EQ(ProbeInt("SlowLeft"), entered) << "the callback finished before its behaviour went";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    manager.Update();
    EXPECT_EQ(ProbeInt("SlowEntered"), entered) << "no callback after the destruction";
}
} // namespace audiocalls
namespace videocalls
{
std::string Case(const char* what)
{
    ScriptingInvocation call(kAssembly, "", "VideoTexturesProbe", "Run");
    call.AddString(what);
    return audiocalls::Text(call.Invoke());
}

class VideoCalls : public AudioLive
{
protected:
    void SetUp() override { ASSERT_TRUE(s_Started) << s_LoadConsole; }
};

// Check 6: the table holds the 20 webcam and then the 9 movie names, each bound, and every call
// the two managed classes declare is one of them.
TEST_F(VideoCalls, TheTableHolds20WebcamAnd9MovieNamesAndEveryDeclarationIsOne)
{
    const char* const* names = GetVideoTextureScriptingCallNames();
    const void* const* functions = GetVideoTextureScriptingCallFunctions();
    std::set<std::string> table;
    size_t count = 0, webcam = 0, movie = 0;
    for (; names[count] != nullptr; ++count)
    {
        EXPECT_NE(functions[count], nullptr) << names[count];
        const std::string name = names[count];
        EXPECT_TRUE(table.insert(name).second) << "twice: " << name;
        if (name.rfind("NimboEngine.WebCamTexture::", 0) == 0)
        {
            EXPECT_EQ(movie, 0u) << "webcam calls come first: " << name;
            ++webcam;
        }
        else if (name.rfind("NimboEngine.MovieTexture::", 0) == 0)
            ++movie;
        else
            ADD_FAILURE() << "not a video texture call: " << name;
    }
    EXPECT_EQ(webcam, 20u);
    EXPECT_EQ(movie, 9u);
    EXPECT_STREQ(names[0], "NimboEngine.WebCamTexture::Internal_CreateWebCamTexture");
    std::set<std::string> declared;
    std::istringstream lines(Case("declared"));
    for (std::string line; std::getline(lines, line);)
        declared.insert(line);
    EXPECT_EQ(declared, table);
}

// Check 6 on a 640 x 480 fake camera: the device list, the pixel reads and their refusals, the
// requests (kept until the next Play after a Stop), and a stopped or destroyed texture.
TEST_F(VideoCalls, PixelReadsAnswerTheTexturesSizeAndRefuseWrongLengthsAndBlocksNoTextureHolds)
{
    host::ScopedFakeVideoCapture fake;
    host::FakeCamera camera;
    camera.name = "Desk Cam";
    host::VideoCaptureCapability large;
    large.minWidth = large.maxWidth = 640;
    large.minHeight = large.maxHeight = 480;
    large.widthStep = large.heightStep = 1;
    large.minFrameInterval = 333333;
    large.maxFrameInterval = 10000000;
    host::VideoCaptureCapability small = large;
    small.minWidth = small.maxWidth = 320;
    small.minHeight = small.maxHeight = 240;
    camera.capabilities = {large, small};
    host::FakeCamera second;
    second.name = "Desk Cam";
    second.capabilities = {large};
    fake.capture.cameras.push_back(&camera);
    fake.capture.cameras.push_back(&second);

    EXPECT_EQ(Case("start"), "2,Desk Cam,True,Desk Cam 1,True,Desk Cam,True,640x480");
    EXPECT_EQ(camera.openCount.load(), 1);
    EXPECT_EQ(Case("pixels32Null"), "307200");
    EXPECT_EQ(Case("pixels32Same"), "True");
    {
        LogCapture log;
        EXPECT_EQ(Case("pixels32Wrong"), "null");
        EXPECT_TRUE(log.Contains("Input color array length needs to match width * height, but 10 != 640 * 480"));
    }
    EXPECT_EQ(Case("pixelsHuge"), "null") << "the element count overflows";
    EXPECT_EQ(Case("pixelsWide"), "null") << "a block past the image is not allocated";
    EXPECT_EQ(Case("pixelsBlock"), "12,0");
    EXPECT_EQ(Case("requests"), "320x240@15.5,Elsewhere,0,False");
    EXPECT_EQ(camera.openCount.load(), 1) << "requests wait for the next Play";
    {
        LogCapture log;
        EXPECT_EQ(Case("stopped"), "False,0,4");
        EXPECT_TRUE(log.Contains("Cannot get pixels when webcam is not running"));
    }
    EXPECT_EQ(camera.closeCount.load(), 1);
    EXPECT_EQ(Case("replay"), "True,320x240");
    EXPECT_EQ(camera.openCount.load(), 2);
    EXPECT_EQ(camera.setWidth, 320);
    EXPECT_EQ(camera.setHeight, 240);
    EXPECT_EQ(camera.setFrameInterval, 666666) << "15 frames a second";
    EXPECT_EQ(Case("destroyedCamera"), "System.NullReferenceException: ");
}

// Check 6 for movies: the duration is -1 before a movie is known, and a destroyed movie raises.
TEST_F(VideoCalls, AMovieWithoutDataHasNoDurationAndADestroyedOneRaises)
{
    MovieTexture* movie = static_cast<MovieTexture*>(
        Object::Produce(TypeOf<MovieTexture>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    movie->Reset();
    movie->AwakeFromLoad(kDidLoadFromCode);
    ScriptingInvocation call(kAssembly, "", "VideoTexturesProbe", "Movie");
    call.AddObject(ScriptingWrapperFor(movie));
    const std::string answer = audiocalls::Text(call.Invoke());
    EXPECT_EQ(answer.substr(0, answer.find('|')), "-1,False,False");
    EXPECT_EQ(answer.substr(answer.rfind('|') + 1), "System.NullReferenceException");
}
} // namespace videocalls
} // namespace

// The audio module and the audio manager over the real kit: its non-realtime mixer (blocks mixed
// on the test's thread), fake driver lists for the failure paths and its call trace, with the
// engine's allocator and file system under the kit's callbacks.
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using namespace audiotests;

// Cuts a traced call at its first parenthesis: "System::set3DSettings(0, 1, 3) = 0" becomes
// "System::set3DSettings". Text without one comes back whole, since substr up to npos takes
// everything.
std::string NameOf(const std::string& call)
{
    return call.substr(0, call.find('('));
}

class AudioManagerTest : public AudioEngineTest
{
protected:
    // Asks the kit for the block length it really runs with, which need not be the one requested.
    // The manager must be awake and have a system, as neither pointer is checked.
    unsigned BufferLength() const
    {
        unsigned length = 0;
        manager->GetFMODSystem()->getDSPBufferSize(&length, nullptr);
        return length;
    }
};

// Takes the module through three states: no manager in the slot, a woken manager, and the
// interface destroyed and made again.
TEST_F(AudioManagerTest, TheModuleFillsItsThreeSlotsAndAnswersForAMissingManager)
{
    // The engine start ran the module's initialize.
    ASSERT_NE(GetAudioModule(), nullptr);
    // The slot numbers are themselves under test: a hook stored in another slot would run at
    // another point of the player loop.
    EXPECT_EQ(GetPlayerLoopHooks()[34], &AudioModuleFixedUpdateHook);
    EXPECT_EQ(GetPlayerLoopHooks()[68], &AudioModuleUpdateHook);
    EXPECT_EQ(GetPlayerLoopHooks()[77], &VideoTextureUpdateHook);
    AudioModuleInterface& audio = *GetAudioModule();
    // No manager is in its slot yet, so the interface has to answer by itself: disabled, no
    // drivers, no switch made.
    EXPECT_TRUE(audio.IsAudioDisabled());
    EXPECT_EQ(audio.GetNumOutputDrivers(), 0);
    EXPECT_FALSE(audio.SetOutputDevice(nullptr));

    // The fixed update reaches the manager only while the world plays.
    drivers.Add("Speakers");
    AudioManager& audioManager = MakeManager();
    // A plain counter plays the listener. The lambda has no capture, so that it converts to the
    // node's function pointer, and it reaches the counter through owner alone.
    int fixedUpdates = 0;
    AudioListNode listener;
    listener.owner = &fixedUpdates;
    listener.fixedUpdate = [](void* owner) { ++*static_cast<int*>(owner); };
    audioManager.AddAudioListener(listener);
    audioManager.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FALSE(audio.IsAudioDisabled());
    EXPECT_EQ(audio.GetNumOutputDrivers(), 1);
    // The flag belongs to the player loop and not to this test, so its value is kept and put back
    // below.
    const bool playing = GetPlayerLoopFlags().worldPlaying;
    GetPlayerLoopFlags().worldPlaying = false;
    AudioModuleFixedUpdateHook();
    EXPECT_EQ(fixedUpdates, 0);
    GetPlayerLoopFlags().worldPlaying = true;
    AudioModuleFixedUpdateHook();
    EXPECT_EQ(fixedUpdates, 1);
    GetPlayerLoopFlags().worldPlaying = playing;
    // The node is a local linked into the manager's list, so it has to leave the list before it
    // goes out of scope.
    listener.Unlink();

    // Clean-up empties the slots before the interface goes.
    DestroyAudioModuleInterface();
    EXPECT_EQ(GetAudioModule(), nullptr);
    for (int slot : {34, 68, 77})
        EXPECT_EQ(GetPlayerLoopHooks()[slot], nullptr) << slot;
    // Made again so that the module is there for whatever runs next. One hook is enough to show
    // that the slots are filled anew.
    CreateAudioModuleInterface();
    EXPECT_EQ(GetPlayerLoopHooks()[68], &AudioModuleUpdateHook);
}

TEST_F(AudioManagerTest, SettingsAreStoredInOrderWithTheirAlignmentAndClampedOnLoad)
{
    AudioManager& stored = MakeManager();
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &stored, 0);
    stored.VirtualTransfer(generate);
    EXPECT_EQ(std::string(tree.Root().Name()), "Base");
    EXPECT_EQ(std::string(tree.Root().Type()), "AudioManager");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    // The order matters as much as the names: the 44 bytes written below are accounted for by
    // values and padding alone, so a reader depends on the fields coming in this sequence.
    const std::vector<std::string> expected = {"m_Volume",
                                               "Rolloff Scale",
                                               "Doppler Factor",
                                               "Default Speaker Mode",
                                               "m_SampleRate",
                                               "m_DSPBufferSize",
                                               "m_VirtualVoiceCount",
                                               "m_RealVoiceCount",
                                               "m_SpatializerPlugin",
                                               "m_DisableAudio",
                                               "m_VirtualizeEffects"};
    EXPECT_EQ(names, expected);

    // Eight 4-byte fields, then a 3-character plug-in name (length word and text) padded from 39
    // to 40, then the two booleans padded from 42 to 44.
    stored.m_SpatializerPlugin = "abc";
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer;
    writer.SetupWrite(sink);
    stored.VirtualTransfer(writer);
    writer.CompleteWriting();
    EXPECT_EQ(bytes.size(), 44u);

    // One clamp: the value put in through the member pointer and the value CheckConsistency must
    // leave there. The field name serves only the failure message.
    struct Case
    {
        const char* field;
        int32_t AudioManager::*member;
        int32_t stored;
        int32_t loaded;
    };
    // The rows fix these ranges: speaker mode 1 to 7, real voices 1 to 255, virtual voices 1 to
    // 4095, sample rate 0 to 96000, and at most 8192 for the DSP buffer.
    const Case cases[] = {
        {"Default Speaker Mode", &AudioManager::m_DefaultSpeakerMode, 0, 1},
        {"Default Speaker Mode", &AudioManager::m_DefaultSpeakerMode, 9, 7},
        {"m_RealVoiceCount", &AudioManager::m_RealVoiceCount, 300, 255},
        {"m_RealVoiceCount", &AudioManager::m_RealVoiceCount, 0, 1},
        {"m_VirtualVoiceCount", &AudioManager::m_VirtualVoiceCount, 0, 1},
        {"m_VirtualVoiceCount", &AudioManager::m_VirtualVoiceCount, 5000, 4095},
        {"m_SampleRate", &AudioManager::m_SampleRate, 100000, 96000},
        {"m_SampleRate", &AudioManager::m_SampleRate, -5, 0},
        {"m_DSPBufferSize", &AudioManager::m_DSPBufferSize, 9000, 8192},
    };
    for (const Case& row : cases)
    {
        // Back to the defaults for each row, so a value left by the row before cannot affect this
        // one.
        stored.Reset();
        stored.*row.member = row.stored;
        stored.CheckConsistency();
        EXPECT_EQ(stored.*row.member, row.loaded) << row.field << " " << row.stored;
    }
    // The two floats do not fit the table, whose member pointers are for int32_t. A volume of 1.5
    // comes down to 1 and a rolloff of 11 to 10.
    stored.Reset();
    stored.m_Volume = 1.5f;
    stored.m_RolloffScale = 11.0f;
    stored.CheckConsistency();
    EXPECT_EQ(stored.m_Volume, 1.0f);
    EXPECT_EQ(stored.m_RolloffScale, 10.0f);
}

TEST_F(AudioManagerTest, SetUpCallsTheKitInOrderAndBuildsTheFourGroupTree)
{
    drivers.Add("Speakers");
    AudioManager& audio = MakeManager();
    // Differs from the default of 1, so the 3 in the set3DSettings call below can only come from
    // the stored setting.
    audio.m_RolloffScale = 3.0f;
    // Must exist before the awake, or the first kit calls of the set-up would be missing from the
    // trace.
    audiokit::CallTraceRecorder trace;
    audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    std::vector<std::string> calls = trace.Calls();
    std::vector<std::string> names;
    for (const std::string& call : calls)
        names.push_back(NameOf(call));
    // What the set-up calls, in order (other calls may fall between them).
    const std::vector<std::string> order = {"Debug_GetLevel",
                                            "Memory_Initialize",
                                            "System_Create",
                                            "System::setFileSystem",
                                            "System::getVersion",
                                            "System::setStreamBufferSize",
                                            "System::setCallback",
                                            "System::set3DRolloffCallback",
                                            "System::getNumDrivers",
                                            "System::setSpeakerMode",
                                            "System::setDSPBufferSize",
                                            "System::setSoftwareFormat",
                                            "System::setSoftwareChannels",
                                            "System::init",
                                            "System::getMasterChannelGroup",
                                            "System::createDSP",
                                            "ChannelGroup::addDSP",
                                            "System::createChannelGroup",
                                            "System::createChannelGroup",
                                            "System::createChannelGroup",
                                            "System::createChannelGroup",
                                            "ChannelGroup::addGroup",
                                            "ChannelGroup::addGroup",
                                            "ChannelGroup::addGroup",
                                            "ChannelGroup::addGroup",
                                            "System::set3DSettings"};
    // The index only moves forward and steps past each match, so the four createChannelGroup
    // entries need four separate calls. If a name is missing, the index runs to the end and the
    // assertion names it.
    size_t at = 0;
    for (const std::string& name : order)
    {
        while (at < names.size() && names[at] != name)
            ++at;
        ASSERT_LT(at, names.size()) << "missing in order: " << name;
        ++at;
    }
    // The first traced call of that name with its arguments and result, or an empty string if
    // there was none.
    auto callOf = [&](const std::string& name)
    {
        for (const std::string& call : calls)
            if (NameOf(call) == name)
                return call;
        return std::string();
    };
    EXPECT_NE(callOf("Memory_Initialize").find("4294967295"), std::string::npos)
        << callOf("Memory_Initialize");
    EXPECT_NE(callOf("System::setFileSystem").find(", -1) = 0"), std::string::npos)
        << callOf("System::setFileSystem");
    EXPECT_EQ(callOf("System::setStreamBufferSize"), "System::setStreamBufferSize(64000, 8) = 0");
    EXPECT_EQ(callOf("System::set3DSettings"), "System::set3DSettings(0, 1, 3) = 0");
    const std::vector<std::string> created = trace.CallsStartingWith({"System::createChannelGroup"});
    // The walk above lets extra calls through, so the exact count is checked here; a fifth group
    // would fail.
    ASSERT_EQ(created.size(), 4u);
    EXPECT_NE(created[0].find("\"FX_IgnoreVol\""), std::string::npos);
    EXPECT_NE(created[1].find("\"FX_UseVol\""), std::string::npos);
    EXPECT_NE(created[2].find("\"NoFX_IgnoreVol\""), std::string::npos);
    EXPECT_NE(created[3].find("\"NoFX_UseVol\""), std::string::npos);

    auto parentOf = [](FMOD::ChannelGroup* group)
    {
        FMOD::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    };
    // Two branches hang below the master group, and in each the UseVolume group sits inside the
    // IgnoreVolume group. A volume set on the inner group therefore leaves sounds played directly
    // in the outer one alone.
    EXPECT_EQ(parentOf(audio.GetChannelGroup_FX_IgnoreVolume()), audio.GetChannelGroup_FMODMaster());
    EXPECT_EQ(parentOf(audio.GetChannelGroup_FX_UseVolume()), audio.GetChannelGroup_FX_IgnoreVolume());
    EXPECT_EQ(parentOf(audio.GetChannelGroup_NoFX_IgnoreVolume()), audio.GetChannelGroup_FMODMaster());
    EXPECT_EQ(parentOf(audio.GetChannelGroup_NoFX_UseVolume()), audio.GetChannelGroup_NoFX_IgnoreVolume());
    // The group's DSP head must be the master DSP itself, so that everything mixed into the master
    // group passes through it.
    FMOD::DSP* head = nullptr;
    audio.GetChannelGroup_FMODMaster()->getDSPHead(&head);
    EXPECT_EQ(head, audio.GetMasterDSP());
    char name[32] = {};
    audio.GetMasterDSP()->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");
    EXPECT_FALSE(LoggedContaining("FMOD failed"));

    // The output is set up once: a hundred updates make no second init.
    for (int frame = 0; frame < 100; ++frame)
        audio.Update();
    // The recorder has been running since before the awake, so the one init counted here is that
    // of the set-up.
    EXPECT_EQ(trace.CallsStartingWith({"System::init"}).size(), 1u);
}

// Four separate openings. The first three destroy their manager, so that the next block starts
// without a system.
TEST_F(AudioManagerTest, OutputFailuresFallBackToTheNullOutputOrLeaveAudioDisabled)
{
    {
        // No driver: the null output runs, silently.
        AudioManager& audio = MakeManager();
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_UNKNOWN;
        audio.GetFMODSystem()->getOutput(&output);
        EXPECT_EQ(output, FMOD_OUTPUTTYPE_NOSOUND);
        // Mixing two blocks shows that the null output really runs, not merely that a system was
        // created.
        EXPECT_EQ(audiokit::MixBlocks(audio.GetFMODSystem(), 2, nullptr), FMOD_OK);
        EXPECT_FALSE(LoggedContaining("FMOD failed"));
        DestroyManager();
    }
    {
        // Disabled in the settings: no system, no DSP time.
        AudioManager& audio = MakeManager();
        audio.m_DisableAudio = true;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(audio.GetFMODSystem(), nullptr);
        EXPECT_EQ(audio.GetDSPTime(), 0.0);
        DestroyManager();
    }
    // Added only now, because the first block needs an empty driver list.
    drivers.Add("Speakers");
    {
        // The device refuses its first init: the null output is tried once.
        drivers.FailNextOpens({FMOD_ERR_OUTPUT_INIT});
        audiokit::CallTraceRecorder trace;
        AudioManager& audio = MakeManager();
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        EXPECT_TRUE(LoggedContaining(
            "FMOD failed to initialize the output device, attempting to initialize the null output."));
        const std::vector<std::string> outputs =
            trace.CallsStartingWith({"System::setOutput", "System::init"});
        // At least three calls: the refused init, then the retry as the last two. The retry has to
        // select the null output before its init, since the init opens whichever output is
        // selected.
        ASSERT_GE(outputs.size(), 3u);
        EXPECT_EQ(outputs[outputs.size() - 2], "System::setOutput(2) = 0");
        EXPECT_EQ(NameOf(outputs.back()), "System::init");
        // Running on the null output counts as success, so the setting stays false, unlike in the
        // next block.
        EXPECT_FALSE(audio.m_DisableAudio);
        DestroyManager();
    }
    {
        // Exclusive access: both inits refused with the output format error.
        Logged().clear();
        // One refusal for the device and one for the null output use up both attempts, so no
        // system is left.
        drivers.FailNextOpens({FMOD_ERR_OUTPUT_FORMAT});
        drivers.FailNextNullOutputOpens({FMOD_ERR_OUTPUT_FORMAT});
        AudioManager& audio = MakeManager();
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(audio.GetFMODSystem(), nullptr);
        EXPECT_TRUE(LoggedContaining(
            "FMOD failed to initialize. This may be because your sound card is configured "
            "to give applications exclusive access, thus preventing Nimbo from using this "
            "device. You can change this in Control Panel > Audio Devices and Sound Themes > "
            "Playback Device > Properties > Options ... "));
        // The manager sets this itself after the second failure. It is what makes the second awake
        // below open nothing.
        EXPECT_TRUE(audio.m_DisableAudio);
        // Audio stays off: waking it again opens nothing.
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(audio.GetFMODSystem(), nullptr);
    }
}

TEST_F(AudioManagerTest, TheControlPanelSpeakerModeAndRefusedFormatsFallBackAsConfigured)
{
    // The reference is kept because the second block changes this same driver.
    audiokit::AudioDriverDescription& speakers = drivers.Add("Speakers");
    speakers.controlPanelSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    speakers.maxRate = 48000;
    {
        AudioManager& audio = MakeManager();
        // Both requests exceed the driver. The kit runs in stereo, yet GetConfiguration still
        // gives the 7.1 that was asked for; the sample rate it gives is the 48000 in use, not the
        // 96000 requested.
        audio.m_DefaultSpeakerMode = FMOD_SPEAKERMODE_7POINT1;
        audio.m_SampleRate = 96000;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        audio.GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
        const AudioConfiguration configuration = audio.GetConfiguration();
        EXPECT_EQ(configuration.speakerMode, FMOD_SPEAKERMODE_7POINT1);
        EXPECT_EQ(configuration.sampleRate, 48000) << "the output's own rate";
        // Coming down to what the driver allows is no error and logs nothing. The front() is
        // evaluated only if the check fails, when the log has at least one entry.
        EXPECT_TRUE(Logged().empty()) << Logged().front();
        DestroyManager();
    }
    {
        // A driver that takes stereo only, asked for mono below the control panel's mode.
        speakers.controlPanelSpeakerMode = FMOD_SPEAKERMODE_7POINT1;
        // One bit for each speaker mode. With only the stereo bit set, mono is refused although it
        // is below the 7.1 of the control panel.
        speakers.speakerModeMask = 1u << FMOD_SPEAKERMODE_STEREO;
        AudioManager& audio = MakeManager();
        audio.m_DefaultSpeakerMode = FMOD_SPEAKERMODE_MONO;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        EXPECT_TRUE(
            LoggedContaining("FMOD could not set speaker mode to the one specified in the project settings. "
                             "Falling back to stereo."));
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        audio.GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(mode, FMOD_SPEAKERMODE_STEREO);
    }
}

TEST_F(AudioManagerTest, PausedTicksKeepTheDSPTimeStillAndTheMasterDSPCountsEveryBlock)
{
    drivers.Add("Speakers");
    AudioManager& audio = MakeManager();
    // At 48000 a block of 480 samples lasts 10 ms, so 10 blocks are 4800 ticks or 0.1 s.
    audio.m_SampleRate = 48000;
    audio.m_DSPBufferSize = 480;
    audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(audio.GetFMODSystem(), nullptr);
    FMOD::System* system = audio.GetFMODSystem();
    // Every tick count up to the new configuration rests on this length, so the test stops here if
    // the kit chose another.
    ASSERT_EQ(BufferLength(), 480u);

    // The record is shared and need not start from zero, so only the difference is checked.
    const uint64_t tick = GetHostTimingRecord().dspTick.load();
    ASSERT_EQ(audiokit::MixBlocks(system, 10, nullptr), FMOD_OK);
    EXPECT_EQ(GetHostTimingRecord().dspTick.load() - tick, 4800u);
    const double before = audio.GetDSPTime();
    EXPECT_DOUBLE_EQ(before, 4800.0 / 48000.0);

    // The mixer goes on during the pause, and its clock advances by 200 * 480 = 96000 ticks.
    // GetDSPTime leaves them out while the pause lasts; at the resume they are booked in
    // GetPausedTicks, so the time goes on from the same point.
    audio.SetApplicationPause(true);
    ASSERT_EQ(audiokit::MixBlocks(system, 200, nullptr), FMOD_OK); // 2 s
    EXPECT_DOUBLE_EQ(audio.GetDSPTime(), before);
    audio.SetApplicationPause(false);
    EXPECT_EQ(audio.GetPausedTicks(), 96000u);
    EXPECT_DOUBLE_EQ(audio.GetDSPTime(), before);
    ASSERT_EQ(audiokit::MixBlocks(system, 1, nullptr), FMOD_OK);
    // The one block after the resume adds 0.01 s. If the paused ticks were lost, the time would
    // jump by 2 s more.
    EXPECT_DOUBLE_EQ(audio.GetDSPTime(), before + 480.0 / 48000.0);

    // The record says paused while the player is not running.
    const int32_t state = GetPlayerPauseState();
    SetPlayerPauseState(2);
    audio.Update();
    // Paused is added to playing and does not replace it: 1 | 2 = 3.
    EXPECT_EQ(GetHostTimingRecord().flags.load(), kHostTimingPlaying | kHostTimingPaused);
    EXPECT_EQ(GetHostTimingRecord().sampleRate.load(), 48000u);
    SetPlayerPauseState(state);
    audio.Update();
    EXPECT_EQ(GetHostTimingRecord().flags.load(), kHostTimingPlaying);

    // A new configuration re-creates the output with blocks of 512.
    AudioConfiguration configuration = audio.GetConfiguration();
    configuration.dspBufferSize = 512;
    ASSERT_TRUE(audio.SetConfiguration(configuration));
    ASSERT_EQ(BufferLength(), 512u);
    // Read again after the reload, so that only blocks of the new output are counted: 3 * 512 =
    // 1536.
    const uint64_t reloaded = GetHostTimingRecord().dspTick.load();
    ASSERT_EQ(audiokit::MixBlocks(audio.GetFMODSystem(), 3, nullptr), FMOD_OK);
    EXPECT_EQ(GetHostTimingRecord().dspTick.load() - reloaded, 3u * 512u);
}

TEST_F(AudioManagerTest, ScheduledSourcesStartOnTheDSPClockAndJoinThePlayingList)
{
    drivers.Add("Speakers");
    AudioManager& audio = MakeManager();
    audio.m_SampleRate = 48000;
    audio.m_DSPBufferSize = 480;
    audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(audio.GetFMODSystem(), nullptr);
    // A pause from the clock's very first tick counts too.
    audio.SetApplicationPause(true);
    ASSERT_EQ(audiokit::MixBlocks(audio.GetFMODSystem(), 100, nullptr), FMOD_OK); // 48000 paused ticks
    audio.SetApplicationPause(false);

    // Plays an audio source: startAt keeps the clock value it is given and updateChannels counts
    // its calls. Both find their Source through the node's owner.
    struct Source
    {
        AudioListNode node;
        uint64_t start = 0;
        int updates = 0;
    } delayed, absolute;
    for (Source* source : {&delayed, &absolute})
    {
        source->node.owner = source;
        source->node.startAt = [](void* owner, uint64_t clock)
        { static_cast<Source*>(owner)->start = clock; };
        source->node.updateChannels = [](void* owner) { ++static_cast<Source*>(owner)->updates; };
    }
    // The sign picks the scale. The negative time is a delay from now, 0.5 * 48000 = 24000 ticks;
    // the positive one is a point in DSP time.
    audio.ScheduleSource(delayed.node, -0.5);
    audio.ScheduleSource(absolute.node, 3.0);
    // Nothing is mixed between here and the update, so the update works from this same clock
    // value.
    const uint64_t now = audio.GetDSPClock();
    audio.Update();
    EXPECT_EQ(delayed.start, now + 24000);
    // Three seconds of DSP time are 144000 ticks, but the kit's clock also ran through the 48000
    // paused ones, so the start is at 192000. Without that correction the source would start a
    // second early.
    EXPECT_EQ(absolute.start, 3u * 48000u + 48000u);
    // The update that starts a source also updates its channels, so each has counted one by now.
    EXPECT_EQ(delayed.updates, 1);
    EXPECT_EQ(absolute.updates, 1);
    // Both play now: a pause change updates them, and no second start is made.
    delayed.start = 0;
    audio.SetListenerPause(true);
    EXPECT_EQ(delayed.updates, 2);
    EXPECT_EQ(delayed.start, 0u);
    // Both nodes have moved to the playing list, and being locals they must be unlinked before the
    // function ends.
    audio.RemoveAudioSource(delayed.node);
    audio.RemoveAudioSource(absolute.node);
}

TEST_F(AudioManagerTest, NestedConfigurationNotificationsStopAfterTwoAndTheDepthUnwinds)
{
    drivers.Add("Speakers");
    AudioManager& audio = MakeManager();
    audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    // Static, so that the handler reaches them without a capture. They are set again below because
    // statics keep their values if the test runs more than once in a process.
    static int s_Handled = 0;
    static int s_Nest = 0;
    s_Handled = 0;
    s_Nest = 0;
    // A handler that changes the configuration again from inside its notification.
    auto nesting = []
    {
        ++s_Handled;
        // The request has to come before the nested call, because a notification with nothing
        // pending calls no handler. The counter bounds the nesting in case the manager fails to
        // stop it.
        if (s_Nest-- > 0)
        {
            GetAudioManager()->RequestConfigurationChanged(false);
            GetAudioManager()->InvokeConfigurationChanged();
        }
    };
    GetEngineEventCallbacks().audioManagerEvent.Register(nesting);
    s_Nest = 5;
    audio.RequestConfigurationChanged(false);
    audio.InvokeConfigurationChanged();
    // The outer notification and the first nested one each run the handler. The next is refused
    // although s_Nest, down from 5 to 3, would allow more.
    EXPECT_EQ(s_Handled, 2) << "the third nested notification calls no handler";
    EXPECT_TRUE(
        LoggedContaining("It appears that OnAudioConfigurationChanged is being called recursively and "
                         "therefore the calls have been aborted after two recursions. Use the "
                         "deviceWasChanged argument to only call AudioSettings.SetConfiguration in response "
                         "to device changes."));
    // Every way out, the refused one included, gave its level back: a new notification is heard.
    Logged().clear();
    s_Handled = 0;
    s_Nest = 0;
    audio.RequestConfigurationChanged(false);
    audio.InvokeConfigurationChanged();
    EXPECT_EQ(s_Handled, 1);
    EXPECT_TRUE(Logged().empty());
    // Nothing pending, nothing heard.
    audio.InvokeConfigurationChanged();
    EXPECT_EQ(s_Handled, 1);
    // The event outlives this test, and a handler left registered would be called by later
    // notifications.
    GetEngineEventCallbacks().audioManagerEvent.Unregister(nesting);
}

TEST_F(AudioManagerTest, FileCallbacksAnswerTheKitsCodesOverTheEngineFileSystem)
{
    // mkdtemp replaces the six X characters in place, so from then on this string is the name of
    // the directory.
    std::string pattern = TemporaryPath("nimbo-audio-files-XXXXXX");
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string path = std::string(pattern) + "/ten.bin";
    // The stream is a temporary that closes at the end of the statement, so all ten bytes are in
    // the file before Open reports its size.
    std::ofstream(path, std::ios::binary) << "0123456789";

    unsigned int size = 0;
    void* handle = nullptr;
    ASSERT_EQ(audiocallbacks::Open(path.c_str(), 0, &size, &handle, nullptr), FMOD_OK);
    EXPECT_EQ(size, 10u);
    char buffer[16] = {};
    unsigned int read = 0;
    EXPECT_EQ(audiocallbacks::Read(handle, buffer, 4, &read, nullptr), FMOD_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(audiocallbacks::Seek(handle, 7, nullptr), FMOD_OK);
    // From position 7 only three of the ten bytes remain. The request for 8 delivers those three
    // together with the end-of-file code, so the byte count has to be read even when the result is
    // not FMOD_OK.
    EXPECT_EQ(audiocallbacks::Read(handle, buffer, 8, &read, nullptr), FMOD_ERR_FILE_EOF);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(audiocallbacks::Close(handle, nullptr), FMOD_OK);

    EXPECT_EQ(
        audiocallbacks::Open((std::string(pattern) + "/missing.bin").c_str(), 0, &size, &handle, nullptr),
        FMOD_ERR_FILE_NOTFOUND);
    // A null handle gets an error code from all three callbacks instead of being used.
    EXPECT_EQ(audiocallbacks::Read(nullptr, buffer, 1, &read, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(audiocallbacks::Seek(nullptr, 0, nullptr), FMOD_ERR_INTERNAL);
    EXPECT_EQ(audiocallbacks::Close(nullptr, nullptr), FMOD_ERR_INTERNAL);
    // The file goes first, since rmdir removes only an empty directory.
    std::remove(path.c_str());
    rmdir(pattern.c_str());

    // The kit's failures pass through unchanged, with the call named.
    Logged().clear();
    // The file name, line and call text are made up: they only have to turn up in the message in
    // their places. The result comes back as it went in, which lets the macro wrap a call inside
    // an expression.
    EXPECT_EQ(CheckFMODResult(FMOD_ERR_FILE_EOF, "Audio.cpp", 12, "sound->readData()"), FMOD_ERR_FILE_EOF);
    ASSERT_EQ(Logged().size(), 1u);
    EXPECT_EQ(Logged()[0], std::string("Audio.cpp(12) : Error executing sound->readData() (") +
                               FMOD_ErrorString(FMOD_ERR_FILE_EOF) + ")");
    EXPECT_EQ(CheckFMODResult(FMOD_OK, "Audio.cpp", 13, "ok()"), FMOD_OK);
    EXPECT_EQ(Logged().size(), 1u);
}

TEST_F(AudioManagerTest, ADeviceChangeWhoseSwitchFailsResetsTheSystemAtTheNextUpdate)
{
    // Speakers stays driver 0 throughout, so there is a device to switch to when driver 1,
    // Headphones, is removed.
    drivers.Add("Speakers");
    drivers.Add("Headphones");
    AudioManager& audio = MakeManager();
    audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(audio.GetFMODSystem(), nullptr);
    // Made after the awake, so the trace holds no init from the set-up, and the counts of 0 and 1
    // below are those of reloads.
    audiokit::CallTraceRecorder trace;
    // A removal whose switch to the default device goes through: a configuration change, no reset.
    drivers.Remove(1);
    audio.Update();
    EXPECT_FALSE(LoggedContaining("Default audio device was changed"));
    EXPECT_EQ(trace.CallsStartingWith({"System::init"}).size(), 0u);

    drivers.Add("Headphones");
    // A single refusal, queued after the first switch has gone through. The second switch uses it
    // up, so the reload that follows can open the device.
    drivers.FailNextOpens({FMOD_ERR_OUTPUT_INIT});
    drivers.Remove(1);
    audio.Update();
    EXPECT_TRUE(
        LoggedContaining(std::string("Default audio device was changed, but the audio system failed to "
                                     "initialize it (") +
                         FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT) + "). Attempting to reset sound system."));
    EXPECT_EQ(trace.CallsStartingWith({"System::init"}).size(), 1u) << "the reload";
    EXPECT_NE(audio.GetFMODSystem(), nullptr);
}
} // namespace

namespace
{
// The lock names in the order they were taken. They are kept at file level because the recorder is
// a plain function that is given nothing but the name.
std::vector<std::string> s_LocksTaken;
void RecordLockTaken(const char* lock)
{
    s_LocksTaken.push_back(lock);
}
} // namespace

// The script buffer pool: made once on first use, its arrays re-made after an assembly reload,
// the filter lock always taken before the reader lock; with audio disabled it takes nothing.
TEST_F(AudioManagerTest, TheScriptBufferPoolTakesTheFilterLockBeforeTheReaderLockAtEachInit)
{
    drivers.Add("Speakers");
    AudioManager& audioManager = MakeManager();
    audioManager.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(audioManager.GetFMODSystem(), nullptr);
    s_LocksTaken.clear();
    // In place before the pool is first made, so both inits are heard. The first request gives one
    // filter and reader pair, the second request gives none, and the assembly reload gives another
    // pair, which makes the four entries expected below.
    ScriptingBufferPool::SetLockRecorder(&RecordLockTaken);
    ScriptingBufferPool* pool = audioManager.GetScriptingBufferPool();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(audioManager.GetScriptingBufferPool(), pool) << "made once";
    audioManager.OnAssemblyReload();
    EXPECT_EQ(audioManager.GetScriptingBufferPool(), pool);
    // The recorder is set on the class and not on this pool, so it is taken out before the test
    // ends.
    ScriptingBufferPool::SetLockRecorder(nullptr);
    EXPECT_EQ(s_LocksTaken, (std::vector<std::string>{"filter", "reader", "filter", "reader"}));
    // Without a runtime no array exists: a request of any length is refused.
    EXPECT_EQ(pool->ReaderArray(1), nullptr);
    EXPECT_EQ(pool->FilterArray(1), nullptr);
}

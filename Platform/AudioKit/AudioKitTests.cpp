// The kit's system: error texts, set-up answers, the DSP clock, drivers, the call trace, memory.
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Platform/AudioKit/Fakes/FakeAudioDrivers.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using audiokit::CallTraceRecorder;
using audiokit::CountingMemory;
using audiokit::FakeAudioDrivers;
using audiokit::NonRealtimeScope;

// Owns one system for the length of a test. The constructor uses EXPECT because gtest's ASSERT
// macros return from the enclosing function, which a constructor does not allow; a failed creation
// therefore leaves the pointer to the later calls.
struct SystemHolder
{
    FMOD::System* system = nullptr;
    SystemHolder() { EXPECT_EQ(FMOD::System_Create(&system), FMOD_OK); }
    ~SystemHolder()
    {
        // Null when creation gave nothing, or when a test released the system itself and cleared
        // the pointer so that it is not released twice.
        if (system)
            system->release();
    }
    // Lets tests call the system through the holder; the audiokit helpers take the raw pointer,
    // system.system.
    FMOD::System* operator->() const { return system; }
};

TEST(AudioKit, ErrorStringsAreTheTextsTheEngineQuotes)
{
    // Each row ties the enumerator to its number and to the whole text. The comparison is exact,
    // so the double spaces inside two of the texts count.
    const struct
    {
        FMOD_RESULT code;
        int value;
        const char* text;
    } cases[] = {
        {FMOD_ERR_CHANNEL_ALLOC, 10, "Error trying to allocate a channel."},
        {FMOD_ERR_FILE_COULDNOTSEEK, 20,
         "Couldn't perform seek operation.  This is a limitation of the medium (ie netstreams) or the file format."},
        {FMOD_ERR_FILE_EOF, 22, "End of file unexpectedly reached while trying to read essential data (truncated data?)."},
        {FMOD_ERR_INVALID_HANDLE, 36, "An invalid object handle was used."},
        {FMOD_ERR_INVALID_PARAM, 37, "An invalid parameter was passed to this function."},
        {FMOD_ERR_NOTREADY, 54, "Operation could not be performed because specified sound/DSP connection is not ready."},
        {FMOD_ERR_UNSUPPORTED, 80,
         "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified."},
    };
    for (const auto& entry : cases)
    {
        EXPECT_EQ(static_cast<int>(entry.code), entry.value);
        EXPECT_STREQ(FMOD_ErrorString(entry.code), entry.text) << entry.value;
    }
    // The codes the engine's audio code tests for by value.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, 19);
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, 23);
    EXPECT_EQ(FMOD_ERR_FORMAT, 25);
    EXPECT_EQ(FMOD_ERR_INTERNAL, 33);
    EXPECT_EQ(FMOD_ERR_INVALID_FLOAT, 35);
    EXPECT_EQ(FMOD_ERR_MEMORY, 43);
    EXPECT_EQ(FMOD_ERR_OUTPUT_FORMAT, 59);
    EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, 60);
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, 79);
    // A value outside the enumeration still gets a printable text, so callers can log any result
    // without a null check.
    EXPECT_STREQ(FMOD_ErrorString(static_cast<FMOD_RESULT>(9999)), "Unknown error.");
}

TEST(AudioKit, DebugLevelIsUnsupportedAndUpdateNeedsInit)
{
    unsigned level = 1;
    EXPECT_EQ(FMOD::Debug_GetLevel(&level), FMOD_ERR_UNSUPPORTED);
    EXPECT_EQ(FMOD::Debug_SetLevel(0x09000000), FMOD_ERR_UNSUPPORTED);
    SystemHolder system;
    EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(system->getMasterChannelGroup(&master), FMOD_ERR_UNINITIALIZED);
    // Closing a system that was never initialized succeeds, and the holder still releases it
    // afterwards.
    EXPECT_EQ(system->close(), FMOD_OK);
    FMOD::System* missing = nullptr;
    EXPECT_EQ(FMOD::System_Create(nullptr), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(missing, nullptr);
}

TEST(AudioKit, NullOutputInitializesWithoutDriversAndEachBlockAdvancesTheClockByItsLength)
{
    NonRealtimeScope nonRealtime;
    FakeAudioDrivers drivers; // none: the default output cannot open
    // Declared after the drivers, so it is destroyed before them: the system is gone by the time
    // the driver source is uninstalled.
    SystemHolder system;
    // Starts at a value no list can have, so a count of 0 proves that the call wrote it.
    int count = -1;
    EXPECT_EQ(system->getNumDrivers(&count), FMOD_OK);
    EXPECT_EQ(count, 0);
    // The failed init leaves the system uninitialized: the output and buffer size can still be set
    // below, and a second init succeeds.
    EXPECT_EQ(system->init(512, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_INIT);

    ASSERT_EQ(system->setOutput(FMOD_OUTPUTTYPE_NOSOUND), FMOD_OK);
    EXPECT_EQ(system->getNumDrivers(&count), FMOD_OK);
    // The null output reports one driver of its own although the fake list is empty.
    EXPECT_EQ(count, 1);
    ASSERT_EQ(system->setDSPBufferSize(512, 4), FMOD_OK);
    ASSERT_EQ(system->init(512, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // From here the set-up is frozen: a second init and a new buffer size are both refused, and
    // the length of 512 read back at the end shows that the refused 1024 left no trace.
    EXPECT_EQ(system->init(512, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->setDSPBufferSize(1024, 4), FMOD_ERR_INITIALIZED);
    EXPECT_EQ(system->update(), FMOD_OK);
    // The update just made has not moved the clock; only mixing does.
    EXPECT_EQ(audiokit::DSPClockOf(system.system), 0u);
    // The clock counts sample frames, not bytes or channels: with blocks of 512 it reads 512, 1024
    // and 1536 after the three passes.
    for (unsigned blocks = 1; blocks <= 3; ++blocks)
    {
        audiokit::MixBlocks(system.system, 1, nullptr);
        EXPECT_EQ(audiokit::DSPClockOf(system.system), blocks * 512u);
    }

    int rate = 0, outputs = 0, inputs = 0, bits = 0;
    // The starting values of the format and resampler differ from the expected answers, so an
    // output left unwritten fails the checks.
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_MAX;
    EXPECT_EQ(system->getSoftwareFormat(&rate, &format, &outputs, &inputs, &resampler, &bits), FMOD_OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCMFLOAT);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(inputs, 8);
    EXPECT_EQ(resampler, FMOD_DSP_RESAMPLER_LINEAR);
    EXPECT_EQ(bits, 32);
    unsigned length = 0;
    int buffers = 0;
    EXPECT_EQ(system->getDSPBufferSize(&length, &buffers), FMOD_OK);
    EXPECT_EQ(length, 512u);
    EXPECT_EQ(buffers, 4);
}

TEST(AudioKit, SoftwareFormatAndSpeakerModeFollowWhatTheDriverTakes)
{
    NonRealtimeScope nonRealtime;
    FakeAudioDrivers drivers;
    // A reference into the fake's list. It stays good here because no other driver is added while
    // it is in use.
    audiokit::AudioDriverDescription& stereoOnly = drivers.Add("Stereo card");
    stereoOnly.minRate = stereoOnly.maxRate = 44100;
    // One bit per speaker mode, at the position of the enumerator's value; modes whose bit is
    // clear are refused.
    stereoOnly.speakerModeMask = (1u << FMOD_SPEAKERMODE_MONO) | (1u << FMOD_SPEAKERMODE_STEREO);
    SystemHolder system;
    // The driver's range is 44100 to 44100, so 48000 is refused already at set-up, before init
    // opens anything.
    EXPECT_EQ(system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR),
              FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR), FMOD_OK);
    // A real mode that this driver lacks answers INVALID_SPEAKER, while a value that is no mode at
    // all answers INVALID_PARAM, as the next test checks.
    EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_7POINT1), FMOD_ERR_INVALID_SPEAKER);
    EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), FMOD_OK);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    int rate = 0, outputs = 0, bits = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    // Outputs the caller does not want may be null.
    system->getSoftwareFormat(&rate, &format, &outputs, nullptr, nullptr, &bits);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(format, FMOD_SOUND_FORMAT_PCM16);
    EXPECT_EQ(bits, 16);
    // The format was set with 0 output channels; the count of 2 comes from the stereo speaker
    // mode.
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR), FMOD_ERR_INITIALIZED);
}

TEST(AudioKit, SpeakerModesGiveTheirChannelCounts)
{
    NonRealtimeScope nonRealtime;
    // The channel count is not always the sum in the name's order of size: 5.1 mixes to 6 channels
    // and 7.1 to 8, but the matrix mode mixes to only 2.
    const struct
    {
        FMOD_SPEAKERMODE mode;
        int channels;
    } cases[] = {{FMOD_SPEAKERMODE_MONO, 1},     {FMOD_SPEAKERMODE_STEREO, 2},  {FMOD_SPEAKERMODE_QUAD, 4},
                 {FMOD_SPEAKERMODE_SURROUND, 5}, {FMOD_SPEAKERMODE_5POINT1, 6}, {FMOD_SPEAKERMODE_7POINT1, 8},
                 {FMOD_SPEAKERMODE_MATRIX, 2}};
    for (const auto& entry : cases)
    {
        // A fresh system for each mode, because the mode is chosen before init; the holder
        // releases it at the end of the pass.
        SystemHolder system;
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        ASSERT_EQ(system->setSpeakerMode(entry.mode), FMOD_OK);
        ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        int outputs = 0;
        system->getSoftwareFormat(nullptr, nullptr, &outputs, nullptr, nullptr, nullptr);
        EXPECT_EQ(outputs, entry.channels) << entry.mode;
        // No buffer size was set, so a block has the default 1024 frames, and the result holds one
        // element per channel and frame: 2048 for stereo, 6144 for 5.1.
        EXPECT_EQ(audiokit::MixBlocksToMemory(system.system, 1).size(), 1024u * unsigned(entry.channels));
    }
    SystemHolder system;
    // MAX marks the end of the enumeration and is not a mode.
    EXPECT_EQ(system->setSpeakerMode(FMOD_SPEAKERMODE_MAX), FMOD_ERR_INVALID_PARAM);
}

TEST(AudioKit, DriversAnswerTheirNamesGuidsAndCapabilitiesAndInjectedOpenFailures)
{
    NonRealtimeScope nonRealtime;
    FakeAudioDrivers drivers;
    // The reference Add returns is used within its own statement, so it does not matter that the
    // next Add may move the list's storage.
    drivers.Add("Speakers").controlPanelSpeakerMode = FMOD_SPEAKERMODE_5POINT1;
    drivers.Add("Headset").caps = FMOD_CAPS_REALTIME;
    SystemHolder system;
    int count = 0;
    ASSERT_EQ(system->getNumDrivers(&count), FMOD_OK);
    ASSERT_EQ(count, 2);
    std::string name;
    EXPECT_TRUE(audiokit::DriverGuidFollowsItsName(system.system, 1, &name));
    EXPECT_EQ(name, "Headset");
    const FMOD_GUID headset = audiokit::GuidFromName("Headset"), speakers = audiokit::GuidFromName("Speakers");
    // FMOD_GUID is a plain C struct without a comparison operator, hence the byte comparison.
    EXPECT_NE(std::memcmp(&headset, &speakers, sizeof(headset)), 0);
    FMOD_CAPS caps = 0;
    FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
    ASSERT_EQ(system->getDriverCaps(0, &caps, nullptr, &mode), FMOD_OK);
    EXPECT_EQ(mode, FMOD_SPEAKERMODE_5POINT1);
    ASSERT_EQ(system->getDriverCaps(1, &caps, nullptr, &mode), FMOD_OK);
    EXPECT_EQ(caps, FMOD_CAPS_REALTIME);
    // With two drivers the valid indices are 0 and 1, so 2 is the first one past the end; the next
    // check takes the other side with -1.
    EXPECT_EQ(system->getDriverCaps(2, &caps, nullptr, &mode), FMOD_ERR_INVALID_PARAM);
    EXPECT_FALSE(audiokit::DriverGuidFollowsItsName(system.system, -1));

    // One queued answer fails one open: the first init uses it up, and the second finds the queue
    // empty and succeeds.
    drivers.FailNextOpens({FMOD_ERR_OUTPUT_FORMAT});
    EXPECT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_OUTPUT_FORMAT);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // A driver the output cannot open: back on the previous one, answering the open failure.
    drivers.FailNextOpens({FMOD_ERR_OUTPUT_INIT});
    // Only the open of driver 1 meets the queued failure. The return to driver 0 is a further
    // open, which succeeds because the queue is empty again.
    EXPECT_EQ(system->setDriver(1), FMOD_ERR_OUTPUT_INIT);
    int driver = -1;
    system->getDriver(&driver);
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(system->setDriver(1), FMOD_OK);
    system->getDriver(&driver);
    EXPECT_EQ(driver, 1);
    // In order: the failed init, the good init, the failed switch to 1, the return to 0, and the
    // good switch to 1. Failed opens are listed too.
    EXPECT_EQ(drivers.opened, (std::vector<int>{0, 0, 1, 0, 1}));
    EXPECT_EQ(system->setDriver(5), FMOD_ERR_INVALID_PARAM);
}

TEST(AudioKit, DeviceListChangesReachTheSystemCallbackInsideUpdateOnTheCallersThread)
{
    NonRealtimeScope nonRealtime;
    FakeAudioDrivers drivers;
    drivers.Add("Speakers");
    drivers.Add("Headset");
    SystemHolder system;
    // Static because the callback is a plain function pointer, so its lambda cannot capture a
    // local. It is cleared first because it outlives the test and would keep entries if the test
    // is repeated in one process.
    static std::vector<std::pair<int, pthread_t>> seen;
    seen.clear();
    ASSERT_EQ(system->setCallback([](FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE type, void* one, void* two) {
        EXPECT_EQ(one, nullptr);
        EXPECT_EQ(two, nullptr);
        seen.emplace_back(static_cast<int>(type), pthread_self());
        return FMOD_OK;
    }),
              FMOD_OK);
    ASSERT_EQ(system->init(32, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    drivers.Remove(1);
    // Removing the driver only queues the notice; nothing reaches the callback until the system is
    // updated.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(system->update(), FMOD_OK);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED);
    // The callback stored the id of the thread it ran on. pthread_t is opaque, so ids are compared
    // with pthread_equal and not with an operator.
    EXPECT_TRUE(pthread_equal(seen[0].second, pthread_self()));
    // The first update used up the notice, so a second one must not deliver it again.
    EXPECT_EQ(system->update(), FMOD_OK);
    EXPECT_EQ(seen.size(), 1u);
}

TEST(AudioKit, CallTraceRecordsEveryCallWithItsArgumentsAndResultInOrder)
{
    NonRealtimeScope nonRealtime;
    // Starts before the system is created and is read after the inner block ends, so the trace
    // includes both System_Create and the release made by the holder's destructor.
    CallTraceRecorder recorder;
    {
        SystemHolder system;
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES);
        system->init(512, FMOD_INIT_NORMAL, nullptr);
        FMOD::ChannelGroup* group = nullptr;
        system->createChannelGroup("FX_IgnoreVol", &group);
        group->setVolume(0.5f);
        system->update();
    }
    const std::vector<std::string> calls = recorder.Calls();
    // Enumerators are written as numbers and pointers as ptr or null, so the texts do not change
    // with addresses from run to run. The number after the equals sign is the result, 0 for
    // FMOD_OK.
    const std::vector<std::string> expected = {
        "System_Create(ptr) = 0",
        "System::setOutput(2) = 0",
        "System::setStreamBufferSize(64000, 8) = 0",
        "System::init(512, 0, null) = 0",
        "System::createChannelGroup(\"FX_IgnoreVol\", ptr) = 0",
        "ChannelGroup::setVolume(0.5) = 0",
        "System::update() = 0",
        "System::release() = 0",
    };
    EXPECT_EQ(calls, expected);
    // Inside a read callback the kit's calls are marked as the mixer's: left out unless asked for.
    // One block reads the generator's user data on the mixer; its release reads it on the caller.
    auto oneBlock = [] {
        SystemHolder system;
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        system->init(8, FMOD_INIT_NORMAL, nullptr);
        audiokit::TestGenerator generator;
        FMOD_DSP_DESCRIPTION description = generator.Description();
        FMOD::DSP* dsp = nullptr;
        FMOD::ChannelGroup* master = nullptr;
        system->createDSP(&description, &dsp);
        system->getMasterChannelGroup(&master);
        master->addDSP(dsp, nullptr);
        audiokit::MixBlocks(system.system, 1, nullptr);
        // Released by hand while the generator is alive: the generator is declared after the
        // system and so is destroyed before it, and the release calls back into it.
        dsp->release();
    };
    {
        CallTraceRecorder callerOnly;
        oneBlock();
        // Only the read made by the release on this thread is counted; the one made while mixing
        // is left out.
        EXPECT_EQ(callerOnly.CallsStartingWith({"DSP::getUserData"}).size(), 1u);
    }
    // The argument asks for the mixer's calls as well, so the same block now gives two reads: one
    // while mixing and one at the release.
    CallTraceRecorder withMixer(true);
    oneBlock();
    EXPECT_EQ(withMixer.CallsStartingWith({"DSP::getUserData"}).size(), 2u);
}

TEST(AudioKit, EveryAllocationGoesThroughTheMemoryCallbacksAndBalancesAfterRelease)
{
    CountingMemory& memory = CountingMemory::Get();
    memory.Reset();
    // The callbacks have to be installed before any system exists; the same function is refused
    // below once one does.
    ASSERT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CountingMemory::Alloc, &CountingMemory::Realloc, &CountingMemory::Free,
                                      FMOD_MEMORY_ALL),
              FMOD_OK);
    {
        // The inner block ends the system's life before the counts are compared, since blocks
        // still held by a live system would show as a leak.
        NonRealtimeScope nonRealtime;
        audiokit::TestGenerator generator; // outlives the system, whose release calls it back
        SystemHolder system;
        EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_ERR_INITIALIZED);
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        ASSERT_EQ(system->init(64, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
        FMOD_DSP_DESCRIPTION description = generator.Description();
        FMOD::DSP* dsp = nullptr;
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(system->createChannelGroup("Music", &group), FMOD_OK);
        ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
        ASSERT_EQ(group->addDSP(dsp, nullptr), FMOD_OK);
        float wave[256];
        group->getWaveData(wave, 256, 0);
        audiokit::MixBlocks(system.system, 4, nullptr);
        EXPECT_GT(memory.dspBufferAllocations.load(), 0);
        // A refused allocation is an answer, not a crash.
        memory.refuseNext = true;
        FMOD::ChannelGroup* refused = nullptr;
        EXPECT_EQ(system->createChannelGroup("Refused", &refused), FMOD_ERR_MEMORY);
        EXPECT_EQ(refused, nullptr);
        // The group and the unit are left for close and release to take.
    }
    // Guards the balance below: with callbacks that were never called, 0 live blocks and equal
    // counts would pass without proving anything.
    EXPECT_GT(memory.allocations.load(), 0);
    EXPECT_EQ(memory.untypedCalls.load(), 0);
    EXPECT_EQ(memory.liveBlocks.load(), 0);
    EXPECT_EQ(memory.allocations.load(), memory.frees.load());
    // The same call that was refused inside the block is accepted now that no system is left.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_OK);
    // The callbacks come as a set: an allocator without its matching free is refused.
    EXPECT_EQ(FMOD::Memory_Initialize(nullptr, 0, &CountingMemory::Alloc, nullptr, nullptr, FMOD_MEMORY_ALL),
              FMOD_ERR_INVALID_PARAM);
    char pool[64];
    // A caller's fixed pool is not supported, whatever its size.
    EXPECT_EQ(FMOD::Memory_Initialize(pool, sizeof(pool), nullptr, nullptr, nullptr, FMOD_MEMORY_ALL), FMOD_ERR_UNSUPPORTED);
}

TEST(AudioKit, ReleasedObjectsAnswerInvalidHandle)
{
    NonRealtimeScope nonRealtime;
    SystemHolder system;
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    audiokit::TestGenerator generator;
    FMOD_DSP_DESCRIPTION description = generator.Description();
    FMOD::DSP* dsp = nullptr;
    FMOD::ChannelGroup* group = nullptr;
    ASSERT_EQ(system->createDSP(&description, &dsp), FMOD_OK);
    ASSERT_EQ(system->createChannelGroup("Group", &group), FMOD_OK);
    ASSERT_EQ(dsp->release(), FMOD_OK);
    // The release runs the unit's release callback, which marks the generator.
    EXPECT_TRUE(generator.released);
    EXPECT_EQ(dsp->setBypass(true), FMOD_ERR_INVALID_HANDLE);
    // A dead handle passed as an argument answers INVALID_PARAM; the same handle as the object of
    // the call answers INVALID_HANDLE.
    EXPECT_EQ(group->addDSP(dsp, nullptr), FMOD_ERR_INVALID_PARAM);
    ASSERT_EQ(group->release(), FMOD_OK);
    EXPECT_EQ(group->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), FMOD_OK);
    // The master group belongs to the system, so a caller cannot release it; it goes with close,
    // as checked next.
    EXPECT_EQ(master->release(), FMOD_ERR_INVALID_PARAM);
    // Close takes what is left; the handles of the closed graph are gone.
    ASSERT_EQ(system->close(), FMOD_OK);
    EXPECT_EQ(master->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
    FMOD::System* released = system.system;
    // Taken out of the holder before the release by hand, so its destructor does not release the
    // system again.
    system.system = nullptr;
    ASSERT_EQ(released->release(), FMOD_OK);
    EXPECT_EQ(released->update(), FMOD_ERR_INVALID_HANDLE);
}

// Handles are checked without a lock: live ones must stay live to another thread while objects
// come and go around them (the list grows, shifts its entries back and shrinks).
TEST(AudioKit, HandlesStayLiveToAnotherThreadWhileOtherObjectsComeAndGo)
{
    NonRealtimeScope nonRealtime;
    SystemHolder system;
    system->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    ASSERT_EQ(system->init(8, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
    // Filled before the reader starts and not changed while it runs, so the reader can index it
    // without a lock.
    std::vector<FMOD::ChannelGroup*> kept(256, nullptr);
    for (FMOD::ChannelGroup*& group : kept)
        ASSERT_EQ(system->createChannelGroup("Kept", &group), FMOD_OK);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0}, reads{0};
    std::thread reader([&] {
        float volume = 0.0f;
        for (size_t i = 0; !done.load(); ++i)
        {
            // The comparison adds 1 for a failed call and 0 otherwise; the modulo walks the kept
            // groups round and round.
            failures += kept[i % kept.size()]->getVolume(&volume) != FMOD_OK;
            ++reads;
        }
    });
    std::vector<FMOD::ChannelGroup*> passing;
    // Each round takes the number of live groups from the 256 kept ones up by 1500 and back down,
    // all while the reader keeps calling.
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 1500; ++i)
        {
            FMOD::ChannelGroup* group = nullptr;
            ASSERT_EQ(system->createChannelGroup("Passing", &group), FMOD_OK);
            passing.push_back(group);
        }
        // Released in the order of creation, so the entries that come later are still live when an
        // earlier one goes.
        for (FMOD::ChannelGroup* group : passing)
            ASSERT_EQ(group->release(), FMOD_OK);
        EXPECT_EQ(passing.front()->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
        passing.clear();
    }
    // Waits until the reader has made at least 1000 calls, nearly four passes over the 256 groups,
    // so that zero failures cannot come from a thread that hardly ran.
    while (reads.load() < 1000)
        std::this_thread::yield();
    done = true;
    // The join must come before the kept groups are released: a reader still running would call
    // released handles and count them as failures.
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    for (FMOD::ChannelGroup* group : kept)
        EXPECT_EQ(group->release(), FMOD_OK);
}
} // namespace

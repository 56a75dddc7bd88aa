// The sound layer over the real kit and the engine file system: sample banks written by our own
// writer inside a bigger file (as the builder's ".resource" files hold them), opened at their
// offset, moved through the manager's lists and edited through SetData/GetData.
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/sound/SoundTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace soundlayertests
{
TEST_F(SoundManagerTest, AResourceBankOpensAtItsOffsetAndItsLastHandleDisposesItAtTheNextUpdate)
{
    // The two subsounds differ in format, channels, length and rate, so picking the wrong one
    // would fail the checks on length, channels and frequency below.
    const StreamedResource resource = WriteResource({Subsound(2, 2, 22050, 44100), Subsound(5, 1, 300, 22050)});
    struct Case
    {
        int subsound;
        FMOD_MODE mode;
        unsigned frames;
        int channels;
        float frequency;
    };
    // The third case repeats the second with FMOD_NONBLOCKING: the asynchronous path must end with
    // the same values as the blocking one.
    for (const Case& c : {Case{0, kSample, 22050, 2, 44100.0f}, Case{1, kSample, 300, 1, 22050.0f},
                          Case{1, kSample | FMOD_NONBLOCKING, 300, 1, 22050.0f}})
    {
        SCOPED_TRACE(c.subsound);
        SoundManager& sounds = *GetSoundManager();
        // A relative count, since the loop reuses one manager. Each pass gives back every handle
        // it took, and the last check of the pass compares with this number again.
        const int loadedBefore = sounds.CountLoaded();
        SoundHandle handle = sounds.GetHandle(resource, c.subsound, c.mode, 0, nullptr);
        ASSERT_TRUE(handle.IsValid());
        if ((c.mode & FMOD_NONBLOCKING) != 0)
        {
            // Non-blocking: loading until the kit opens it and the manager picks the subsound.
            EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadingContainer);
            EXPECT_EQ(handle->GetLengthPCM(), 0u);
            // Both updates are needed per frame: the first drives the kit, the second lets the
            // manager see the new open state. The bound of 100 turns a sound that never opens into
            // a failed assertion below, not a hang.
            for (int frame = 0; frame < 100 && handle->GetLoadState() != SoundHandleShared::kLoaded; ++frame)
            {
                manager->GetFMODSystem()->update();
                sounds.Update();
            }
            // The state was still loading right after GetHandle, so at least one manager update
            // must have found the instance unfinished or finishing.
            EXPECT_GE(handle->m_FramesSpentLoading, 1);
        }
        ASSERT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
        EXPECT_EQ(handle->GetLengthPCM(), c.frames);
        EXPECT_EQ(handle->GetNumChannels(), c.channels);
        EXPECT_FLOAT_EQ(handle->GetFrequency(), c.frequency);
        EXPECT_EQ(handle->m_Resource, resource);
        EXPECT_EQ(handle->m_UserData.tag, SoundInstanceUserDataTag());
        EXPECT_EQ(sounds.CountLoaded(), loadedBefore + 1);

        // A copy keeps the instance; the last release disposes it and the next update destroys it.
        SoundHandle copy = handle;
        // The shared count drops from 2 to 1, so the instance must survive the update that
        // follows.
        handle.Release();
        sounds.Update();
        EXPECT_TRUE(copy.IsValid());
        // The counter covers the latest update and is no running total: the second pass expects 0
        // here although the first one ended at 1.
        EXPECT_EQ(sounds.GetCounters().disposedDestroyed, 0);
        // The raw pointer is taken while the copy still refers to the instance, as a released
        // handle can't give it. It may be read after the release because disposal only marks the
        // instance, but not after the next update, which destroys it.
        SoundHandle::Instance* instance = copy.GetInstance();
        copy.Release();
        EXPECT_TRUE(instance->m_Disposed);
        sounds.Update();
        EXPECT_EQ(sounds.GetCounters().disposedDestroyed, 1);
        EXPECT_EQ(sounds.GetCounters().loaded, loadedBefore);
    }
    EXPECT_EQ(CountLogged("Error"), 0);
}

TEST_F(SoundManagerTest, ABadResourceIsRefusedWithItsNameAndAFailedOpenIsDisposed)
{
    StreamedResource resource = WriteResource({Subsound(2, 1, 1000)}, "bad.resource");
    const std::string name = resource.m_Source.c_str();
    struct Case
    {
        const char* what;
        uint64_t offset;
        uint64_t size;
    };
    // The size of the whole file: 100 leading bytes, the bank, then 7 trailing bytes. An offset of
    // end + 10 is therefore outside the file, not just outside the bank.
    const uint64_t end = 100 + resource.m_Size + 7;
    // The bank starts at 100, so 104 lands four bytes into it. 1 << 33 does not fit the 32-bit
    // offset that CreateFMODSoundInstance takes; a bare cast would make it 0, the start of the
    // file.
    for (const Case& c : {Case{"offset past the end", end + 10, resource.m_Size},
                          Case{"offset into the bank", 104, resource.m_Size},
                          Case{"beyond 32 bits", uint64_t(1) << 33, 10}})
    {
        SCOPED_TRACE(c.what);
        Logged().clear();
        StreamedResource bad = resource;
        bad.m_Offset = c.offset;
        bad.m_Size = c.size;
        SoundHandle handle = GetSoundManager()->GetHandle(bad, 0, kSample, 0, nullptr);
        EXPECT_FALSE(handle.IsValid());
        // The match stops at the opening bracket, so the reason that follows can differ between
        // the cases.
        EXPECT_EQ(CountLogged("Error: Cannot create FMOD::Sound instance for resource " + name + ", ("), 1);
    }

    // Non-blocking: the kit answers later; the failed instance reaches state 4 and is disposed.
    Logged().clear();
    StreamedResource bad = resource;
    bad.m_Offset = end + 10;
    // The handle is valid despite the bad offset, because a non-blocking open reports its failure
    // only later.
    SoundHandle handle = GetSoundManager()->GetHandle(bad, 0, kSample | FMOD_NONBLOCKING, 0, nullptr);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoadingContainer);
    // The update that sees it fail disposes it and, no longer loading, destroys it: the handle empties.
    int frames = 0;
    for (; frames < 100 && handle.IsValid(); ++frames)
    {
        manager->GetFMODSystem()->update();
        GetSoundManager()->Update();
    }
    EXPECT_FALSE(handle.IsValid());
    EXPECT_LT(frames, 100);
    EXPECT_EQ(GetSoundManager()->GetCounters().disposedDestroyed, 1);
    // The handle still holds its shared record, but the record's instance is null, so the arrow
    // operator answers with the empty instance and its state 0.
    EXPECT_EQ(handle->GetLoadState(), 0);
    // This message belongs to a creation that is refused at once. Here the creation succeeded and
    // the open failed afterwards.
    EXPECT_EQ(CountLogged("Error: Cannot create FMOD::Sound instance"), 0);
}

TEST_F(SoundManagerTest, SetDataWrapsPastTheEndClampsFullScaleAndRefusesStreamsAndPackedFormats)
{
    const StreamedResource resource =
        WriteResource({Subsound(2, 1, 120), Subsound(1, 1, 120), Subsound(3, 1, 120), Subsound(5, 1, 120),
                       Subsound(4, 1, 120)});
    struct Case
    {
        int subsound;
        float full;   // what 1.0 reads back as
        float step;   // the format's resolution
    };
    // The first number is a position in the bank, not a format: position 2 holds format 3. With
    // steps of 1/32768, 1.0 would need the integer 32768, one more than 16 bits can hold, so it
    // reads back as 32767/32768. The float format keeps 1.0 exactly, hence its tolerance of 0.
    for (const Case& c : {Case{0, 32767.0f / 32768.0f, 1.0f / 32768.0f}, Case{1, 127.0f / 128.0f, 1.0f / 128.0f},
                          Case{2, 8388607.0f / 8388608.0f, 1.0f / 8388608.0f}, Case{3, 1.0f, 0.0f}})
    {
        SCOPED_TRACE(c.subsound);
        SoundHandle handle = GetSoundManager()->GetHandle(resource, c.subsound, kSample, 0, nullptr);
        ASSERT_TRUE(handle.IsValid());
        // 100 frames at 90 into 120: 90-119, then 0-69; 70-89 keep their zeros.
        std::vector<float> data(100);
        // Multiples of 1/128 are exact even in the coarsest format here. The largest, 100/128,
        // stays below full scale, so only the two values set next test the limits.
        for (int i = 0; i < 100; ++i)
            data[size_t(i)] = float(i + 1) / 128.0f;
        data[0] = 1.0f;
        data[1] = -1.0f;
        ASSERT_TRUE(handle->SetData(data.data(), 100, 90));
        // Filled with 7, a value never written to the sound, so a frame that GetData skips cannot
        // pass for silence.
        std::vector<float> back(120, 7.0f);
        ASSERT_TRUE(handle->GetData(back.data(), 120, 0));
        EXPECT_FLOAT_EQ(back[90], c.full);
        EXPECT_FLOAT_EQ(back[91], -1.0f);
        // The modulo follows the wrap: i = 29 is frame 119, i = 30 is frame 0 and i = 99 is frame
        // 69.
        for (int i = 2; i < 100; ++i)
            EXPECT_NEAR(back[size_t((90 + i) % 120)], data[size_t(i)], c.step) << i;
        for (int frame = 70; frame < 90; ++frame)
            EXPECT_EQ(back[size_t(frame)], 0.0f) << frame;

        // Longer than the sound: warned, one full length written.
        Logged().clear();
        std::vector<float> longer(130, 0.25f);
        EXPECT_TRUE(handle->SetData(longer.data(), 130, 0));
        // 130 frames into 120 leave 10 over. The handle has no owner clip, and the message shows
        // no name before the full stop.
        EXPECT_EQ(CountLogged("Data too long to fit the audioclip: . 10 sample(s) discarded"), 1);
        ASSERT_TRUE(handle->GetData(back.data(), 120, 0));
        for (float sample : back)
            EXPECT_FLOAT_EQ(sample, 0.25f);
    }

    Logged().clear();
    SoundHandle packed = GetSoundManager()->GetHandle(resource, 4, kSample, 0, nullptr);
    ASSERT_TRUE(packed.IsValid());
    std::vector<float> buffer(120);
    EXPECT_FALSE(packed->GetData(buffer.data(), 120, 0));
    EXPECT_FALSE(packed->SetData(buffer.data(), 120, 0));
    EXPECT_EQ(CountLogged("Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the "
                          "AudioClip will fix this."),
              1);
    EXPECT_EQ(CountLogged("Cannot set data on compressed samples."), 1);

    // The 0x100 bit is cleared before the stream flag is set. Subsound 0 accepted SetData as a
    // sample above, so the refusals below come from the streaming mode alone.
    SoundHandle stream = GetSoundManager()->GetHandle(resource, 0, (kSample & ~0x100u) | FMOD_CREATESTREAM, 0, nullptr);
    ASSERT_TRUE(stream.IsValid());
    EXPECT_FALSE(stream->SetData(buffer.data(), 10, 0));
    EXPECT_FALSE(stream->GetData(buffer.data(), 10, 0));
    EXPECT_EQ(CountLogged("Cannot set data on streamed samples."), 1);
    EXPECT_EQ(CountLogged("Cannot get data from streamed samples."), 1);

    // An empty handle answers 0 and false.
    SoundHandle empty;
    EXPECT_EQ(empty->GetLoadState(), 0);
    EXPECT_EQ(empty->GetLengthPCM(), 0u);
    EXPECT_FALSE(empty->SetData(buffer.data(), 10, 0));
}

TEST_F(SoundManagerTest, CallsFromAnotherThreadAreReportedAndTheKitSoundCanBeCreatedThere)
{
    const StreamedResource resource = WriteResource({Subsound(2, 1, 500)});
    SoundHandle::Instance* created = nullptr;
    FMOD_RESULT result = FMOD_ERR_INTERNAL;
    std::thread loader([&] {
        result = CreateFMODSoundInstance(&created, resource.m_Source.c_str(), kSample, nullptr,
                                         unsigned(resource.m_Size), unsigned(resource.m_Offset), nullptr);
        GetSoundManager()->Update();
    });
    // The join must come before the checks: the thread writes the result and the pointer without a
    // lock.
    loader.join();
    EXPECT_EQ(CountLogged("Function void SoundManager::Update() may only be called from main thread!"), 1);
    ASSERT_EQ(result, FMOD_OK);
    ASSERT_NE(created, nullptr);
    // The mode is blocking, so the new instance starts past the container state, and only the
    // choice of subsound is left.
    EXPECT_EQ(created->m_LoadState, SoundHandleShared::kLoadingSubsound);
    EXPECT_EQ(CreateFMODSoundInstance(nullptr, "x", kSample, nullptr, 0, 0, nullptr), FMOD_ERR_INVALID_PARAM);

    // Integrated at awake on the main thread: the subsound is picked at once.
    SoundHandle handle =
        GetSoundManager()->IntegrateFMODSound(created, resource, 0, 0, SoundHandleShared::kLoadingContainer);
    EXPECT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    EXPECT_EQ(handle->GetLengthPCM(), 500u);
}
TEST_F(SoundManagerTest, UnloadingAResourceDisposesEveryInstanceOfItAndEmptiesTheirHandles)
{
    const StreamedResource first = WriteResource({Subsound(2, 1, 400)}, "first.resource");
    const StreamedResource second = WriteResource({Subsound(2, 1, 200)}, "second.resource");
    SoundManager& sounds = *GetSoundManager();
    // One instance is loaded and the other still loading, so the unload has to search both of the
    // manager's lists.
    SoundHandle a = sounds.GetHandle(first, 0, kSample, kSoundOnePerPlayback, nullptr);
    SoundHandle b = sounds.GetHandle(first, 0, kSample | FMOD_NONBLOCKING, 0, nullptr);
    SoundHandle other = sounds.GetHandle(second, 0, kSample, 0, nullptr);
    ASSERT_TRUE(a.IsValid() && b.IsValid() && other.IsValid());
    b->JoinRing(*a.GetInstance());
    EXPECT_EQ(a->m_RingNext, b.GetInstance());
    EXPECT_EQ(b->m_RingNext, a.GetInstance());

    // The still-loading one is disposed too: it is destroyed once the kit has opened it.
    sounds.UnloadResource(first);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_EQ(a->GetLoadState(), 0);
    ASSERT_TRUE(other.IsValid());
    // An instance outside any ring points to itself, so unloading the first resource has left this
    // one's links alone.
    EXPECT_EQ(other->m_RingNext, other.GetInstance());
    EXPECT_EQ(other->GetLengthPCM(), 200u);
    EXPECT_EQ(sounds.CountLoaded(), 1);
    // These handles are already empty. Releasing them only gives up the shared records, which
    // outlive their instances, and must not dispose anything a second time.
    a.Release();
    b.Release();
    EXPECT_EQ(CountLogged("Error"), 0);
}
} // namespace soundlayertests

/*
 * Drives movie textures through their life on a recording device: allocating the image, playing,
 * reloading, storing, losing a clip, sounding through an audio source and streaming from a
 * download. The movies are encoded in memory, and the engine's real time moves only where a test
 * raises s_Now before calling VideoTextures::UpdateAll. Results are read from the recorded device
 * calls, the captured log, the mixed samples and the objects themselves.
 */
#include "Runtime/Audio/MovieTexture.h"

#include "Runtime/Audio/MovieTextureTestSupport.h"
#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace movietests
{
namespace
{
// A download that delivers its bytes when told, with the progress it is told to report, and an
// elapsed time set by the test (the estimate of the time left divides by it).
class SteppedDownload final : public WWW
{
public:
    explicit SteppedDownload(std::vector<uint8_t> bytes) : m_All(std::move(bytes)) {}

    bool IsDone() const override { return m_Done; }
    core::string GetError() const override { return core::string(); }
    const core::string& GetURL() const override { return m_URL; }
    // Reports 1 once all bytes are in, whatever progress was last given.
    float GetProgress() const override { return m_Done ? 1.0f : m_Progress; }
    size_t GetSize() override { return m_Data.size(); }

    // Appends up to count bytes, cut to what is left, under the lock that readers of the partial
    // data take. A count of 0 changes the progress alone.
    void Deliver(size_t count, float progress)
    {
        LockPartialData();
        const size_t end = std::min(m_All.size(), m_Data.size() + count);
        m_Data.insert(m_Data.end(), m_All.begin() + std::ptrdiff_t(m_Data.size()), m_All.begin() + std::ptrdiff_t(end));
        UnlockPartialData();
        m_Progress = progress;
        m_Done = m_Data.size() == m_All.size();
    }
    // Ticks are nanoseconds; the start is moved back so that the given time seems to have passed.
    void SetElapsed(double seconds) { m_StartTicks = GetTimeSinceStartupTicks() - uint64_t(seconds * 1e9); }

private:
    // Private, so the object can only go through Release and never sit on the stack.
    ~SteppedDownload() override = default;

    std::vector<uint8_t> m_All;
    core::string m_URL = "http://host/movie.ogv";
    float m_Progress = 0.0f;
    bool m_Done = false;
};

class MovieTextureTest : public MoviePlaybackTest
{
};

TEST_F(MovieTextureTest, VideoMemoryIsRefusedOnOverflowAndAFreshImageIsOpaqueBlack)
{
    struct Case
    {
        int width, height;
        const char* error; // null: no message
        bool allocated;
    };
    // 70000 x 70000 pixels already exceed 32 bits. 65536 x 16384 is 2^30 pixels, which fit, but
    // four bytes for each make 2^32, one past the largest value. A zero width is refused without a
    // message.
    for (const Case& c : std::initializer_list<Case>{{64, 48, nullptr, true},
                                                     {70000, 70000, "integer overflow in multiplication", false},
                                                     {65536, 16384, "integer overflow in multiplication", false},
                                                     {1, INT_MAX, "integer overflow in addition", false},
                                                     {0, 48, nullptr, false}})
    {
        // Cleared for each case, so the counts below belong to one movie.
        audiotests::Logged().clear();
        m_Device.ClearCalls();
        MovieTexture* movie = Make<MovieTexture>();
        movie->InitVideoMemory(c.width, c.height);
        EXPECT_EQ(movie->GetImageBuffer() != nullptr, c.allocated) << c.width << " x " << c.height;
        EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), c.allocated ? 1u : 0u) << c.width;
        EXPECT_EQ(m_Device.CountOf("SetTextureParams"), c.allocated ? 1u : 0u) << c.width;
        if (c.error != nullptr)
            EXPECT_EQ(audiotests::CountLogged(c.error), 1) << c.width;
        else
            EXPECT_TRUE(audiotests::Logged().empty()) << audiotests::Logged().front();
        // Without an image the upload must refuse; with one it makes the single sub-data call
        // counted below.
        EXPECT_EQ(movie->UploadTextureData(), c.allocated);
        if (!c.allocated)
            continue;
        const uint8_t* image = movie->GetImageBuffer();
        // Alpha is the first of the four bytes, so opaque black is 255, 0, 0, 0.
        for (int i = 0; i < c.width * c.height; ++i)
            ASSERT_TRUE(image[i * 4] == 255 && image[i * 4 + 1] == 0 && image[i * 4 + 2] == 0 && image[i * 4 + 3] == 0)
                << "pixel " << i;
        EXPECT_EQ(m_Device.CountOf("UploadTextureSubData2D"), 1u);
    }
}

TEST_F(MovieTextureTest, WithoutNonPowerOfTwoSupportAVideoSizeWarnsAndStillPlays)
{
    GraphicsCaps caps = FullTextureCaps();
    caps.npotSupport = 0;
    // Takes the place of the fixture's device until the test body ends.
    RecordingGfxDevice device{kGfxRendererNull, caps};
    ScopedCurrentGfxDevice current{device};
    MovieTexture* movie = Make<MovieTexture>();
    LogCapture log;
    movie->InitVideoMemory(320, 240);
    EXPECT_EQ(log.CountContaining("Warning! Video texture requires non-power-of-two-textures support in hardware."), 1u);
    EXPECT_NE(movie->GetImageBuffer(), nullptr);
    log.Clear();
    movie->ReleaseVideoMemory();
    movie->InitVideoMemory(256, 128);
    EXPECT_EQ(log.Count(), 0u) << "powers of two need nothing";
}

TEST_F(MovieTextureTest, StopAndReloadStopsEveryTextureAndADeletedOneLeavesTheList)
{
    MovieSpec spec;
    spec.colours = {{200, 30, 30}};
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    MovieTexture* first = MakeMovie(bytes);
    MovieTexture* second = MakeMovie(bytes);
    ASSERT_TRUE(VideoTextures::Contains(first) && VideoTextures::Contains(second));
    first->Play();
    second->Play();
    // At 10 frames per second this is three frames on, so new frames are due in both movies before
    // the reload.
    s_Now += 0.3;
    VideoTextures::UpdateAll();
    // Drops the calls made by loading and playing, leaving only those of the reload.
    m_Device.ClearCalls();
    VideoTextures::StopAndReloadAll();
    EXPECT_FALSE(first->IsPlaying());
    EXPECT_FALSE(second->IsPlaying());
    // Each: its device texture deleted by the unload and re-created whole from the image.
    EXPECT_EQ(m_Device.CountOf("UploadTexture2D"), 2u);
    EXPECT_GE(m_Device.CountOf("DeleteTexture"), 2u);

    // Deleted while playing, the state in which a stale list entry would still be updated.
    second->Play();
    const size_t before = VideoTextures::Count();
    DestroyObjectChecked(second, true);
    // Taken out because TearDown would destroy it a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), second));
    EXPECT_EQ(VideoTextures::Count(), before - 1);
    EXPECT_FALSE(VideoTextures::Contains(second));
    s_Now += 0.1;
    VideoTextures::UpdateAll(); // must not reach the deleted texture
    VideoTextures::PauseAll();
    EXPECT_FALSE(first->IsPlaying());
}

TEST_F(MovieTextureTest, TheStoredFormKeepsLoopClipBytesAndColourSpaceInItsFieldOrder)
{
    MovieTexture* movie = Make<MovieTexture>();
    AudioClip* clip = Make<AudioClip>();
    movie->SetName("Intro");
    movie->SetLoop(true);
    movie->SetAudioClipReference(clip);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    movie->GetMovieData().assign(bytes, bytes + 5);
    movie->SetStoredColorSpaceNoApply(1);

    TypeTree tree;
    // The same Transfer runs three times, for the type tree, for writing and for reading. A
    // changed field order shows in the names even when the bytes still read back correctly.
    TypeTreeTransfer generate(tree, 0, movie, int(sizeof(MovieTexture)));
    movie->VirtualTransfer(generate);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    // m_Name comes from the base class's transfer, which runs first.
    EXPECT_EQ(names, (std::vector<std::string>{"m_Name", "m_Loop", "m_AudioClip", "m_MovieData", "m_ColorSpace"}));
    EXPECT_STREQ(tree.Root().Type(), "MovieTexture");

    dynamic_array<uint8_t> stored(kMemSerialization);
    {
        MemoryCacheWriter sink(stored);
        StreamWriteTransfer transfer(0);
        transfer.SetupWrite(sink);
        movie->VirtualTransfer(transfer);
        transfer.CompleteWriting();
    }
    MovieTexture* read = Make<MovieTexture>();
    {
        MemoryCacheReader back(stored);
        StreamReadTransfer transfer(0);
        transfer.SetupRead(back, 0, stored.size());
        read->VirtualTransfer(transfer);
        transfer.EndRead();
    }
    EXPECT_STREQ(read->GetName(), "Intro");
    EXPECT_TRUE(read->GetLoop()) << "read through the playback";
    // The reference is stored, not the clip's contents, so it leads back to the same live object.
    EXPECT_EQ(read->GetMovieAudioClip(), clip);
    ASSERT_EQ(read->GetMovieData().size(), 5u);
    EXPECT_EQ(read->GetMovieData()[4], 5);
    EXPECT_EQ(read->GetStoredColorSpace(), 1);
    EXPECT_EQ(read->GetSettings().m_WrapMode, 1) << "clamped from construction";
}

TEST_F(MovieTextureTest, AClipDestroyedBeforeItsMovieDetachesItself)
{
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    MovieSpec spec;
    spec.audio = true;
    spec.audioSeconds = 0.3;
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    MovieTexture* movie = Make<MovieTexture>();
    // Built without Make, since the test destroys the clip itself and TearDown must not.
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->Reset();
    movie->SetAudioClipReference(clip);
    movie->GetMovieData().assign(bytes.data(), bytes.data() + bytes.size());
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    // The link runs both ways, and destroying the clip has to clear the playback's side.
    ASSERT_EQ(movie->GetPlayback().GetAudioClip(), clip);
    EXPECT_EQ(clip->GetMoviePlayback(), &movie->GetPlayback());
    DestroyObjectChecked(clip, true);
    EXPECT_EQ(movie->GetPlayback().GetAudioClip(), nullptr);
    // Playing after the clip is gone must not reach for it; the movie also has video to go on
    // with.
    movie->Play();
    s_Now += 0.2;
    VideoTextures::UpdateAll();
    movie->Stop();
}

// A source playing a movie's clip gives the movie its channel, so the decoder queues the sound
// and the mix carries it; the play count counts the one playback.
TEST_F(MovieTextureTest, ASourcePlayingAMoviesClipHandsTheMovieItsChannelAndSoundsTheTone)
{
    drivers.Add("Speakers");
    AudioManager& audio = MakeManager();
    audio.m_DSPBufferSize = 512;
    audio.AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_NE(audio.GetFMODSystem(), nullptr);
    MovieSpec spec;
    // A movie without pictures: a ready audio decoder alone lets Play go ahead.
    spec.video = false;
    spec.audio = true;
    spec.audioSeconds = 3.0; // more than the clip's queue holds
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    MovieTexture* movie = Make<MovieTexture>();
    AudioClip* clip = Make<AudioClip>();
    movie->SetAudioClipReference(clip);
    movie->GetMovieData().assign(bytes.data(), bytes.data() + bytes.size());
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(movie->GetPlayback().IsAudioReady());
    GameObject* speaker = CreateGameObject("Speaker", true, 0, "Transform", "AudioSource", nullptr);
    ASSERT_NE(speaker, nullptr);
    m_Objects.push_back(speaker);
    auto* source = static_cast<AudioSource*>(speaker->QueryComponentByType(AudioSource::s_TypeRecord));
    source->SetAudioClip(clip);
    movie->Play();
    source->Play();
    audio.Update();
    EXPECT_EQ(clip->GetPlayCount(), 1u);
    float peak = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        // Updated before every mixed block so the decoder can keep queueing sound while the mix
        // uses it up.
        VideoTextures::UpdateAll();
        for (float sample : audiokit::MixBlocksToMemory(audio.GetFMODSystem(), 1))
            peak = std::max(peak, std::fabs(sample));
    }
    // The tone is encoded at amplitude 0.5, so this asks for a tenth of it and leaves room for
    // losses on the way.
    EXPECT_GT(peak, 0.05f) << "the movie's tone reaches the mix";
    source->Stop(true);
    movie->Stop();
}

TEST_F(MovieTextureTest, ADownloadedMovieWaitsForItsBytesAndIsReadyByItsEstimatedDuration)
{
    // Enough frames that the movie passes the 16384 bytes a download needs before it loads.
    MovieSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.frames = 30;
    spec.gradient = true;
    spec.quality = 63;
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    ASSERT_GT(bytes.size(), 40000u);
    auto* download = new SteppedDownload(bytes);
    download->Deliver(16000, 0.1f);
    AudioModuleInterface* audio = GetAudioModule();
    ASSERT_NE(audio, nullptr);
    // The texture and its clip are both made without Make, so each is added to m_Objects by hand.
    auto* movie = static_cast<MovieTexture*>(audio->CreateMovieTextureFromWWW(*download));
    ASSERT_NE(movie, nullptr);
    m_Objects.push_back(movie);
    EXPECT_EQ(audiotests::CountLogged("MoviePlayback::LoadMovieData got NULL!"), 1) << "awoken before the download";
    ASSERT_NE(movie->GetMovieAudioClip(), nullptr) << "a clip for its sound";
    m_Objects.push_back(movie->GetMovieAudioClip());

    // Play tries to load, finds too few bytes and returns without starting the playback.
    movie->Play();
    EXPECT_FALSE(movie->IsPlaying()) << "below 16384 bytes nothing happens";
    EXPECT_FALSE(movie->IsReadyToPlay());

    // Enough bytes but no progress yet: no estimate, not ready.
    download->Deliver(24000 - 16000, 0.0f);
    // Loading happens inside this call, before the missing progress makes it return false, which
    // is why the video is ready on the next line.
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_TRUE(movie->GetPlayback().IsVideoReady()) << "loaded from the download";
    EXPECT_EQ(movie->GetDuration(), -1.0f);

    // Progress 0.5 of 24000 bytes: 48000 bytes at 500000 bits per second is 0.768 s; the time left
    // is the elapsed time again (half remains), so the movie is ready below 0.8448 s of it.
    download->Deliver(0, 0.5f);
    // Half remains, so 5 s are left, well above the limit; the call still sets the duration. With
    // 0.5 s elapsed the later call finds only 0.5 s left and accepts.
    download->SetElapsed(5.0);
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_NEAR(movie->GetDuration(), 48000.0 / 62500.0, 1e-4);
    download->SetElapsed(0.5);
    EXPECT_TRUE(movie->IsReadyToPlay());
    download->SetElapsed(0.0);
    EXPECT_NEAR(download->GetETA(), 0.1, 0.01) << "at least 0.1 s counts as elapsed";

    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetDataWidth(), 160);
    // Asks for more than is left; Deliver cuts it, and the download becomes done.
    download->Deliver(bytes.size(), 1.0f);
    EXPECT_EQ(download->GetETA(), 0.0f) << "done";
    // Plays to its end over the whole download.
    int frames = 0;
    // 30 frames at 10 per second last 3 s; 100 steps of 0.05 s allow 5, so a movie that never ends
    // fails the test instead of hanging it.
    for (int step = 0; step < 100 && movie->IsPlaying(); ++step)
    {
        s_Now += 0.05;
        VideoTextures::UpdateAll();
        frames += movie->DidUpdateThisFrame() ? 1 : 0;
    }
    EXPECT_FALSE(movie->IsPlaying());
    // Each step is half a frame long, so a frame can get an update of its own; the limit lets five
    // of the 30 go missing.
    EXPECT_GE(frames, 25);
    download->Release();
}
} // namespace
} // namespace movietests

#include "Runtime/Audio/MoviePlayback.h"

#include "Platform/AudioKit/AudioKitTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/MovieTextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace movietests
{
namespace
{

// A picture of one colour per plane, the planes sized as the decoder's are.
struct Planes
{
    std::vector<uint8_t> y, u, v;
    YUVFrame frame;

    Planes(int width, int height, uint8_t luma, uint8_t cb, uint8_t cr)
        : y(size_t(width) * height, luma), u(size_t((width + 1) / 2) * ((height + 1) / 2), cb), v(u.size(), cr)
    {
        frame.y = y.data();
        frame.u = u.data();
        frame.v = v.data();
        frame.width = width;
        frame.height = height;
        frame.yStride = width;
        frame.uvStride = (width + 1) / 2;
        frame.yPlaneHeight = height;
        frame.uvPlaneHeight = (height + 1) / 2;
    }
};

// An image as the texture keeps it: a spare row before the first, every pixel opaque black.
struct TestImage
{
    int width, height;
    std::vector<uint8_t> memory;
    TestImage(int w, int h) : width(w), height(h), memory(size_t(w) * (h + 1) * 4 + 16, 0)
    {
        for (size_t i = 0; i + 3 < memory.size(); i += 4)
            memory[i] = 255;
    }
    uint8_t* Image() { return memory.data() + size_t(width) * 4; }
    const uint8_t* Pixel(int x, int row) { return Image() + (ptrdiff_t(row) * width + x) * 4; }
};

TEST(MovieConversion, TablesMapStudioRangeAndSamplesClampAsSpecified)
{
    struct LumaCase
    {
        uint8_t y;
        uint8_t expected;
    };
    for (const LumaCase& c : std::initializer_list<LumaCase>{{16, 0}, {15, 0}, {235, 254}, {236, 255}, {255, 255}})
    {
        Planes planes(2, 2, c.y, 128, 128);
        TestImage image(2, 2);
        ConvertYUVFrameToImage(planes.frame, image.Image(), 2, 2, 8);
        for (int row = 0; row < 2; ++row)
            for (int x = 0; x < 2; ++x)
            {
                const uint8_t* p = image.Pixel(x, row);
                EXPECT_EQ(p[0], 255) << "alpha keeps the fresh image's value";
                EXPECT_EQ(p[1], c.expected) << int(c.y);
                EXPECT_EQ(p[2], c.expected) << int(c.y);
                EXPECT_EQ(p[3], c.expected) << int(c.y);
            }
    }
    struct SampleCase
    {
        float in;
        int16_t out;
    };
    for (const SampleCase& c : std::initializer_list<SampleCase>{
             {1.0f, 32767}, {-1.0f, -32767}, {1.5f, 32767}, {-1.5f, -32768}, {0.0f, 0}, {0.5f, 16384}})
        EXPECT_EQ(MoviePlayback::ConvertSample(c.in), c.out) << c.in;
}

TEST(MovieConversion, FirstPictureRowLandsInTheLastImageRowAndOddSizesStayInside)
{
    // 3 x 3: rows of luma 16, 235, 16; the odd last row's partner goes to the spare row, the odd
    // last column is written once per row and nothing past the row.
    Planes planes(3, 3, 16, 128, 128);
    for (int x = 0; x < 3; ++x)
        planes.y[3 + x] = 235;
    TestImage image(4, 3); // one column wider than the picture: it must stay untouched
    ConvertYUVFrameToImage(planes.frame, image.Image(), 3, 3, 16);
    EXPECT_EQ(image.Pixel(0, 2)[1], 0) << "picture row 0 is image row 2";
    EXPECT_EQ(image.Pixel(0, 1)[1], 254);
    EXPECT_EQ(image.Pixel(2, 1)[1], 254) << "the unpaired column";
    EXPECT_EQ(image.Pixel(0, 0)[1], 0);
    // Row stride is 16 bytes (4 pixels): the fourth pixel of each row is never written.
    for (int row = 0; row < 3; ++row)
    {
        const uint8_t* p = image.Pixel(3, row);
        EXPECT_EQ(p[0], 255);
        EXPECT_EQ(p[1], 0);
    }
    // The spare row received the repeated last picture row.
    EXPECT_EQ(image.memory[0], 255);
}

TEST(MovieConversion, EveryPixelOfARandomPictureFollowsTheTablesAtEveryWidth)
{
    // Widths around the converter's blocks of sixteen columns, odd heights, an offset picture: each
    // colour byte must be the tables' clamp((y term) + (chroma terms)) and alpha must stay.
    const auto term = [](int a, int b, int sample) { return (a * sample + b) >> 8; };
    const auto clamped = [](int value) { return value < 0 ? 0 : value > 255 ? 255 : value; };
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return uint8_t(seed >> 24);
    };
    for (const int width : {1, 7, 15, 16, 17, 31, 33, 48, 50})
    {
        SCOPED_TRACE(width);
        const int height = 5, offsetX = 2, offsetY = 2;
        const int planeWidth = width + offsetX, planeHeight = height + offsetY;
        Planes planes(planeWidth, planeHeight, 0, 0, 0);
        for (uint8_t& b : planes.y)
            b = next();
        for (size_t i = 0; i < planes.u.size(); ++i)
        {
            planes.u[i] = next();
            planes.v[i] = next();
        }
        planes.frame.width = width;
        planes.frame.height = height;
        planes.frame.offsetX = offsetX;
        planes.frame.offsetY = offsetY;
        TestImage image(width, height);
        for (size_t i = 0; i < image.memory.size(); i += 4)
            image.memory[i] = uint8_t(i / 4);
        const std::vector<uint8_t> before = image.memory;
        ConvertYUVFrameToImage(planes.frame, image.Image(), width, height, width * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const int luma = planes.y[size_t(y + offsetY) * planeWidth + x + offsetX];
                const size_t c = size_t((y + offsetY) / 2) * planes.frame.uvStride + (x + offsetX) / 2;
                const int cu = planes.u[c], cv = planes.v[c];
                const int yt = term(298, -4768, luma);
                const uint8_t* p = image.Pixel(x, height - 1 - y);
                ASSERT_EQ(p[0], before[size_t(p - image.memory.data())]) << x << "," << y;
                ASSERT_EQ(p[1], clamped(yt + term(409, -52224, cv))) << x << "," << y;
                ASSERT_EQ(p[2], clamped(yt - term(100, -12672, cu) - term(208, -26496, cv))) << x << "," << y;
                ASSERT_EQ(p[3], clamped(yt + term(516, -65920, cu))) << x << "," << y;
            }
    }
}

TEST_F(MoviePlaybackTest, LoadErrorsReportTheirMessagesAndLeaveThePlaybackUnloaded)
{
    MoviePlayback playback;
    EXPECT_FALSE(playback.LoadMovieData(nullptr, 0));
    EXPECT_EQ(audiotests::CountLogged("MoviePlayback::LoadMovieData got NULL!"), 1);
    EXPECT_FALSE(playback.IsLoaded());

    // A damaged header packet inside intact pages: the decoder itself refuses it.
    struct Damage
    {
        int theoraHeader;
        bool vorbisHeader;
        const char* printed;
    };
    for (const Damage& d : std::initializer_list<Damage>{{2, false, "Error parsing Theora stream headers; corrupt stream?\n"},
                                                         {1, false, "Error parsing Theora stream headers; corrupt stream?\n"},
                                                         {0, true, "Error parsing Vorbis stream headers; corrupt stream?\n"}})
    {
        MovieSpec corrupt;
        corrupt.corruptTheoraHeader = d.theoraHeader;
        corrupt.corruptVorbisHeader = d.vorbisHeader;
        corrupt.audio = true;
        corrupt.audioSeconds = 0.2;
        const std::vector<uint8_t> damaged = EncodeTestMovie(corrupt);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(playback.LoadMovieData(damaged.data(), int(damaged.size())));
        EXPECT_NE(testing::internal::GetCapturedStdout().find(d.printed), std::string::npos) << d.printed;
        EXPECT_FALSE(playback.IsLoaded());
        EXPECT_FALSE(playback.IsVideoReady() || playback.IsAudioReady());
    }

    // Cut inside the setup header: the bytes end while headers are still missing.
    MovieSpec whole;
    const std::vector<uint8_t> good = EncodeTestMovie(whole);
    ASSERT_TRUE(playback.LoadMovieData(good.data(), int(good.size())));
    EXPECT_EQ(playback.GetMovieWidth(), 64);
    EXPECT_EQ(playback.GetMovieHeight(), 48);
    // With sound: the pages are the two identification headers, then Theora's and Vorbis's
    // remaining headers; a cut inside the last of these ends the bytes while Vorbis still lacks two.
    MovieSpec withSound;
    withSound.audio = true;
    withSound.audioSeconds = 0.2;
    const std::vector<uint8_t> sounding = EncodeTestMovie(withSound);
    std::vector<size_t> pageStarts;
    for (size_t at = 0; at + 4 <= sounding.size(); ++at)
        if (std::memcmp(sounding.data() + at, "OggS", 4) == 0)
            pageStarts.push_back(at);
    ASSERT_GE(pageStarts.size(), 5u);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(playback.LoadMovieData(sounding.data(), int(pageStarts[3] + 20)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "End of file while searching for codec headers.\n");
    EXPECT_FALSE(playback.IsLoaded());
}

TEST_F(MoviePlaybackTest, AudioOnlyMoviesSizeTheirBufferByChannelsAndQueueTheirTone)
{
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    // A mono movie whose clip plays, as an AudioSource playing the movie's clip has it.
    MovieSpec spec;
    spec.video = false;
    spec.audio = true;
    spec.audioSeconds = 3.0; // more than the clip's queue holds
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    MoviePlayback playback;
    AudioClip* clip = Make<AudioClip>();
    playback.SetAudioClip(clip);
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int(bytes.size())));
    EXPECT_FALSE(playback.IsVideoReady());
    EXPECT_EQ(clip->GetChannelCount(), 1);
    EXPECT_EQ(clip->GetFrequency(), 22050);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    playback.SetAudioChannel(channel);
    playback.Play();

    // Before the clock starts the movie time is 0; the first update fills a buffer, which starts
    // the clock, and goes on handing buffers over until the clip's queue refuses the one that
    // would reach 65536 bytes. Nothing ever counts as a frame.
    EXPECT_EQ(playback.GetMovieTime(true), 0.0);
    EXPECT_FALSE(playback.Update());
    ASSERT_NE(clip->GetLegacyData(), nullptr);
    EXPECT_NE(playback.GetMovieTime(true), 0.0) << "the clock runs";
    EXPECT_EQ(clip->GetLegacyData()->QueuedBytes(), 3u * 16384u);
    int frames = 0;
    for (int i = 0; i < 5; ++i)
    {
        s_Now += 0.1;
        frames += playback.Update() ? 1 : 0;
    }
    EXPECT_EQ(frames, 0);
    // The queue's first second: 16-bit samples whose zero crossings count the tone.
    std::vector<int16_t> pcm(22050);
    ASSERT_TRUE(clip->GetQueuedAudioData(pcm.data(), pcm.size() * 2));
    int crossings = 0;
    for (size_t i = 1; i < pcm.size(); ++i)
        crossings += (pcm[i - 1] < 0) != (pcm[i] < 0) ? 1 : 0;
    EXPECT_NEAR(crossings / 2.0, 440.0, 2.0);
    channel->Stop();
    playback.Stop();

    // The hand-over size is a whole number of sample frames.
    struct Case
    {
        int channels;
        int capacity;
    };
    for (const Case& c : std::initializer_list<Case>{{1, 16384}, {2, 16384}, {3, 16380}, {6, 16380}})
    {
        spec.channels = c.channels;
        spec.audioSeconds = 0.2;
        const std::vector<uint8_t> sound = EncodeTestMovie(spec);
        MoviePlayback other;
        ASSERT_TRUE(other.LoadMovieData(sound.data(), int(sound.size()))) << c.channels;
        EXPECT_EQ(other.GetAudioCapacity(), c.capacity) << c.channels;
    }
}

TEST_F(MoviePlaybackTest, WhileItsSoundPlaysTheMovieTimeIsWhatTheChannelHasPlayed)
{
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    FMOD::System* system = manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    unsigned blockFrames = 0;
    int outputRate = 0;
    system->getDSPBufferSize(&blockFrames, nullptr);
    system->getSoftwareFormat(&outputRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_GT(outputRate, 0);
    const double blockSeconds = double(blockFrames) / outputRate;

    MovieSpec spec;
    spec.video = false;
    spec.audio = true;
    spec.audioSeconds = 4.0;
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    MoviePlayback playback;
    AudioClip* clip = Make<AudioClip>();
    playback.SetAudioClip(clip);
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int(bytes.size())));
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    playback.SetAudioChannel(channel);
    playback.Play();
    playback.Update();
    ASSERT_NE(clip->GetLegacyData(), nullptr);

    // The mixer plays in steps of a few blocks while real time moves with it; each update hands
    // over what the queue takes. The queue's fill swings by a buffer and the channel reads a
    // decode buffer ahead, so a full queue's worth taken off would run up to 0.37 s ahead.
    double worst = 0.0;
    for (int step = 0; step < 30; ++step)
    {
        ASSERT_TRUE(playback.IsPlaying()) << step;
        audiokit::MixBlocks(system, 3, nullptr);
        s_Now += 3 * blockSeconds;
        playback.Update();
        const double heard = double(channel->GetPositionPCM()) / spec.rate;
        worst = std::max(worst, std::fabs(playback.GetMovieTime(true) - heard));
    }
    EXPECT_GT(double(channel->GetPositionPCM()) / spec.rate, 1.0) << "the channel played over a second";
    EXPECT_LT(worst, 0.01);

    channel->Stop();
    playback.Stop();
}

// The kit's mix block in seconds and its output rate.
struct MixBlock
{
    unsigned frames = 0;
    int rate = 0;
    double Seconds() const { return double(frames) / rate; }
};

MixBlock MixBlockOf(FMOD::System* system)
{
    MixBlock block;
    system->getDSPBufferSize(&block.frames, nullptr);
    system->getSoftwareFormat(&block.rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return block;
}

TEST_F(MoviePlaybackTest, AMovieWithoutLoopIsHeardToTheEndOfItsSoundAndOnlyThenReleasesItsChannel)
{
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    FMOD::System* system = manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    const MixBlock block = MixBlockOf(system);
    ASSERT_GT(block.rate, 0);

    MovieSpec spec;
    spec.video = false;
    spec.audio = true;
    spec.audioSeconds = 4.0;
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    AudioClip* clip = Make<AudioClip>();
    SoundChannel channel;
    // A movie playing on its channel, mixed one block at a time with real time moving alongside.
    const auto start = [&](MoviePlayback& playback) {
        playback.SetAudioClip(clip);
        ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int(bytes.size())));
        channel = clip->CreateChannel(false, 0);
        ASSERT_TRUE(channel.IsValid());
        playback.SetAudioChannel(channel);
        playback.Play();
        playback.Update();
    };
    std::vector<float> heard;
    const auto mixBlock = [&](MoviePlayback* playback) {
        const std::vector<float> samples = audiokit::MixBlocksToMemory(system, 1);
        const size_t outChannels = samples.size() / block.frames;
        for (size_t i = 0; i < samples.size(); i += outChannels)
            heard.push_back(samples[i]);
        s_Now += block.Seconds();
        if (playback != nullptr)
            playback->Update();
    };
    // The first and last output frame of the tone (at a tenth of its peak), in seconds.
    const auto toneSpan = [&] {
        float peak = 0.0f;
        for (float x : heard)
            peak = std::max(peak, std::fabs(x));
        size_t first = heard.size(), last = 0;
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::fabs(heard[i]) > peak * 0.1f)
            {
                first = std::min(first, i);
                last = i;
            }
        return std::pair<double, double>{double(first) / block.rate, double(last) / block.rate};
    };

    {
        // The data ends about 1.7 s before the sound does (the queue and the channel's read-ahead);
        // the movie stays playing until the channel has played its last byte, then stops it.
        MoviePlayback playback;
        start(playback);
        double releasedAt = -1.0;
        for (int step = 0; step * block.Seconds() < 6.0 && releasedAt < 0.0; ++step)
        {
            mixBlock(&playback);
            if (!playback.IsPlaying())
                releasedAt = double(heard.size()) / block.rate;
        }
        ASSERT_GT(releasedAt, 0.0) << "the movie ended";
        EXPECT_FALSE(channel.IsValid() && channel->isPlaying()) << "its channel is stopped";
        EXPECT_EQ(clip->GetLegacyData()->QueuedBytes(), 0u) << "and the queue cleared";
        mixBlock(nullptr);
        const auto [first, last] = toneSpan();
        const double tolerance = block.Seconds() + 1.0 / spec.toneHz;
        EXPECT_NEAR(last - first, 4.0, tolerance) << "the whole tone is heard";
        EXPECT_GE(releasedAt, last) << "released after its last sound";
        EXPECT_LE(releasedAt, last + tolerance) << "and at once after it";
    }

    // Stopped, rewound or destroyed 0.5 s before the sound's end (past the end of the data, which
    // runs over a second ahead), the channel stops at once and nothing more is heard.
    enum class Cut
    {
        Stop,
        Rewind,
        Destroy
    };
    for (const Cut cut : {Cut::Stop, Cut::Rewind, Cut::Destroy})
    {
        heard.clear();
        auto playback = std::make_unique<MoviePlayback>();
        start(*playback);
        while (double(heard.size()) / block.rate < 3.5)
            mixBlock(playback.get());
        ASSERT_TRUE(playback->IsPlaying()) << int(cut);
        ASSERT_TRUE(channel.IsValid() && channel->isPlaying()) << int(cut);
        if (cut == Cut::Stop)
            playback->Stop();
        else if (cut == Cut::Rewind)
            playback->Rewind();
        else
            playback.reset();
        EXPECT_FALSE(channel.IsValid() && channel->isPlaying()) << int(cut);
        EXPECT_EQ(clip->GetLegacyData()->QueuedBytes(), 0u) << int(cut);
        if (playback != nullptr)
        {
            EXPECT_FALSE(playback->IsPlaying()) << int(cut);
            playback->Update();
        }
        const double cutAt = double(heard.size()) / block.rate;
        for (int i = 0; i < 5; ++i)
            mixBlock(playback.get());
        EXPECT_NEAR(toneSpan().second, cutAt, block.Seconds()) << int(cut) << ": silent from the cut";
    }
}

TEST_F(MoviePlaybackTest, ALoopingMovieIsHeardWholeAtEverySeam)
{
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    FMOD::System* system = manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    const MixBlock block = MixBlockOf(system);
    ASSERT_GT(block.rate, 0);

    // 1.3 s of a 440 Hz tone is a whole number of its periods (572), so looped with nothing lost it
    // is one unbroken tone. Its 28665 samples end the pass in a partial hand-over buffer (8192).
    MovieSpec spec;
    spec.video = false;
    spec.audio = true;
    spec.audioSeconds = 1.3;
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    AudioClip* clip = Make<AudioClip>();
    MoviePlayback playback;
    playback.SetAudioClip(clip);
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int(bytes.size())));
    playback.SetLoop(true);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    playback.SetAudioChannel(channel);
    playback.Play();
    playback.Update();

    std::vector<float> heard;
    while (heard.size() < size_t(block.rate) * 4) // three seams
    {
        const std::vector<float> samples = audiokit::MixBlocksToMemory(system, 1);
        const size_t outChannels = samples.size() / block.frames;
        for (size_t i = 0; i < samples.size(); i += outChannels)
            heard.push_back(samples[i]);
        s_Now += block.Seconds();
        playback.Update();
    }
    ASSERT_TRUE(playback.IsPlaying());

    // Upward zero crossings, interpolated, from the tone's start to the end less a period: each one
    // period after the last, where a lost piece of a pass would shift the phase at its seam.
    size_t start = 0;
    while (start < heard.size() && std::fabs(heard[start]) < 0.05f)
        ++start;
    ASSERT_LT(start, heard.size() / 4) << "the tone is heard";
    const double period = block.rate / spec.toneHz;
    std::vector<double> crossings;
    for (size_t i = start + 1; i < heard.size() - size_t(period); ++i)
        if (heard[i - 1] < 0.0f && heard[i] >= 0.0f)
            crossings.push_back(double(i - 1) + heard[i - 1] / double(heard[i - 1] - heard[i]));
    ASSERT_GT(crossings.size(), size_t(spec.toneHz * 3));
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t k = 1; k < crossings.size(); ++k)
    {
        const double off = std::fabs(crossings[k] - crossings[k - 1] - period);
        if (off > worst)
        {
            worst = off;
            worstAt = k;
        }
    }
    EXPECT_LT(worst, period * 0.1) << "at " << crossings[worstAt] / block.rate << " s";
    channel->Stop();
    playback.Stop();
}

TEST_F(MoviePlaybackTest, WallClockStepsAtMostATenthAndFollowsFrameTimeWhileCapturing)
{
    MoviePlayback playback;
    s_Now += 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.05, 1e-9) << "real time since start-up";
    s_Now += 2.0;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.15, 1e-9) << "a 2 s hitch moves it by 0.1 s";
    s_Now += 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.2, 1e-9) << "then it follows real time again";
    s_Now -= 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.2, 1e-9) << "a clock that would run back holds, not jumps ahead";
    s_Now += 0.1;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.3, 1e-9) << "and goes on from where it held";

    // Capturing: the frame clock, not real time.
    m_Time->SetCaptureFramerate(30);
    m_Time->SetClocksForTests(5.0, 5.0, false, 1);
    const double captured = playback.GetMovieTime(false);
    s_Now += 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), captured, 1e-9) << "real time is ignored";
    m_Time->SetClocksForTests(5.05, 5.05, false, 2);
    EXPECT_NEAR(playback.GetMovieTime(false), captured + 0.05, 1e-9) << "the frame time moves it";
    m_Time->SetCaptureFramerate(0);
}

TEST_F(MoviePlaybackTest, TheVorbisDurationCommentWinsAndIsCaseSensitive)
{
    struct Case
    {
        const char* theora;
        const char* vorbis;
        float expected;
    };
    for (const Case& c : std::initializer_list<Case>{{"2.5", "", 2.5f},
                                                     {"2.5", "DURATION=4.25", 4.25f},
                                                     {"2.5", "duration=4.25", 2.5f},
                                                     {"", "", -1.0f}})
    {
        MovieSpec spec;
        spec.audio = true;
        spec.audioSeconds = 0.3;
        spec.theoraDuration = c.theora;
        spec.vorbisComment = c.vorbis;
        const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
        MoviePlayback playback;
        ASSERT_TRUE(playback.LoadMovieData(bytes.data(), int(bytes.size())));
        EXPECT_EQ(playback.GetDuration(), c.expected) << c.theora << " / " << c.vorbis;
    }
}

// The colour of frame k, distinct per frame.
std::array<uint8_t, 3> FrameColour(int k)
{
    return {uint8_t(20 + 23 * k), uint8_t(200 - 17 * k), uint8_t((90 + 61 * k) % 256)};
}

TEST_F(MoviePlaybackTest, FramesFollowTheWallClockAndANonLoopingMovieReplaysOnlyAfterStop)
{
    MovieSpec spec;
    for (int k = 0; k < 10; ++k)
        spec.colours.push_back(FrameColour(k));
    spec.quality = 63;
    MovieTexture* movie = MakeMovie(EncodeTestMovie(spec));
    ASSERT_TRUE(movie->GetPlayback().IsVideoReady());
    ASSERT_NE(movie->GetImageBuffer(), nullptr);
    EXPECT_EQ(movie->GetDataWidth(), 64);
    EXPECT_EQ(movie->GetDataHeight(), 48);
    const auto centre = [&] {
        const uint8_t* p = movie->GetImageBuffer() + (24 * 64 + 32) * 4;
        return std::array<int, 3>{p[1], p[2], p[3]};
    };
    const auto near = [](const std::array<int, 3>& got, const std::array<uint8_t, 3>& want) {
        for (int i = 0; i < 3; ++i)
            if (std::abs(got[i] - int(want[i])) > 4)
                return false;
        return true;
    };

    // Played in steps of 0.03 s of wall clock: the clock starts at the first update, and frame k
    // shows once the movie time reaches its granule time, (k + 1) x 0.1 s.
    movie->Play();
    double clockStart = -1.0;
    std::vector<double> shownAt(10, -1.0);
    for (int step = 0; step < 60 && movie->IsPlaying(); ++step)
    {
        s_Now += 0.03;
        if (clockStart < 0.0)
            clockStart = s_Now;
        m_Device.ClearCalls();
        VideoTextures::UpdateAll();
        if (!movie->DidUpdateThisFrame())
            continue;
        EXPECT_EQ(m_Device.CountOf("UploadTextureSubData2D"), 1u) << "one upload of the whole image";
        for (int k = 0; k < 10; ++k)
            if (shownAt[k] < 0.0 && near(centre(), FrameColour(k)))
                shownAt[k] = s_Now - clockStart;
    }
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_GE(shownAt[k], (k + 1) * 0.1 - 1e-9) << "frame " << k;
        EXPECT_LT(shownAt[k], (k + 1) * 0.1 + 0.03 + 1e-9) << "frame " << k;
    }
    EXPECT_FALSE(movie->IsPlaying()) << "the movie ended";

    // Play alone finds the data exhausted at once; Stop rewinds, so Play then replays from frame 0.
    movie->Play();
    s_Now += 0.05;
    EXPECT_FALSE(movie->GetPlayback().Update());
    EXPECT_FALSE(movie->IsPlaying());
    movie->Stop();
    movie->Play();
    bool first = false;
    for (int step = 0; step < 10 && !first; ++step)
    {
        s_Now += 0.03;
        VideoTextures::UpdateAll();
        first = movie->DidUpdateThisFrame() && near(centre(), FrameColour(0));
    }
    EXPECT_TRUE(first) << "replayed from the start";
}

TEST_F(MoviePlaybackTest, AnOddSizedMovieFillsItsPictureSizedImageWhole)
{
    // 35 x 21 is coded as 48 x 32: the image takes the picture's size and every pixel the colour.
    MovieSpec spec;
    spec.width = 35;
    spec.height = 21;
    spec.frames = 3;
    spec.colours = {{30, 200, 120}};
    spec.quality = 63;
    MovieTexture* movie = MakeMovie(EncodeTestMovie(spec));
    ASSERT_NE(movie->GetImageBuffer(), nullptr);
    EXPECT_EQ(movie->GetDataWidth(), 35);
    EXPECT_EQ(movie->GetDataHeight(), 21);
    movie->Play();
    bool shown = false;
    for (int step = 0; step < 10 && !shown; ++step)
    {
        s_Now += 0.05;
        VideoTextures::UpdateAll();
        shown = movie->DidUpdateThisFrame();
    }
    ASSERT_TRUE(shown);
    const uint8_t* image = movie->GetImageBuffer();
    int wrong = 0;
    for (int i = 0; i < 35 * 21; ++i)
        wrong += std::abs(image[i * 4 + 1] - 30) > 4 || std::abs(image[i * 4 + 2] - 200) > 4 ||
                         std::abs(image[i * 4 + 3] - 120) > 4 || image[i * 4] != 255
                     ? 1
                     : 0;
    EXPECT_EQ(wrong, 0);
}

TEST_F(MoviePlaybackTest, WithItsClipPlayingAMovieTimesItsFramesByTheAudioItQueued)
{
    MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
    MovieSpec spec;
    for (int k = 0; k < 10; ++k)
        spec.colours.push_back(FrameColour(k));
    spec.quality = 63;
    spec.audio = true;
    spec.audioSeconds = 1.0;
    AudioClip* clip = Make<AudioClip>();
    MovieTexture* movie = Make<MovieTexture>();
    const std::vector<uint8_t> bytes = EncodeTestMovie(spec);
    movie->GetMovieData().assign(bytes.data(), bytes.data() + bytes.size());
    movie->SetAudioClipReference(clip);
    movie->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_TRUE(movie->GetPlayback().IsAudioReady() && movie->GetPlayback().IsVideoReady());
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    movie->GetPlayback().SetAudioChannel(channel);
    movie->Play();
    const auto centre = [&] {
        const uint8_t* p = movie->GetImageBuffer() + (24 * 64 + 32) * 4;
        return std::array<int, 3>{p[1], p[2], p[3]};
    };
    // The kit plays about 0.05 s per step with real time moving alongside; the frames follow the
    // sound the channel has played, in order, each once.
    FMOD::System* system = manager->GetFMODSystem();
    ASSERT_NE(system, nullptr);
    const MixBlock block = MixBlockOf(system);
    ASSERT_GT(block.rate, 0);
    const unsigned blocks = std::max(1u, unsigned(0.05 / block.Seconds()));
    std::vector<int> order;
    for (int step = 0; step < 80 && movie->IsPlaying(); ++step)
    {
        audiokit::MixBlocks(system, blocks, nullptr);
        s_Now += blocks * block.Seconds();
        VideoTextures::UpdateAll();
        if (!movie->DidUpdateThisFrame())
            continue;
        for (int k = 0; k < 10; ++k)
        {
            const std::array<uint8_t, 3> want = FrameColour(k);
            const std::array<int, 3> got = centre();
            if (std::abs(got[0] - want[0]) <= 4 && std::abs(got[1] - want[1]) <= 4 && std::abs(got[2] - want[2]) <= 4)
                order.push_back(k);
        }
    }
    EXPECT_GE(order.size(), 8u) << "nearly every frame shows";
    ASSERT_FALSE(order.empty());
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_GT(order[i], order[i - 1]);
    EXPECT_FALSE(movie->IsPlaying()) << "ended with its sound";
    EXPECT_FALSE(channel.IsValid() && channel->isPlaying()) << "the channel is stopped at the end";
}
} // namespace
} // namespace movietests

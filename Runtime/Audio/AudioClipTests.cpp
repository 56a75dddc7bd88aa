// What a download's file extension says about its audio type, through the module's interface as
// the download code asks it.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Player/EngineStartup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace audiocliptests
{
// The two queries are given different text: GetAudioTypeFromExtension gets the lowercased
// extension, IsStreamableAudioURL the extension as written. "OGG" must therefore answer true just
// as "ogg" does. Unknown text gives type 0 and no streaming, and neither a shortened "og" nor a
// lengthened "oggx" may pass for "ogg".
TEST(AudioClipTypes, ExtensionsMapToTheKitsTypesAndAllButMPEGStream)
{
    struct Case
    {
        const char* extension;
        int type;       // of the lowercased text
        bool streamable; // as the module answers for the text as given
    };
    const Case cases[] = {{"ogg", 14, true}, {"OGG", 14, true},  {"mp3", 13, false}, {"MP3", 13, false},
                          {"mp2", 13, false}, {"wav", 20, true},  {"it", 10, true},   {"xm", 21, true},
                          {"s3m", 17, true},  {"mod", 12, true},  {"aiff", 0, false}, {"", 0, false},
                          {"og", 0, false},   {"oggx", 0, false}};
    // Another test of this binary may have started the engine already.
    static const bool started = GetAudioModule() != nullptr || InitializeEngine();
    ASSERT_TRUE(started);
    // The loop below calls through this pointer, so the test has to end here when there is no
    // module.
    ASSERT_NE(GetAudioModule(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        core::string lowered(c.extension);
        // The cast to unsigned char matters because tolower is undefined for negative values other
        // than EOF.
        for (char& ch : lowered)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(GetAudioTypeFromExtension(lowered), c.type);
        EXPECT_EQ(GetAudioModule()->IsStreamableAudioURL(c.extension), c.streamable);
    }
    // A null extension is a valid question and answers false.
    EXPECT_FALSE(GetAudioModule()->IsStreamableAudioURL(nullptr));
    // The numbers the table above gives for it, mod, s3m and xm; 14, which is ogg, must not count
    // as one of them.
    for (int tracker : {10, 12, 17, 21})
        EXPECT_TRUE(IsTrackerAudioType(tracker)) << tracker;
    EXPECT_FALSE(IsTrackerAudioType(14));
}
} // namespace audiocliptests

namespace audiocliptests
{
// The callback is a plain function without user data, so its messages reach the tests through this
// shared list. A test clears it before each case.
std::vector<std::string>& Logged()
{
    static std::vector<std::string> logged;
    return logged;
}

// Keeps only the message text, copied into a std::string because the argument belongs to the
// caller.
void Record(const core::string& message, core::string&, core::string&, int, core::string&, int*, int32_t, int32_t)
{
    Logged().push_back(message.c_str());
}

// Runs each row through GetClipFMODMode and then GetClipInstanceFlags, and checks both results and
// whether the background loading error was logged.
TEST(AudioClipTypes, TheKitModeFollowsFormatLoadTypeLengthAndBackgroundLoading)
{
    struct Case
    {
        const char* what;
        int loadType;
        int channels;
        float length;
        int format;
        bool tracker;
        bool background;
        FMOD_MODE mode;
        unsigned flags;
        bool logged;
    };
    // Neighbouring rows differ in what decides the outcome. With load type 2, 0.3 seconds still
    // yields 0x200 while 0.5 seconds yields 0x80 and one sound per playback. With 6 channels and
    // load type 1, format 1 yields 0x80 but format 0 stays at 0x200. A background clip gains
    // 0x10000, except a tracker, which goes without it and logs an error instead.
    const Case cases[] = {
        {"decompressed PCM", 0, 2, 2.0f, 0, false, false, 0x2 | 0x10 | 0x40 | 0x100, 0, false},
        {"hardware formats", 0, 1, 2.0f, 4, false, false, 0x2 | 0x10 | 0x20 | 0x100, 0, false},
        {"format 5", 1, 1, 2.0f, 5, false, false, 0x2 | 0x10 | 0x20 | 0x200, 0, false},
        {"format 8", 0, 1, 2.0f, 8, false, false, 0x2 | 0x10 | 0x20 | 0x100, 0, false},
        {"short stereo stream stays compressed", 2, 2, 0.3f, 1, false, false, 0x2 | 0x10 | 0x40 | 0x200, 0, false},
        {"long stream", 2, 2, 0.5f, 1, false, false, 0x2 | 0x10 | 0x40 | 0x80, kSoundOnePerPlayback, false},
        {"6 channels compressed streams", 1, 6, 3.0f, 1, false, false, 0x2 | 0x10 | 0x40 | 0x80,
         kSoundOnePerPlayback, false},
        {"6 channels PCM stays", 1, 6, 3.0f, 0, false, false, 0x2 | 0x10 | 0x40 | 0x200, 0, false},
        {"background", 0, 1, 1.0f, 0, false, true, 0x2 | 0x10 | 0x40 | 0x100 | 0x10000, 0, false},
        {"tracker in background blocks", 1, 2, 1.0f, 0, true, true, 0x2 | 0x10 | 0x40 | 0x4000 | 0x200,
         kSoundOnePerPlayback, true},
        {"tracker decompressed", 0, 2, 1.0f, 0, true, false, 0x2 | 0x10 | 0x40 | 0x4000 | 0x100, 0, false},
    };
    SetStackTraceLogType(LogType_Error, StackTraceLogType_ScriptOnly);
    // Installed for the whole loop and removed after it, so that later tests in this binary do not
    // write into the list.
    SetScriptingStackTraceCallback(&Record);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Logged().clear();
        AudioClipStoredSettings clip;
        clip.m_LoadType = c.loadType;
        clip.m_Channels = c.channels;
        clip.m_Length = c.length;
        clip.m_CompressionFormat = c.format;
        clip.m_IsTrackerFormat = c.tracker;
        clip.m_LoadInBackground = c.background;
        const FMOD_MODE mode = GetClipFMODMode(clip, 0);
        EXPECT_EQ(mode, c.mode);
        // The flags are derived from the mode just computed, so a wrong mode can fail this check
        // as well.
        EXPECT_EQ(GetClipInstanceFlags(clip, mode), c.flags);
        // Counts the messages that begin with this text and ignores others; the error must appear
        // exactly once or not at all.
        int background = 0;
        for (const std::string& line : Logged())
            background += line.find("At present background loading of tracked music files is not supported and "
                                    "will therefore block the system.") == 0;
        EXPECT_EQ(background, c.logged ? 1 : 0);
    }
    SetScriptingStackTraceCallback(nullptr);
    SetStackTraceLogType(LogType_Error, StackTraceLogType_None);
}
} // namespace audiocliptests

namespace audiocliptests
{
// Fills the queue to its last permitted byte, then drains it in pieces to show that a refused call
// changes nothing and that bytes come out in the order they went in.
TEST(AudioClipTypes, TheQueueTakesBelow64KiBAndHandsOutOnlyWhatItHolds)
{
    LegacyClipData clip;
    clip.ReserveQueue();
    std::vector<unsigned char> bytes(40000);
    // The pattern repeats only after 256 bytes, because 7 is odd, so a read that starts a few
    // bytes off is noticed.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), bytes.size()));
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), bytes.size())); // 80000 would pass the limit
    EXPECT_FALSE(clip.QueueAudioData(bytes.data(), 65536 - 40000)); // reaching it is refused too
    // 40000 + 25535 = 65535, the largest total the queue accepts. It also shows that the two
    // refused calls added nothing.
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 65535 - 40000));
    EXPECT_EQ(clip.QueuedBytes(), 65535u);

    std::vector<unsigned char> out(70000);
    // One byte more than is held. The request is refused whole, and the next read still starts at
    // the first byte.
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 65536));
    ASSERT_TRUE(clip.GetQueuedAudioData(out.data(), 100));
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, bytes.begin()));
    ASSERT_TRUE(clip.GetQueuedAudioData(out.data(), 39900)); // the rest of the first batch, in order
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 39900, bytes.begin() + 100));
    // The 100 and 39900 bytes read make up the first batch, so the 25535 bytes of the second
    // remain.
    EXPECT_EQ(clip.QueuedBytes(), 65535u - 40000u);
    clip.ClearQueue();
    EXPECT_EQ(clip.QueuedBytes(), 0u);
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 1));

    // The pair: 40000 queued, 50000 asked for.
    EXPECT_TRUE(clip.QueueAudioData(bytes.data(), 40000));
    EXPECT_FALSE(clip.GetQueuedAudioData(out.data(), 50000));
}
} // namespace audiocliptests

namespace audiocliptests
{
// Checks the resolved type together with the logged error: a refusal gives 0 and one message, a
// success gives the type and none.
TEST(AudioClipTypes, ADownloadStreamsOnlyAsAKnownStreamableType)
{
    struct Case
    {
        const char* url;
        int type;
        bool stream;
        int resolved;
        const char* error; // the start of the one error logged, or null
    };
    // A type passed in wins over the extension: "tune.ogg" with type 12 is refused as a tracker,
    // and a URL without an extension resolves to the given 20. The same "tune.xm" is refused when
    // streaming and resolves to 21 otherwise, while mp3 is refused even without streaming.
    const Case cases[] = {
        {"http://host/a/Song.OGG", 0, true, 14, nullptr},
        {"http://host/a.b/song.wav?", 0, false, 0, "Unable to determine the audio type from the URL (http://host/a.b/song.wav?) . Please specify the type."},
        {"http://host/music.MP3", 0, false, 0, "Streaming of 'mp3' on this platform is not supported"},
        {"http://host/v1.2/noextension", 0, false, 0, "Unable to determine the audio type from the URL (http://host/v1.2/noextension) ."},
        {"http://host/noextension", 20, true, 20, nullptr},
        {"http://host/tune.xm", 0, true, 0, "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime"},
        {"http://host/tune.xm", 0, false, 21, nullptr},
        {"http://host/tune.ogg", 12, true, 0, "Tracker files (XM/IT/MOD/S3M)"},
    };
    SetStackTraceLogType(LogType_Error, StackTraceLogType_ScriptOnly);
    SetScriptingStackTraceCallback(&Record);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        Logged().clear();
        EXPECT_EQ(ResolveStreamAudioType(c.url, c.type, c.stream), c.resolved);
        // Must stop the case on a mismatch, since the next check reads the first entry.
        ASSERT_EQ(Logged().size(), c.error != nullptr ? 1u : 0u);
        if (c.error != nullptr)
        {
            // Searching backwards from position 0 can match only there, which makes this a test
            // for a prefix.
            EXPECT_EQ(Logged()[0].rfind(c.error, 0), 0u) << Logged()[0];
        }
    }
    SetScriptingStackTraceCallback(nullptr);
    SetStackTraceLogType(LogType_Error, StackTraceLogType_None);
}
} // namespace audiocliptests

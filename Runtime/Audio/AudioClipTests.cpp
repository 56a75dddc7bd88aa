// What a download's file extension says about its audio type, through the module's interface as
// the download code asks it.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Player/EngineStartup.h"

#include <gtest/gtest.h>

#include <cctype>

namespace audiocliptests
{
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
    ASSERT_NE(GetAudioModule(), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.extension);
        core::string lowered(c.extension);
        for (char& ch : lowered)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(GetAudioTypeFromExtension(lowered), c.type);
        EXPECT_EQ(GetAudioModule()->IsStreamableAudioURL(c.extension), c.streamable);
    }
    EXPECT_FALSE(GetAudioModule()->IsStreamableAudioURL(nullptr));
    for (int tracker : {10, 12, 17, 21})
        EXPECT_TRUE(IsTrackerAudioType(tracker)) << tracker;
    EXPECT_FALSE(IsTrackerAudioType(14));
}
} // namespace audiocliptests

#pragma once
// The sound layer's test fixture: an audio manager over the non-realtime kit and sample banks of
// our own writer stored inside bigger files, as the builder's ".resource" files hold them.
#include "Platform/AudioKit/SampleBankWriter.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace soundlayertests
{
using namespace audiotests;

inline audiokit::SampleBankSubsound Subsound(int format, int channels, int frames, int rate = 44100)
{
    audiokit::SampleBankSubsound subsound;
    subsound.format = format;
    subsound.channels = channels;
    subsound.rate = rate;
    subsound.data.assign(size_t(frames) * channels * audiokit::SampleBankBytesPerSample(format), 0);
    return subsound;
}

class SoundManagerTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        std::string pattern = TemporaryPath("nimbo-sounds-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        drivers.Add("Speakers");
        MakeManager().AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(GetSoundManager(), nullptr);
    }
    void TearDown() override
    {
        AudioEngineTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A ".resource"-like file: some unrelated bytes, then the bank; the resource names the bank.
    StreamedResource WriteResource(const std::vector<audiokit::SampleBankSubsound>& subsounds,
                                   const std::string& name = "clips.resource")
    {
        const std::vector<unsigned char> bank = audiokit::WriteSampleBank(subsounds);
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        const std::string lead(100, 'x');
        out.write(lead.data(), std::streamsize(lead.size()));
        out.write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
        out.write(lead.data(), 7);
        StreamedResource resource;
        resource.m_Source = path.c_str();
        resource.m_Offset = lead.size();
        resource.m_Size = bank.size();
        return resource;
    }

    constexpr static FMOD_MODE kSample = 0x2 | 0x10 | 0x40 | 0x100;

    std::string folder;
};

} // namespace soundlayertests

// The sound fuzzer's seeds, written by our own writers: WAV files of every depth, a sample bank
// of three subsounds, and Ogg Vorbis from libvorbisenc. The first byte of an input picks the type
// hint and the mode, so each file is written once per case.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/AudioKit/AudioKitSoundTestSupport.h"
#include "Platform/AudioKit/SampleBankWriter.h"

#include <string>
#include <vector>

void WriteFuzzSeeds(const std::string& folder)
{
    std::vector<float> tone(600);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(double(i) * 0.07));
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {
        {"wav8", audiokit::WaveBytes(tone, 1, 22050, 8, false)},
        {"wav16", audiokit::WaveBytes(tone, 2, 44100, 16, false)},
        {"wav24", audiokit::WaveBytes(tone, 1, 48000, 24, false)},
        {"wavfloat", audiokit::WaveBytes(tone, 2, 48000, 32, true)},
        {"vorbis", audiokit::VorbisBytes(440.0, 1, 22050, 4000)},
    };
    std::vector<audiokit::SampleBankSubsound> subsounds(3);
    subsounds[0].data = audiokit::EncodePcm(tone, 16, false);
    subsounds[1].channels = 2;
    subsounds[1].data = audiokit::EncodePcm(tone, 8, false);
    subsounds[2].format = 5;
    subsounds[2].data = audiokit::EncodePcm(tone, 32, true);
    files.emplace_back("bank", audiokit::WriteSampleBank(subsounds));
    for (const auto& [name, bytes] : files)
        for (int selector = 0; selector < 12; ++selector)
        {
            std::vector<uint8_t> seed(1, uint8_t(selector));
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteSeedFile(folder, name + "-" + std::to_string(selector), seed);
        }
}

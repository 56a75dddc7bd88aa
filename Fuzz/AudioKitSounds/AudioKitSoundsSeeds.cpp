// The sound fuzzer's seeds, written by our own writers: WAV files of every depth, a sample bank
// of three subsounds and one of an MP3 and a module, Ogg Vorbis from libvorbisenc, MP3 from
// libmp3lame and MOD modules of our generator. The first byte of an input picks the type hint and
// the mode (and from 27 on delivery as a download), so each file is written once per case.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/AudioKit/AudioKitEncodedTestSupport.h"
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
        {"mp3stereo", audiokit::Mp3Bytes(440.0, 2, 44100, 4000)},
        {"mp3mono", audiokit::Mp3Bytes(300.0, 1, 22050, 3000, 32)},
        {"mod", audiokit::ModBytes()},
    };
    audiokit::ModFixture longSong; // an hour of song in 2 KB: no sample, a compressed one
    longSong.positions = 128;
    longSong.speed = 31;
    files.emplace_back("modlong", audiokit::ModBytes(longSong));
    std::vector<audiokit::SampleBankSubsound> encoded(2);
    encoded[0].encodedType = 13;
    encoded[0].data = files[5].second;
    encoded[1].encodedType = 12;
    encoded[1].data = files[7].second;
    files.emplace_back("bankencoded", audiokit::WriteSampleBank(encoded));
    std::vector<audiokit::SampleBankSubsound> subsounds(3);
    subsounds[0].data = audiokit::EncodePcm(tone, 16, false);
    subsounds[1].channels = 2;
    subsounds[1].data = audiokit::EncodePcm(tone, 8, false);
    subsounds[2].format = 5;
    subsounds[2].data = audiokit::EncodePcm(tone, 32, true);
    files.emplace_back("bank", audiokit::WriteSampleBank(subsounds));
    for (const auto& [name, bytes] : files)
        for (int selector = 0; selector < 54; ++selector) // 27 on: through a download
        {
            std::vector<uint8_t> seed(1, uint8_t(selector));
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            WriteSeedFile(folder, name + "-" + std::to_string(selector), seed);
        }
}

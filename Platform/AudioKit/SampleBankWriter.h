#pragma once
// Writes the kit's sample bank (sound type FMOD_SOUND_TYPE_BANK): subsounds of PCM data, each
// with its own format, channel count, rate and length, in one file the kit opens by name (at an
// offset inside a bigger file, with its length, as the engine's clip resources are).
//
// Layout, little-endian: "NBNK", version 1, the subsound count, then per subsound 32 bytes
// {format, channels, rate, frames, data offset from the bank's start, data bytes, encoded type, 0},
// then the data. An encoded type (FMOD_SOUND_TYPE: 13 MPEG, 10 IT, 12 MOD, 17 S3M, 21 XM) says
// the data is such a file, whose decoder gives format, channels, rate and frames (written as 0). The reader checks every count, offset and size against the bytes that are there.
#include <cstdint>
#include <cstring>
#include <vector>

namespace audiokit
{
struct SampleBankSubsound
{
    int format = 2; // FMOD_SOUND_FORMAT: 1 PCM8 (signed), 2 PCM16, 3 PCM24, 4 PCM32, 5 float
    int channels = 1;
    int rate = 44100;
    std::vector<unsigned char> data; // frames x channels samples of the format, or the encoded file
    int encodedType = 0;             // 0: PCM of the format
};

constexpr unsigned kSampleBankHeaderBytes = 12;
constexpr unsigned kSampleBankEntryBytes = 32;

inline int SampleBankBytesPerSample(int format)
{
    switch (format)
    {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4:
    case 5: return 4;
    default: return 0;
    }
}

inline std::vector<unsigned char> WriteSampleBank(const std::vector<SampleBankSubsound>& subsounds)
{
    std::vector<unsigned char> bank = {'N', 'B', 'N', 'K'};
    auto put = [&bank](uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bank.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    put(1);
    put(static_cast<uint32_t>(subsounds.size()));
    uint32_t offset = kSampleBankHeaderBytes + kSampleBankEntryBytes * static_cast<uint32_t>(subsounds.size());
    for (const SampleBankSubsound& subsound : subsounds)
    {
        const bool encoded = subsound.encodedType != 0;
        const int frameBytes = SampleBankBytesPerSample(subsound.format) * subsound.channels;
        put(encoded ? 0u : static_cast<uint32_t>(subsound.format));
        put(encoded ? 0u : static_cast<uint32_t>(subsound.channels));
        put(encoded ? 0u : static_cast<uint32_t>(subsound.rate));
        put(!encoded && frameBytes > 0 ? static_cast<uint32_t>(subsound.data.size() / size_t(frameBytes)) : 0u);
        put(offset);
        put(static_cast<uint32_t>(subsound.data.size()));
        put(static_cast<uint32_t>(subsound.encodedType));
        put(0);
        offset += static_cast<uint32_t>(subsound.data.size());
    }
    for (const SampleBankSubsound& subsound : subsounds)
        bank.insert(bank.end(), subsound.data.begin(), subsound.data.end());
    return bank;
}
} // namespace audiokit

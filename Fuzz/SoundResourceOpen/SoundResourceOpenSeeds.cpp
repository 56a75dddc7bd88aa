// The resource fuzzer's seeds: sample banks from our own writer inside a resource file, named
// exactly, with an offset or size past the file, and at each load mode.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/AudioKit/SampleBankWriter.h"

#include <string>
#include <vector>

// Builds one bank of four subsounds and writes 24 seeds, pairing each offset and size case with
// selectors 0 to 5 behind the target's 12-byte header.
void WriteFuzzSeeds(const std::string& folder)
{
    std::vector<audiokit::SampleBankSubsound> subsounds(4);
    const int formats[] = {2, 1, 3, 5};
    for (size_t i = 0; i < subsounds.size(); ++i)
    {
        subsounds[i].format = formats[i];
        subsounds[i].channels = int(i % 2) + 1;
        subsounds[i].data.assign(size_t(300) * subsounds[i].channels * audiokit::SampleBankBytesPerSample(formats[i]),
                                 static_cast<unsigned char>(i * 40));
    }
    const std::vector<unsigned char> bank = audiokit::WriteSampleBank(subsounds);
    const uint32_t lead = 16;
    // Low byte first, as the target's ReadU32 expects.
    auto put = [](std::vector<uint8_t>& seed, uint32_t value) {
        for (int i = 0; i < 4; ++i)
            seed.push_back(uint8_t(value >> (8 * i)));
    };
    struct Case
    {
        const char* name;
        uint32_t offset;
        uint32_t size;
    };
    const uint32_t bankSize = uint32_t(bank.size());
    // The file ends at lead + bankSize: the second case starts 100 bytes past that, and the last,
    // starting four bytes into the bank, also ends four past it.
    const Case cases[] = {{"exact", lead, bankSize},
                          {"offset-past-end", lead + bankSize + 100, bankSize},
                          {"size-past-end", lead, bankSize + 1000},
                          {"offset-inside", lead + 4, bankSize}};
    for (const Case& c : cases)
        for (int selector = 0; selector < 6; ++selector)
        {
            // Selectors 3 to 5 repeat the load modes of 0 to 2 with FMOD_NONBLOCKING; 4 gives
            // 0x200 and subsound 0.
            std::vector<uint8_t> seed = {uint8_t(selector), uint8_t(selector % 4)};
            put(seed, c.offset);
            put(seed, c.size);
            // Edit offset 250, low byte first: 256 samples from there run past the 300 each
            // channel holds.
            seed.push_back(uint8_t(250));
            seed.push_back(0);
            seed.insert(seed.end(), lead, 'x');
            seed.insert(seed.end(), bank.begin(), bank.end());
            WriteSeedFile(folder, std::string(c.name) + "-" + std::to_string(selector), seed);
        }
}

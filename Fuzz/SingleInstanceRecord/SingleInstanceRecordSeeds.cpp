// The single-instance record fuzzer's seeds: the requests and answers the player sends, made by
// its own encoder.
#include "Fuzz/Common/FuzzTarget.h"
#include "Platform/Windows/SingleInstance.h"

#include <string>

void WriteFuzzSeeds(const std::string& folder)
{
    const SingleInstanceRecord seeds[] = {
        {SingleInstanceRecord::kIdentify, 0xC000, 1},
        {SingleInstanceRecord::kBringToFront, 0xFFFF, 0x1122334455667788ull},
        {SingleInstanceRecord::kAnswer, 0xC5A3, 42},
        {SingleInstanceRecord::kAnswer, 0, 0},
    };
    int index = 0;
    for (const SingleInstanceRecord& seed : seeds)
    {
        uint8_t bytes[SingleInstanceRecord::kSize];
        EncodeSingleInstanceRecord(seed, bytes);
        WriteSeedFile(folder, "seed" + std::to_string(index++),
                      std::vector<uint8_t>(bytes, bytes + sizeof(bytes)));
    }
}

// Writes the single-instance record fuzzer's seeds into the folder given as the argument: the
// requests and answers the player sends, made by its own encoder.
#include "Platform/Windows/SingleInstance.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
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
        const std::string path = std::string(argv[1]) + "/seed" + std::to_string(index++);
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(bytes, 1, sizeof(bytes), file) != sizeof(bytes) || std::fclose(file) != 0)
        {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

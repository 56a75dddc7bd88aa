#include "Runtime/Core/Math/CRC32.h"

#include <atomic>
#include <mutex>

namespace
{
constexpr uint32_t kCRC32Polynomial = 0xEDB88320u; // 0x04C11DB7 bit-reversed

uint32_t s_CRC32Table[256];
std::atomic<bool> s_CRC32TableBuilt{false};
std::once_flag s_CRC32TableOnce;
} // namespace

void BuildCRC32Table()
{
    std::call_once(s_CRC32TableOnce,
                   []
                   {
                       for (uint32_t i = 0; i < 256; ++i)
                       {
                           uint32_t c = i;
                           for (int bit = 0; bit < 8; ++bit)
                               c = (c & 1u) ? (c >> 1) ^ kCRC32Polynomial : c >> 1;
                           s_CRC32Table[i] = c;
                       }
                       s_CRC32TableBuilt.store(true, std::memory_order_release);
                   });
}

bool IsCRC32TableBuilt()
{
    return s_CRC32TableBuilt.load(std::memory_order_acquire);
}

uint32_t ComputeCRC32OfString(const char* string)
{
    return ~AppendCRC32OfString(0xFFFFFFFFu, string);
}

uint32_t AppendCRC32OfString(uint32_t crcRegister, const char* string)
{
    if (!IsCRC32TableBuilt())
        BuildCRC32Table();
    if (string == nullptr)
        return crcRegister;
    uint32_t crc = crcRegister;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(string); *p != 0; ++p)
        crc = (crc >> 8) ^ s_CRC32Table[(crc ^ *p) & 0xFFu];
    return crc;
}

#include "Runtime/Core/Math/CRC32.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace
{
constexpr uint32_t kCRC32Polynomial = 0xEDB88320u; // 0x04C11DB7 bit-reversed

// s_CRC32Tables[0] is the shared byte table; row k maps a byte to its CRC-32 contribution when k
// more zero bytes follow it, so eight bytes fold into the register with eight independent reads.
uint32_t s_CRC32Tables[8][256];
std::atomic<bool> s_CRC32TableBuilt{false};
std::once_flag s_CRC32TableOnce;

inline void EnsureCRC32TableBuilt()
{
    if (!IsCRC32TableBuilt())
        BuildCRC32Table();
}

inline uint32_t LoadLittleEndian32(const unsigned char* p)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the slices assume little-endian words");
    uint32_t word;
    std::memcpy(&word, p, sizeof(word));
    return word;
}

inline uint32_t CRC32Step1(uint32_t crc, unsigned char byte)
{
    return (crc >> 8) ^ s_CRC32Tables[0][(crc ^ byte) & 0xFFu];
}

inline uint32_t CRC32Step4(uint32_t crc, const unsigned char* p)
{
    const uint32_t one = LoadLittleEndian32(p) ^ crc;
    return s_CRC32Tables[3][one & 0xFFu] ^ s_CRC32Tables[2][(one >> 8) & 0xFFu] ^
           s_CRC32Tables[1][(one >> 16) & 0xFFu] ^ s_CRC32Tables[0][one >> 24];
}

inline uint32_t CRC32Step8(uint32_t crc, const unsigned char* p)
{
    const uint32_t one = LoadLittleEndian32(p) ^ crc;
    const uint32_t two = LoadLittleEndian32(p + 4);
    return s_CRC32Tables[7][one & 0xFFu] ^ s_CRC32Tables[6][(one >> 8) & 0xFFu] ^
           s_CRC32Tables[5][(one >> 16) & 0xFFu] ^ s_CRC32Tables[4][one >> 24] ^
           s_CRC32Tables[3][two & 0xFFu] ^ s_CRC32Tables[2][(two >> 8) & 0xFFu] ^
           s_CRC32Tables[1][(two >> 16) & 0xFFu] ^ s_CRC32Tables[0][two >> 24];
}

inline uint32_t CRC32OfBytes(uint32_t crc, const unsigned char* p, size_t count)
{
    for (; count >= 8; count -= 8, p += 8)
        crc = CRC32Step8(crc, p);
    if (count >= 4)
    {
        crc = CRC32Step4(crc, p);
        p += 4;
        count -= 4;
    }
    for (; count > 0; --count, ++p)
        crc = CRC32Step1(crc, *p);
    return crc;
}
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
                           s_CRC32Tables[0][i] = c;
                       }
                       for (int k = 1; k < 8; ++k)
                           for (uint32_t i = 0; i < 256; ++i)
                               s_CRC32Tables[k][i] = CRC32Step1(s_CRC32Tables[k - 1][i], 0);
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
    EnsureCRC32TableBuilt();
    if (string == nullptr)
        return crcRegister;
    // One walk, no separate strlen: the NUL test of the next eight bytes runs beside the register's
    // chain of table reads, and no byte after the NUL is read (the text may end a mapped page).
    const unsigned char* p = reinterpret_cast<const unsigned char*>(string);
    uint32_t crc = crcRegister;
    for (;;)
    {
        size_t run = 0;
        while (run < 8 && p[run] != 0)
            ++run;
        if (run < 8)
            return CRC32OfBytes(crc, p, run);
        crc = CRC32Step8(crc, p);
        p += 8;
    }
}

uint32_t AppendCRC32OfBytes(uint32_t crcRegister, const void* bytes, size_t count)
{
    EnsureCRC32TableBuilt();
    if (count == 0)
        return crcRegister;
    return CRC32OfBytes(crcRegister, static_cast<const unsigned char*>(bytes), count);
}

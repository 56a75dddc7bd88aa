#pragma once
// The engine's 16-byte hash value. Nothing here interprets the bytes and no byte order applies:
// every transfer class sees 16 single-byte fields "bytes[0]" .. "bytes[15]" of type "UInt8", so
// the stored form is the bytes in memory order on every platform, never swapped. A plain value;
// any thread.
#include <cstdint>
#include <cstring>

struct Hash128
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                                   "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                                   "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                                   "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }

    bool operator==(const Hash128& other) const { return std::memcmp(bytes, other.bytes, 16) == 0; }
    bool operator!=(const Hash128& other) const { return !(*this == other); }
};
static_assert(sizeof(Hash128) == 16, "stored and compared as 16 raw bytes");

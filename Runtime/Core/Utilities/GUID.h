#pragma once
// A 16-byte identifier as four unsigned 32-bit words, stored as "data[0]" to "data[3]" of type
// "GUID"; two are equal when all four words are. New ones come from the system's generator
// (CreateSystemGUID). In the core namespace: the host layer's HID records have a Windows-shaped
// GUID of their own. A plain value; any thread.
#include "Runtime/Core/Utilities/SystemGUID.h"

#include <cstdint>
#include <cstring>

namespace core
{
struct GUID
{
    uint32_t data[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "GUID"; }
    static constexpr size_t kStoredBytesAtLeast = 16;
    static constexpr bool kStoredAsMemoryImage = true; // four words, no padding: one read
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data[0], "data[0]");
        transfer.Transfer(data[1], "data[1]");
        transfer.Transfer(data[2], "data[2]");
        transfer.Transfer(data[3], "data[3]");
    }

    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] &&
               data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
    bool IsZero() const { return (data[0] | data[1] | data[2] | data[3]) == 0; }

    // A new GUID from the system's generator (all zero when it has no randomness).
    static GUID Create()
    {
        uint8_t bytes[16];
        CreateSystemGUID(bytes);
        GUID made;
        std::memcpy(made.data, bytes, sizeof(bytes));
        return made;
    }
};
static_assert(sizeof(GUID) == 16);
} // namespace core

/*
 * Fills 16 bytes from getrandom, then fixes six of their bits to mark a version-4 GUID.
 */
#include "Runtime/Core/Utilities/SystemGUID.h"

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

int32_t CreateSystemGUID(uint8_t out[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
        // May deliver fewer bytes than asked, so each pass requests only the rest.
        const ssize_t got = getrandom(out + filled, 16 - filled, 0);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            for (int i = 0; i < 16; ++i)
                out[i] = 0;
            return static_cast<int32_t>(0x80004005u); // E_FAIL
        }
        filled += static_cast<size_t>(got);
    }
    // For example, 0xAB becomes 0x4B.
    out[7] = static_cast<uint8_t>((out[7] & 0x0f) | 0x40); // version 4 in the third word's high nibble
    out[8] = static_cast<uint8_t>((out[8] & 0x3f) | 0x80); // RFC 4122 variant
    return 0;
}

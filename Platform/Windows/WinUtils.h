#pragma once
// Small services of the platform layer: the player's real-time clock, GUID creation, digests,
// UTF-8 to UTF-16 path buffers and error texts; registry access over the host's preference store
// lives beside the store (Platform/Host/PreferenceRegistry.h). Any thread may call.
#include "Platform/Host/PreferenceRegistry.h"
#include "Runtime/Core/Containers/String.h"

#include <sys/random.h>
#include <time.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

// Seconds since the first call in the process, from the monotonic clock. The first call
// returns about 0 and fixes the start, so make it before several threads use the clock.
inline double GetElapsedRealtime()
{
    const auto now = []
    {
        timespec ts;
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<long double>(ts.tv_sec) + static_cast<long double>(ts.tv_nsec) * 1e-9L;
    };
    static const long double start = now();
    return static_cast<double>(now() - start);
}

// ---------------------------------------------------------------------------------------------
// 16 bytes from the system's random source, marked as a version-4 GUID as the system generator
// makes them. Returns 0 (S_OK) on success, a negative HRESULT when no randomness was available.
inline int32_t CreateSystemGUID(uint8_t out[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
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
    out[7] = static_cast<uint8_t>((out[7] & 0x0f) | 0x40); // version 4 in the third word's high nibble
    out[8] = static_cast<uint8_t>((out[8] & 0x3f) | 0x80); // RFC 4122 variant
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Digests and texts (WinUtils.cpp).

// 16 bytes of MD5 (md5 set) or 20 of SHA-1 into out, zeroed first; false on failure.
bool ComputeCryptoDigest(const void* data, size_t size, bool md5, uint8_t* out);
bool ComputeMD5Digest(const void* data, size_t size, uint8_t out[16]);
// 40 lower-case hexadecimal digits of the SHA-1 of the data; empty (and one log line) on failure.
core::string GenerateHash(const void* data, size_t size);

// The engine's own MD5 (RFC 1321).
struct MD5_CTX
{
    uint32_t count[2]; // bytes hashed, low word first
    uint32_t state[4];
    uint8_t buffer[64];
};
void MD5Init(MD5_CTX* context);
void MD5Update(MD5_CTX* context, const void* data, size_t size);
void MD5Final(uint8_t digest[16], MD5_CTX* context);
void MD5Transform(uint32_t state[4], const uint8_t block[64]);

// Converts the whole NUL-terminated UTF-8 text into UTF-16 units; returns the units written
// including the NUL, or 0 with an empty string left in the buffer when it fails or does not fit.
int Utf8ToWideBuffer(const char* text, char16_t* buffer, int capacity);
// As Utf8ToWideBuffer, with every '/' turned into '\\'.
int Utf8ToWindowsPathBuffer(const char* text, char16_t* buffer, int capacity);

// An argument of FormatMessageFromString: text (UTF-16) for !s!, a number for !u! and !#x!.
struct MessageArgument
{
    MessageArgument(const char16_t* t) : text(t) {}
    MessageArgument(std::u16string_view t) : text(t) {}
    MessageArgument(const std::u16string& t) : text(t) {}
    MessageArgument(uint64_t n) : number(n), isNumber(true) {}
    MessageArgument(unsigned n) : number(n), isNumber(true) {}
    MessageArgument(int n) : number(static_cast<uint32_t>(n)), isNumber(true) {}
    std::u16string_view text;
    uint64_t number = 0;
    bool isNumber = false;
};
// Inserts %1 to %99 with the types !s!, !u! and !#x! (default !s!); "%%" is a '%', "%n" a line
// feed. An insert without its argument stays as written.
std::u16string FormatMessageFromString(std::u16string_view format,
                                       std::initializer_list<MessageArgument> arguments);
// "Operation has failed with error 0x<code>: " and the host's text for the code.
core::string FormatOperationError(int code);

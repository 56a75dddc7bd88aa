#pragma once
// Small services of the platform layer: digests, UTF-8 to UTF-16 path buffers and error texts.
// The player's real-time clock and GUIDs come from the core (Runtime/Core/Threads/Timer.h,
// Runtime/Core/Utilities/SystemGUID.h); registry access over the host's preference store lives
// beside the store (Platform/Host/PreferenceRegistry.h). Any thread may call.
#include "Platform/Host/PreferenceRegistry.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/Timer.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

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

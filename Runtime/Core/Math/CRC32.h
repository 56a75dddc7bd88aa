#pragma once
// The standard CRC-32 (reflected polynomial 0xEDB88320, start and final XOR 0xFFFFFFFF) of
// property names, as the animation system binds curves by it. The shared table is filled once
// by BuildCRC32Table at start-up; hashing builds it first when start-up has not, so an early
// caller never reads an empty table. Any thread may hash.
//
// The shared 256-entry table is the first of eight: the other seven let the hash take eight bytes
// per step (slicing-by-8), which is what keeps a script's name hash cheap. Strings are walked
// once and never read past their NUL.
#include <cstddef>
#include <cstdint>

// Fills the shared tables and marks them built. Idempotent and thread-safe.
void BuildCRC32Table();
bool IsCRC32TableBuilt();

// CRC-32 of the bytes before the terminating NUL (bytes taken as unsigned); null hashes as "".
uint32_t ComputeCRC32OfString(const char* string);

// Continues a running CRC-32 register (not complemented; 0xFFFFFFFF before the first byte) over
// the bytes before the terminating NUL; the CRC so far is the complement of the result. For hashes
// of texts built up piece by piece, such as a path joined while a hierarchy is walked.
uint32_t AppendCRC32OfString(uint32_t crcRegister, const char* string);

// The same register step over count bytes (NULs included); null with count 0 changes nothing.
uint32_t AppendCRC32OfBytes(uint32_t crcRegister, const void* bytes, size_t count);

#pragma once
// A 128-bit non-cryptographic hash (the published SpookyHash V2 algorithm) for keys that live
// only inside the process, such as pooled render-texture keys: never stored, never compared
// across processes. Inputs shorter than 192 bytes take the short path. Little-endian word reads,
// any alignment. Pure functions; any thread.
#include <cstddef>
#include <cstdint>

namespace SpookyHash
{
// Hashes length bytes of message; hash1 and hash2 are the seeds in and the two halves out.
void Hash128(const void* message, size_t length, uint64_t* hash1, uint64_t* hash2);
uint64_t Hash64(const void* message, size_t length, uint64_t seed);
uint32_t Hash32(const void* message, size_t length, uint32_t seed);
} // namespace SpookyHash

#pragma once
// The compiled programs of a shader: one LZ4 block per shader compiler platform in a container
// of five stored arrays, of which only the slice of the executing device's platform is ever
// decompressed. A decompressed blob starts with its entry table (count N, then N offset and
// length pairs, little-endian 32-bit); each entry is one compiled variant (tag, program type,
// keywords, code, channels, constant buffers, resources).
//
// All of it comes from files: a slice that runs past the compressed data, or decodes short or
// not at all, leaves the blob empty; an entry table or entry that passes the blob's end is not
// found; the entry parser checks every read against the entry's end. Nothing here locks; the
// platform choice reads the executing device, so call it where the device is set up.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>

inline constexpr uint32_t kSubProgramBlobTag = 201608170u; // 0x0C044BEA
inline constexpr uint32_t kShaderCompilerPlatformNone = 19;
inline constexpr int kShaderCompilerRendererCount = 22;
// The compression type the slices are written with; the plain LZ4 block decoder reads it.
inline constexpr int kShaderBlobCompressionType = 3;

struct ShaderProgramContainer
{
    dynamic_array<uint32_t> platforms{kMemTempAlloc};
    dynamic_array<uint32_t> offsets{kMemTempAlloc};
    dynamic_array<uint32_t> compressedLengths{kMemTempAlloc};
    dynamic_array<uint32_t> decompressedLengths{kMemTempAlloc};
    dynamic_array<uint8_t> compressedBlob{kMemTempAlloc};
};

// The compiler platform whose programs a renderer runs (19 for one without its own); renderer
// 2 at a 9.x feature level wants 8. kShaderCompilerPlatformNone for numbers outside the table.
uint32_t GetShaderCompilerPlatformForRenderer(int renderer, int d3d11FeatureLevel);
// The slice to decompress for the executing device: the null device (or none) takes slice 0
// without a search; a platform that is not listed is logged and slice 0 is used.
uint32_t GetShaderCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms);
// Replaces the blob with the executing platform's slice decompressed, or empties it when the
// container has no usable slice.
void DecompressProgramBlob(const ShaderProgramContainer& container, dynamic_array<uint8_t>& blob);
// The bytes of entry index of a decompressed blob; false (null, 0) when the blob is empty, the
// index is not below the entry count, or the table or the entry does not lie inside the blob.
bool GetProgramBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& outData,
                         uint32_t& outLength);

// A new sub-program record filled from one entry, owned by the caller; null for a wrong tag or
// any truncation (nothing is logged). Keyword names new to the keyword map are registered.
SerializedSubProgram* ParseSubProgramBlob(const uint8_t* begin, const uint8_t* end);
// The program type of an entry without parsing it: the second word when the entry holds at
// least 8 bytes and starts with the tag, else 0.
int32_t GetSubProgramBlobProgramType(const uint8_t* begin, const uint8_t* end);

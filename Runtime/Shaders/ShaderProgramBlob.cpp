/*
 * Takes a shader from its stored container to sub-program records. A renderer number and feature
 * level select a platform, the platform selects a slice, and that slice is decompressed into one
 * blob. An entry is then located through the blob's table and read front to back into a new
 * record. Entry pointers refer into the blob, so it must stay unchanged until parsing is done.
 */
#include "Runtime/Shaders/ShaderProgramBlob.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Compression.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// By renderer number; 2 is decided by the feature level.
constexpr uint32_t kPlatformOfRenderer[kShaderCompilerRendererCount] = {
    19, // 0 OpenGL
    1,  // 1 Direct3D 9
    4,  // 2 Direct3D 11
    19, // 3
    19, // 4 Null (never searched)
    19, 19, 19,
    5,  // 8 OpenGL ES 2
    19, 19,
    9,  // 11 OpenGL ES 3
    10, // 12 PS Vita
    11, // 13 PS4
    12, // 14 Xbox One
    13, // 15 PSM
    14, // 16 Metal
    15, // 17 OpenGL Core
    4,  // 18 Direct3D 12
    16, // 19 Nintendo 3DS
    17, // 20 Wii U
    18, // 21 Vulkan
};
constexpr int kLastD3D11Level9FeatureLevel = 2; // 9.1, 9.2 and 9.3 are 0 to 2

// Copies the bytes because an offset from the file may be unaligned. They are taken in host order,
// which matches the format on little-endian machines. The caller makes sure four bytes are there.
uint32_t ReadWord(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
} // namespace

uint32_t GetShaderCompilerPlatformForRenderer(int renderer, int d3d11FeatureLevel)
{
    // Tested before the table, which holds one platform per renderer: Direct3D 11 at level 2 (9.3)
    // gives 8, at level 3 it falls through to 4. A negative level also goes to the table.
    if (renderer == kGfxRendererD3D11 && d3d11FeatureLevel >= 0 && d3d11FeatureLevel <= kLastD3D11Level9FeatureLevel)
        return 8;
    if (renderer < 0 || renderer >= kShaderCompilerRendererCount)
        return kShaderCompilerPlatformNone;
    return kPlatformOfRenderer[renderer];
}

uint32_t GetShaderCompilerPlatformIndex(const dynamic_array<uint32_t>& platforms)
{
    const GfxDevice* device = GetExecutingGfxDevice();
    const int renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    // Leaves before the lookup, since the table's 19 for this renderer would normally match
    // nothing and log an error.
    if (renderer == kGfxRendererNull)
        return 0;
    const uint32_t wanted = GetShaderCompilerPlatformForRenderer(renderer, GetGraphicsCaps().d3d11FeatureLevel);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == wanted)
            return static_cast<uint32_t>(i);
    char message[96];
    std::snprintf(message, sizeof(message), "Desired shader compiler platform %u is not available in shader blob",
                  wanted);
    ErrorString(message);
    // Also reached with an empty list, so 0 is no proof that a slice exists; DecompressProgramBlob
    // checks it against the arrays it indexes.
    return 0;
}

void DecompressProgramBlob(const ShaderProgramContainer& container, dynamic_array<uint8_t>& blob)
{
    if (container.platforms.empty())
        return;
    // Emptied before the checks, so a return further down cannot leave the previous slice's bytes
    // looking like this one's.
    blob.clear();
    struct DeleteDecompressor
    {
        void operator()(Decompressor* decompressor) const { NIMBO_DELETE(decompressor, kMemTempAlloc); }
    };
    std::unique_ptr<Decompressor, DeleteDecompressor> decompressor(
        CreateDecompressor(kShaderBlobCompressionType, kMemTempAlloc));
    const uint32_t index = GetShaderCompilerPlatformIndex(container.platforms);
    // Arrays shorter than the platform list count as a missing slice.
    if (decompressor == nullptr || index >= container.decompressedLengths.size() ||
        index >= container.compressedLengths.size() || index >= container.offsets.size())
        return;
    // Widened so that the sum below cannot wrap: 0xFFFFFFF0 plus 0x20 would be 0x10 in 32 bits and
    // pass the bounds check.
    const uint64_t offset = container.offsets[index];
    const uint64_t compressedLength = container.compressedLengths[index];
    const uint32_t decompressedLength = container.decompressedLengths[index];
    // No LZ4 block expands more than 255 times: a longer stated length is damage, not a size to
    // allocate.
    constexpr uint64_t kMaxExpansion = 255;
    if (compressedLength == 0 || decompressedLength == 0 ||
        offset + compressedLength > container.compressedBlob.size() ||
        decompressedLength > compressedLength * kMaxExpansion + 16)
        return;
    blob.resize_uninitialized(decompressedLength);
    size_t consumed = compressedLength;
    size_t produced = decompressedLength;
    const bool decoded =
        decompressor->Decompress(container.compressedBlob.data() + offset, &consumed, blob.data(), &produced);
    // Never keep bytes the decoder did not write.
    if (!decoded || produced != decompressedLength)
        blob.clear();
}

bool GetProgramBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& outData,
                         uint32_t& outLength)
{
    outData = nullptr;
    outLength = 0;
    if (blob.size() < 4)
        return false;
    // Kept in 64 bits for the table size: a count of 0x20000000 times 8 would be 0 in 32 bits, and
    // the table would seem to fit.
    const uint64_t count = ReadWord(blob.data());
    if (index >= count || 4 + 8 * count > blob.size())
        return false;
    // Pair i sits at 4 + 8i and 8 + 8i, so entry 1 has its offset at byte 12 and its length at
    // byte 16. The table check above has already shown that both words lie in the blob.
    const uint64_t offset = ReadWord(blob.data() + 4 + 8 * static_cast<size_t>(index));
    const uint64_t length = ReadWord(blob.data() + 8 + 8 * static_cast<size_t>(index));
    if (offset + length > blob.size())
        return false;
    outData = blob.data() + offset;
    outLength = static_cast<uint32_t>(length);
    return true;
}

namespace
{
// Reads an entry front to back; any read past the end marks it failed and yields zeros.
class EntryReader
{
public:
    // Needs begin not above end: Remaining casts the difference to an unsigned size, so a negative
    // one would look like a huge entry.
    EntryReader(const uint8_t* begin, const uint8_t* end) : m_Cursor(begin), m_End(end) {}

    bool Failed() const { return m_Failed; }
    size_t Remaining() const { return static_cast<size_t>(m_End - m_Cursor); }

    // A stored 0 looks the same as a failed read, so callers ask Failed() before relying on the
    // value. Failure sticks, which lets several reads in a row share one check.
    uint32_t Word()
    {
        if (m_Failed || Remaining() < 4)
        {
            m_Failed = true;
            return 0;
        }
        const uint32_t value = ReadWord(m_Cursor);
        m_Cursor += 4;
        return value;
    }
    void Skip(size_t bytes)
    {
        if (m_Failed || Remaining() < bytes)
        {
            m_Failed = true;
            return;
        }
        m_Cursor += bytes;
    }
    // Every field before is a whole number of words, so rounding the length pads to the next
    // 4-byte boundary from the entry's start; the blob writer starts every entry at a multiple
    // of 4, where that is also the buffer's boundary.
    const uint8_t* PaddedBytes(uint32_t length)
    {
        // 5 becomes 8, 8 stays 8. In 32 bits a length of 0xFFFFFFFF would round to 0 and pass the
        // check below.
        const uint64_t padded = (static_cast<uint64_t>(length) + 3) & ~uint64_t(3);
        if (m_Failed || Remaining() < padded)
        {
            m_Failed = true;
            return nullptr;
        }
        // Length 0 returns the cursor itself, so null means failure and nothing else.
        const uint8_t* at = m_Cursor;
        m_Cursor += padded;
        return at;
    }
    bool String(core::string& out)
    {
        const uint32_t length = Word();
        const uint8_t* at = PaddedBytes(length);
        if (at == nullptr)
            return false;
        out.assign(reinterpret_cast<const char*>(at), length);
        return true;
    }

private:
    const uint8_t* m_Cursor;
    const uint8_t* m_End;
    bool m_Failed = false;
};

enum BlobResourceKind
{
    kBlobResourceTexture = 0,
    kBlobResourceConstantBufferBinding = 1,
    kBlobResourceBuffer = 2,
    kBlobResourceUAV = 3,
};

// Reads the fields in stored order, each starting where the one before ended, so a field may be
// ignored but not left unread. On failure the record is half filled and the caller drops it.
bool ParseInto(EntryReader& in, SerializedSubProgram& program)
{
    if (in.Word() != kSubProgramBlobTag || in.Failed())
        return false;
    program.m_GpuProgramType = static_cast<int32_t>(in.Word());
    in.Skip(16);

    program.m_KeywordSet.Reset();
    const uint32_t keywordCount = in.Word();
    ShaderKeywordMap* keywords = GetShaderKeywordMap();
    core::string name;
    // The failure test stops a damaged count, say 0xFFFFFFFF, at the first read past the entry.
    // The loops below do the same.
    for (uint32_t i = 0; i < keywordCount && !in.Failed(); ++i)
    {
        if (!in.String(name))
            return false;
        if (keywords == nullptr)
            continue;
        const int keyword = keywords->CreateOrReportOverflow(name.c_str());
        if (keyword >= 0)
            program.m_KeywordSet.Enable(keyword);
    }

    const uint32_t codeLength = in.Word();
    if (in.Failed())
        return false;
    const uint8_t* code = in.PaddedBytes(codeLength);
    if (code == nullptr)
        return false;
    program.m_Code.assign(code, code + codeLength);

    const uint32_t sourceMap = in.Word();
    const uint32_t channelCount = in.Word();
    for (uint32_t i = 0; i < channelCount && !in.Failed(); ++i)
    {
        const int32_t source = static_cast<int32_t>(in.Word());
        const int32_t target = static_cast<int32_t>(in.Word());
        if (in.Failed())
            return false;
        program.m_Channels.Bind(source, target);
    }
    // Merged rather than assigned, because binding the channels has already set bits for their
    // sources.
    program.m_Channels.m_SourceMap |= sourceMap;

    const uint32_t bufferCount = in.Word();
    for (uint32_t n = 0; n < bufferCount && !in.Failed(); ++n)
    {
        if (!in.String(name))
            return false;
        const int32_t size = static_cast<int32_t>(in.Word());
        if (in.Failed())
            return false;
        // Record 0 is the block of loose parameters, not a buffer.
        if (n >= 1)
            program.AddConstantBuffer(name.c_str(), size);
        // The inner loop reuses name, so the buffer's name must have been used by now.
        const uint32_t paramCount = in.Word();
        for (uint32_t p = 0; p < paramCount && !in.Failed(); ++p)
        {
            if (!in.String(name))
                return false;
            const int32_t type = static_cast<int32_t>(in.Word());
            const int32_t rows = static_cast<int32_t>(in.Word());
            const int32_t columns = static_cast<int32_t>(in.Word());
            const uint32_t isMatrix = in.Word();
            const int32_t arraySize = static_cast<int32_t>(in.Word());
            const int32_t index = static_cast<int32_t>(in.Word());
            if (in.Failed())
                return false;
            // A matrix keeps its row count and a vector its column count; the other number is read
            // only to move on.
            if (isMatrix != 0)
                program.AddMatrixParam(name.c_str(), index, arraySize, type, rows);
            else
                program.AddVectorParam(name.c_str(), index, arraySize, type, columns);
        }
    }

    const uint32_t resourceCount = in.Word();
    for (uint32_t r = 0; r < resourceCount && !in.Failed(); ++r)
    {
        if (!in.String(name))
            return false;
        const uint32_t kind = in.Word();
        const int32_t index = static_cast<int32_t>(in.Word());
        const uint32_t extra = in.Word();
        if (in.Failed())
            return false;
        switch (kind)
        {
            case kBlobResourceTexture:
            {
                // The upper 24 bits hold the sampler and the low 8 the dimension: 772 is sampler
                // 3, dimension 4, and 0xFFFFFF02 is sampler -1, dimension 2.
                const uint32_t sampler = extra >> 8;
                program.AddTextureParam(name.c_str(), index, sampler == 0xFFFFFFu ? -1 : static_cast<int32_t>(sampler),
                                        static_cast<int32_t>(extra & 0xFFu));
                break;
            }
            case kBlobResourceConstantBufferBinding: program.AddConstantBufferBinding(name.c_str(), index); break;
            case kBlobResourceBuffer: program.AddBufferParam(name.c_str(), index); break;
            case kBlobResourceUAV: program.AddUAVParam(name.c_str(), index, static_cast<int32_t>(extra)); break;
            // All words of the resource are already consumed, so an unknown kind is passed over
            // and the next one still reads correctly.
            default: break;
        }
    }
    // Catches a failed count too: it reads as 0 and its loop never runs, which would otherwise
    // look like an empty section.
    return !in.Failed();
}
} // namespace

SerializedSubProgram* ParseSubProgramBlob(const uint8_t* begin, const uint8_t* end)
{
    if (begin == nullptr || end < begin)
        return nullptr;
    EntryReader in(begin, end);
    auto program = std::make_unique<SerializedSubProgram>();
    // The code is counted as the shader's: a sub-program built from the record takes it over.
    program->m_Code.set_memory_label(kMemShader);
    if (!ParseInto(in, *program))
        return nullptr;
    return program.release();
}

int32_t GetSubProgramBlobProgramType(const uint8_t* begin, const uint8_t* end)
{
    // The size is tested before the tag is read, so a short entry is not read past its end.
    if (begin == nullptr || end < begin || end - begin < 8 || ReadWord(begin) != kSubProgramBlobTag)
        return 0;
    return static_cast<int32_t>(ReadWord(begin + 4));
}

// Block decoding through the compression dispatch, as archive and bundle readers use it. The
// first byte picks the type (LZMA, LZ4, LZ4HC), the next four (little-endian) give the size the
// block claims to decode to, capped at 1 MiB; the rest is the compressed block.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Utilities/Compression.h"

#include <cstring>
#include <vector>

namespace
{
constexpr size_t kHeader = 5;
constexpr uint32_t kMaxDecoded = 1u << 20;

std::vector<uint8_t> Seed(int type, const std::vector<uint8_t>& compressed, uint32_t decodedSize)
{
    std::vector<uint8_t> seed{static_cast<uint8_t>(type)};
    for (int i = 0; i < 4; ++i)
        seed.push_back(static_cast<uint8_t>(decodedSize >> (8 * i)));
    seed.insert(seed.end(), compressed.begin(), compressed.end());
    return seed;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < kHeader)
        return 0;
    const int type = kCompressionLzma + data[0] % 3;
    uint32_t decodedSize = 0;
    for (int i = 0; i < 4; ++i)
        decodedSize |= static_cast<uint32_t>(data[1 + i]) << (8 * i);
    decodedSize %= kMaxDecoded + 1;

    Decompressor* decompressor = CreateDecompressor(type, kMemTempAlloc);
    if (decompressor == nullptr)
        return 0;
    std::vector<uint8_t> out(decodedSize);
    size_t sourceSize = size - kHeader;
    size_t destinationSize = out.size();
    decompressor->Decompress(data + kHeader, &sourceSize, out.data(), &destinationSize);

    // The same block fed in two halves through the streaming interface.
    void* state = nullptr;
    if (decompressor->StartStreaming(&state))
    {
        const size_t half = (size - kHeader) / 2;
        size_t consumed = half;
        size_t produced = out.size();
        decompressor->DecompressStreaming(state, data + kHeader, &consumed, out.data(), &produced, false);
        consumed = size - kHeader - half;
        size_t room = out.size() - std::min(produced, out.size());
        decompressor->DecompressStreaming(state, data + kHeader + half, &consumed,
                                          out.data() + (out.size() - room), &room, true);
        decompressor->EndStreaming(state);
    }
    NIMBO_DELETE(decompressor, kMemTempAlloc);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    std::vector<uint8_t> text;
    for (int i = 0; i < 4096; ++i)
        text.push_back(static_cast<uint8_t>("serialized file block "[i % 22]));
    for (int type : {kCompressionLz4, kCompressionLz4HC})
    {
        Compressor* compressor = CreateCompressor(type, kMemTempAlloc);
        if (compressor == nullptr)
            continue;
        std::vector<uint8_t> packed(compressor->GetMaxCompressedSize(text.size()));
        size_t packedSize = packed.size();
        if (compressor->Compress(text.data(), text.size(), packed.data(), &packedSize))
        {
            packed.resize(packedSize);
            WriteSeedFile(folder, type == kCompressionLz4 ? "lz4" : "lz4hc",
                          Seed(type - kCompressionLzma, packed, static_cast<uint32_t>(text.size())));
        }
        NIMBO_DELETE(compressor, kMemTempAlloc);
    }
    // This player compresses nothing with LZMA: its seed is the smallest raw LZMA1 stream, the
    // 5-byte properties header (lc=3, lp=0, pb=2, a 64 KiB dictionary) before an empty range coder.
    WriteSeedFile(folder, "lzma", Seed(0, {0x5d, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 16));
}

#pragma once
// Stored vertex-data records written by hand, in either byte order: the older layouts (a bare
// channel mask, six channel records), counts the readers must refuse, and byte counts that do not
// match the layout. The tests of the reader and the seeds of the mesh-reading fuzz target use them.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <cstdint>
#include <cstring>
#include <vector>

struct StoredVertexDataRecord
{
    uint32_t currentChannels = 0;
    uint32_t vertexCount = 0;
    std::vector<ChannelInfo> channels; // as many records as stored
    std::vector<uint8_t> data;
    // The byte count written before the data; data.size() when left at -1.
    int64_t storedDataSize = -1;
    bool bigEndian = false;
};

inline void AppendStoredUInt32(dynamic_array<uint8_t>& out, uint32_t value, bool bigEndian)
{
    if (bigEndian)
        value = __builtin_bswap32(value);
    uint8_t bytes[4];
    std::memcpy(bytes, &value, 4);
    for (uint8_t b : bytes)
        out.push_back(b);
}

// The record as the transfers lay it out: two 32-bit fields, the channel array, the byte count,
// the bytes and alignment to 4.
inline dynamic_array<uint8_t> WriteStoredVertexData(const StoredVertexDataRecord& record)
{
    dynamic_array<uint8_t> out(kMemTempAlloc);
    AppendStoredUInt32(out, record.currentChannels, record.bigEndian);
    AppendStoredUInt32(out, record.vertexCount, record.bigEndian);
    AppendStoredUInt32(out, uint32_t(record.channels.size()), record.bigEndian);
    for (const ChannelInfo& channel : record.channels)
        for (uint8_t b : {channel.stream, channel.offset, channel.format, channel.dimension})
            out.push_back(b);
    const uint32_t size = record.storedDataSize >= 0 ? uint32_t(record.storedDataSize) : uint32_t(record.data.size());
    AppendStoredUInt32(out, size, record.bigEndian);
    for (uint8_t b : record.data)
        out.push_back(b);
    while (out.size() % 4 != 0)
        out.push_back(0);
    return out;
}

// The eight records of a one-stream layout of the masked channels in their default formats.
inline std::vector<ChannelInfo> DefaultStoredChannels(uint32_t mask)
{
    std::vector<ChannelInfo> channels(kShaderChannelCount);
    uint32_t offset = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((mask & (1u << i)) != 0)
        {
            const ChannelFormat format = kDefaultVertexChannelFormats[i];
            channels[i] = ChannelInfo{0, uint8_t(offset), format.format, format.dimension};
            offset += channels[i].GetByteSize();
        }
    return channels;
}

// One record of each kind the reader must take: 0, 6, 7 and 8 stored channels, and byte counts
// shorter and longer than the layout, in both byte orders.
struct NamedStoredVertexDataRecord
{
    const char* name;
    StoredVertexDataRecord record;
};

inline std::vector<NamedStoredVertexDataRecord> VertexDataSeedRecords()
{
    constexpr uint32_t kPositionAndUV = 1u << kShaderChannelVertex | 1u << kShaderChannelTexCoord0;
    std::vector<NamedStoredVertexDataRecord> seeds;
    auto add = [&](const char* name, StoredVertexDataRecord record) {
        seeds.push_back({name, record});
        record.bigEndian = true;
        seeds.push_back({name, record});
    };
    StoredVertexDataRecord maskOnly;
    maskOnly.currentChannels = 0x2B; // bit 5: the old tangent
    maskOnly.vertexCount = 2;
    maskOnly.data.assign(96, 0x10);
    add("mask-only", maskOnly);

    StoredVertexDataRecord six;
    six.currentChannels = 0x1F;
    six.vertexCount = 2;
    six.channels = {{0, 0, kChannelFormatFloat, 3}, {0, 12, kChannelFormatFloat, 3}, {0, 24, kChannelFormatColor, 1},
                    {0, 28, kChannelFormatFloat, 2}, {0, 36, kChannelFormatFloat, 2}, {}};
    six.data.assign(88, 0x20);
    add("six-channels", six);

    StoredVertexDataRecord seven;
    seven.currentChannels = kPositionAndUV;
    seven.vertexCount = 1;
    seven.channels.assign(7, ChannelInfo{0, 0, kChannelFormatFloat, 2});
    seven.data.assign(20, 0x30);
    add("seven-channels", seven);

    StoredVertexDataRecord eight;
    eight.currentChannels = kPositionAndUV;
    eight.vertexCount = 4;
    eight.channels = DefaultStoredChannels(kPositionAndUV);
    eight.data.assign(80, 0x40);
    add("eight-channels", eight);

    StoredVertexDataRecord shortData = eight;
    shortData.data.assign(52, 0x50);
    add("short-data-size", shortData);

    StoredVertexDataRecord longData = eight;
    longData.data.assign(120, 0x60);
    add("long-data-size", longData);
    return seeds;
}

/*
 * Derives where each channel of a vertex sits, and allocates, resizes, copies and byte-swaps the
 * block laid out that way. UpdateStreams turns masks and formats into the channel and stream
 * tables; the copying constructor and Resize call it first and then fetch a block of the
 * m_DataSize it left. Bytes move between layouts through CopyChannels, which takes bare tables
 * rather than records, so Resize can pass it the old tables after the record itself has been
 * rewritten. The packing and batching helpers at the end work on tables alone and touch no block.
 */
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/VertexData/VertexFormatConversion.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{
constexpr int kVertexDataAlignment = 32;
constexpr uint32_t kVertexDataSlack = 16;

// Rounds up to a multiple of 16: 60 + 15 = 75, and clearing the low four bits gives 64. A multiple
// stays as it is, so the first stream in use starts at offset 0.
uint32_t AlignStreamOffset(uint32_t offset)
{
    return (offset + 15u) & ~15u;
}

// Ascending channel walk that stops once the bit passes the highest bit of the mask.
template <typename Function>
void ForEachChannel(uint32_t mask, Function&& function)
{
    // For mask 0x09 this calls the function for 0 and 3 and ends at i = 4, where 16 > 9. A mask of
    // 0 ends at once, and bits from 8 up are ignored by the channel-count bound.
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= mask; ++i)
        if ((mask & (1u << i)) != 0)
            function(i);
}

// Copies size bytes per vertex; the common channel sizes as word moves.
void CopyStrided(uint8_t* dest, uint32_t destStride, const uint8_t* source, uint32_t sourceStride, uint32_t size,
                 uint32_t vertexCount)
{
    // Packed on both sides (a script array and a one-channel stream): one block.
    if (destStride == size && sourceStride == size)
    {
        // memcpy needs valid pointers even for a length of zero, so an empty copy must not reach
        // it.
        if (vertexCount != 0)
            std::memcpy(dest, source, size_t(size) * vertexCount);
        return;
    }
    // memcpy instead of a typed load keeps unaligned channels legal: a single Float16 leaves the
    // next channel at an offset that is not a multiple of 4. Sizes such as 6 or 16 take the
    // default case.
    switch (size)
    {
    case 4:
        for (uint32_t v = 0; v < vertexCount; ++v, dest += destStride, source += sourceStride)
            std::memcpy(dest, source, 4);
        break;
    case 8:
        for (uint32_t v = 0; v < vertexCount; ++v, dest += destStride, source += sourceStride)
            std::memcpy(dest, source, 8);
        break;
    case 12:
        for (uint32_t v = 0; v < vertexCount; ++v, dest += destStride, source += sourceStride)
            std::memcpy(dest, source, 12);
        break;
    default:
        for (uint32_t v = 0; v < vertexCount; ++v, dest += destStride, source += sourceStride)
            std::memcpy(dest, source, size);
        break;
    }
}
} // namespace

VertexData::VertexData()
    : m_Channels(), m_Streams(), m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0),
      m_DataSize(0), m_BatchableLayout(1)
{
}

// Delegating to the empty record first means UpdateStreams finds no old channels and takes every
// format from the source's table. The source's own stream masks serve as the layout, so a channel
// the source lacks is dropped.
VertexData::VertexData(const VertexData& source, uint32_t channels) : VertexData()
{
    UpdateStreams(source.m_VertexCount, channels, 0, source.GetStreamMasks(), source.GetChannelFormats());
    // A source without a block still gives the copy a zero-filled one. If the allocation fails,
    // the layout stands and m_Data is null.
    m_Data = AllocateBlock(m_DataSize);
    if (m_Data == nullptr || source.m_Data == nullptr)
        return;
    if (m_DataSize == source.m_DataSize)
        std::memcpy(m_Data, source.m_Data, m_DataSize);
    else
        CopyChannels(m_Channels, m_VertexCount, m_CurrentChannels, source.m_Streams, source.m_Channels, source.m_Data,
                     m_Streams, m_Data);
}

uint8_t* VertexData::AllocateBlock(uint32_t dataSize)
{
    // Widened before the addition, so that with a 64-bit size_t the slack cannot wrap a size near
    // the 32-bit limit. The later memset uses the same size and so clears the slack as well.
    const size_t size = size_t(dataSize) + kVertexDataSlack;
    auto* block = static_cast<uint8_t*>(AllocateWithLabelAndOptions(size, kVertexDataAlignment, kMemVertexData,
                                                                    kAllocateOptionMayFail, __FILE__, __LINE__));
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

uint8_t VertexData::UpdateStreams(uint32_t vertexCount, uint32_t newChannels, uint32_t removedChannels,
                                  const VertexStreamsLayout& layout, const ChannelFormats& formats)
{
    const uint32_t oldChannels = m_CurrentChannels;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 0;
    m_VertexSize = 0;
    // Removal applies to the old mask only, so a bit in both newChannels and removedChannels stays
    // requested. Old 0x0B, removed 0x02 and new 0x80 give 0x80 | 0x09 = 0x89.
    const uint32_t requested = newChannels | (oldChannels & ~removedChannels);

    uint32_t pos = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        // The reset also serves streams that end up without channels: they keep offset and stride
        // 0, which Resize's comparison and the skip in SwapEndianess rely on.
        stream = StreamInfo();
        stream.channelMask = layout.channelMasks[s] & requested;
        if (stream.channelMask == 0)
            continue;
        m_CurrentChannels |= stream.channelMask;
        uint32_t stride = 0;
        // The stride so far is the channel's offset; its own size is added afterwards. A kept
        // channel's size comes from the format still in its record. Layout masks must not overlap,
        // or a channel would be placed twice and its record would name the later stream.
        ForEachChannel(stream.channelMask, [&](int i) {
            ChannelInfo& channel = m_Channels[i];
            channel.stream = static_cast<uint8_t>(s);
            channel.offset = static_cast<uint8_t>(stride);
            if ((newChannels & (1u << i)) != 0)
            {
                channel.format = formats[i].format;
                channel.dimension = formats[i].dimension;
            }
            stride += channel.GetByteSize();
        });
        stream.stride = static_cast<uint8_t>(stride);
        // With 3 vertices and strides 24 and 12, the first stream ends at 72, the second starts at
        // 80, and the total is 80 + 36 = 116. Only starts are rounded, not the end.
        stream.offset = AlignStreamOffset(pos);
        m_VertexSize += stride;
        pos = stream.offset + vertexCount * stride;
    }
    // Cleared after the stream loop and before the batching test, so a removed channel's old
    // format cannot influence the flag.
    for (int i = 0; i < kShaderChannelCount; ++i)
        if ((m_CurrentChannels & (1u << i)) == 0)
            m_Channels[i] = ChannelInfo();

    m_DataSize = pos;
    m_BatchableLayout = IsDynamicBatchingLayout(m_Channels) ? 1 : 0;
    return m_BatchableLayout;
}

uint8_t VertexData::Resize(uint32_t vertexCount, uint32_t newChannels, uint32_t removedChannels,
                           const VertexStreamsLayout& layout, const ChannelFormats& formats)
{
    // UpdateStreams overwrites the tables that say where the old bytes lie, so they are saved
    // first. It leaves m_Data alone, which therefore still points to the old block afterwards.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    std::copy(std::begin(m_Channels), std::end(m_Channels), oldChannels);
    std::copy(std::begin(m_Streams), std::end(m_Streams), oldStreams);
    uint8_t* const oldData = m_Data;
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldDataSize = m_DataSize;

    UpdateStreams(vertexCount, newChannels, removedChannels, layout, formats);

    if (vertexCount == 0)
    {
        Deallocate();
        return m_BatchableLayout;
    }

    // Stream equality includes the offsets. With stride 12 in stream 0, going from 3 to 5 vertices
    // moves stream 1 from 48 to 64, so the old bytes would no longer line up and the copying path
    // is taken.
    const bool sameLayout = std::equal(std::begin(oldChannels), std::end(oldChannels), std::begin(m_Channels)) &&
                            std::equal(std::begin(oldStreams), std::end(oldStreams), std::begin(m_Streams));
    if (oldData != nullptr && sameLayout)
    {
        // Only possible with one stream (a later stream's offset follows the count): the bytes
        // of the kept vertices stay where they are.
        auto* block = static_cast<uint8_t*>(ReallocateWithLabel(oldData, size_t(m_DataSize) + kVertexDataSlack,
                                                                kVertexDataAlignment, kMemVertexData,
                                                                kAllocateOptionMayFail, __FILE__, __LINE__));
        if (block == nullptr)
        {
            // The old block stays valid; it is the record's still, with the layout it fits.
            FreeWithLabel(oldData, kMemVertexData);
            m_Data = nullptr;
            return m_BatchableLayout;
        }
        m_Data = block;
        // Reallocation does not clear added bytes, so growth zeroes from the old end through the
        // new slack: 2 to 6 vertices at stride 20 clears bytes 40 to 135. When shrinking, the
        // slack falls on former vertex bytes and must be cleared itself.
        if (m_DataSize > oldDataSize)
            std::memset(m_Data + oldDataSize, 0, m_DataSize + kVertexDataSlack - oldDataSize);
        else
            std::memset(m_Data + m_DataSize, 0, kVertexDataSlack);
        return m_BatchableLayout;
    }

    m_Data = AllocateBlock(m_DataSize);
    if (oldData != nullptr)
    {
        // Copies only vertices and channels that both layouts have; the rest keeps the zero fill.
        // The old block is freed after this has read it, and also when no new block could be had.
        if (m_Data != nullptr)
            CopyChannels(m_Channels, std::min(oldCount, vertexCount), oldMask & m_CurrentChannels, oldStreams,
                         oldChannels, oldData, m_Streams, m_Data);
        FreeWithLabel(oldData, kMemVertexData);
    }
    return m_BatchableLayout;
}

// Layout and block change hands together without copying vertex bytes, so pointers into a block
// stay good but now belong to the other record.
void VertexData::Swap(VertexData& other)
{
    std::swap_ranges(std::begin(m_Channels), std::end(m_Channels), std::begin(other.m_Channels));
    std::swap_ranges(std::begin(m_Streams), std::end(m_Streams), std::begin(other.m_Streams));
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_BatchableLayout, other.m_BatchableLayout);
}

void VertexData::SwapEndianess()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t v = 0; v < m_VertexCount; ++v, vertex += stream.stride)
        {
            // Built up from the sizes instead of read from channel.offset; the two agree because
            // channels are packed in ascending order. It must therefore advance past channels
            // whose bytes are left alone too.
            uint32_t offset = 0;
            ForEachChannel(stream.channelMask, [&](int i) {
                const ChannelInfo& channel = m_Channels[i];
                uint8_t* component = vertex + offset;
                if (channel.format == kChannelFormatFloat)
                    for (uint32_t k = 0; k < channel.dimension; ++k, component += 4)
                    {
                        std::swap(component[0], component[3]);
                        std::swap(component[1], component[2]);
                    }
                else if (channel.format == kChannelFormatFloat16)
                    for (uint32_t k = 0; k < channel.dimension; ++k, component += 2)
                        std::swap(component[0], component[1]);
                offset += channel.GetByteSize();
            });
        }
    }
}

// Fills only the fields a view needs and relies on the others still being zero. Deallocate and
// Resize cannot tell a view from an owned block, so neither may be called on one.
uint8_t VertexData::InitFromExternalChannel(void* data, uint32_t vertexCount, int channel, ChannelFormat format)
{
    const uint32_t stride = GetChannelFormatSize(format.format) * format.dimension;
    m_Data = static_cast<uint8_t*>(data);
    m_VertexCount = vertexCount;
    m_VertexSize = stride;
    m_DataSize = vertexCount * stride;
    m_CurrentChannels = 1u << channel;
    m_Streams[0].channelMask = 1u << channel;
    m_Streams[0].stride = static_cast<uint8_t>(stride);
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    m_BatchableLayout = IsDynamicBatchingLayout(m_Channels) ? 1 : 0;
    return m_BatchableLayout;
}

// Together with GetChannelFormats this yields the arguments from which UpdateStreams can rebuild
// the same layout for another record.
VertexStreamsLayout VertexData::GetStreamMasks() const
{
    VertexStreamsLayout layout{};
    for (int s = 0; s < kMaxVertexStreams; ++s)
        layout.channelMasks[s] = m_Streams[s].channelMask;
    return layout;
}

ChannelFormats VertexData::GetChannelFormats() const
{
    ChannelFormats formats{};
    for (int i = 0; i < kShaderChannelCount; ++i)
        formats[i] = ChannelFormat{m_Channels[i].format, m_Channels[i].dimension};
    return formats;
}

void SetChannelDefaults(VertexData& data, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask)
{
    ForEachChannel(channelMask & data.GetChannelMask(), [&](int i) {
        uint8_t* channel = data.GetChannelDataPtr(i);
        // Leaves only this channel's step of the walk, not the whole function.
        if (channel == nullptr)
            return;
        const uint32_t stride = data.GetChannelStride(i);
        const uint32_t size = data.GetChannel(i).GetByteSize();
        const int value = i == kShaderChannelColor ? 0xFF : 0x00;
        channel += size_t(firstVertex) * stride;
        for (uint32_t v = 0; v < vertexCount; ++v, channel += stride)
            std::memset(channel, value, size);
    });
}

void CopyChannels(const ChannelInfo (&destChannels)[kShaderChannelCount], uint32_t vertexCount, uint32_t channelMask,
                  const StreamInfo (&sourceStreams)[kMaxVertexStreams],
                  const ChannelInfo (&sourceChannels)[kShaderChannelCount], const uint8_t* sourceData,
                  const StreamInfo (&destStreams)[kMaxVertexStreams], uint8_t* destData)
{
    // Nothing here checks the arguments: both blocks must hold vertexCount vertices, and they must
    // not overlap, since the bytes move with memcpy.
    ForEachChannel(channelMask, [&](int i) {
        const ChannelInfo& from = sourceChannels[i];
        const ChannelInfo& to = destChannels[i];
        const StreamInfo& fromStream = sourceStreams[from.stream];
        const StreamInfo& toStream = destStreams[to.stream];
        const uint8_t* source = sourceData + fromStream.offset + from.offset;
        uint8_t* dest = destData + toStream.offset + to.offset;
        if (from.format == to.format)
        {
            const uint32_t s = from.GetByteSize();
            const uint32_t d = to.GetByteSize();
            // The smaller size keeps writes inside the destination channel. Two floats into four
            // copy 8 bytes and then zero the 8 behind them; two floats into one copy 4 and leave
            // the neighbouring channel alone.
            CopyStrided(dest, toStream.stride, source, fromStream.stride, std::min(s, d), vertexCount);
            if (d > s)
                for (uint32_t v = 0; v < vertexCount; ++v)
                    std::memset(dest + size_t(v) * toStream.stride + s, 0, d - s);
        }
        else
            ConvertVertexChannel(from.format, to.format, vertexCount, source, fromStream.stride, from.dimension, dest,
                                 toStream.stride, to.dimension, i == kShaderChannelVertex ? 1.0f : 0.0f);
    });
}

void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& dest)
{
    if (source.GetDataPtr() == nullptr || dest.GetDataPtr() == nullptr)
        return;
    CopyChannels(dest.GetChannels(), vertexCount, channelMask, source.GetStreams(), source.GetChannels(),
                 source.GetDataPtr(), dest.GetStreams(), dest.GetDataPtr());
}

uint32_t LayoutChannelsInOneStream(uint32_t channelMask, const ChannelFormats& formats,
                                   ChannelInfo (&out)[kShaderChannelCount])
{
    // With an empty second mask the second table is never read, so passing the same formats again
    // has no effect.
    return LayoutChannelsInOneStreamMerged(channelMask, formats, 0, formats, out);
}

uint32_t LayoutChannelsInOneStreamMerged(uint32_t firstMask, const ChannelFormats& firstFormats, uint32_t secondMask,
                                         const ChannelFormats& secondFormats, ChannelInfo (&out)[kShaderChannelCount])
{
    uint32_t offset = 0;
    ForEachChannel(firstMask | secondMask, [&](int i) {
        const ChannelFormat& format = (firstMask & (1u << i)) != 0 ? firstFormats[i] : secondFormats[i];
        out[i] = ChannelInfo{0, static_cast<uint8_t>(offset), format.format, format.dimension};
        offset += out[i].GetByteSize();
    });
    return offset;
}

uint32_t ComputePackedChannelOffsets(uint32_t channelMask, const ChannelFormats& formats, uint32_t* offsets)
{
    uint32_t offset = 0;
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        if ((channelMask & (1u << i)) == 0)
            continue;
        if (offsets != nullptr)
            offsets[i] = offset;
        offset += GetChannelFormatSize(formats[i].format) * formats[i].dimension;
    }
    return offset;
}

bool IsDynamicBatchingLayout(const ChannelInfo (&channels)[kShaderChannelCount])
{
    for (int i : {int(kShaderChannelVertex), int(kShaderChannelNormal), int(kShaderChannelTangent)})
        if (channels[i].IsValid() && channels[i].format != kChannelFormatFloat)
            return false;
    // Only the sum counts: two channels of one Float16 each give 4 and pass, one alone gives 2 and
    // fails. No texture coordinates give 0 and pass.
    uint32_t texCoordBytes = 0;
    for (int i = kShaderChannelTexCoord0; i <= kShaderChannelTexCoord3; ++i)
        if (channels[i].IsValid())
            texCoordBytes += channels[i].GetByteSize();
    return texCoordBytes % 4 == 0;
}

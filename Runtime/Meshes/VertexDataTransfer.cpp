// The serialized form of vertex data (version 1): "m_CurrentChannels", "m_VertexCount", eight
// "ChannelInfo" records in "m_Channels", then the block as typeless data "m_DataSize". Readers
// upgrade the older layouts (a bare channel mask, six channel records) and lay the streams out
// again from the channels; the stored offsets are never used.
//
// Everything read is outside data: a record whose channel has a format, dimension or stream
// outside the tables is read without that channel; a layout that cannot be held in 32 bits is
// read without vertices; the block is never shorter than its layout, and is padded with zeros
// only up to the size of the data the reader was given.
#include "Runtime/Meshes/VertexData/VertexData.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <type_traits>

namespace
{
constexpr int kStoredChannelsMaskOnly = 0;
constexpr int kStoredChannelsSixChannelLayout = 6;

// A stored record that has no row in the channel tables reads as an absent channel.
ChannelInfo Sanitized(const ChannelInfo& channel)
{
    if (channel.format >= kChannelFormatCount || channel.dimension > 4 || channel.stream >= kMaxVertexStreams)
        return ChannelInfo();
    return channel;
}

// The bytes the layout rule gives, in 64 bits, for the same arguments as UpdateStreams.
uint64_t LayoutBytes(uint32_t vertexCount, uint32_t requested, const VertexStreamsLayout& layout,
                     const ChannelFormats& formats)
{
    uint64_t pos = 0;
    for (uint32_t streamMask : layout.channelMasks)
    {
        const uint32_t mask = streamMask & requested;
        if (mask == 0)
            continue;
        const uint32_t stride = ComputePackedChannelOffsets(mask, formats, nullptr);
        pos = ((pos + 15) & ~uint64_t(15)) + uint64_t(vertexCount) * stride;
    }
    return pos;
}

template <typename TransferFunction>
void ReadDataHeader(TransferFunction& transfer, uint32_t& stored, bool& present)
{
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        transfer.ReadTypelessDataHeader("m_DataSize", stored);
        present = transfer.DidReadLastField();
    }
    else
    {
        transfer.TransferTypelessDataHeader(stored);
        present = true;
    }
}

template <typename TransferFunction>
void ReadDataBytes(TransferFunction& transfer, uint32_t stored, uint8_t* destination)
{
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.ReadTypelessData(stored, destination);
    else
        transfer.TransferTypelessData(stored, destination);
}
} // namespace

template <typename TransferFunction>
void ChannelInfo::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(stream, "stream", kMetaFlagHideInEditor);
    transfer.Transfer(offset, "offset", kMetaFlagHideInEditor);
    transfer.Transfer(format, "format", kMetaFlagHideInEditor);
    transfer.Transfer(dimension, "dimension", kMetaFlagHideInEditor);
}

template <typename TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return; // no references
    else
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_CurrentChannels, "m_CurrentChannels", kMetaFlagHideInEditor);
        transfer.Transfer(m_VertexCount, "m_VertexCount", kMetaFlagHideInEditor);
        dynamic_array<ChannelInfo> channels(kMemTempAlloc);
        if constexpr (TransferFunction::IsWriting())
            channels.assign(std::begin(m_Channels), std::end(m_Channels));
        transfer.Transfer(channels, "m_Channels", kMetaFlagHideInEditor);

        if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        {
            // Typeless data as the tree transfer lays it out, carrying the field's meta flag.
            transfer.BeginArrayTransfer("m_DataSize", "TypelessData", nullptr, kMetaFlagHideInEditor);
            const uint8_t element = 0;
            transfer.Transfer(element, "data");
            transfer.EndArrayTransfer();
            transfer.Align();
        }
        else if constexpr (TransferFunction::IsWriting())
        {
            const uint32_t size = m_Data != nullptr ? m_DataSize : 0;
            transfer.TransferTypelessDataHeader(size);
            transfer.TransferTypelessData(size, m_Data);
        }
        else
        {
            // Older layouts.
            const size_t storedChannels = channels.size();
            if (storedChannels == kStoredChannelsMaskOnly)
            {
                // Bit 5 was the tangent; bits 6 and above meant nothing.
                m_CurrentChannels = (m_CurrentChannels & 0x1F) | ((m_CurrentChannels & 0x20) != 0 ? 0x80 : 0);
                std::fill(std::begin(m_Channels), std::end(m_Channels), ChannelInfo());
            }
            else if (storedChannels == kStoredChannelsSixChannelLayout)
            {
                // Vertex, normal, color, texcoord, texcoord1, tangent.
                for (int i = 0; i < 5; ++i)
                    m_Channels[i] = Sanitized(channels[i]);
                m_Channels[kShaderChannelTexCoord2] = ChannelInfo();
                m_Channels[kShaderChannelTexCoord3] = ChannelInfo();
                m_Channels[kShaderChannelTangent] = Sanitized(channels[5]);
                // Colours were one packed component.
                if (m_Channels[kShaderChannelColor].format == kChannelFormatColor)
                    m_Channels[kShaderChannelColor].dimension = 4;
            }
            else if (storedChannels == kShaderChannelCount)
            {
                for (int i = 0; i < kShaderChannelCount; ++i)
                    m_Channels[i] = Sanitized(channels[i]);
            }
            else
            {
                ErrorString("Unknown shader channel count");
                m_CurrentChannels = 0;
            }

            VertexStreamsLayout layout{};
            uint32_t present = 0;
            for (int i = 0; i < kShaderChannelCount; ++i)
                if (m_Channels[i].IsValid())
                {
                    layout.channelMasks[m_Channels[i].stream] |= 1u << i;
                    present |= 1u << i;
                }
            const ChannelFormats formats = present != 0 ? GetChannelFormats() : kDefaultVertexChannelFormats;
            if (present == 0)
                layout = kSingleStreamLayout;
            const uint32_t requested = present != 0 ? present : m_CurrentChannels;
            // A count whose layout cannot be held in the 32-bit sizes keeps no vertices.
            if (LayoutBytes(m_VertexCount, requested, layout, formats) > 0xFFFFFFFFu - 16u)
                m_VertexCount = 0;
            const uint32_t oldDataSize = m_DataSize;
            UpdateStreams(m_VertexCount, requested, ~requested, layout, formats);
            const uint32_t computed = m_DataSize;

            uint32_t stored = 0;
            bool hasData = false;
            ReadDataHeader(transfer, stored, hasData);
            if (!hasData)
            {
                // Nothing stored: the old block stays when the new layout fits in it.
                if (m_Data != nullptr && oldDataSize >= computed)
                    m_DataSize = oldDataSize;
                else
                    Deallocate();
                return;
            }
            Deallocate();
            // The block is never shorter than the layout the channels give, since uploads and
            // copies read whole streams; zeros make up a short record, but only as far as the
            // data the reader was given, so a vertex count no bytes back allocates nothing. A
            // byte count the record cannot hold (read as 0, the reader out of bounds) keeps no
            // block at all, and a record without vertex bytes has none either.
            m_DataSize = std::max(computed, stored);
            CachedStreamReader& reader = transfer.GetCachedReader();
            if (m_DataSize != 0 && !reader.IsOutOfBounds() &&
                (stored >= computed || computed <= reader.GetEndPosition()))
                m_Data = AllocateBlock(m_DataSize);
            ReadDataBytes(transfer, stored, m_Data);
        }
    }
}

template void ChannelInfo::Transfer(TypeTreeTransfer&);
template void ChannelInfo::Transfer(StreamReadTransfer&);
template void ChannelInfo::Transfer(SwappedStreamReadTransfer&);
template void ChannelInfo::Transfer(SafeReadTransfer&);
template void ChannelInfo::Transfer(StreamWriteTransfer&);

template void VertexData::Transfer(TypeTreeTransfer&);
template void VertexData::Transfer(StreamReadTransfer&);
template void VertexData::Transfer(SwappedStreamReadTransfer&);
template void VertexData::Transfer(SafeReadTransfer&);
template void VertexData::Transfer(StreamWriteTransfer&);
template void VertexData::Transfer(RemapTransfer&);

#pragma once
// Every per-vertex attribute of a mesh in one heap block, split into at most four streams. Each
// of the eight shader channels lives in at most one stream, at a byte offset inside that stream's
// vertex. Within a stream the channels lie in ascending channel order with no gap; each stream
// starts at the next multiple of 16 bytes; the block (label "VertexData", 32-byte aligned,
// zero-filled when allocated) holds m_DataSize + 16 bytes, and the 16 bytes of slack stay zero.
//
// The record owns its block, except a view made by InitFromExternalChannel, and has no
// destructor: its owner calls Deallocate. It has no lock: a record shared between threads is
// read-only (the mesh's shared data is made unique before anything here changes it).
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <cstddef>
#include <cstdint>

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0; // of the stream's first vertex in the block; a multiple of 16
    uint8_t stride = 0;  // 0 for a stream without channels

    friend bool operator==(const StreamInfo&, const StreamInfo&) = default;
};

class VertexData
{
public:
    // Empty: no channels, no block, batchable.
    VertexData();
    // The source's vertex count and stream layout with only the given channels (a subset of the
    // source's), data copied.
    VertexData(const VertexData& source, uint32_t channels);
    // Copies would share the block; Swap or the channel copy above say what is meant.
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // Recomputes channels, streams, sizes and the batchable flag; touches no data. New channels
    // take their formats from the table, kept ones keep theirs; a requested channel that no
    // layout mask covers is dropped.
    uint8_t UpdateStreams(uint32_t vertexCount, uint32_t newChannels, uint32_t removedChannels,
                          const VertexStreamsLayout& layout, const ChannelFormats& formats);
    // UpdateStreams, then brings the block along: reallocated in place when the layout is
    // unchanged, else a fresh block into which the shared channels are copied (and converted).
    uint8_t Resize(uint32_t vertexCount, uint32_t newChannels, uint32_t removedChannels,
                   const VertexStreamsLayout& layout, const ChannelFormats& formats);
    // Frees the block; the layout stays.
    void Deallocate()
    {
        if (m_Data != nullptr)
            FreeWithLabel(m_Data, kMemVertexData);
        m_Data = nullptr;
    }
    void Swap(VertexData& other);
    // Reverses the bytes of every Float and Float16 component in place. Byte formats need no
    // swap; UInt32 components are left as they are.
    void SwapEndianess();
    // Turns a fresh record into a view of one channel over caller memory, which is never freed
    // through it.
    uint8_t InitFromExternalChannel(void* data, uint32_t vertexCount, int channel, ChannelFormat format);

    VertexStreamsLayout GetStreamMasks() const;
    ChannelFormats GetChannelFormats() const;

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo (&GetChannels() const)[kShaderChannelCount] { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo (&GetStreams() const)[kMaxVertexStreams] { return m_Streams; }
    bool HasChannel(int channel) const { return m_Channels[channel].dimension != 0; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint32_t GetDataSize() const { return m_DataSize; }
    uint8_t GetBatchableLayout() const { return m_BatchableLayout; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    // Channel c of vertex 0, and the step to the next vertex; null without a block or channel.
    uint8_t* GetChannelDataPtr(int channel)
    {
        return m_Data != nullptr && HasChannel(channel)
                   ? m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset
                   : nullptr;
    }
    const uint8_t* GetChannelDataPtr(int channel) const { return const_cast<VertexData*>(this)->GetChannelDataPtr(channel); }
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

    // Reads or writes the serialized form, upgrading older layouts on reading. Defined in the
    // meshes library, whose mesh transfer is the one caller.
    static const char* GetTypeString() { return "VertexData"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // m_DataSize + 16 bytes, zero-filled; null when that cannot be had.
    static uint8_t* AllocateBlock(uint32_t dataSize);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    uint32_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
    uint8_t m_BatchableLayout;
};

// Fills the masked channels of vertices first..first+count-1: 0xFF bytes for the colour (opaque
// white as bytes), zeros for every other channel.
void SetChannelDefaults(VertexData& data, uint32_t firstVertex, uint32_t vertexCount, uint32_t channelMask);

// Copies the masked channels vertex by vertex from one layout to another: bytewise where the
// format is the same (a wider destination gets its extra bytes zeroed), through
// ConvertVertexChannel where it differs (a missing fourth component is 1.0 for the position and
// 0.0 otherwise).
void CopyChannels(const ChannelInfo (&destChannels)[kShaderChannelCount], uint32_t vertexCount, uint32_t channelMask,
                  const StreamInfo (&sourceStreams)[kMaxVertexStreams],
                  const ChannelInfo (&sourceChannels)[kShaderChannelCount], const uint8_t* sourceData,
                  const StreamInfo (&destStreams)[kMaxVertexStreams], uint8_t* destData);
void CopyVertexDataChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& dest);

// Packs the masked channels into stream 0 in channel order; channels outside the mask are not
// written. Answers the stride.
uint32_t LayoutChannelsInOneStream(uint32_t channelMask, const ChannelFormats& formats,
                                   ChannelInfo (&out)[kShaderChannelCount]);
// The same over the union of both masks; a channel of the first mask takes the first formats.
uint32_t LayoutChannelsInOneStreamMerged(uint32_t firstMask, const ChannelFormats& firstFormats, uint32_t secondMask,
                                         const ChannelFormats& secondFormats, ChannelInfo (&out)[kShaderChannelCount]);
// Byte offsets of the masked channels in one packed vertex (offsets may be null); the stride.
uint32_t ComputePackedChannelOffsets(uint32_t channelMask, const ChannelFormats& formats,
                                     uint32_t* offsets /* [kShaderChannelCount] */);

// Whether the dynamic batcher can merge the layout: position, normal and tangent (when present)
// in Float, and texture coordinates whose byte sizes add up to a multiple of 4.
bool IsDynamicBatchingLayout(const ChannelInfo (&channels)[kShaderChannelCount]);

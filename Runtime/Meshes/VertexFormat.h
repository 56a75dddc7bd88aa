#pragma once
// Stand-in of the meshes subsystem's shared vertex format, as far as the device layer uses it: a
// one-stream layout of the eight vertex channels (position, normal, colour, texture coordinates
// 0 to 3, tangent) and the device vertex declaration of a channel mask. Declarations come from
// the source the vertex-declaration code installs; until one is installed every declaration is
// null, which is what the base device's declaration cache answers too. Header-only until the
// meshes subsystem exists.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

struct VertexDeclaration;

// Channel formats and their byte sizes: 0 float, 1 half, 2 and 3 bytes, 4 a 32-bit integer.
inline constexpr uint32_t kVertexChannelFormatSizes[5] = {4, 2, 1, 1, 4};

enum VertexChannel : int
{
    kVertexChannelPosition = 0,
    kVertexChannelNormal = 1,
    kVertexChannelColor = 2,
    kVertexChannelTexCoord0 = 3,
    kVertexChannelTangent = 7,
    kVertexChannelCount = 8,
};

// One channel of a vertex layout; a dimension of 0 means the channel is absent.
struct VertexChannelDesc
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    uint32_t ByteSize() const { return (format < 5 ? kVertexChannelFormatSizes[format] : 4u) * dimension; }
};

class VertexFormat;
// format, channel mask, additional stream or null -> declaration.
using VertexDeclarationSource = VertexDeclaration* (*)(const VertexFormat& format, uint32_t channelMask,
                                                       const void* additionalStream);

class VertexFormat
{
public:
    VertexFormat() = default;
    explicit VertexFormat(const VertexChannelDesc (&channels)[kVertexChannelCount])
    {
        for (int i = 0; i < kVertexChannelCount; ++i)
        {
            m_Channels[i] = channels[i];
            if (channels[i].dimension != 0)
                m_AvailableChannels |= 1u << i;
        }
    }

    const VertexChannelDesc& GetChannel(int channel) const { return m_Channels[channel]; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }

    VertexDeclaration* GetVertexDeclaration(uint32_t channelMask, const void* additionalStream) const
    {
        const VertexDeclarationSource source = DeclarationSource();
        return source != nullptr ? source(*this, channelMask, additionalStream) : nullptr;
    }

    // Installed at start-up (or by a test) on the main thread.
    static void SetDeclarationSource(VertexDeclarationSource source) { DeclarationSource() = source; }

private:
    static VertexDeclarationSource& DeclarationSource()
    {
        static constinit VertexDeclarationSource source = nullptr;
        return source;
    }

    VertexChannelDesc m_Channels[kVertexChannelCount];
    uint32_t m_AvailableChannels = 0;
};

// The engine's default layout of a channel a mesh lacks: float3 position and normal, four
// colour bytes, float2 texture coordinates, float4 tangent.
inline VertexChannelDesc DefaultVertexChannel(int channel)
{
    switch (channel)
    {
    case kVertexChannelPosition:
    case kVertexChannelNormal:
        return {0, 0, 0, 3};
    case kVertexChannelColor:
        return {0, 0, 2, 4};
    case kVertexChannelTangent:
        return {0, 0, 0, 4};
    default:
        return {0, 0, 0, 2};
    }
}

// Lays the channels of both masks out in one stream in channel order at increasing offsets: the
// first mask's channels with the given formats, the others with their defaults. Answers the
// stride.
inline uint32_t LayoutChannelsInOneStreamWithDefaults(const VertexChannelDesc (&formats)[kVertexChannelCount],
                                                      uint32_t formatMask, uint32_t defaultMask,
                                                      VertexChannelDesc (&layout)[kVertexChannelCount])
{
    uint32_t offset = 0;
    for (int c = 0; c < kVertexChannelCount; ++c)
    {
        layout[c] = VertexChannelDesc();
        const uint32_t bit = 1u << c;
        if ((formatMask & bit) != 0)
            layout[c] = formats[c];
        else if ((defaultMask & bit) != 0)
            layout[c] = DefaultVertexChannel(c);
        else
            continue;
        layout[c].stream = 0;
        layout[c].offset = static_cast<uint8_t>(offset);
        offset += layout[c].ByteSize();
    }
    return offset;
}

// One shared vertex format per layout, kept for the process. Main thread only.
class VertexFormatCache
{
public:
    static const VertexFormat* GetVertexFormat(const VertexChannelDesc (&layout)[kVertexChannelCount])
    {
        static std::map<std::string, std::unique_ptr<VertexFormat>> s_Formats;
        const std::string key(reinterpret_cast<const char*>(layout), sizeof(layout));
        std::unique_ptr<VertexFormat>& format = s_Formats[key];
        if (format == nullptr)
            format = std::make_unique<VertexFormat>(layout);
        return format.get();
    }
};

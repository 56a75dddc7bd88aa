#pragma once
// Stand-in of the meshes subsystem's shared vertex format, as far as the device layer uses it: a
// one-stream layout of the eight vertex channels (position, normal, colour, texture coordinates
// 0 to 3, tangent) and the device vertex declaration of a channel mask. Declarations come from
// the source the vertex-declaration code installs; until one is installed every declaration is
// null, which is what the base device's declaration cache answers too. Header-only until the
// meshes subsystem exists.
#include <cstdint>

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

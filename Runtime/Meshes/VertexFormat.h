#pragma once
// Stand-in of the meshes subsystem's shared vertex format, as far as the device layer uses it: a
// layout of the eight shader channels and the device vertex declaration of a channel mask.
// Declarations come from the source the vertex-declaration code installs; until one is installed
// every declaration is null, which is what the base device's declaration cache answers too.
// Header-only until the vertex formats are built.
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

struct VertexDeclaration;

class VertexFormat;
// format, channel mask, additional stream or null -> declaration.
using VertexDeclarationSource = VertexDeclaration* (*)(const VertexFormat& format, uint32_t channelMask,
                                                       const void* additionalStream);

class VertexFormat
{
public:
    VertexFormat() = default;
    explicit VertexFormat(const ChannelInfo (&channels)[kShaderChannelCount])
    {
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            m_Channels[i] = channels[i];
            if (channels[i].dimension != 0)
                m_AvailableChannels |= 1u << i;
        }
    }

    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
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

    ChannelInfo m_Channels[kShaderChannelCount];
    uint32_t m_AvailableChannels = 0;
};

// One shared vertex format per layout, kept for the process. Main thread only.
class VertexFormatCache
{
public:
    static const VertexFormat* GetVertexFormat(const ChannelInfo (&layout)[kShaderChannelCount])
    {
        static std::map<std::string, std::unique_ptr<VertexFormat>> s_Formats;
        const std::string key(reinterpret_cast<const char*>(layout), sizeof(layout));
        std::unique_ptr<VertexFormat>& format = s_Formats[key];
        if (format == nullptr)
            format = std::make_unique<VertexFormat>(layout);
        return format.get();
    }
};

#pragma once
// The eight shader channels, their component formats and the four-byte record that places one
// channel of a vertex layout. Every channel mask in the engine uses the channel's bit 1 << index.
// The device layer's vertex declarations are keyed by eight of these records, so this header sits
// below the device layer and holds nothing but value types.
#include <array>
#include <cstdint>

enum ShaderChannel : int
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,   // position
    kShaderChannelNormal = 1,
    kShaderChannelColor = 2,
    kShaderChannelTexCoord0 = 3,
    kShaderChannelTexCoord1 = 4,
    kShaderChannelTexCoord2 = 5,
    kShaderChannelTexCoord3 = 6,
    kShaderChannelTangent = 7,  // the fourth component is the bitangent sign
    kShaderChannelCount = 8,
};

// The four texture-coordinate channels, which several layout rules treat as a group.
inline constexpr uint32_t kShaderChannelTexCoordMask = 0x78;
inline constexpr uint32_t kShaderChannelAllMask = 0xFF;

enum VertexChannelFormat : uint8_t
{
    kChannelFormatFloat = 0,
    kChannelFormatFloat16 = 1,
    kChannelFormatColor = 2,  // unsigned byte normalized to [0, 1]
    kChannelFormatByte = 3,   // signed byte normalized to [-1, 1]
    kChannelFormatUInt32 = 4, // not normalized; never converted
    kChannelFormatCount = 5,
};

inline constexpr uint8_t kChannelFormatSizes[kChannelFormatCount] = {4, 2, 1, 1, 4};

// Bytes per component; 0 for a code outside the table.
constexpr uint32_t GetChannelFormatSize(uint32_t format)
{
    return format < kChannelFormatCount ? kChannelFormatSizes[format] : 0;
}

// One channel of a layout: its stream, its byte offset inside one vertex of that stream, its
// format and its component count. A dimension of 0 means the channel is absent, and an absent
// channel's record is all zero.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    uint32_t GetByteSize() const { return GetChannelFormatSize(format) * dimension; }

    friend bool operator==(const ChannelInfo&, const ChannelInfo&) = default;

    // The serialized form lives with the vertex data's (Runtime/Meshes/VertexDataTransfer.cpp).
    static const char* GetTypeString() { return "ChannelInfo"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(ChannelInfo) == 4, "vertex declarations compare channel records as raw bytes");

// A format and dimension pair, as layouts made up from a channel mask take them.
struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;

    friend bool operator==(const ChannelFormat&, const ChannelFormat&) = default;
};
using ChannelFormats = std::array<ChannelFormat, kShaderChannelCount>;

// float3 position and normal, four colour bytes, float2 texture coordinates, float4 tangent.
inline constexpr ChannelFormats kDefaultVertexChannelFormats = {{
    {kChannelFormatFloat, 3},
    {kChannelFormatFloat, 3},
    {kChannelFormatColor, 4},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 2},
    {kChannelFormatFloat, 4},
}};

inline constexpr int kMaxVertexStreams = 4;

// Which channels a layout operation may place in which stream.
struct VertexStreamsLayout
{
    uint32_t channelMasks[kMaxVertexStreams];

    friend bool operator==(const VertexStreamsLayout&, const VertexStreamsLayout&) = default;
};

inline constexpr VertexStreamsLayout kSingleStreamLayout = {{kShaderChannelAllMask, 0, 0, 0}};
// Position, normal and tangent (what skinning and blend shapes rewrite) apart from the rest.
inline constexpr VertexStreamsLayout kSkinnedStreamLayout = {{0x83, 0x7C, 0, 0}};

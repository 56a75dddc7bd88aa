#pragma once
// What the vertex-data tests share: the channel bits by name and a record that frees its block
// when the test ends (a VertexData leaves that to its owner).
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <cstdint>

inline constexpr uint32_t kVertexBit = 1u << kShaderChannelVertex;
inline constexpr uint32_t kNormalBit = 1u << kShaderChannelNormal;
inline constexpr uint32_t kColorBit = 1u << kShaderChannelColor;
inline constexpr uint32_t kTexCoordBit = 1u << kShaderChannelTexCoord0;
inline constexpr uint32_t kTexCoord1Bit = 1u << kShaderChannelTexCoord1;
inline constexpr uint32_t kTangentBit = 1u << kShaderChannelTangent;

struct ScopedVertexData : VertexData
{
    using VertexData::VertexData;
    ~ScopedVertexData() { Deallocate(); }
};

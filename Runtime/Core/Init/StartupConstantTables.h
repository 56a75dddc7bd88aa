#pragma once
// The engine's fixed constant tables: the four-lane vector-math constant sets, the software
// blitter's pixel-layout descriptors, the spherical-harmonics basis constants and the small
// scalars, bounds, colours and direction tables that other subsystems read. Every value is a
// compile-time constant, so no static initializer anywhere can observe a table unfilled; the
// tables are never written and any thread may read them.
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>

// ---------------------------------------------------------------------------------------------
// Four-lane vector constants, held as lane bit patterns (x, y, z, w).
struct alignas(16) VectorConstant
{
    uint32_t lanes[4];

    float Lane(int i) const { return std::bit_cast<float>(lanes[i]); }
    friend constexpr bool operator==(const VectorConstant&, const VectorConstant&) = default;
};

constexpr VectorConstant FloatLanes(float x, float y, float z, float w)
{
    return {{std::bit_cast<uint32_t>(x), std::bit_cast<uint32_t>(y), std::bit_cast<uint32_t>(z),
             std::bit_cast<uint32_t>(w)}};
}
constexpr VectorConstant FloatLanes(float all)
{
    return FloatLanes(all, all, all, all);
}
constexpr VectorConstant IntLanes(uint32_t x, uint32_t y, uint32_t z, uint32_t w)
{
    return {{x, y, z, w}};
}
constexpr VectorConstant IntLanes(uint32_t all)
{
    return IntLanes(all, all, all, all);
}
constexpr VectorConstant BitLanes(uint32_t all)
{
    return IntLanes(all);
}

inline constexpr uint32_t kLaneAllOnes = 0xFFFFFFFFu;

inline constexpr std::array<VectorConstant, 12> kVectorSignConstants = {{
    FloatLanes(1, 1, 1, 1),
    FloatLanes(-1, 1, -1, 1),
    FloatLanes(1, 1, 1, 1),
    FloatLanes(1, 1, -1, -1),
    FloatLanes(1, -1, 1, 1),
    FloatLanes(-1, 1, 1, 1),
    FloatLanes(1, 1, 1, 1),
    FloatLanes(-1, 1, 1, -1),
    FloatLanes(1, -1, 1, 1),
    FloatLanes(1, 1, -1, 1),
    FloatLanes(1, -1, 1, 1),
    FloatLanes(1, 1, 1, -1),
}};

inline constexpr std::array<VectorConstant, 18> kVectorBasicConstants = {{
    BitLanes(0x3A83126F), // 0.001
    BitLanes(0x0554AD2E), // 1e-35
    IntLanes(0x00007FFF), IntLanes(0x00000400), IntLanes(0x00007C00),
    BitLanes(0x38000000), // 2^-15
    BitLanes(0x38800000), // 2^-14
    FloatLanes(0),
    IntLanes(0x80000000), // the float sign bit
    IntLanes(0x00001000),
    BitLanes(0x38000000), // 2^-15 again: a separate constant with the same value
    IntLanes(0x00800000), IntLanes(0x10000000), IntLanes(0x00008000), IntLanes(0x7FFF0000),
    IntLanes(kLaneAllOnes, 0, 0, 0), IntLanes(0, kLaneAllOnes, 0, 0),
    BitLanes(0x53800000), // 2^40
}};

inline constexpr std::array<VectorConstant, 24> kVectorPackingConstants = {{
    IntLanes(kLaneAllOnes),
    IntLanes(kLaneAllOnes, kLaneAllOnes, kLaneAllOnes, 0),
    IntLanes(0xBC010204, 0xBC010204, 0xBC010204, 0), // -1/127
    FloatLanes(1, 1, 1, 0),
    BitLanes(0x3D042108), // 1/31
    FloatLanes(32),
    FloatLanes(0, 1, 0, 0),
    FloatLanes(0, 0, -1, 0),
    FloatLanes(1, 0, 0, 0),
    FloatLanes(0, 0, 0, 1),
    FloatLanes(1, 0, 0, 0),
    FloatLanes(0, 1, 0, 0),
    FloatLanes(0, 0, 2, 0),
    FloatLanes(0, 0, -1, 1),
    FloatLanes(0),
    IntLanes(0x000000FF),
    IntLanes(0x0000FF00),
    IntLanes(0x00FF0000),
    IntLanes(0xFF000000, 0xFF000000, 0xFF000000, 0),
    IntLanes(1, 2, 4, 8),
    BitLanes(0x3D924925), // 1/14
    BitLanes(0x3F892492), // 15/14
    FloatLanes(16),
    FloatLanes(0.2126f, 0.7152f, 0.0722f, 0), // luminance weights
}};

// Read by the occlusion runtime.
inline constexpr std::array<VectorConstant, 14> kOcclusionVectorConstants = {{
    FloatLanes(4),
    FloatLanes(1.0f / 32.0f),
    FloatLanes(-31.5f),
    FloatLanes(16),
    FloatLanes(-0.5f),
    BitLanes(0x34000000), // 2^-23
    FloatLanes(0, 1, 2, 3),
    BitLanes(0x37800080), // 1/65535
    IntLanes(kLaneAllOnes, 0, 0, 0),
    IntLanes(0, kLaneAllOnes, 0, 0),
    IntLanes(kLaneAllOnes, kLaneAllOnes, 0, 0),
    IntLanes(0, 0, kLaneAllOnes, 0),
    IntLanes(kLaneAllOnes, 0, kLaneAllOnes, 0),
    IntLanes(0, kLaneAllOnes, kLaneAllOnes, 0),
}};

// ---------------------------------------------------------------------------------------------
// The software blitter's pixel layouts. For integer layouts a channel is (bit count, shift, mask)
// inside the pixel; for float and half layouts (1, component index, 1 << index). An absent
// channel is all zeros.
struct PixelFormatChannel
{
    uint32_t bits;
    uint32_t shift;
    uint32_t mask;

    friend constexpr bool operator==(const PixelFormatChannel&, const PixelFormatChannel&) = default;
};

struct PixelFormatDesc
{
    uint8_t isInteger;
    uint8_t isFloat;
    uint8_t isHalf;
    uint32_t bytesPerPixel;
    uint32_t reserved[3]; // zero in every layout
    PixelFormatChannel alpha;
    PixelFormatChannel red;
    PixelFormatChannel green;
    PixelFormatChannel blue;
};

struct PixelFormatTableEntry
{
    int32_t format;
    PixelFormatDesc desc;
};

inline constexpr int kPixelFormatDescCount = 18;
// Every format number without its own layout uses this one.
inline constexpr int32_t kDefaultPixelFormat = 4;

namespace pixel_format_detail
{
constexpr PixelFormatChannel kNone{0, 0, 0};
constexpr PixelFormatChannel Lane(uint32_t index)
{
    return {1, index, 1u << index};
}
constexpr PixelFormatDesc Integer(uint32_t bytes, PixelFormatChannel a, PixelFormatChannel r,
                                  PixelFormatChannel g, PixelFormatChannel b)
{
    return {1, 0, 0, bytes, {0, 0, 0}, a, r, g, b};
}
constexpr PixelFormatDesc Float(uint32_t bytes, PixelFormatChannel a, PixelFormatChannel r,
                                PixelFormatChannel g, PixelFormatChannel b)
{
    return {0, 1, 0, bytes, {0, 0, 0}, a, r, g, b};
}
constexpr PixelFormatDesc Half(uint32_t bytes, PixelFormatChannel a, PixelFormatChannel r,
                               PixelFormatChannel g, PixelFormatChannel b)
{
    return {0, 0, 1, bytes, {0, 0, 0}, a, r, g, b};
}
} // namespace pixel_format_detail

inline constexpr std::array<PixelFormatTableEntry, kPixelFormatDescCount> kPixelFormatDescs = []
{
    using namespace pixel_format_detail;
    const PixelFormatChannel byte0{8, 0, 0xFF}, byte1{8, 8, 0xFF00}, byte2{8, 16, 0xFF0000},
        byte3{8, 24, 0xFF000000};
    return std::array<PixelFormatTableEntry, kPixelFormatDescCount>{{
        {1, Integer(1, byte0, kNone, kNone, kNone)},
        {2, Integer(2, {4, 12, 0xF000}, {4, 8, 0x0F00}, {4, 4, 0x00F0}, {4, 0, 0x000F})},
        {3, Integer(3, kNone, byte0, byte1, byte2)},
        {4, Integer(4, byte3, byte0, byte1, byte2)},
        {5, Integer(4, byte0, byte1, byte2, byte3)},
        {6, Float(16, Lane(0), Lane(1), Lane(2), Lane(3))},
        {7, Integer(2, kNone, {5, 11, 0xF800}, {6, 5, 0x07E0}, {5, 0, 0x001F})},
        {8, Integer(3, kNone, byte2, byte1, byte0)},
        {13, Integer(2, {4, 0, 0x000F}, {4, 12, 0xF000}, {4, 8, 0x0F00}, {4, 4, 0x00F0})},
        {14, Integer(4, byte3, byte2, byte1, byte0)},
        {15, Half(2, kNone, Lane(0), kNone, kNone)},
        {16, Half(4, kNone, Lane(0), Lane(1), kNone)},
        {17, Half(8, Lane(3), Lane(0), Lane(1), Lane(2))},
        {18, Float(4, kNone, Lane(0), kNone, kNone)},
        {19, Float(8, kNone, Lane(0), Lane(1), kNone)},
        {20, Float(16, Lane(3), Lane(0), Lane(1), Lane(2))},
        {23, Float(12, kNone, Lane(0), Lane(1), Lane(2))},
        {1000, Integer(4, byte0, byte3, byte2, byte1)},
    }};
}();

// The table row of a format number, or -1 when the format has no layout of its own.
constexpr int FindPixelFormatDescIndex(int32_t format)
{
    for (int i = 0; i < kPixelFormatDescCount; ++i)
        if (kPixelFormatDescs[i].format == format)
            return i;
    return -1;
}
static_assert(FindPixelFormatDescIndex(kDefaultPixelFormat) >= 0);

// ---------------------------------------------------------------------------------------------
// Order-2 real spherical-harmonics normalisations, already multiplied by the cosine-lobe band
// factors 1, 2/3 and 1/4; stored as the exact bit patterns the engine has always held.
inline constexpr std::array<uint32_t, 9> kSHBasisConstantBits = {
    0x3E906EBA, 0xBEA6C6BD, 0x3EA6C6BD, 0xBEA6C6BD, 0x3E8BD8A0,
    0xBE8BD8A0, 0x3DA17B01, 0xBE8BD8A0, 0x3E0BD8A0,
};
inline constexpr std::array<float, 9> kSHBasisConstants = []
{
    std::array<float, 9> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = std::bit_cast<float>(kSHBasisConstantBits[i]);
    return values;
}();

// ---------------------------------------------------------------------------------------------
// Scalars and small records. The copies keep their own storage because their readers take
// their address; each is a copy of a constant, so it holds the same value from the start.
inline constexpr float kFloatInfinity = std::numeric_limits<float>::infinity();

inline constexpr float kPhysics2DInfinity = kFloatInfinity;
inline constexpr float kGeometryInfinity = kFloatInfinity;
inline constexpr Vector3f kInfinityVector3{kFloatInfinity, kFloatInfinity, kFloatInfinity};
// The audio mixer's two -infinity values: the infinity with its sign bit flipped.
inline constexpr std::array<float, 2> kAudioMixerNegativeInfinity = {
    std::bit_cast<float>(std::bit_cast<uint32_t>(kFloatInfinity) ^ 0x80000000u),
    std::bit_cast<float>(std::bit_cast<uint32_t>(kFloatInfinity) ^ 0x80000000u),
};

inline constexpr AABB kLightProbeProxyVolumeDefaultBounds{Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)};
inline constexpr Vector3f kZeroVector3{0, 0, 0};
inline constexpr AABB kZeroBounds{kZeroVector3, kZeroVector3};

// The squares of two neighbouring 2D physics settings (100 and 157.079636).
inline constexpr float kPhysics2DSettingsSquared = 100.0f * 100.0f;
inline constexpr float kPhysics2DEngineSquared = 157.079636f * 157.079636f;

inline constexpr float kLargestFloatBelow2Pow63 = std::bit_cast<float>(0x5EFFFFFFu);
inline constexpr VectorConstant kPhysicsQueryEpsilon = BitLanes(0x3727C5AC); // 1e-5

// 1/6000, derived the way the OpenGL device's neighbouring constant is.
inline constexpr float kGLDeviceRate = 50.0f / 300000.0f;

// The splash screen's and the player settings' background colour (34, 44, 54) / 255.
inline constexpr ColorRGBAf kSplashBackgroundColor{34.0f / 255.0f, 44.0f / 255.0f, 54.0f / 255.0f, 1.0f};
inline constexpr ColorRGBAf kPlayerSettingsSplashBackgroundColor = kSplashBackgroundColor;

// Global-illumination debug visualisation colours.
inline constexpr std::array<ColorRGBAf, 3> kGIDebugColors = {{
    {125.0f / 255.0f, 176.0f / 255.0f, 250.0f / 255.0f, 95.0f / 255.0f},
    {1.0f, 1.0f, 1.0f, 1.0f},
    {242.0f / 255.0f, 184.0f / 255.0f, 68.0f / 255.0f, 1.0f},
}};

// Eight 2D unit directions of the particle simulation: the axes, then the diagonals.
inline constexpr float kHalfSqrt2 = std::bit_cast<float>(0x3F3504F3u); // 0.707106769
inline constexpr std::array<Vector2f, 8> kParticleDirections2D = {{
    {1, 0},
    {-1, 0},
    {0, 1},
    {0, -1},
    {kHalfSqrt2, kHalfSqrt2},
    {-kHalfSqrt2, kHalfSqrt2},
    {kHalfSqrt2, -kHalfSqrt2},
    {-kHalfSqrt2, -kHalfSqrt2},
}};

// Records the manager context, the built-in textures and the OpenVR device start from.
inline constexpr std::array<uint32_t, 28> kZeroManagerSlots{};
inline constexpr std::array<uint32_t, 7> kZeroBuiltinTextureWords{};
inline constexpr std::array<uint32_t, 6> kZeroOpenVRWords{};

struct BuiltinTextureRecord
{
    int32_t words[5];
};
inline constexpr std::array<BuiltinTextureRecord, 7> kBuiltinTextureRecords = []
{
    std::array<BuiltinTextureRecord, 7> records{};
    for (BuiltinTextureRecord& record : records)
        record = {{0, 0, 1, 0, -1}};
    return records;
}();

// The instanced-drawing matrix: a copy of the all-zero matrix constant.
inline constexpr std::array<float, 16> kZeroMatrix4x4{};
inline constexpr std::array<float, 16> kInstancingZeroMatrix = kZeroMatrix4x4;

// ---------------------------------------------------------------------------------------------
// GLSL legacy matrix built-ins and the engine built-in parameters the OpenGL device patches them
// to.
struct GLSLMatrixAlias
{
    const char* glslName;
    const char* builtinName;
};
inline constexpr std::array<GLSLMatrixAlias, 5> kGLLegacyMatrixAliases = {{
    {"gl_ProjectionMatrix", "glstate_matrix_projection"},
    {"gl_ModelViewProjectionMatrix", "glstate_matrix_mvp"},
    {"gl_ModelViewMatrixTranspose", "glstate_matrix_transpose_modelview0"},
    {"gl_ModelViewMatrixInverseTranspose", "glstate_matrix_invtrans_modelview0"},
    {"gl_ModelViewMatrix", "glstate_matrix_modelview0"},
}};

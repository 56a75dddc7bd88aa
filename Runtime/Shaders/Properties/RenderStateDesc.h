#pragma once
// The render-state descriptions a device turns into its cached state objects: equal descriptions
// give the same object. Fields and defaults are those pass application fills in; every value is
// an engine enumeration number. Plain values: any thread.
#include <cstdint>

struct BlendStateDesc
{
    struct RenderTarget
    {
        uint8_t colorWriteMask = 15;
        uint8_t srcBlend = 1;
        uint8_t dstBlend = 0;
        uint8_t srcBlendAlpha = 1;
        uint8_t dstBlendAlpha = 0;
        uint8_t blendOp = 0;
        uint8_t blendOpAlpha = 0;
    };
    static constexpr uint32_t kSeparateMRTBlend = 1u << 0;
    static constexpr uint32_t kAlphaToMask = 1u << 1;

    RenderTarget renderTargets[8];
    uint32_t flags = 0;
};

struct DepthStateDesc
{
    uint8_t depthWrite = 0;
    uint8_t depthFunc = 0;
};

struct RasterStateDesc
{
    int32_t cullMode = 2;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

struct StencilStateDesc
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t stencilFuncFront = 8;
    uint8_t stencilPassOpFront = 0;
    uint8_t stencilFailOpFront = 0;
    uint8_t stencilZFailOpFront = 0;
    uint8_t stencilFuncBack = 8;
    uint8_t stencilPassOpBack = 0;
    uint8_t stencilFailOpBack = 0;
    uint8_t stencilZFailOpBack = 0;
};

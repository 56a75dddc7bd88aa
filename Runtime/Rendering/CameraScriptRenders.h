#pragma once
// The graphics state a script render (or a cubemap render) saves around itself and restores
// afterwards: the device's viewport, scissor, target, sRGB write and matrices, the current camera
// and the two global depth textures a camera render replaces. Main thread only.
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include <cstdint>
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

struct ShaderStateContext;

struct GraphicsStateSave
{
    RectInt viewport{};
    RectInt scissor{};
    int32_t currentCamera = 0;
    int32_t activeRenderTexture = 0;
    uint8_t srgbWrite = 0;
    uint8_t scissorEnabled = 0;
    Matrix4x4f world;
    Matrix4x4f view;
    Matrix4x4f projection;
    // The values of "_CameraDepthTexture" and "_CameraDepthNormalsTexture"; empty: no texture.
    TexturePropertyEntry depthTexture;
    TexturePropertyEntry depthNormalsTexture;
    bool hadDepthTexture = false;
    bool hadDepthNormalsTexture = false;
};

void SaveGraphicsState(GraphicsStateSave& save, ShaderStateContext& state);
void RestoreGraphicsState(const GraphicsStateSave& save, ShaderStateContext& state);

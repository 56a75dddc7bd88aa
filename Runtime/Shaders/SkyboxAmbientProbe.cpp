/*
 * Renders a sky material into a temporary target once per cube face, reads each face back and adds
 * its light to a set of spherical harmonics. One entry point zeroes the result and calls the
 * other, which only accumulates. The device's state is saved before the first change and put back
 * after the last face, and a frame is begun and ended here only if none was open. The target's
 * format decides how read-back values are scaled and whether they are converted from gamma.
 */
#include "Runtime/Shaders/SkyboxAmbientProbe.h"

#include "Runtime/Core/Math/Color.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Textures/CubeFaceCorners.h"
#include "Runtime/Shaders/RenderStateBackup.h"
#include "Runtime/Shaders/SkyboxDrawing.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/AmbientProbeFaces.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstring>

namespace
{
constexpr int kSixSidedPassCount = 6;
// The six-sided pass of each cube face in table order.
constexpr int kSixSidedFacePass[6] = {2, 3, 4, 5, 0, 1};

RenderTexture* GetFaceTarget(TempBufferManager& manager, int size, RenderTextureFormat format)
{
    TempBufferDesc desc;
    desc.width = size;
    desc.height = size;
    desc.depthFormat = kDepthFormat16;
    desc.colorFormat = format;
    return manager.GetTempBuffer(desc);
}

// The default is assigned again when the reader returns false, since the reader may already have
// written to the vector.
Vector3f SunDirection()
{
    Vector3f direction(0.0f, 0.0f, -1.0f);
    if (ActiveSunDirectionReader reader = ActiveSunDirectionReaderSlot(); reader == nullptr || !reader(direction))
        direction = Vector3f(0.0f, 0.0f, -1.0f);
    return direction;
}
} // namespace

bool CalculateSkyboxSphericalHarmonics(Material* skybox, SphericalHarmonicsL2& sh)
{
    sh.SetZero();
    return RenderSkyboxToSphericalHarmonics(skybox, kSkyboxProbeFaceSize, sh);
}

bool RenderSkyboxToSphericalHarmonics(Material* skybox, int size, SphericalHarmonicsL2& sh)
{
    GfxDevice* device = GetCurrentGfxDevice();
    TempBufferManager* manager = GetTempBufferManager();
    if (device == nullptr || manager == nullptr || skybox == nullptr || size <= 0)
        return false;
    // Remembered so that every exit ends a frame begun here and leaves a caller's frame open.
    const bool beganFrame = !device->IsInsideFrame();
    if (beganFrame)
    {
        device->BeginFrame();
        if (!device->IsValidState())
        {
            device->EndFrame();
            return false;
        }
    }

    RenderTexture* target = nullptr;
    // Read format and scale must change together with the target: half floats are used as read,
    // while bytes are scaled by 1/255, so 51 becomes 0.2.
    int readFormat = kTexFormatARGBFloat;
    float valueScale = 1.0f;
    if (GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatRGBAHalf])
        target = GetFaceTarget(*manager, size, kRTFormatRGBAHalf);
    if (target == nullptr)
    {
        target = GetFaceTarget(*manager, size, kRTFormatRGBA8);
        readFormat = kTexFormatARGB32;
        valueScale = 1.0f / 255.0f;
    }
    if (target == nullptr)
    {
        if (beganFrame)
            device->EndFrame();
        return false;
    }

    ShaderStateContext* state = GetGlobalShaderState();
    ShaderPropertySheet* globalSheet = state != nullptr ? &state->properties : nullptr;
    RenderStateBackup backup;
    backup.Save(*device, globalSheet);
    // Zeroed, so a face whose read-back fails cannot project stale memory.
    Image image(size, size, readFormat);
    if (image.GetImageData() != nullptr)
        std::memset(image.GetImageData(), 0, static_cast<size_t>(image.GetRowBytes()) * size);
    RenderTexture::SetActive(target, 0, -1, 0, 0);
    const bool invertCulling = device->GetInvertCulling();
    // Toggled rather than set to true, so a caller that already inverts culling gets the opposite
    // too. The old value is put back after the loop.
    device->SetInvertCulling(!invertCulling);

    Matrix4x4f projection;
    // With 90 degrees and a square aspect each view covers exactly one cube face, so the six
    // together cover every direction once.
    projection.SetPerspective(90.0f, 1.0f, 0.1f, 10.0f);
    device->SetProjectionMatrix(projection);

    const Vector3f light = SunDirection();
    BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    builtins.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(light.x, light.y, light.z, 0.0f));
    // A black light colour keeps the sun's light out of the sky; only its direction is passed on.
    builtins.SetVectorParam(kShaderVecLightColor0Forward, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));

    const bool gamma = target->GetSRGBReadWrite() || GetActiveColorSpace() == 0;
    // The pass count alone decides: with exactly six passes, face 0 draws pass 2 and face 4 draws
    // pass 0; with any other count each face draws the whole sky.
    const bool sixSided = skybox->GetPassCount() == kSixSidedPassCount;
    const bool flip = !GetGraphicsCaps().usesOpenGLTextureCoords;
    for (int face = 0; face < 6; ++face)
    {
        const CubeFaceAxis& axes = kCubeFaceAxes[face];
        // The axes are the rows of the world-to-eye rotation: the eye then looks along -F with U
        // along the read-back's columns and V along its rows. Taken as columns, the +Y and -Y
        // faces would look the opposite way (the other faces' matrices are symmetric).
        Matrix4x4f view;
        view.SetBasisRows(axes.u, axes.v, axes.f);
        device->SetViewMatrix(view);
        device->Clear(kGfxClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0);
        if (sixSided)
            DrawSkyboxFacePass(*skybox, kSixSidedFacePass[face]);
        else
            DrawSkybox(*skybox);
        if (!device->ReadbackImage(image, 0, 0, size, size, 0, 0))
            continue;
        if (flip)
            image.FlipImageY();
        // The eye looks along -F, so the direction through the middle of the face is the negated
        // axis.
        AddFaceToSphericalHarmonics(image, axes.u, axes.v, axes.f * -1.0f, valueScale, gamma, sh);
    }

    device->SetInvertCulling(invertCulling);
    backup.Restore(globalSheet);
    manager->ReleaseTempBuffer(target);
    if (beganFrame)
        device->EndFrame();
    return true;
}

/*
 * Runs the ambient probe on a recording device that answers each read-back with a fixed sky
 * colour, so the harmonics can be predicted without a GPU. Each pass of the test sky writes its
 * own colour mask, which lets the device log tell which pass was drawn for which face. The fixture
 * supplies linear-space player settings and a device with or without half-float targets. The tests
 * then check pass order, target format, scaling, frame handling, the light direction and the state
 * backup that the probe relies on.
 */
#include "Runtime/Shaders/SkyboxAmbientProbe.h"

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Shaders/RenderStateBackup.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RecordedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/Formats/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression makes all three registrations during static initialization and then yields
// true, which SetUp asserts.
const bool s_ClassesAddedSkyboxAmbientProbe = (AddClassListRegistrar(&RegisterLoadingClasses), AddClassListRegistrar(&RegisterTextureClasses),
                             AddClassListRegistrar(&RegisterShaderClasses), true);

// Tells the passes apart by the colour mask each one sets, remembers the target of every draw
// and fills each read-back with a fixed sky colour.
class ProbeDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    // The handle returned is the address of an int holding the colour mask. There is one int per
    // distinct mask, owned through a pointer, so its address stays the same as the map grows.
    DeviceBlendState* CreateBlendState(const BlendStateDesc& desc) override
    {
        RecordingGfxDevice::CreateBlendState(desc);
        std::unique_ptr<int>& mask = m_Masks[desc.renderTargets[0].colorWriteMask];
        if (!mask)
            mask = std::make_unique<int>(desc.renderTargets[0].colorWriteMask);
        return reinterpret_cast<DeviceBlendState*>(mask.get());
    }
    void SetBlendState(const DeviceBlendState* state) override
    {
        RecordingGfxDevice::SetBlendState(state);
        // Reads the mask back through the handle, so only handles made by CreateBlendState above
        // may be passed in; null gives -1.
        m_Mask = state != nullptr ? *reinterpret_cast<const int*>(state) : -1;
    }
    void ImmediateBegin(GfxPrimitiveType type, const uint32_t* channelMask) override
    {
        RecordingGfxDevice::ImmediateBegin(type, channelMask);
        // Logs the mask in force as the draw begins, so a pass has to set its blend state before
        // this call to be told apart.
        drawnMasks.push_back(m_Mask);
        culling.push_back(GetInvertCulling());
    }
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int x, int y) override
    {
        if (!RecordingGfxDevice::ReadbackImage(image, left, bottom, width, height, x, y))
            return false;
        // The active target is the face being read, so its size and formats are noted here, before
        // the probe restores the earlier target.
        target = RenderTexture::GetActive();
        if (target != nullptr)
            targets.push_back({target->GetWidth(), target->GetHeight(), target->GetColorFormat(),
                               target->GetDepthFormat(), image.GetFormat()});
        // Fills the whole image whatever region was asked for; the probe asks for all of it.
        for (int row = 0; row < image.GetHeight(); ++row)
            for (int column = 0; column < image.GetWidth(); ++column)
            {
                uint8_t* pixel = image.GetRowPtr(row) + column * image.GetPixelSize();
                if (image.GetFormat() == kTexFormatARGBFloat)
                {
                    // Alpha comes first in this format, then red, green and blue.
                    const float argb[4] = {1.0f, sky[0], sky[1], sky[2]};
                    std::memcpy(pixel, argb, sizeof(argb));
                }
                else if (image.GetFormat() == kTexFormatARGB32)
                {
                    pixel[0] = 255;
                    for (int i = 0; i < 3; ++i)
                        pixel[1 + i] = static_cast<uint8_t>(sky[i] * 255.0f + 0.5f);
                }
            }
        return true;
    }

    struct Target
    {
        int width;
        int height;
        RenderTextureFormat color;
        DepthBufferFormat depth;
        int readFormat;
    };
    std::vector<int> drawnMasks;
    std::vector<bool> culling;
    std::vector<Target> targets;
    RenderTexture* target = nullptr;
    float sky[3] = {0.2f, 0.6f, 1.0f};

private:
    std::map<int, std::unique_ptr<int>> m_Masks;
    int m_Mask = -1;
};

// Every render texture format is switched on and then half float alone is set as asked, so turning
// it off leaves the byte format for the probe to fall back on.
GraphicsCaps ProbeCaps(bool half)
{
    GraphicsCaps caps = RecordedGLCaps();
    caps.maxRenderTextureSize = 8192;
    caps.npotRenderTextureLevel = 1;
    caps.usesOpenGLTextureCoords = true;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    caps.supportsRenderTextureFormat[kRTFormatRGBAHalf] = half;
    return caps;
}

class SkyboxAmbientProbeTest : public RecordedShaderFixture<ProbeDevice>
{
protected:
    // The player settings go in before the base fixture starts and come out after it has ended, so
    // they are present for all of its work.
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAddedSkyboxAmbientProbe);
        m_Settings.m_ActiveColorSpace = 1;
        SetPlayerSettingsForTests(&m_Settings);
        RecordedShaderFixture::SetUp();
        MakeDevice(true);
    }
    void TearDown() override
    {
        // The active target is let go before the pool is emptied, and both happen before the base
        // fixture is torn down.
        RenderTexture::SetActive(nullptr);
        GetTempBufferManager()->ReleaseAll();
        RecordedShaderFixture::TearDown();
        SetPlayerSettingsForTests(nullptr);
    }
    void MakeDevice(bool half) { RecordedShaderFixture::MakeDevice(ProbeCaps(half)); }
    // A sky material of passCount passes; pass p writes colour mask p + 1.
    Material* Sky(int passCount)
    {
        ShaderBuilder::BuiltShader built = ShaderBuilder::BuildGLShader("Test/Sky", ShaderBuilder::ErrorShaderGLSL());
        SerializedSubShader& subShader = built.parsedForm.m_SubShaders[0];
        // Copied by value, because clearing the list on the next step destroys the pass it came
        // from.
        const SerializedPass pass = subShader.m_Passes[0];
        subShader.m_Passes.clear();
        for (int p = 0; p < passCount; ++p)
        {
            subShader.m_Passes.push_back(pass);
            // Starting at 1 gives every pass a mask other than 0: six passes write 1 to 6.
            subShader.m_Passes.back().m_State.rtBlend[0].colMask = SerializedShaderFloatValue(float(p + 1));
        }
        Shader* shader = Load(built, "Test/Sky");
        EXPECT_TRUE(shader->IsSupported());
        return MakeMaterial(shader);
    }

    CorePlayerSettings m_Settings;
};
} // namespace

// Since pass p writes mask p + 1, the first face, drawn with pass 2, logs 3, and the fifth, drawn
// with pass 0, logs 1.
TEST_F(SkyboxAmbientProbeTest, ASixSidedSkyDrawsOnePassPerFaceWithCullingInverted)
{
    Material* sky = Sky(6);
    ASSERT_EQ(sky->GetPassCount(), 6);
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(CalculateSkyboxSphericalHarmonics(sky, sh));
    // Faces +X, -X, +Y, -Y, +Z, -Z use passes 2, 3, 4, 5, 0, 1.
    EXPECT_EQ(m_Device->drawnMasks, (std::vector<int>{3, 4, 5, 6, 1, 2}));
    // Culling starts out not inverted, so each of the six draws must see true and the flag must be
    // false again afterwards.
    EXPECT_EQ(m_Device->culling, std::vector<bool>(6, true));
    EXPECT_FALSE(m_Device->GetInvertCulling());
    EXPECT_EQ(m_Device->CountOf("Clear"), 6u);
    // The arguments are the clear flags, the colour, which is not compared here, depth 1 and
    // stencil 0.
    EXPECT_EQ(m_Device->CallsOf("Clear").at(0).arguments, "7, ?, 1, 0");
    EXPECT_EQ(m_Device->CountOf("ReadbackImage"), 6u);
    EXPECT_FALSE(m_Device->IsInsideFrame()) << "the frame it began is ended";
    EXPECT_EQ(m_Device->CountOf("BeginFrame"), 1u);
    EXPECT_EQ(m_Device->CountOf("EndFrame"), 1u);

    // With no sun the light points down -Z and has no colour.
    const BuiltinShaderParamValues& builtins = m_Device->GetBuiltinParamValues();
    const Vector4f light = builtins.GetVectorParam(kShaderVecWorldSpaceLightPos0);
    EXPECT_EQ(std::vector<float>({light.x, light.y, light.z, light.w}), (std::vector<float>{0, 0, -1, 0}));
    const Vector4f color = builtins.GetVectorParam(kShaderVecLightColor0Forward);
    EXPECT_EQ(std::vector<float>({color.x, color.y, color.z, color.w}), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(SkyboxAmbientProbeTest, AnySkyOtherThanSixSidedDrawsAllItsPassesForEveryFace)
{
    SphericalHarmonicsL2 sh;
    ASSERT_TRUE(CalculateSkyboxSphericalHarmonics(Sky(2), sh));
    // Two passes on six faces make 12 draws, with both passes finished for one face before the
    // next begins.
    EXPECT_EQ(m_Device->drawnMasks, (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    // Each draw is the whole cube: six quads.
    EXPECT_EQ(m_Device->CountOf("ImmediateVertex"), 12u * 24u);
}

// RGBAHalf read back as floats where the device has it, else RGBA8 read back as bytes and
// scaled. In a linear project the half target is not sRGB, so no gamma conversion; the byte
// target is, so its values are taken to linear.
TEST_F(SkyboxAmbientProbeTest, TheFaceTargetIsHalfFloatWhenSupportedElseBytesAndIsReleased)
{
    for (bool half : {true, false})
    {
        // A new device each round starts with empty logs, so six targets are expected both times.
        MakeDevice(half);
        Material* sky = Sky(1);
        SphericalHarmonicsL2 sh;
        ASSERT_TRUE(CalculateSkyboxSphericalHarmonics(sky, sh)) << half;
        ASSERT_EQ(m_Device->targets.size(), 6u);
        const ProbeDevice::Target& target = m_Device->targets[0];
        EXPECT_EQ(target.width, 64);
        EXPECT_EQ(target.height, 64);
        EXPECT_EQ(target.depth, kDepthFormat16);
        EXPECT_EQ(target.color, half ? kRTFormatRGBAHalf : kRTFormatRGBA8);
        EXPECT_EQ(target.readFormat, half ? kTexFormatARGBFloat : kTexFormatARGB32);
        // Nothing may still be taken from the pool once the probe returns.
        EXPECT_EQ(GetTempBufferManager()->GetTakenCount(), 0u);
        EXPECT_EQ(RenderTexture::GetActive(), nullptr) << "the previous target is active again";
        const float linear[3] = {0.2f, 0.6f, 1.0f};
        // The byte path rounds 0.2 to 51 and 0.6 to 153 first, so the expected values are
        // converted from those bytes. That turns 0.2 into about 0.033, far from the half-float
        // result.
        const float fromGamma[3] = {GammaToLinearSpace(51 / 255.0f), GammaToLinearSpace(153 / 255.0f), 1.0f};
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_NEAR(sh.GetCoefficient(channel, 0), half ? linear[channel] : fromGamma[channel], 1e-4f) << half;
            // A sky of one colour has no preferred direction, so the higher terms cancel over the
            // six faces.
            for (int i = 1; i < 9; ++i)
                EXPECT_NEAR(sh.GetCoefficient(channel, i), 0.0f, 1e-4f);
        }
        // Empties the pool, so that the next round cannot be handed a target left from this
        // device.
        GetTempBufferManager()->ReleaseAll();
    }
}

TEST_F(SkyboxAmbientProbeTest, ADeviceThatCannotRenderAFrameGivesFalseAndZero)
{
    Material* sky = Sky(1);
    // The probe begins a frame, finds the device's state invalid and must end that frame again
    // before it returns.
    m_Device->FailOperation("IsValidState");
    SphericalHarmonicsL2 sh;
    // Starting from 5 shows that the result is zeroed even when nothing is rendered.
    for (float& value : sh.sh)
        value = 5.0f;
    EXPECT_FALSE(CalculateSkyboxSphericalHarmonics(sky, sh));
    for (float value : sh.sh)
        EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(m_Device->CountOf("ImmediateBegin"), 0u);
    EXPECT_FALSE(m_Device->IsInsideFrame());

    // Inside a frame already, none is begun or ended.
    m_Device->FailOperation("IsValidState", false);
    m_Device->BeginFrame();
    // Drops the test's own BeginFrame from the log, so any frame call counted below comes from the
    // probe.
    m_Device->ClearCalls();
    EXPECT_TRUE(CalculateSkyboxSphericalHarmonics(sky, sh));
    EXPECT_EQ(m_Device->CountOf("BeginFrame") + m_Device->CountOf("EndFrame"), 0u);
    EXPECT_TRUE(m_Device->IsInsideFrame());
    m_Device->EndFrame();
}

TEST_F(SkyboxAmbientProbeTest, TheSunGivesTheLightDirection)
{
    // The render settings' reader answers the active sun; without one the sky keeps (0, 0, -1).
    ActiveSunDirectionReaderSlot() = [](Vector3f& direction) {
        direction = Vector3f(0.0f, -1.0f, 0.0f);
        return true;
    };
    SphericalHarmonicsL2 sh;
    EXPECT_TRUE(CalculateSkyboxSphericalHarmonics(Sky(1), sh));
    Vector4f light = m_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecWorldSpaceLightPos0);
    EXPECT_EQ(std::vector<float>({light.x, light.y, light.z, light.w}), (std::vector<float>{0, -1, 0, 0}));
    // A reader that answers false must give the same default as having no reader, not the
    // direction left by the sun before it.
    ActiveSunDirectionReaderSlot() = [](Vector3f&) { return false; };
    EXPECT_TRUE(CalculateSkyboxSphericalHarmonics(Sky(1), sh));
    light = m_Device->GetBuiltinParamValues().GetVectorParam(kShaderVecWorldSpaceLightPos0);
    EXPECT_EQ(std::vector<float>({light.x, light.y, light.z, light.w}), (std::vector<float>{0, 0, -1, 0}));
    // The slot is global, so it is emptied to keep this reader out of later tests.
    ActiveSunDirectionReaderSlot() = nullptr;
}

// What the probe's draws may change comes back: the camera's depth textures in the global sheet
// (one set, one that was never there), the matrices, the target state and the camera.
TEST_F(SkyboxAmbientProbeTest, TheRenderStateBackupPutsBackTexturesMatricesAndTargetState)
{
    ShaderPropertySheet& sheet = GetGlobalShaderState()->properties;
    FastPropertyName depth, depthNormals;
    depth.Init("_CameraDepthTexture");
    depthNormals.Init("_CameraDepthNormalsTexture");
    // Only the depth texture is set before the save; the depth-normals name is left unset to cover
    // a property the sheet never held.
    sheet.SetTextureId(depth, 77, 2, 0);
    TestCamera camera;
    SetCurrentCameraSlot(&camera);

    RenderStateBackup backup;
    backup.Save(*m_Device, &sheet);
    // These changes stand in for what a draw may do between save and restore: both textures
    // replaced and the current camera gone.
    sheet.SetTextureId(depth, 5, 2, 0);
    sheet.SetTextureId(depthNormals, 6, 2, 0);
    SetCurrentCameraSlot(nullptr);
    m_Device->ClearCalls();
    backup.Restore(&sheet);

    EXPECT_EQ(sheet.GetTextureId(depth), 77u);
    // A texture absent at the time of the save has to read as 0 again, not keep the 6 given to it
    // since.
    EXPECT_EQ(sheet.GetTextureId(depthNormals), 0u);
    // The world after the view, which resets it on every device.
    std::vector<std::string> matrices;
    for (const RecordingGfxDevice::Call& call : m_Device->Calls())
        if (call.name == "SetWorldMatrix" || call.name == "SetViewMatrix" || call.name == "SetProjectionMatrix")
            matrices.push_back(call.name);
    EXPECT_EQ(matrices, (std::vector<std::string>{"SetViewMatrix", "SetWorldMatrix", "SetProjectionMatrix"}));
    EXPECT_EQ(GetCurrentCameraSlot(), &camera);
    EXPECT_EQ(m_Device->CallsOf("SetViewport").back().arguments, "(0 0 1 1)");
    EXPECT_EQ(m_Device->CountOf("DisableScissor"), 1u);
    EXPECT_EQ(m_Device->CallsOf("SetSRGBWrite").at(0).arguments, "false");
    // The camera is a local, so the global slot must stop pointing at it before the test returns.
    SetCurrentCameraSlot(nullptr);
}

// Cameras rendered by the render manager's walk on the real OpenGL device (llvmpipe through EGL)
// into a 64 x 64 render texture, and the pixels read back: the clear of each camera's rectangle
// in its background colour, in gamma and in linear colour space.
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/RenderManager.h"
#include "Runtime/Rendering/CullingResults.h"
#include "Runtime/Rendering/RenderLoop.h"
#include "Runtime/Shaders/ShaderGLESTestSupport.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <gtest/gtest.h>

namespace
{
// Sets the row stride in ExpectPixel() and the expected columns: a viewport of half the width ends
// at x 31 and the next starts at x 32.
constexpr int kCameraTargetSize = 64;

// Renders cameras into one shared target and reads its bytes back. SetUp() swaps in default render
// manager hooks, and TearDown() puts the saved ones back.
class CameraRenderingGLESTest : public ShaderGLESFixture
{
protected:
    // With no device it returns early without failing, so each test asserts m_Device first.
    void SetUp() override
    {
        ShaderGLESFixture::SetUp();
        if (m_Device == nullptr)
            return;
        GetRenderManager().SetCurrentCamera(nullptr);
        m_SavedHooks = GetRenderManagerHooks();
        GetRenderManagerHooks() = RenderManagerHooks();
        // A clear of part of a target draws the built-in clear shader's quad on this device.
        m_Builtins.clearShader = Load(ShaderBuilder::BuildClearShader(), "Hidden/Internal-Clear");
        m_Target = MakeRenderTexture(kCameraTargetSize, kCameraTargetSize);
        // Keeps sRGB conversion out of the target, so the bytes read back are the cleared values
        // themselves, in linear space too.
        m_Target->SetSRGBReadWrite(false);
        ASSERT_TRUE(m_Target->Create());
    }
    void TearDown() override
    {
        // The cameras go first, while the target they point at and the device still exist.
        for (GameObject* object : m_Objects)
            DestroyObjectChecked(object, true);
        // The hooks were saved only if there was a device; without this check an unfilled
        // m_SavedHooks would overwrite the real ones.
        if (m_Device != nullptr)
            GetRenderManagerHooks() = m_SavedHooks;
        ShaderGLESFixture::TearDown();
    }
    // Makes a camera that draws into m_Target. The depth sets its place in the render order, lower
    // first, and TearDown() destroys its object.
    Camera& MakeCamera(float depth, const Rectf& viewport, uint32_t clearFlags, const ColorRGBAf& background)
    {
        GameObject* object = CreateGameObject("Camera", true, 0, "Transform", "Camera", nullptr);
        m_Objects.push_back(object);
        Camera& camera = *FindCameraOfGameObject(object);
        camera.SetDepth(depth);
        camera.SetNormalizedViewportRect(viewport);
        camera.SetClearFlags(clearFlags);
        camera.SetBackgroundColor(background);
        camera.SetTargetTexture(m_Target);
        return camera;
    }
    // Renders the cameras that have a target texture, then makes that target active, because
    // ReadCurrent() reads whatever is bound.
    std::vector<uint8_t> RenderAndRead()
    {
        GetRenderManager().RenderOffscreenCameras();
        RenderTexture::SetActive(m_Target);
        std::vector<uint8_t> pixels = ReadCurrent(kCameraTargetSize, kCameraTargetSize);
        RenderTexture::SetActive(nullptr);
        return pixels;
    }
    // Looks up four bytes per pixel, row by row: (32, 32) is at (32 * 64 + 32) * 4 = 8320. One
    // step of rounding is allowed per channel, and alpha is not checked.
    static void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, int r, int g, int b)
    {
        const size_t at = (size_t(y) * kCameraTargetSize + size_t(x)) * 4;
        EXPECT_NEAR(pixels[at], r, 1) << x << "," << y;
        EXPECT_NEAR(pixels[at + 1], g, 1) << x << "," << y;
        EXPECT_NEAR(pixels[at + 2], b, 1) << x << "," << y;
    }

    RenderManagerHooks m_SavedHooks;
    RenderTexture* m_Target = nullptr;
    std::vector<GameObject*> m_Objects;
};

// Written as bytes over 255, so a gamma-space render must read back exactly 49, 77, 121.
const ColorRGBAf kCameraDefaultBackground(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f);
} // namespace

TEST_F(CameraRenderingGLESTest, ASolidColourCameraFillsItsTargetWithItsBackgroundInGammaAndLinearSpace)
{
    ASSERT_NE(m_Device, nullptr);
    MakeCamera(0.0f, Rectf(0, 0, 1, 1), Camera::kSolidColor, kCameraDefaultBackground);
    const std::vector<uint8_t> gamma = RenderAndRead();
    for (const auto& [x, y] : {std::pair{0, 0}, {32, 32}, {63, 63}})
        ExpectPixel(gamma, x, y, 49, 77, 121);

    // Linear space on a target without sRGB writes stores the linearised colour.
    m_Settings.m_ActiveColorSpace = 1;
    // The same camera renders again. 49 / 255 = 0.192 becomes about 0.031 in linear space, which
    // is 8 of 255; 77 gives 19 and 121 gives 49.
    const std::vector<uint8_t> linear = RenderAndRead();
    m_Settings.m_ActiveColorSpace = 0;
    for (const auto& [x, y] : {std::pair{0, 0}, {32, 32}, {63, 63}})
        ExpectPixel(linear, x, y, 8, 19, 49);
    EXPECT_TRUE(CheckGLError("camera clears", "", 0));
}

TEST_F(CameraRenderingGLESTest, TwoHalfViewportCamerasFillTheirHalvesAndADepthOnlyCameraKeepsTheColour)
{
    ASSERT_NE(m_Device, nullptr);
    // 0.5 of 64 pixels is 32, so this camera owns columns 0 to 31 and the next one 32 to 63.
    MakeCamera(0.0f, Rectf(0, 0, 0.5f, 1), Camera::kSolidColor, ColorRGBAf(1, 0, 0, 1));
    MakeCamera(1.0f, Rectf(0.5f, 0, 0.5f, 1), Camera::kSolidColor, ColorRGBAf(0, 0, 1, 1));
    // Drawn last, over the whole target, clearing only depth.
    MakeCamera(2.0f, Rectf(0, 0, 1, 1), Camera::kDepthOnly, ColorRGBAf(0, 1, 0, 1));
    const std::vector<uint8_t> pixels = RenderAndRead();
    // Columns 31 and 32 lie on either side of the seam, so a rectangle off by one pixel fails. Any
    // green would mean the depth-only camera had cleared colour.
    for (int y : {0, 31, 63})
    {
        ExpectPixel(pixels, 0, y, 255, 0, 0);
        ExpectPixel(pixels, 31, y, 255, 0, 0);
        ExpectPixel(pixels, 32, y, 0, 0, 255);
        ExpectPixel(pixels, 63, y, 0, 0, 255);
    }
}

TEST_F(CameraRenderingGLESTest, AForwardCameraWithAShadowedDirectionalLightAndScreenSpaceShadowsGetsTheDepthTexture)
{
    ASSERT_NE(m_Device, nullptr);
    const CameraRenderHooks saved = GetCameraRenderHooks();
    CameraRenderHooks& hooks = GetCameraRenderHooks();
    // These three answers together make the render want a depth texture; the second half of the
    // test takes away just the last one.
    hooks.screenSpaceShadows = [] { return true; };
    hooks.areShadowsEnabled = [](const Camera&) { return true; };
    hooks.hasShadowedDirectionalLight = [](const CullingResults&) { return true; };
    Camera& camera = MakeCamera(0.0f, Rectf(0, 0, 1, 1), Camera::kSolidColor, kCameraDefaultBackground);
    // The camera asks for no depth texture itself, so one that turns up was made for the shadows.
    ASSERT_EQ(camera.GetDepthTextureMode(), 0u);
    FastPropertyName depthName;
    depthName.Init("_CameraDepthTexture");
    // Emptied first, so that a texture found afterwards must have been set by this render.
    SetGlobalTexture(depthName.index, nullptr);
    RenderAndRead();
    // The global property keeps its value after the render, while the camera's own pointer is
    // cleared, so the texture is looked for here.
    const Texture* depth = GetGlobalTexture(depthName.index);
    ASSERT_NE(depth, nullptr);
    EXPECT_STREQ(depth->GetName(), "Camera DepthTexture");
    // The render handed it back to the pool at its end.
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);

    // Without the shadowed light nothing asks for it.
    hooks.hasShadowedDirectionalLight = nullptr;
    // Without this the first render's texture would still be set and the null check below would
    // fail.
    SetGlobalTexture(depthName.index, nullptr);
    RenderAndRead();
    EXPECT_EQ(GetGlobalTexture(depthName.index), nullptr);
    GetCameraRenderHooks() = saved;
}

TEST_F(CameraRenderingGLESTest, TextureSlotOneIsTheActiveTargetAndSlotsAreReleasedOnce)
{
    ASSERT_NE(m_Device, nullptr);
    Camera& camera = MakeCamera(0.0f, Rectf(0, 0, 1, 1), Camera::kSolidColor, kCameraDefaultBackground);
    // The camera is not rendered in this test; it just supplies a render loop whose slots can be
    // tried directly.
    RenderLoop& loop = camera.GetRenderLoop();
    RenderTexture::SetActive(nullptr);
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinSlotCurrentActive), nullptr);
    RenderTexture::SetActive(m_Target);
    // Nothing was stored in this slot: its answer follows the active render texture at the time of
    // the call.
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinSlotCurrentActive), m_Target);
    RenderTexture::SetActive(nullptr);

    TempBufferManager& pool = *GetTempBufferManager();
    TempBufferDesc desc;
    desc.width = desc.height = 16;
    desc.colorFormat = kRTFormatRGBA8;
    RenderTexture* temporary = pool.GetTempBuffer(desc);
    ASSERT_NE(temporary, nullptr);
    loop.SetBuiltinTexture(kBuiltinSlotDepthNormals, temporary);
    // Counted after the buffer was taken, so releasing it must move exactly one from taken to
    // free.
    const size_t taken = pool.GetTakenCount();
    const size_t free = pool.GetFreeCount();
    loop.ReleaseRenderTextures();
    EXPECT_EQ(pool.GetTakenCount(), taken - 1);
    EXPECT_EQ(pool.GetFreeCount(), free + 1);
    EXPECT_EQ(loop.GetBuiltinTexture(kBuiltinSlotDepthNormals), nullptr);
    // The first release emptied the slot, so a second one finds nothing to hand back and both
    // counts stay as they are.
    loop.ReleaseRenderTextures();
    EXPECT_EQ(pool.GetTakenCount(), taken - 1);
    EXPECT_EQ(pool.GetFreeCount(), free + 1);
}

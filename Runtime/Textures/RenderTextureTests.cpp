/*
 * Drives RenderTexture against a recording device, so what the texture asks of the device can be
 * checked call by call without a graphics API. The fixture installs fixed player settings, a fixed
 * screen size and a device built from a chosen set of caps, and it owns the textures the tests
 * make. A test that needs other caps replaces the device through UseCaps, which deletes the
 * textures made so far. Tests then set a description, create or activate the texture, and compare
 * log messages, recorded calls, surface fields and the render-target setups.
 */
#include "Platform/Windows/Screen/ScreenManager.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Runtime/VR/VRDevice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Every format renderable except 5, sizes up to 8192, non-power-of-two and mip support.
GraphicsCaps RenderCaps()
{
    GraphicsCaps caps;
    caps.maxRenderTextureSize = 8192;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
    // This hole gives the creation test a format to refuse; with it the message ends in "format
    // unsupported - 5."
    caps.supportsRenderTextureFormat[kRTFormatARGB4444] = false;
    // At level 1 a 100 by 100 texture is not refused for its size; the refusal table lowers this
    // to 0 to get the non-power-of-two message.
    caps.npotRenderTextureLevel = 1;
    caps.npotSupport = 2;
    caps.supportsRenderTargetMips = true;
    caps.supportsRenderToCubemap = true;
    return caps;
}

// Multisampling with the same mask for every colour and depth format.
void AllowSamples(GraphicsCaps& caps, uint32_t mask, bool autoResolve = false)
{
    // Bit n of the mask allows n samples, so (1 << 1) | (1 << 2) | (1 << 4), or 0x16, allows 1, 2
    // and 4, and 0x116 adds 8. A texture that asks for 8 under 0x16 is created with 4.
    caps.hasMultiSample = true;
    caps.hasMultiSampleAutoResolve = autoResolve;
    for (uint32_t& m : caps.msaaSampleMasks.linear)
        m = mask;
    for (uint32_t& m : caps.msaaSampleMasks.srgb)
        m = mask;
    for (uint32_t& m : caps.msaaSampleMasks.depth)
        m = mask;
}

// The recording device that also keeps every render-target setup it was handed.
class TargetDevice : public RecordingGfxDevice
{
public:
    explicit TargetDevice(const GraphicsCaps& caps) : RecordingGfxDevice(kGfxRendererNull, caps) {}
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        // The copy keeps the load and store actions as they were handed over, even after the
        // surfaces' own one-shot fields are reset. The surfaces are held as pointers, so a stored
        // setup may be followed to a surface only while that surface still exists.
        setups.push_back(setup);
        RecordingGfxDevice::SetRenderTargets(setup);
    }
    void SetSinglePassStereoForTest(int mode) { m_SinglePassStereo = mode; }
    std::string LastArguments(const std::string& name) const
    {
        const std::vector<Call> calls = CallsOf(name);
        // A call that was never made gives an empty string, so the comparison in the test fails
        // with a readable message instead of reading the back of an empty vector.
        return calls.empty() ? std::string() : calls.back().arguments;
    }
    std::vector<RenderTargetSetup> setups;
};

// Its size is the viewport expected when the back buffer is made active with no camera rendering:
// "(0 0 1280 720)".
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return 1280; }
    int GetHeight() const override { return 720; }
};

// Hands out eye rectangles as fractions of the target, not pixels. An eye beyond the vector, or
// one whose width is 0, returns false and leaves outRect untouched, which is how a test describes
// an eye without a viewport.
class EyeViewports : public VRDevice
{
public:
    bool GetEyeViewport(int eye, Rectf& outRect) const override
    {
        if (eye >= int(eyes.size()) || eyes[eye].width == 0.0f)
            return false;
        outRect = eyes[eye];
        return true;
    }
    std::vector<Rectf> eyes;
};

// Owns the device, the scope that makes it current and the textures. They depend on each other in
// that order: textures need the current device to be released, and the scope refers to the device,
// so teardown runs from textures to scope to device.
class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        // Colour space 0 is the gamma project, in which SetSRGBReadWrite(true) stores false.
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
        m_PreviousScreen = SetScreenManagerForTests(&m_Screen);
        UseCaps(RenderCaps());
    }
    void TearDown() override
    {
        // Textures go first, while the device is still current and the fixed screen still
        // installed, because DeleteTextures makes the back buffer active and that reads the screen
        // size for the viewport.
        DeleteTextures();
        m_Current.reset();
        m_Device.reset();
        SetScreenManagerForTests(m_PreviousScreen);
        SetPlayerSettingsForTests(nullptr);
        SetVRDevice(nullptr);
    }

    // A fresh device (and caps); textures made before it are deleted first.
    void UseCaps(const GraphicsCaps& caps)
    {
        // Texture pointers a test holds from before this call dangle afterwards; tests that change
        // caps midway make new textures and leave the old ones alone.
        DeleteTextures();
        m_Current.reset();
        // The old device puts back the caps it found, so it goes before the new one comes.
        m_Device.reset();
        m_Device = std::make_unique<TargetDevice>(caps);
        m_Current = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    void DeleteTextures()
    {
        // With the back buffer bound, no texture is deleted while it is the active target. The
        // device is null on the first call from SetUp, when there is nothing to unbind.
        if (m_Device != nullptr)
            RenderTexture::SetActive(nullptr);
        for (Object* texture : m_Textures)
            DeleteObjectImmediate(texture);
        // DeleteTextures runs again in TearDown after each UseCaps, so a list that kept its
        // pointers would delete the same textures twice.
        m_Textures.clear();
    }

    // The texture comes back described but without surfaces, and the fixture deletes it. It has
    // not been awoken either, so it is not in the global list that ReleaseAll walks until a test
    // calls AwakeFromLoad. The name "rt" counts in the serialization test: 4 bytes of length, 2
    // characters and 2 of padding make the 8 bytes before the record.
    RenderTexture* Make(int width = 256, int height = 256)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(TypeOf<RenderTexture>(), 0, kMemTexture, ObjectCreationMode::RegisterLocked));
        texture->SetName("rt");
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Textures.push_back(texture);
        return texture;
    }

    TargetDevice& Device() { return *m_Device; }

    CorePlayerSettings m_Settings;
    FixedScreen m_Screen;
    ScreenManager* m_PreviousScreen = nullptr;
    std::unique_ptr<TargetDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Current;
    std::vector<Object*> m_Textures;
};

// Keeps the order of logging, so comparing with a list checks the sequence and also that nothing
// else was logged. The entry type is dropped; tests that care about it read Entries() directly.
std::vector<std::string> Texts(const LogCapture& log)
{
    std::vector<std::string> texts;
    for (const LogCapture::Entry& entry : log.Entries())
        texts.push_back(entry.text);
    return texts;
}

using Texts_ = std::vector<std::string>;

// The record after the name: five ints, three bools padded to 4, four settings words.
constexpr size_t kRecordBytes = 20 + 4 + 16;
} // namespace

// Setters

TEST_F(RenderTextureTest, SettersOfACreatedTextureRefuseChangesAndWidthEvenTheStoredValue)
{
    RenderTexture* texture = Make();
    ASSERT_TRUE(texture->Create());
    LogCapture log;
    // 256 is already the width, and the call still logs a refusal. SetDepthFormat differs: the
    // stored 24-bit format passes in silence and the change to 16 bits is refused. The five calls
    // therefore leave three messages.
    texture->SetWidth(256);
    texture->SetDepthFormat(kDepthFormat24);
    texture->SetDepthFormat(kDepthFormat16);
    // The value is validated before the created state is looked at, so 3 gives the "Invalid
    // antiAliasing value" message rather than the one about an already created texture. The stored
    // value 1 then logs nothing.
    texture->SetAntiAliasing(3);
    texture->SetAntiAliasing(1);
    EXPECT_EQ(Texts(log), (Texts_{"Setting width of already created render texture is not supported!",
                                  "Setting depth format of already created render texture is not supported!",
                                  "Invalid antiAliasing value (must be 1, 2, 4 or 8)"}));
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);
}

// Follows one texture through valid and invalid values. A refused value leaves the previous one in
// place: after format 23 is rejected the format is still the default HDR one.
TEST_F(RenderTextureTest, SettersBeforeCreationResolveValidateAndFollowTheCaps)
{
    RenderTexture* texture = Make();
    LogCapture log;
    texture->SetAntiAliasing(3);
    // The plain default format is replaced by the device's concrete format as soon as it is set,
    // whereas the HDR default below stays stored as itself.
    texture->SetColorFormat(kRTFormatDefault);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatRGBA8) << "the base device's default format";
    texture->SetColorFormat(kRTFormatDefaultHDR);
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatDefaultHDR);
    texture->SetColorFormat(RenderTextureFormat(23));
    EXPECT_EQ(texture->GetColorFormat(), kRTFormatDefaultHDR);
    // Choosing a depth format also reaches into the sampler settings and sets anisotropy to 0.
    texture->SetColorFormat(kRTFormatDepth);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 0);
    texture->SetDimension(TextureDimension(7));
    texture->SetSRGBReadWrite(true);
    EXPECT_FALSE(texture->GetSRGBReadWrite()) << "gamma project";
    texture->SetDepthFormat(DepthBufferFormat(3));
    EXPECT_EQ(Texts(log),
              (Texts_{"Invalid antiAliasing value (must be 1, 2, 4 or 8)", "Invalid RenderTextureFormat!",
                      "Setting unsupported RenderTexture dimension 7 (only 2D, Cube, 3D, 2DArray, CubeArray are "
                      "supported)",
                      "Invalid DepthBufferFormat!"}));
    EXPECT_EQ(log.Entries()[1].type, LogType_Error);

    // Without mip support on render targets SetMipMap(true) leaves the flag false, so the
    // description never asks for what the device lacks. UseCaps deletes the texture used above.
    GraphicsCaps noMips = RenderCaps();
    noMips.supportsRenderTargetMips = false;
    UseCaps(noMips);
    RenderTexture* plain = Make(16, 16);
    plain->SetMipMap(true);
    EXPECT_FALSE(plain->GetMipMap());
}

// Creation

TEST_F(RenderTextureTest, CreateRefusalsLogTheirReasonAndLeaveNoSurface)
{
    // Each row changes the caps before the device is built, or the texture and device after it,
    // and names the single message Create must log. A null function means the defaults: the caps
    // of RenderCaps and a 256 by 256 texture.
    struct Case
    {
        const char* name;
        std::function<void(GraphicsCaps&)> caps;
        std::function<void(RenderTexture&, TargetDevice&)> setup;
        const char* message;
    } cases[] = {
        {"npot refused", nullptr,
         [](RenderTexture& t, TargetDevice& d)
         {
             // 300 by 200 is not a power of two, while the next row keeps 256 by 256. When the
             // device refuses the size check for both, both end in the same "too large" message.
             t.SetWidth(300);
             t.SetHeight(200);
             d.FailOperation("IsRenderTargetSizeSupported");
         },
         "RenderTexture.Create failed: requested size is too large."},
        {"device refusing 4x4", nullptr, [](RenderTexture&, TargetDevice& d) { d.FailOperation("IsRenderTargetSizeSupported"); },
         "RenderTexture.Create failed: requested size is too large."},
        {"tiny maximum", [](GraphicsCaps& c) { c.maxRenderTextureSize = 2; }, nullptr,
         "RenderTexture.Create failed: maxRenderTextureSize(2) is too small"},
        {"zero width", nullptr, [](RenderTexture& t, TargetDevice&) { t.SetWidth(0); },
         "RenderTexture.Create failed: width & height must be larger than 0"},
        {"oblong cube", nullptr,
         [](RenderTexture& t, TargetDevice&)
         {
             // The other side stays 256, so the faces would be 256 by 128. The setters accept this
             // pair, and the mismatch is found at creation.
             t.SetHeight(128);
             t.SetDimension(kTexDimCube);
         },
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {"format", nullptr, [](RenderTexture& t, TargetDevice&) { t.SetColorFormat(kRTFormatARGB4444); },
         "RenderTexture.Create failed: format unsupported - 5."},
        {"npot level 0", [](GraphicsCaps& c) { c.npotRenderTextureLevel = 0; },
         [](RenderTexture& t, TargetDevice&)
         {
             t.SetWidth(100);
             t.SetHeight(100);
         },
         "RenderTexture.Create failed: non-power-of-two sizes not supported."},
    };
    for (const Case& c : cases)
    {
        GraphicsCaps caps = RenderCaps();
        if (c.caps)
            c.caps(caps);
        // A new device for each row keeps a forced failure or a recorded call from carrying over
        // into the next one.
        UseCaps(caps);
        RenderTexture* texture = Make();
        if (c.setup)
            c.setup(*texture, Device());
        // The capture starts after the setup, so a message in it comes from Create.
        LogCapture log;
        EXPECT_FALSE(texture->Create()) << c.name;
        EXPECT_EQ(Texts(log), Texts_{c.message}) << c.name;
        EXPECT_FALSE(texture->IsCreated()) << c.name;
        // Zero creation calls shows that the checks come before any surface is made, so a refusal
        // has nothing to undo.
        EXPECT_EQ(Device().CountOf("CreateRenderColorSurface") + Device().CountOf("CreateRenderDepthSurface"), 0u)
            << c.name;
    }
}

// 4096 is halved to 2048 and then to 1024, the first size within the maximum. The reduced size is
// written back into the description, so GetWidth reports 1024 and the colour and depth surfaces
// agree with it.
TEST_F(RenderTextureTest, OversizedPowerOfTwoIsHalvedToTheFirstAcceptedSize)
{
    GraphicsCaps caps = RenderCaps();
    caps.maxRenderTextureSize = 1024;
    UseCaps(caps);
    RenderTexture* texture = Make(4096, 4096);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetWidth(), 1024);
    EXPECT_EQ(texture->GetColorSurface().object->width, 1024);
    EXPECT_EQ(texture->GetDepthSurface().object->height, 1024);
}

// A depth-format texture needs a depth buffer to hold its contents, so asking for none is
// corrected with a warning rather than refused. The texture's id then belongs to the depth
// surface, not to the colour surface.
TEST_F(RenderTextureTest, NativeDepthTextureGetsASixteenBitBufferAndAStoragelessColorSurface)
{
    GraphicsCaps caps = RenderCaps();
    caps.hasNativeDepthTexture = true;
    UseCaps(caps);
    RenderTexture* texture = Make();
    texture->SetColorFormat(kRTFormatDepth);
    texture->SetDepthFormat(kDepthFormatNone);
    LogCapture log;
    ASSERT_TRUE(texture->Create());
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Warning);
    EXPECT_EQ(log.Entries()[0].text, "RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth "
                                     "buffer. Changing to a 16 bit depth buffer.");
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat16);
    EXPECT_EQ(texture->GetDepthSurface().object->textureID, texture->GetTextureID());
    EXPECT_EQ(texture->GetColorSurface().object->flags & 0x40u, 0x40u);
    // 256 * 256 * 2 bytes of 16-bit depth is 131072, so the colour surface adds nothing to the
    // size.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 131072);
}

// With an explicit resolve the multisampled colour surface has no texture id; shaders sample the
// single-sample resolve surface, which carries the texture's own id. The request for 8 samples
// drops to 4, the highest the mask allows, and depth must get the same count as colour.
TEST_F(RenderTextureTest, AntiAliasedTextureTakesTheAllowedSamplesAndResolvesIntoTheTexture)
{
    GraphicsCaps caps = RenderCaps();
    AllowSamples(caps, (1u << 1) | (1u << 2) | (1u << 4));
    UseCaps(caps);
    RenderTexture* texture = Make();
    texture->SetAntiAliasing(8);
    // Mips are asked for so that the checks of bit 0x02 below mean something: neither colour
    // surface of the anti-aliased texture carries it.
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(texture->GetColorSurface().object->samples, 4);
    EXPECT_EQ(texture->GetDepthSurface().object->samples, 4);
    ASSERT_TRUE(texture->GetResolvedColorSurface().IsValid());
    EXPECT_EQ(texture->GetResolvedColorSurface().object->samples, 1);
    EXPECT_EQ(texture->GetResolvedColorSurface().object->textureID, texture->GetTextureID());
    EXPECT_FALSE(texture->GetColorSurface().object->textureID.IsValid());
    EXPECT_EQ(texture->GetColorSurface().object->flags & 0x02u, 0u);
    EXPECT_EQ(texture->GetResolvedColorSurface().object->flags & 0x02u, 0u);

    // With implicit resolve the multisampled colour surface is the texture.
    AllowSamples(caps, (1u << 1) | (1u << 2) | (1u << 4), true);
    UseCaps(caps);
    RenderTexture* implicit = Make();
    implicit->SetAntiAliasing(4);
    ASSERT_TRUE(implicit->Create());
    EXPECT_FALSE(implicit->GetResolvedColorSurface().IsValid());
    EXPECT_EQ(implicit->GetColorSurface().object->textureID, implicit->GetTextureID());
}

TEST_F(RenderTextureTest, DepthFlagsScriptFlagsAndSampledDepth)
{
    GraphicsCaps caps = RenderCaps();
    caps.hasStencilInDepthTexture = true;
    UseCaps(caps);
    RenderTexture* shadow = Make();
    shadow->SetColorFormat(kRTFormatShadowMap);
    ASSERT_TRUE(shadow->Create());
    EXPECT_EQ(shadow->GetDepthSurface().object->flags & 0x08u, 0x08u);
    // A new texture starts with sampling mode 2, but on this device the shadow map reports 0.
    EXPECT_EQ(shadow->GetSamplingMode(), 0);

    RenderTexture* noDepth = Make();
    noDepth->SetDepthFormat(kDepthFormatNone);
    noDepth->SetCreatedFromScript(true);
    // Drops the calls made while the shadow map was created, so the flag calls counted below
    // belong to this texture alone.
    Device().ClearCalls();
    ASSERT_TRUE(noDepth->Create());
    EXPECT_EQ(noDepth->GetDepthSurface().object->flags & (0x40u | 0x1000u), 0x40u | 0x1000u);
    const std::vector<RecordingGfxDevice::Call> flags = Device().CallsOf("SetSurfaceFlags");
    ASSERT_EQ(flags.size(), 2u);
    // 4294967292 is 0xFFFFFFFC, the unsigned form of ~3, that is, all bits but the lowest two.
    EXPECT_EQ(flags[0].arguments, "?, 2, 4294967292");
    EXPECT_FALSE(noDepth->GetDepthHasTexture()) << "no depth format, no sampled depth";

    // With the default 24-bit depth the depth buffer can be sampled too and gets a second texture
    // id. Both ids are registered and must lead back to the same texture.
    RenderTexture* sampled = Make();
    ASSERT_TRUE(sampled->Create());
    ASSERT_TRUE(sampled->GetDepthHasTexture());
    EXPECT_EQ(sampled->GetDepthSurface().object->textureID, sampled->GetSecondaryTextureID());
    EXPECT_EQ(Texture::FindTextureByID(sampled->GetTextureID()), sampled);
    EXPECT_EQ(Texture::FindTextureByID(sampled->GetSecondaryTextureID()), sampled);
}

// Memory

TEST_F(RenderTextureTest, MemoryEstimatesAre64BitAndFollowTheTexturesLifetime)
{
    // Row one is 256 * 256 * (4 + 4) = 524288. With mips the colour part grows by a third, from
    // 262144 to 349525, and depth stays at 262144, giving 611669. A cube counts six faces. The
    // last row is 8192 * 8192 * (16 + 4) = 1342177280.
    struct Case
    {
        int width, height;
        RenderTextureFormat format;
        DepthBufferFormat depth;
        TextureDimension dimension;
        bool mips;
        int64_t bytes;
    } cases[] = {
        {256, 256, kRTFormatRGBA8, kDepthFormat24, kTexDim2D, false, 524288},
        {256, 256, kRTFormatRGBA8, kDepthFormat24, kTexDim2D, true, 611669},
        {64, 64, kRTFormatRGBAHalf, kDepthFormatNone, kTexDimCube, false, 64 * 64 * 8 * 6},
        {8192, 8192, kRTFormatRGBAFloat, kDepthFormat24, kTexDim2D, false, 1342177280},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderTexture::EstimateRenderTextureMemory(c.width, c.height, 1, c.format, c.depth, c.dimension,
                                                             c.mips),
                  c.bytes)
            << c.width << " " << c.format;

    GraphicsCaps caps = RenderCaps();
    AllowSamples(caps, 0x116);
    UseCaps(caps);
    RenderTexture* texture = Make();
    texture->SetAntiAliasing(4);
    // Four samples multiply the 524288 bytes of colour and depth to 2097152; the resolve surface
    // is not counted. The figure is the same before creation as the amount the device's counter
    // rises by afterwards.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 2097152);
    const int64_t before = Device().GetRenderTextureBytes();
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(Device().GetRenderTextureBytes() - before, 2097152);
    texture->Release();
    EXPECT_EQ(Device().GetRenderTextureBytes(), before);

    RenderTexture* huge = Make(8192, 8192);
    huge->SetColorFormat(kRTFormatRGBAFloat);
    huge->SetAntiAliasing(8);
    ASSERT_TRUE(huge->Create());
    // 1342177280 bytes times 8 samples is 10737418240, beyond 32 bits. Cut to its low 32 bits it
    // would be 2147483648, which is negative as an int, so GetVirtualInteger must clamp to
    // 2147483647 instead.
    EXPECT_EQ(Device().GetRenderTextureBytes() - before, int64_t(10737418240));
    EXPECT_EQ(huge->GetVirtualInteger(), 2147483647) << "the int query saturates";
    huge->Release();
    EXPECT_EQ(Device().GetRenderTextureBytes(), before);
}

// Release, mips, load and files

TEST_F(RenderTextureTest, ReleaseOfTheActiveTextureBindsTheBackBufferFirst)
{
    RenderTexture* texture = Make();
    // SetActive creates the surfaces itself, so no Create call is needed before it.
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ASSERT_EQ(RenderTexture::GetActive(0), texture);
    LogCapture log;
    texture->Release();
    EXPECT_EQ(Texts(log), Texts_{"Releasing render texture that is set to be RenderTexture.active!"});
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
    EXPECT_TRUE(Device().setups.back().color[0]->backBuffer);

    RenderTexture* a = Make();
    RenderTexture* b = Make(64, 64);
    // Awakening links both textures into the global list; without it ReleaseAll would not reach
    // them.
    a->AwakeFromLoad(kDidLoadFromCode);
    b->AwakeFromLoad(kDidLoadFromCode);
    ASSERT_TRUE(RenderTexture::SetActive(a));
    ASSERT_TRUE(b->Create());
    log.Clear();
    RenderTexture::ReleaseAll();
    // ReleaseAll binds the back buffer before it releases anything, so the message about releasing
    // the active texture does not appear although one of the two was active.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_FALSE(a->IsCreated());
    EXPECT_FALSE(b->IsCreated());
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

// Meets the three refusals in turn: no surfaces yet, no mip maps, and mips that the texture
// generates by itself. The texture is released between the steps because a created one refuses
// changes to its description.
TEST_F(RenderTextureTest, GenerateMipsRefusals)
{
    RenderTexture* texture = Make();
    LogCapture log;
    texture->GenerateMips();
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    texture->Release();
    texture->SetMipMap(true);
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    EXPECT_EQ(Texts(log),
              (Texts_{"RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a "
                      "color surface.",
                      "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to "
                      "true).",
                      "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated "
                      "automatically (set autoGenerateMips to false to disable that behavior)."}));
    texture->Release();
    texture->SetGenerateMips(false);
    ASSERT_TRUE(texture->Create());
    // Earlier calls are dropped so that the single GenerateMips counted below is the explicit one.
    Device().ClearCalls();
    texture->GenerateMips();
    EXPECT_EQ(Device().CountOf("GenerateMips"), 1u);
}

// Values from a file bypass the setters, so AwakeFromLoad has to bring them into range. A cube's
// height takes its width, 0 becomes 1, and 16 samples become 8. Wrap mode 0 becomes 1 for a 100 by
// 100 texture and for the depth format, and stays 0 for the 1 by 16 one, whose sides are powers of
// two. A depth format also loses its mips.
TEST_F(RenderTextureTest, AwakeFromLoadRepairsTheDescription)
{
    struct Case
    {
        const char* name;
        int32_t width, height, antiAliasing;
        RenderTextureFormat format;
        TextureDimension dimension;
        int32_t wrap;
        int expectWidth, expectHeight, expectAA, expectWrap;
        bool expectMips;
    } cases[] = {
        {"cube", 256, 128, 1, kRTFormatRGBA8, kTexDimCube, 1, 256, 256, 1, 1, true},
        {"npot repeat", 100, 100, 1, kRTFormatRGBA8, kTexDim2D, 0, 100, 100, 1, 1, true},
        {"zero width", 0, 16, 16, kRTFormatRGBA8, kTexDim2D, 0, 1, 16, 8, 0, true},
        {"depth", 16, 16, 1, kRTFormatDepth, kTexDim2D, 0, 16, 16, 1, 1, false},
    };
    for (const Case& c : cases)
    {
        RenderTexture* writer = Make();
        writer->SetMipMap(true);
        writer->SetColorFormat(c.format);
        dynamic_array<uint8_t> bytes(kMemSerialization);
        WriteObjectToBuffer(bytes, *writer, 0);
        // The file's own values at their offsets after the name: width, height, anti-aliasing
        // and wrap mode.
        uint8_t* record = bytes.data() + bytes.size() - kRecordBytes;
        // The bytes are patched because the setters would not store a value such as 16 samples.
        // The wrap mode is the last of the four settings words, so it lies at 20 + 4 + 12 = 36
        // from the start of the record.
        std::memcpy(record, &c.width, 4);
        std::memcpy(record + 4, &c.height, 4);
        std::memcpy(record + 8, &c.antiAliasing, 4);
        std::memcpy(record + 36, &c.wrap, 4);
        RenderTexture* read = Make();
        // The dimension is not part of the record, so it is set on the reading texture and must
        // survive the read.
        read->SetDimension(c.dimension);
        ReadObjectFromBuffer(*read, bytes, 0);
        read->AwakeFromLoad(kDefaultAwakeFromLoad);
        EXPECT_EQ(read->GetWidth(), c.expectWidth) << c.name;
        EXPECT_EQ(read->GetHeight(), c.expectHeight) << c.name;
        EXPECT_EQ(read->GetAntiAliasing(), c.expectAA) << c.name;
        EXPECT_EQ(read->GetSettings().m_WrapMode, c.expectWrap) << c.name;
        EXPECT_EQ(read->GetMipMap(), c.expectMips) << c.name;
        if (c.dimension == kTexDimCube)
        {
            // Left at 256 by 128, the cube would be refused by Create for its unequal sides.
            EXPECT_TRUE(read->Create()) << "the repaired cube creates";
        }
    }
}

TEST_F(RenderTextureTest, RecordRoundTripsAndBadFormatsAreRepairedOnAwake)
{
    RenderTexture* source = Make(128, 64);
    source->SetAntiAliasing(4);
    source->SetColorFormat(kRTFormatRGBAHalf);
    source->SetDepthFormat(kDepthFormat16);
    source->SetMipMap(true);
    source->SetGenerateMips(false);
    // Set to 5 to show that the copy read back keeps its own default of 1.
    source->SetVolumeDepth(5); // not part of the record
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *source, 0);
    // Name (empty: 4 bytes), five ints, three bools padded to 4, four settings words.
    // Name "rt" (8 bytes), five ints, three bools padded to 4, four settings words.
    ASSERT_EQ(bytes.size(), 8u + kRecordBytes);
    int32_t words[5];
    std::memcpy(words, bytes.data() + 8, sizeof(words));
    EXPECT_EQ(words[0], 128);
    EXPECT_EQ(words[1], 64);
    EXPECT_EQ(words[2], 4);
    EXPECT_EQ(words[3], kDepthFormat16);
    EXPECT_EQ(words[4], kRTFormatRGBAHalf);
    // The bools follow the 8 bytes of name and 20 bytes of ints: offset 28 is the mip flag, set
    // above, and 29 the generate flag, cleared above.
    EXPECT_EQ(bytes[28], 1);
    EXPECT_EQ(bytes[29], 0);

    RenderTexture* copy = Make();
    ReadObjectFromBuffer(*copy, bytes, 0);
    EXPECT_EQ(copy->GetVolumeDepth(), 1);
    dynamic_array<uint8_t> again(kMemSerialization);
    WriteObjectToBuffer(again, *copy, 0);
    ASSERT_EQ(again.size(), bytes.size());
    // Comparing whole buffers covers the padding too, so padding bytes have to be written with the
    // same value each time.
    EXPECT_EQ(std::memcmp(again.data(), bytes.data(), bytes.size()), 0);

    // Big-endian: the four ints and the settings words reversed.
    dynamic_array<uint8_t> swapped = bytes;
    // Reverses each 4-byte word except the two that hold single bytes: offset 4 has the characters
    // "rt" with padding, offset 28 the three bools with padding. The name's length at offset 0 is
    // a number and is swapped.
    for (size_t at = 0; at + 4 <= swapped.size(); at += 4)
        if (at != 4 && at != 28)
        {
            std::swap(swapped[at], swapped[at + 3]);
            std::swap(swapped[at + 1], swapped[at + 2]);
        }
    RenderTexture* big = Make();
    MemoryCacheReader reader(swapped);
    SwappedStreamReadTransfer transfer(0);
    transfer.SetupRead(reader, 0, swapped.size());
    big->VirtualTransfer(transfer);
    transfer.EndRead();
    EXPECT_EQ(big->GetWidth(), 128);
    EXPECT_EQ(big->GetAntiAliasing(), 4);
    EXPECT_EQ(big->GetColorFormat(), kRTFormatRGBAHalf);

    // Out-of-range formats from a file.
    words[3] = 7;
    words[4] = 40;
    // Offset 20 is 8 bytes of name plus three ints, and the 8 bytes copied overwrite the depth
    // format and the colour format together.
    std::memcpy(bytes.data() + 20, &words[3], 8);
    RenderTexture* bad = Make();
    ReadObjectFromBuffer(*bad, bytes, 0);
    LogCapture log;
    bad->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(Texts(log), (Texts_{"Invalid RenderTextureFormat!", "Invalid DepthBufferFormat!"}));
    // Both formats fall back to those of a new texture, and the repaired description is good
    // enough to create.
    EXPECT_EQ(bad->GetColorFormat(), kRTFormatRGBA8);
    EXPECT_EQ(bad->GetDepthFormat(), kDepthFormat24);
    EXPECT_TRUE(bad->Create());
}

// The active render target

TEST_F(RenderTextureTest, SetActiveClampsTheMipAndSetsTheViewport)
{
    // Without mip maps level 0 is all there is, so a request for 3 is clamped to 0.
    RenderTexture* plain = Make(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(plain, 3));
    EXPECT_EQ(Device().setups.back().mipLevel, 0);

    // A 16 by 16 chain has levels of 16, 8, 4, 2 and 1, so the last index is 4 and a request for 9
    // stops there.
    RenderTexture* mipped = Make(16, 16);
    mipped->SetMipMap(true);
    ASSERT_TRUE(RenderTexture::SetActive(mipped, 9));
    EXPECT_EQ(Device().setups.back().mipLevel, 4);

    // The viewport is that of the chosen level: 256 by 128 halved twice is 64 by 32.
    RenderTexture* oblong = Make(256, 128);
    oblong->SetMipMap(true);
    ASSERT_TRUE(RenderTexture::SetActive(oblong, 2));
    EXPECT_EQ(Device().LastArguments("SetViewport"), "(0 0 64 32)");

    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(Device().setups.back().color[0], Device().GetBackBufferColorSurface().object);
    EXPECT_EQ(Device().setups.back().depth, Device().GetBackBufferDepthSurface().object);
    EXPECT_EQ(Device().LastArguments("SetViewport"), "(0 0 1280 720)");

    const ScopedCurrentCameraHooks hooks;
    TestCamera camera;
    // While a camera is rendering, the back buffer takes its pixel rectangle, rounded to whole
    // pixels: 10.4 becomes 10 and 20.6 becomes 21.
    camera.SetPixelRect(Rectf(10.4f, 20.6f, 100.0f, 50.0f));
    camera.SetIsRendering(true);
    SetCurrentCameraSlot(&camera);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    // The slot is emptied at once so that later bindings do not take their viewport from this
    // camera, which is local to the test.
    SetCurrentCameraSlot(nullptr);
    EXPECT_EQ(Device().LastArguments("SetViewport"), "(10 21 100 50)");

    Device().ClearCalls();
    ASSERT_TRUE(RenderTexture::SetActive(oblong, 0, -1, 0, kRTActiveKeepViewport));
    EXPECT_EQ(Device().CountOf("SetViewport"), 0u);

    // A width of 0 cannot be created. SetActive still returns true and binds the back buffer,
    // since it reports false only when there is no current device.
    RenderTexture* broken = Make(0, 16);
    LogCapture log;
    ASSERT_TRUE(RenderTexture::SetActive(broken));
    EXPECT_TRUE(Device().setups.back().color[0]->backBuffer);
}

// Actions set on a surface go into the next setup and are then reset to 0, so binding the same
// texture again carries no action. Caller flags act on the setup they are passed with and leave
// nothing behind on the surface.
TEST_F(RenderTextureTest, OneShotActionsApplyToTheNextBindingAndFlagsTranslate)
{
    RenderTexture* texture = Make();
    ASSERT_TRUE(texture->Create());
    RenderSurfaceBase* color = texture->GetColorSurface().object;
    RenderSurfaceBase* depth = texture->GetDepthSurface().object;

    color->loadAction = 2;
    color->storeAction = 1;
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(Device().setups.back().colorLoadAction[0], 2);
    EXPECT_EQ(Device().setups.back().colorStoreAction[0], 1);
    EXPECT_EQ(color->loadAction, 0);
    EXPECT_EQ(color->storeAction, 0);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(Device().setups.back().colorLoadAction[0], 0);

    // The caller's flag values differ from the device's: 0x04 becomes 0x01 and 0x08 becomes 0x02,
    // each also setting load action 2 for colour or depth, and 0x02 becomes 0x08. 0x10 and 0x20
    // pass unchanged. The rows after the two discards expect load action 0, which shows that no
    // discard lingers.
    struct Case
    {
        uint32_t caller, device;
        uint8_t colorLoad, depthLoad;
    } cases[] = {{0x04, 0x01, 2, 0}, {0x08, 0x02, 0, 2}, {0x02, 0x08, 0, 0}, {0x10, 0x10, 0, 0}, {0x20, 0x20, 0, 0}};
    for (const Case& c : cases)
    {
        ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, c.caller));
        EXPECT_EQ(Device().setups.back().flags, c.device) << c.caller;
        EXPECT_EQ(Device().setups.back().colorLoadAction[0], c.colorLoad) << c.caller;
        EXPECT_EQ(Device().setups.back().depthLoadAction, c.depthLoad) << c.caller;
        EXPECT_EQ(depth->loadAction, 0);
    }
}

// Binding the same texture again does not resolve it, unless kRTActiveResolveBound asks for that.
// The counter is not cleared between the next two steps, so the 2 is one resolve on request plus
// one for leaving. kRTActiveSkipResolve suppresses the resolve on leaving.
TEST_F(RenderTextureTest, LeavingAnAntiAliasedTextureResolvesItOnce)
{
    GraphicsCaps caps = RenderCaps();
    AllowSamples(caps, 0x16);
    UseCaps(caps);
    RenderTexture* msaa = Make(64, 64);
    msaa->SetAntiAliasing(4);
    RenderTexture* other = Make(64, 64);
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    EXPECT_EQ(RenderTexture::GetActive(0), msaa);
    Device().ClearCalls();
    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    EXPECT_EQ(Device().CountOf("ResolveColorSurface"), 0u) << "it stays bound";
    ASSERT_TRUE(RenderTexture::SetActive(msaa, 0, -1, 0, kRTActiveResolveBound));
    EXPECT_EQ(Device().CountOf("ResolveColorSurface"), 1u);
    ASSERT_TRUE(RenderTexture::SetActive(other));
    EXPECT_EQ(Device().CountOf("ResolveColorSurface"), 2u);
    EXPECT_EQ(RenderTexture::GetActive(0), other);

    ASSERT_TRUE(RenderTexture::SetActive(msaa));
    Device().ClearCalls();
    ASSERT_TRUE(RenderTexture::SetActive(other, 0, -1, 0, kRTActiveSkipResolve));
    EXPECT_EQ(Device().CountOf("ResolveColorSurface"), 0u);

    // A device that reports no colour surface: the depth surface's owner answers.
    Device().FailOperation("GetActiveRenderColorSurface");
    // With no colour surface to go by, GetActive looks up the owner of the active depth surface,
    // which belongs to the same texture.
    EXPECT_EQ(RenderTexture::GetActive(0), other);
    // Ends the forced failure, so the last check goes through the colour surface again.
    Device().FailOperation("GetActiveRenderColorSurface", false);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(RenderTexture::GetActive(0), nullptr);
}

// The eye fractions are scaled by the target's size: at 1000 by 500, the right eye's (0.5, 0, 0.5,
// 1) starts at x 500 and is 500 wide. The projection is flipped for a texture, but not for the
// back buffer, not when the texture turns flipping off, and not with OpenGL texture coordinates.
TEST_F(RenderTextureTest, StereoViewportsAndProjectionFlip)
{
    EyeViewports vr;
    vr.eyes = {Rectf(0.0f, 0.0f, 0.5f, 1.0f), Rectf(0.5f, 0.0f, 0.5f, 1.0f)};
    SetVRDevice(&vr);
    Device().SetSinglePassStereoForTest(1);
    RenderTexture* texture = Make(1000, 500);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(Device().GetStereoViewport(0).width, 500);
    EXPECT_EQ(Device().GetStereoViewport(0).height, 500);
    EXPECT_EQ(Device().GetStereoViewport(1).x, 500);
    EXPECT_EQ(Device().GetStereoViewport(1).width, 500);
    EXPECT_TRUE(Device().GetInvertProjectionMatrix());

    // The left eye narrows to 0.25 * 1000 = 250. The right eye's zero width makes GetEyeViewport
    // return false, so its x stays at the 500 of the previous binding.
    vr.eyes = {Rectf(0.0f, 0.0f, 0.25f, 1.0f), Rectf(0.0f, 0.0f, 0.0f, 0.0f)};
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(Device().GetStereoViewport(0).width, 250);
    EXPECT_EQ(Device().GetStereoViewport(1).x, 500) << "an eye without a rectangle keeps its viewport";

    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());
    texture->SetFlipWhenRendering(false);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());

    GraphicsCaps gl = RenderCaps();
    gl.usesOpenGLTextureCoords = true;
    UseCaps(gl);
    ASSERT_TRUE(RenderTexture::SetActive(Make()));
    EXPECT_FALSE(Device().GetInvertProjectionMatrix());
}

// The argument chooses the sign rather than toggling it: a second call with false still gives
// -1/32. With OpenGL texture coordinates the size stays positive even when false is passed.
TEST_F(RenderTextureTest, VerticalTexelSizeFollowsTheRequestedSignUnlessCoordinatesStartAtTheBottom)
{
    RenderTexture* texture = Make(64, 32);
    texture->CorrectVerticalTexelSize(false);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, -1.0f / 32.0f);
    texture->CorrectVerticalTexelSize(false);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, -1.0f / 32.0f);
    texture->CorrectVerticalTexelSize(true);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, 1.0f / 32.0f);

    GraphicsCaps gl = RenderCaps();
    gl.usesOpenGLTextureCoords = true;
    UseCaps(gl);
    RenderTexture* bottomUp = Make(64, 32);
    bottomUp->CorrectVerticalTexelSize(false);
    EXPECT_FLOAT_EQ(bottomUp->GetTexelSize().y, 1.0f / 32.0f);
}

// Render threads look surfaces up while the main thread creates and releases textures.
TEST_F(RenderTextureTest, SurfaceOwnerLookupsRaceCreationAndRelease)
{
    RenderTexture* steady = Make(16, 16);
    ASSERT_TRUE(steady->Create());
    // This texture is not released during the test, so its surface pointer stays valid for the
    // readers and each lookup must return it, however the map changes around it.
    RenderSurfaceBase* steadySurface = steady->GetColorSurface().object;
    RenderTexture* churned = Make(16, 16);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back(
            [&]
            {
                // Relaxed order is enough for a plain stop signal; the final count is read after
                // the joins, which make the readers' additions visible.
                while (!stop.load(std::memory_order_relaxed))
                    if (RenderTexture::FindSurfaceOwner(steadySurface) != steady)
                        wrong.fetch_add(1);
            });
    for (int i = 0; i < 300; ++i)
    {
        // Each round adds the texture's surfaces to the owner map and takes them out again, so the
        // readers' lookups overlap with both kinds of change.
        ASSERT_TRUE(churned->Create());
        EXPECT_EQ(RenderTexture::FindSurfaceOwner(churned->GetDepthSurface().object), churned);
        churned->Release();
    }
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
}

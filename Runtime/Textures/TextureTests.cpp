/*
 * Exercises the Texture base class through small concrete test textures while a recording device
 * is current. Settings travel from a texture through ApplySettings to a recorded SetTextureParams
 * call, whose argument string the tests compare with an expected one. Reloads are followed instead
 * through the event lists of the test textures and the request counters of procedural materials
 * and sprites. The anisotropy mode and limits, the master texture limit and the player settings
 * are process-wide, so the fixture puts them back after each test. The last test covers the choice
 * of a decompression format and does without the fixture.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterialHooks.h"
#include "Runtime/Textures/Bindings/TextureBindings.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// GoogleTest builds the members before SetUp and destroys them after TearDown, so the recording
// device is current both when a test makes its textures and when TearDown deletes them.
class TextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        // 0 is a gamma project. The settings are handed over by address, so a test can switch to
        // linear later by writing to m_Settings.
        m_Settings.m_ActiveColorSpace = 0;
        SetPlayerSettingsForTests(&m_Settings);
    }
    // Deleting the textures first keeps them out of later tests that count one call per live
    // texture. The settings pointer is cleared because m_Settings dies with the fixture.
    void TearDown() override
    {
        for (Object* texture : m_Textures)
            DeleteObjectImmediate(texture);
        m_Textures.clear();
        ResetTextureQualityControls();
        SetPlayerSettingsForTests(nullptr);
    }

    // Made while the recording device is current, so its id comes from the device.
    template <typename T = TestTexture>
    T* Make(int width = 4, int height = 4)
    {
        T* texture = T::Create();
        texture->width = width;
        texture->height = height;
        m_Textures.push_back(texture);
        return texture;
    }

    // The arguments of the last SetTextureParams: id, dimension, filter, wrap, aniso, bias, mips,
    // colour space, sampling mode.
    std::string LastParams() const
    {
        // Looks at m_Device alone; calls made while another device is current have to be read from
        // that device. Without any call the result is an empty string.
        const auto calls = m_Device.CallsOf("SetTextureParams");
        return calls.empty() ? "" : calls.back().arguments;
    }
    // Builds the expected string for a 2D texture with no mip bias, no mipmaps and sampling mode
    // 2. Id 5 with filter 1, wrap 0 and aniso 1 gives "5, 2, 1, 0, 1, 0, 0, 0, 2". Tests that vary
    // a fixed field write the string out themselves.
    std::string Params(const Texture& texture, int filter, int wrap, int aniso, int colorSpace = 0) const
    {
        return std::to_string(texture.GetTextureID().m_ID) + ", 2, " + std::to_string(filter) + ", " +
               std::to_string(wrap) + ", " + std::to_string(aniso) + ", 0, 0, " + std::to_string(colorSpace) +
               ", 2";
    }

    // Static, because it runs in a member initializer before the fixture is complete. Support 2
    // allows any size, 1 only textures without mipmaps, and 0 none that are not powers of two.
    static GraphicsCaps CapsWithNPOT(int support)
    {
        GraphicsCaps caps;
        caps.npotSupport = support;
        return caps;
    }

    CorePlayerSettings m_Settings;
    RecordingGfxDevice m_Device{kGfxRendererNull, CapsWithNPOT(2)};
    // Declared after m_Device, which it refers to, so it is also destroyed before it.
    ScopedCurrentGfxDevice m_Current{m_Device};
    std::vector<Object*> m_Textures;
};

TEST_F(TextureTest, IsRegisteredAsAnAbstractNamedObject)
{
    const TypeRecord* type = TypeOf<Texture>();
    EXPECT_STREQ(type->className, "Texture");
    EXPECT_EQ(type->persistentTypeID, 27);
    EXPECT_EQ(type->baseType, TypeOf<NamedObject>());
    EXPECT_TRUE(type->isAbstract);
    // An abstract type cannot be produced, which is why the tests create their own concrete
    // subclass.
    EXPECT_EQ(Object::Produce(type, 0, kMemTexture, ObjectCreationMode::RegisterLocked), nullptr);
    EXPECT_EQ(GetTypeRegistry()->FindTypeByPersistentID(27), type);
    const TypeRecord* procedural = TypeOf<ProceduralTexture>();
    EXPECT_EQ(procedural->persistentTypeID, 186);
    EXPECT_EQ(procedural->baseType, type);
}

TEST_F(TextureTest, StartsWithDefaultsAndADeviceID)
{
    // Clears the record so that the single CreateTextureId below is known to come from
    // constructing this texture.
    m_Device.ClearCalls();
    TestTexture* texture = Make();
    EXPECT_EQ(m_Device.CountOf("CreateTextureId"), 1u);
    EXPECT_TRUE(texture->GetTextureID().IsValid());
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 1);
    EXPECT_EQ(texture->GetSettings().m_Aniso, 1);
    EXPECT_EQ(texture->GetSettings().m_MipBias, 0.0f);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
    EXPECT_EQ(texture->GetTexelSize().x, 1.0f);
    EXPECT_EQ(texture->CountMipmaps(), 1);
    EXPECT_FALSE(texture->HasMipMap());
    EXPECT_EQ(texture->GetSamplingMode(), 2);
    EXPECT_EQ(texture->GetGLWidth(), 4);
}

// The effective level is the stored one clamped to the global range, with point filtering forced
// to 1. Mode 1 uses 1 to 16, so 40 becomes 16 and 0 becomes 1; mode 2 uses 9 to 16, so 1 becomes
// 9.
TEST_F(TextureTest, SamplerRuleClampsAnisotropyAndWrap)
{
    TestTexture* point = Make();
    point->GetSettings().m_FilterMode = 0;
    point->GetSettings().m_Aniso = 16;
    point->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*point, 0, 0, 1)) << "point filtering never takes anisotropy";

    TestTexture* bilinear = Make();
    bilinear->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*bilinear, 1, 0, 1));
    Texture::SetAnisotropicFiltering(2);
    // Changing the mode already reapplies the live textures, in no promised order. Applying this
    // one again makes sure the last recorded call is its own.
    bilinear->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*bilinear, 1, 0, 9)) << "forced mode raises to the forced minimum";
    Texture::SetAnisotropicFiltering(1);
    bilinear->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*bilinear, 1, 0, 1));
    bilinear->GetSettings().m_Aniso = 40;
    bilinear->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*bilinear, 1, 0, 16));
    bilinear->GetSettings().m_Aniso = 0;
    bilinear->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*bilinear, 1, 0, 1));
}

TEST_F(TextureTest, NonPowerOfTwoRepeatIsClampedOnlyOnRestrictedDevices)
{
    TestTexture* texture = Make(6, 4);
    texture->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*texture, 1, 0, 1)) << "full support keeps repeat";
    {
        // The inner device takes over for this block, so the calls land in its record and not in
        // m_Device. The texture keeps the id it got from the outer device.
        RecordingGfxDevice restricted(kGfxRendererNull, CapsWithNPOT(1));
        ScopedCurrentGfxDevice current(restricted);
        texture->ApplySettings();
        const auto calls = restricted.CallsOf("SetTextureParams");
        ASSERT_EQ(calls.size(), 1u);
        // Width 6 is not a power of two, so the device is sent wrap 1 (clamp) in place of 0
        // (repeat).
        EXPECT_EQ(calls[0].arguments, Params(*texture, 1, 1, 1));
        EXPECT_EQ(texture->GetSettings().m_WrapMode, 0) << "the stored mode stays";

        texture->dimension = kTexDim3D;
        texture->ApplySettings();
        const std::string prefix = std::to_string(texture->GetTextureID().m_ID) + ", 3, 1, 0, ";
        // Finding the prefix at position 0 means the string starts with it: dimension 3 and wrap 0
        // are checked, the remaining fields are left open.
        EXPECT_EQ(restricted.CallsOf("SetTextureParams").back().arguments.rfind(prefix, 0), 0u)
            << "only 2D textures are clamped";
        texture->dimension = kTexDim2D;
        // 8 by 4 has two power-of-two sides, so repeat goes through even on the restricted device.
        texture->width = 8;
        texture->ApplySettings();
        EXPECT_EQ(restricted.CallsOf("SetTextureParams").back().arguments, Params(*texture, 1, 0, 1));
    }
}

TEST_F(TextureTest, StoredColorSpaceCountsOnlyInLinearProjects)
{
    TestTexture* texture = Make();
    // The setter applies the settings by itself, but in a gamma project the device is still sent
    // colour space 0.
    texture->SetStoredColorSpace(1);
    EXPECT_EQ(LastParams(), Params(*texture, 1, 0, 1, 0));
    // Writing the project setting notifies no texture, so ApplySettings has to follow before the
    // new value is seen.
    m_Settings.m_ActiveColorSpace = 1;
    texture->ApplySettings();
    EXPECT_EQ(LastParams(), Params(*texture, 1, 0, 1, 1));
    // Three mips appear as 1 in the mips field: the device is told whether there are mipmaps, not
    // how many.
    texture->SetMipCountForTest(3);
    texture->ApplySettings();
    EXPECT_EQ(LastParams(), std::to_string(texture->GetTextureID().m_ID) + ", 2, 1, 0, 1, 0, 1, 1, 2");
}

TEST_F(TextureTest, SettersApplyOnlyOnChange)
{
    TestTexture* texture = Make();
    // Creation may have recorded calls, so they are dropped before the setters are counted.
    m_Device.ClearCalls();
    // These are the values a new texture starts with, so no setter may reach the device. Negative
    // zero is included because a bitwise comparison would take it for a change.
    texture->SetFilterMode(1);
    texture->SetAnisoLevel(1);
    texture->SetMipMapBias(0.0f);
    texture->SetMipMapBias(-0.0f); // equal as a float
    texture->SetWrapMode(0);
    texture->SetLightmapFormat(0);
    texture->SetStoredColorSpace(0);
    EXPECT_EQ(m_Device.CountOf("SetTextureParams"), 0u);

    // Six changed values make six calls, one per setter. The lightmap format has no field in the
    // string yet still triggers a call, and the colour space stays 0 because the project is gamma.
    texture->SetFilterMode(2);
    texture->SetAnisoLevel(4);
    texture->SetMipMapBias(0.5f);
    texture->SetWrapMode(1);
    texture->SetLightmapFormat(6);
    texture->SetStoredColorSpace(1);
    EXPECT_EQ(m_Device.CountOf("SetTextureParams"), 6u);
    EXPECT_EQ(LastParams(), std::to_string(texture->GetTextureID().m_ID) + ", 2, 2, 1, 4, 0.5, 0, 0, 2");
}

TEST_F(TextureTest, CheckConsistencyClampsModesAndResetClearsFormats)
{
    TestTexture* texture = Make();
    // Writing through GetSettings goes around the setters, so out-of-range values can be stored
    // until CheckConsistency moves them to the nearest end: 0 to 2 for the filter, 0 to 1 for the
    // wrap mode.
    texture->GetSettings().m_FilterMode = 7;
    texture->GetSettings().m_WrapMode = -3;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 2);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 0);
    texture->GetSettings().m_FilterMode = -1;
    texture->GetSettings().m_WrapMode = 5;
    texture->CheckConsistency();
    EXPECT_EQ(texture->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);

    texture->SetLightmapFormat(6);
    texture->SetStoredColorSpace(1);
    texture->Reset();
    EXPECT_EQ(texture->GetLightmapFormat(), 0);
    EXPECT_EQ(texture->GetStoredColorSpace(), 0);
}

TEST_F(TextureTest, FilteringFallsBackToPointWhereTheDeviceCannotFilter)
{
    // The same object goes through both checks. The float format must leave the filter at 1,
    // otherwise the drop to 0 for the half format would prove nothing.
    GLTextureSettings settings;
    GetGraphicsCaps().hasHalfFloatFilter = false;
    GetGraphicsCaps().hasFloatFilter = true;
    settings.CheckConsistencyForTextureFormat(kTexFormatRGBAFloat);
    EXPECT_EQ(settings.m_FilterMode, 1);
    settings.CheckConsistencyForTextureFormat(kTexFormatRGBAHalf);
    EXPECT_EQ(settings.m_FilterMode, 0);

    struct Case
    {
        int format;
        bool halfFilter, floatFilter, depthFilter;
        int filter;
    };
    // The flags are mixed so that consulting the wrong one gives a wrong filter: RGBAHalf drops to
    // point with only halfFilter off. The shadow map format gets point filtering although
    // depthFilter is on, and RGBA8 keeps bilinear with all three off.
    const Case cases[] = {
        {kRTFormatRGBAHalf, false, true, true, 0},  {kRTFormatRGBAHalf, true, false, false, 1},
        {kRTFormatRGBAFloat, true, false, true, 0}, {kRTFormatRFloat, false, true, false, 1},
        {kRTFormatDepth, true, true, false, 0},     {kRTFormatDepth, true, false, true, 1},
        {kRTFormatShadowMap, false, true, true, 0}, {kRTFormatRGBA8, false, false, false, 1},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().hasHalfFloatFilter = c.halfFilter;
        GetGraphicsCaps().hasFloatFilter = c.floatFilter;
        GetGraphicsCaps().hasDepthTextureFilter = c.depthFilter;
        // A fresh object for each row, so a filter lowered by one row cannot carry over to the
        // next.
        GLTextureSettings rt;
        rt.CheckConsistency(c.format);
        EXPECT_EQ(rt.m_FilterMode, c.filter) << c.format;
    }
}

TEST_F(TextureTest, GlobalAnisotropyRangeReappliesEveryTexture)
{
    TestTexture* a = Make();
    TestTexture* b = Make();
    // Mode 2 comes first because the limits set next are those of the forced mode, which then show
    // up in the global range at once.
    Texture::SetAnisotropicFiltering(2);
    Texture::SetGlobalAnisotropicFilteringLimits(3, 5);
    int minimum = 0, maximum = 0;
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 3);
    EXPECT_EQ(maximum, 5);

    m_Device.ClearCalls();
    // -1 stands for the built-in forced limits, 9 and 16. As the range moves from 3 to 5 back to
    // these, each live texture is applied once.
    Texture::SetGlobalAnisotropicFilteringLimits(-1, -1);
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 9);
    EXPECT_EQ(maximum, 16);
    const auto calls = m_Device.CallsOf("SetTextureParams");
    ASSERT_EQ(calls.size(), 2u) << "one call per live texture";
    // Either order is accepted, since the order in which live textures are visited is not part of
    // the contract.
    EXPECT_TRUE((calls[0].arguments == Params(*a, 1, 0, 9) && calls[1].arguments == Params(*b, 1, 0, 9)) ||
                (calls[0].arguments == Params(*b, 1, 0, 9) && calls[1].arguments == Params(*a, 1, 0, 9)));

    m_Device.ClearCalls();
    // Naming 9 and 16 gives the same range that -1 and -1 already produced, so nothing needs to be
    // sent.
    Texture::SetGlobalAnisotropicFilteringLimits(9, 16);
    Texture::SetAnisotropicFiltering(2);
    EXPECT_EQ(m_Device.CountOf("SetTextureParams"), 0u) << "unchanged range and mode change nothing";

    // Mode 0 narrows the range to 1 to 1, which switches anisotropy off; mode 1 opens it to 1 to
    // 16 and leaves the choice to each texture.
    Texture::SetAnisotropicFiltering(0);
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 1);
    EXPECT_EQ(m_Device.CountOf("SetTextureParams"), 2u);
    Texture::SetAnisotropicFiltering(1);
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 1);
    EXPECT_EQ(maximum, 16);
}

TEST_F(TextureTest, OutOfRangeAnisoLimitsAreReportedAndKept)
{
    LogCapture log;
    // Each limit out of range logs its own message, but both values are stored as given and not
    // clamped.
    SetGlobalAnisoLimits(0, 17);
    EXPECT_EQ(log.CountContaining("gUserMinAniso < 1"), 1u);
    EXPECT_EQ(log.CountContaining("gUserMaxAniso > 16"), 1u);
    int minimum = -1, maximum = -1;
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 17);
    SetGlobalAnisoLimits(1, 16);
    // The count is unchanged, so the valid range 1 to 16 was accepted without a message.
    EXPECT_EQ(log.Count(), 2u);
}

TEST_F(TextureTest, CleanupRemovesTheIDFromTheMap)
{
    ASSERT_TRUE(Texture::HasTextureIDMap()) << "the class-init hook creates the map";
    TestTexture* texture = Make();
    // Copied beforehand, because cleanup invalidates the texture's own id and the old value is
    // needed for the lookup afterwards.
    const TextureID id = texture->GetTextureID();
    Texture::EnterTextureID(id, texture);
    EXPECT_EQ(Texture::FindTextureByID(id), texture);
    texture->CleanupOnMainThread();
    EXPECT_EQ(Texture::FindTextureByID(id), nullptr);
    EXPECT_FALSE(texture->GetTextureID().IsValid());
    EXPECT_EQ(Texture::FindTextureByID(TextureID(0)), nullptr);
}

TEST_F(TextureTest, MasterTextureLimitReloadsTexturesThatCanLoad)
{
    TestTexture* loadable = Make();
    TestTexture* empty = Make();
    empty->hasData = false;
    TestProceduralTexture* procedural = Make<TestProceduralTexture>();
    // Static because the hook is a lambda without captures. The value survives a repeated run of
    // the test, so the checks compare with a starting count and not with 0.
    static int s_SpriteRequests = 0;
    const SpriteUVsDirtyHook savedHook = GetSpriteUVsDirtyHook();
    GetSpriteUVsDirtyHook() = [] { ++s_SpriteRequests; };
    const int sprites = s_SpriteRequests;
    const int materials = ProceduralMaterialReloads::Requests().count;

    Texture::SetMasterTextureLimit(0, true);
    EXPECT_TRUE(loadable->events.empty()) << "the current limit reloads nothing";
    EXPECT_EQ(s_SpriteRequests, sprites);

    // A new limit with reload on unloads and uploads textures that can supply data, skips those
    // that cannot, and leaves procedural ones to a single request to their materials.
    Texture::SetMasterTextureLimit(2, true);
    EXPECT_EQ(Texture::GetMasterTextureLimit(), 2);
    EXPECT_EQ(loadable->events, (std::vector<std::string>{"unload", "upload"}));
    EXPECT_TRUE(empty->events.empty());
    EXPECT_TRUE(procedural->events.empty()) << "procedural textures are their materials' to reload";
    EXPECT_EQ(ProceduralMaterialReloads::Requests().count, materials + 1);
    EXPECT_EQ(s_SpriteRequests, sprites + 1);

    // With reload off the textures stay as they are, but the sprite hook runs all the same because
    // the limit changed from 2 to 1.
    Texture::SetMasterTextureLimit(1, false);
    EXPECT_EQ(loadable->events.size(), 2u) << "without reload nothing is uploaded again";
    EXPECT_EQ(s_SpriteRequests, sprites + 2);
    // Restored before TearDown, whose reset from limit 1 to 0 is another change and would
    // otherwise still run the counting lambda.
    GetSpriteUVsDirtyHook() = savedHook;
}

TEST_F(TextureTest, DeviceReloadGoesThroughTheInstalledHook)
{
    TestTexture* texture = Make();
    TestProceduralTexture* procedural = Make<TestProceduralTexture>();
    ReloadDeviceResources(kReloadTextures);
    EXPECT_EQ(texture->events, (std::vector<std::string>{"unload", "upload"}));
    EXPECT_TRUE(procedural->events.empty());

    texture->events.clear();
    // The flags ask for unload, no upload, and force. The texture sees one forced unload, while
    // the procedural side receives the same unload and upload choice as a request.
    ReloadAllTextures(true, false, true);
    EXPECT_EQ(texture->events, (std::vector<std::string>{"unload force"}));
    EXPECT_TRUE(ProceduralMaterialReloads::Requests().lastUnload);
    EXPECT_FALSE(ProceduralMaterialReloads::Requests().lastUpload);
}

TEST_F(TextureTest, NPOTAllowanceDependsOnMips)
{
    GetGraphicsCaps().npotSupport = 1;
    EXPECT_TRUE(IsNPOTTextureAllowed(false));
    EXPECT_FALSE(IsNPOTTextureAllowed(true));
    GetGraphicsCaps().npotSupport = 2;
    EXPECT_TRUE(IsNPOTTextureAllowed(true));
    GetGraphicsCaps().npotSupport = 0;
    EXPECT_FALSE(IsNPOTTextureAllowed(false));
}

TEST_F(TextureTest, NativePointerComesFromTheCurrentDevice)
{
    TestTexture* texture = Make();
    m_Device.ClearCalls();
    EXPECT_EQ(texture->GetNativeTexturePtr(), nullptr);
    ASSERT_EQ(m_Device.CountOf("GetNativeTexturePointer"), 1u);
    EXPECT_EQ(m_Device.CallsOf("GetNativeTexturePointer")[0].arguments,
              std::to_string(texture->GetTextureID().m_ID));
}

TEST_F(TextureTest, ReloadFromDiskOnlyForTexturesWithoutCPUData)
{
    TestTexture* texture = Make();
    // A wrap mode other than the default makes the settings applied at the end recognizable.
    // Clearing the record then ensures that they come from ReloadFromDisk and not from this
    // setter.
    texture->SetWrapMode(1);
    m_Device.ClearCalls();
    // Setting either flag makes the call return false without applying the settings.
    EXPECT_FALSE(texture->ReloadFromDisk(true, false));
    EXPECT_FALSE(texture->ReloadFromDisk(false, true));
    EXPECT_EQ(m_Device.CountOf("SetTextureParams"), 0u);
    // Not persistent: nothing to read, the settings are applied again.
    EXPECT_TRUE(texture->ReloadFromDisk(false, false));
    EXPECT_EQ(LastParams(), Params(*texture, 1, 1, 1));
}
} // namespace

namespace
{
TEST_F(TextureTest, ScriptCallsReachTheQualityControls)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetTextureInternalCalls(count);
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(calls[i].name);
    // Checked before resize, which would pad a shorter table with empty names. Later entries are
    // free to change, but the first five positions are fixed because the calls below pick
    // functions by index.
    ASSERT_GE(names.size(), 5u);
    names.resize(5);
    EXPECT_EQ(names, (std::vector<std::string>{"NimboEngine.Texture::get_masterTextureLimit",
                                               "NimboEngine.Texture::set_masterTextureLimit",
                                               "NimboEngine.Texture::get_anisotropicFiltering",
                                               "NimboEngine.Texture::set_anisotropicFiltering",
                                               "NimboEngine.Texture::SetGlobalAnisotropicFilteringLimits"}));

    TestTexture* texture = Make();
    // The table holds untyped pointers, so each cast must repeat the function's real signature;
    // the compiler cannot check it.
    reinterpret_cast<void (*)(int)>(const_cast<void*>(calls[1].function))(2);
    EXPECT_EQ(reinterpret_cast<int (*)()>(const_cast<void*>(calls[0].function))(), 2);
    EXPECT_EQ(texture->events, (std::vector<std::string>{"unload", "upload"})) << "the script setter reloads";
    reinterpret_cast<void (*)(int)>(const_cast<void*>(calls[3].function))(0);
    EXPECT_EQ(reinterpret_cast<int (*)()>(const_cast<void*>(calls[2].function))(), 0);
    // The limits are set while mode 0 is active and take effect once mode 2 is chosen, giving 4 to
    // 8.
    reinterpret_cast<void (*)(int, int)>(const_cast<void*>(calls[4].function))(4, 8);
    Texture::SetAnisotropicFiltering(2);
    int minimum = 0, maximum = 0;
    GetGlobalAnisoLimits(minimum, maximum);
    EXPECT_EQ(minimum, 4);
    EXPECT_EQ(maximum, 8);
}
} // namespace

#include "Runtime/Textures/TextureDecompressionFormat.h"

namespace
{
// BC6H is tried before and after half-float support is switched on. BC7 and DXT5 follow with
// support on, which shows that they stay at RGBA32 even then.
TEST(TextureDecompressionFormat, HalfFloatBlocksExpandToHalvesWhereTheDeviceHasThem)
{
    GraphicsCaps caps;
    RecordingGfxDevice device(kGfxRendererNull, caps);
    EXPECT_EQ(GetDecompressedFormat(kTexFormatBC6H), kTexFormatRGBA32);
    GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf] = true;
    EXPECT_EQ(GetDecompressedFormat(kTexFormatBC6H), kTexFormatRGBAHalf);
    EXPECT_EQ(GetDecompressedFormat(kTexFormatBC7), kTexFormatRGBA32);
    EXPECT_EQ(GetDecompressedFormat(kTexFormatDXT5), kTexFormatRGBA32);
}
} // namespace

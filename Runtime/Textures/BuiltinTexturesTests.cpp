/*
 * Checks the start-up textures against a test device: their exact texel values, mip counts, hide
 * flags, device bindings, and what changes when a device feature is absent. The textures are
 * global state, so the fixture destroys them around a test and the test body creates them itself.
 * Results are read back through FindBuiltinTexture, the getters, the device's built-in parameter
 * values and its list of recorded calls. The expected numbers are literals, so a change to a
 * generating formula or to the creation order shows up here.
 */
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Loading/LevelGameManagers.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/TextureArrays.h"
#include "Runtime/Textures/TextureDeviceTestSupport.h"

#include <cstring>

namespace
{
// Fixture that starts a test with no built-ins present. CreateBuiltinTextures does nothing on a
// second call, so a set left by an earlier test would hide the creation under test.
class BuiltinTexturesTest : public TextureDeviceTest
{
protected:
    void SetUp() override
    {
        // The base sets up first, so that the clean-up below runs with the test device in place.
        // That clean-up also puts the random generator back at its start, which the exact rotation
        // bytes depend on.
        TextureDeviceTest::SetUp();
        DestroyBuiltinTextures();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the textures go while the base's device is still set up.
        DestroyBuiltinTextures();
        TextureDeviceTest::TearDown();
    }

    static Texture2D* Find2D(const char* name) { return dynamic_cast<Texture2D*>(FindBuiltinTexture(name)); }
    // Start of a texture's CPU copy. A missing texture is recorded as a failure under its name and
    // gives null, as does one without data.
    static const uint8_t* Pixels(const char* name)
    {
        Texture2D* texture = Find2D(name);
        EXPECT_NE(texture, nullptr) << name;
        return texture != nullptr && texture->GetTextureData() != nullptr ? texture->GetTextureData()->GetData()
                                                                           : nullptr;
    }
    // Reads one 16-bit texel. Rows are packed without padding, so texel (255, 4) of a 256-wide
    // table starts at byte (4 * 256 + 255) * 2 = 2558. The copy through memcpy avoids reading a
    // uint16_t through a byte pointer.
    static uint16_t R16(const char* name, int x, int y, int width)
    {
        uint16_t value = 0;
        std::memcpy(&value, Pixels(name) + (size_t(y) * width + x) * 2, 2);
        return value;
    }
};

TEST_F(BuiltinTexturesTest, LookupTablesHoldTheirFormulas)
{
    CreateBuiltinTextures();
    ASSERT_EQ(Find2D("NimboAttenuation")->GetFormat(), kTexFormatR16);
    // With t = x / 1024 the values follow 65535 / (1 + 25t), rounded: x = 512 gives 65535 / 13.5 =
    // 4854. Past t = 0.64 a linear fade (1 - t) / 0.36 is multiplied in. Texels 655 and 656 stand
    // on either side of that point: without the fade 656 would hold 3851, not 3845. At 1023 the
    // fade has brought 2523 down to 7.
    struct Texel
    {
        int x;
        uint16_t value;
    } attenuation[] = {{0, 65535}, {1, 63973}, {512, 4854}, {655, 3857}, {656, 3845}, {1023, 7}};
    for (const Texel& t : attenuation)
        EXPECT_EQ(R16("NimboAttenuation", t.x, 0, 1024), t.value) << t.x;

    const uint8_t* halo = Pixels("NimboHalo");
    // One byte per texel, 64 to a row. Two texels at the centre are at full value, two edge
    // midpoints still hold 8, and the corner, being farther out, is at 0.
    struct HaloTexel
    {
        int x, y;
        uint8_t value;
    } halos[] = {{32, 32, 255}, {31, 31, 255}, {63, 32, 8}, {32, 0, 8}, {0, 0, 0}};
    for (const HaloTexel& t : halos)
        EXPECT_EQ(halo[t.y * 64 + t.x], t.value) << t.x << "," << t.y;

    ASSERT_EQ(Find2D("NimboNHxRoughness")->GetFormat(), kTexFormatR16);
    // Column 0 is dark in all 64 rows. Column 255 depends on the row: 0 in row 0, full scale by
    // row 4.
    for (int y = 0; y < 64; ++y)
        EXPECT_EQ(R16("NimboNHxRoughness", 0, y, 256), 0) << y;
    EXPECT_EQ(R16("NimboNHxRoughness", 255, 0, 256), 0);
    EXPECT_EQ(R16("NimboNHxRoughness", 255, 4, 256), 65535);

    // The first texel comes from the random generator, so these bytes hold only when creation
    // starts from the reset generator and draws from it in the same order.
    const uint8_t* rotation = Pixels("NimboRandomRotation");
    EXPECT_EQ(std::vector<int>(rotation, rotation + 4), (std::vector<int>{17, 192, 63, 17}));
    const uint8_t* ramp = Pixels("NimboGrayscaleRamp");
    // Both rows carry the same ramp, with the column number in all four channels. ASSERT stops at
    // the first wrong byte instead of reporting up to 2048 of them.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(ramp[(y * 256 + x) * 4 + c], x);
}

TEST_F(BuiltinTexturesTest, DitherLevelsLightAllCountsButEight)
{
    CreateBuiltinTextures();
    const uint8_t* mask = Pixels("NimboDitherMask2D");
    // A level is 16 consecutive bytes, and the number of bytes at 255 is its step. Levels 0 to 7
    // light 0 to 7 texels and levels 8 to 15 light 9 to 16, so the last level is fully lit and a
    // count of eight is skipped.
    for (int level = 0; level < 16; ++level)
    {
        int lit = 0;
        for (int i = 0; i < 16; ++i)
            lit += mask[level * 16 + i] == 255;
        EXPECT_EQ(lit, level < 8 ? level : level + 1) << level;
    }
    // The volume holds the same 16 * 16 = 256 bytes as the 2D mask, so the two can be compared as
    // plain memory.
    Texture3D* mask3D = dynamic_cast<Texture3D*>(FindBuiltinTexture("NimboDitherMask3D"));
    ASSERT_NE(mask3D, nullptr);
    EXPECT_EQ(std::memcmp(mask3D->GetImageData(), mask, 256), 0);
    EXPECT_EQ(mask3D->GetSettings().m_FilterMode, 0);
    EXPECT_EQ(mask3D->GetSettings().m_Aniso, 0);
    // The volume goes to the device before the 2D mask.
    const auto position = [&](const char* operation, const Texture* texture)
    {
        // Index of the first recorded call with this name whose first argument is the texture's
        // id. A call that is not found gives the list size, which sorts behind every recorded
        // call.
        const auto& calls = m_Device.Calls();
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].name == operation &&
                SplitCallArguments(calls[i].arguments)[0] == std::to_string(texture->GetTextureID().m_ID))
                return i;
        return calls.size();
    };
    const size_t volumeAt = position("UploadTexture3D", mask3D);
    EXPECT_LT(volumeAt, position("UploadTexture2D", Find2D("NimboDitherMask2D")));
    EXPECT_LT(volumeAt, m_Device.Calls().size());
}

TEST_F(BuiltinTexturesTest, MipsHideFlagsAndDefaults)
{
    // Creation goes through the rendering settings' hook here, not by a direct call, so this also
    // proves that the hook is installed by the time a test runs.
    ASSERT_NE(RenderSettingsPostInitHookSlot(), nullptr);
    RenderSettingsPostInitHookSlot()();
    const char* names2D[] = {"NimboNormalMap", "NimboWhite",        "NimboBlack", "NimboRandomRotation",
                             "NimboRed",       "NimboGrey",         "NimboGrayscaleRamp", "NimboHalo",
                             "NimboAttenuation", "NimboDefault2D",  "NimboNHxRoughness"};
    for (const char* name : names2D)
    {
        Texture2D* texture = Find2D(name);
        ASSERT_NE(texture, nullptr) << name;
        // NimboRed is the one texture of this list made with a mip chain.
        EXPECT_EQ(texture->CountMipmaps(), std::strcmp(name, "NimboRed") == 0 ? 3 : 1) << name;
        EXPECT_EQ(texture->GetHideFlags(), 125u) << name;
        EXPECT_TRUE(texture->IsUploaded()) << name;
    }
    // These carry 61, which is the 125 of the list above without the bit of value 64. The 2D
    // dither mask belongs to this group although it is a 2D texture.
    const char* hidden[] = {"NimboBlackCube", "NimboDefault3D",    "NimboDefault2DArray", "NimboDefaultCubeArray",
                            "NimboDefaultCube", "NimboDitherMask2D", "NimboDitherMask3D"};
    for (const char* name : hidden)
    {
        ASSERT_NE(FindBuiltinTexture(name), nullptr) << name;
        EXPECT_EQ(FindBuiltinTexture(name)->GetHideFlags(), 61u) << name;
        EXPECT_STREQ(FindBuiltinTexture(name)->GetName(), name);
    }
    EXPECT_EQ(GetWhiteTexture(), Find2D("NimboWhite"));
    EXPECT_EQ(GetBlackCubeTextureID(), FindBuiltinTexture("NimboBlackCube")->GetTextureID());
    // Cubemap sets wrap mode 1 itself on both of its upload paths; the halo must end up with the
    // same value.
    EXPECT_EQ(GetBlackCubeTexture()->GetSettings().m_WrapMode, 1);
    EXPECT_EQ(GetHaloTexture()->GetSettings().m_WrapMode, 1);
    const struct
    {
        int dimension;
        const char* name;
    } defaults[] = {{2, "NimboDefault2D"}, {3, "NimboDefault3D"}, {4, "NimboDefaultCube"},
                    {5, "NimboDefault2DArray"}, {6, "NimboDefaultCubeArray"}};
    // The id getter and the property entry must agree on the texture, and the entry must carry the
    // dimension it was asked for.
    for (const auto& d : defaults)
    {
        const TextureID id = FindBuiltinTexture(d.name)->GetTextureID();
        EXPECT_EQ(GetDefaultTextureID(d.dimension), id) << d.name;
        EXPECT_EQ(GetDefaultTexEnv(d.dimension).textureId, id.m_ID) << d.name;
        EXPECT_EQ(GetDefaultTexEnv(d.dimension).textureDimension, d.dimension) << d.name;
    }
    // Dimension 1 is a special case: its id is the 2D default's, yet its property entry stays at
    // id 0. Dimension 0 has no texture at all.
    EXPECT_EQ(GetDefaultTextureID(1), GetDefaultTextureID(2));
    EXPECT_EQ(GetDefaultTexEnv(1).textureId, 0u);
    EXPECT_EQ(GetDefaultTextureID(0), TextureID());
    const MultiImageTexture* volume = dynamic_cast<MultiImageTexture*>(FindBuiltinTexture("NimboDefault3D"));
    EXPECT_EQ(volume->GetImageData()[0], 128);
    EXPECT_EQ(volume->GetStoredColorSpace(), 1);
}

TEST_F(BuiltinTexturesTest, DevicePropertiesShowTheTableAndASecondCallDoesNothing)
{
    CreateBuiltinTextures();
    // Position in this list is the device's texture parameter number, so the order matters and
    // names repeat: NimboGrey serves parameters 4 and 5 needs no second texture, for example
    // parameters 3 and 4 share it.
    const char* bound[] = {"NimboWhite",      "NimboBlack",       "NimboRed",          "NimboGrey",
                           "NimboGrey",       "NimboGrayscaleRamp", "NimboGrayscaleRamp", "NimboNormalMap",
                           "NimboBlackCube",  "NimboBlack",       "NimboBlack",        "NimboBlack",
                           "NimboBlack",      "NimboBlack",       "NimboBlack",        "NimboDitherMask3D",
                           "NimboDitherMask2D", "NimboRandomRotation", "NimboNHxRoughness", "NimboBlackCube"};
    const BuiltinShaderParamValues& values = m_Device.GetBuiltinParamValues();
    for (int index = 0; index < 20; ++index)
    {
        const Texture* texture = FindBuiltinTexture(bound[index]);
        const BuiltinShaderTextureValue& value = values.GetTextureParam(BuiltinShaderTextureParam(index));
        EXPECT_EQ(value.textureID, texture->GetTextureID().m_ID) << index;
        EXPECT_EQ(value.dimension, int32_t(texture->GetDimension())) << index;
    }
    // The two parameters behind the table have no texture but report dimension 1, unlike a
    // built-in that could not be made, which reports 0.
    for (int index : {20, 21})
    {
        EXPECT_EQ(values.GetTextureParam(BuiltinShaderTextureParam(index)).textureID, 0u) << index;
        EXPECT_EQ(values.GetTextureParam(BuiltinShaderTextureParam(index)).dimension, 1) << index;
    }
    // An unchanged call count proves that the second run neither uploads nor binds anything again.
    const size_t calls = m_Device.Calls().size();
    CreateBuiltinTextures();
    EXPECT_EQ(m_Device.Calls().size(), calls);

    // The engine clean-up destroys them before the remaining objects, which could not.
    GetEngineEventCallbacks().engineCleanup.Invoke();
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(FindBuiltinTexture("NimboDefaultCube"), nullptr);
    // Eighteen is the number of distinct built-ins named in the hide-flag test, 11 plus 7. The
    // check allows further deletes.
    EXPECT_GE(m_Device.CountOf("DeleteTexture"), 18u);
}

TEST_F(BuiltinTexturesTest, DevicesWithoutFeaturesGetFewerTextures)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are changed before creation, since that is when formats are chosen and
    // textures are left out.
    caps.supportsTextureFormat[kTexFormatR16] = false;
    caps.supports3DTextures = false;
    CreateBuiltinTextures();
    EXPECT_EQ(Find2D("NimboAttenuation")->GetFormat(), kTexFormatAlpha8);
    EXPECT_EQ(Find2D("NimboNHxRoughness")->GetFormat(), kTexFormatAlpha8);
    // The same curve in 8 bits: 255 / (1 + 25 / 1024) rounds to 249, and 255 / 13.5 to 19.
    EXPECT_EQ(Pixels("NimboAttenuation")[1], 249);
    EXPECT_EQ(Pixels("NimboAttenuation")[512], 19);
    EXPECT_EQ(FindBuiltinTexture("NimboDefault3D"), nullptr);
    EXPECT_EQ(FindBuiltinTexture("NimboDitherMask3D"), nullptr);
    EXPECT_EQ(GetDefaultTextureID(3), TextureID());
    const BuiltinShaderTextureValue& dither = m_Device.GetBuiltinParamValues().GetTextureParam(kShaderTexDitherMaskLOD);
    EXPECT_EQ(dither.textureID, 0u);
    EXPECT_EQ(dither.dimension, 0);
    EXPECT_EQ(m_Device.CountOf("UploadTexture3D"), 0u);
}
} // namespace

// A texture property a material leaves unset samples the built-in its shader names as the
// default ("white", "bump", ...), found by the name's property id; other names and a run before
// creation find none.
TEST_F(BuiltinTexturesTest, ShadersDefaultTextureNamesFindTheBoundBuiltins)
{
    // Turns a name into the property id that the lookup takes.
    const auto idOf = [](const char* name)
    {
        FastPropertyName property;
        property.Init(name);
        return property.index;
    };
    // SetUp has destroyed the built-ins, so even a known name finds nothing yet.
    EXPECT_EQ(GetBuiltinTexEnvByName(idOf("white")), nullptr);
    CreateBuiltinTextures();
    const struct
    {
        const char* shaderName;
        const char* builtin;
    } cases[] = {{"white", "NimboWhite"}, {"black", "NimboBlack"}, {"grey", "NimboGrey"}, {"bump", "NimboNormalMap"}};
    for (const auto& c : cases)
    {
        const TexturePropertyEntry* entry = GetBuiltinTexEnvByName(idOf(c.shaderName));
        ASSERT_NE(entry, nullptr) << c.shaderName;
        EXPECT_EQ(entry->textureId, FindBuiltinTexture(c.builtin)->GetTextureID().m_ID) << c.shaderName;
        EXPECT_EQ(entry->textureDimension, 2) << c.shaderName;
    }
    // An ordinary texture property has a valid id too, but it is not the name of a built-in.
    EXPECT_EQ(GetBuiltinTexEnvByName(idOf("_MainTex")), nullptr);
    GetEngineEventCallbacks().engineCleanup.Invoke();
    // The clean-up must also empty the lookup by name, or it would hand out ids of deleted
    // textures.
    EXPECT_EQ(GetBuiltinTexEnvByName(idOf("white")), nullptr);
}

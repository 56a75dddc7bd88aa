/*
 * Checks the global shader state against a recording device: where reads and writes land, what a
 * copy shares, and which callbacks work while the state lives. The fixture creates the state
 * before each test and destroys it afterwards. Tests that destroy it midway create it again, so
 * they end in the condition they started from. Built-in ids are checked from both sides, by
 * looking at the device's values and by making sure the sheet did not gain a property.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace
{
class GlobalShaderState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        ExecutePendingRuntimeStaticInitializers();
        InitBuiltinShaderParamNames();
        SetPlayerSettingsForTests(&m_Settings);
        // Comes last because creation reads the graphics-jobs setting and installs the lookups;
        // names and player settings are in place by then.
        CreateGlobalShaderState();
    }
    void TearDown() override
    {
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
    }

    CorePlayerSettings m_Settings;
    RecordingGfxDevice m_Device;
    // Declared after m_Device, so it is constructed later and destroyed earlier: the scope never
    // refers to a dead device. Both outlive TearDown.
    ScopedCurrentGfxDevice m_Scope{m_Device};
};
} // namespace

TEST_F(GlobalShaderState, UnsetNamesReadAsDefaultsAndBuiltinsComeFromTheDevice)
{
    const int32_t never = PropertyName("_NeverSetAnywhere").index;
    EXPECT_EQ(GetGlobalFloat(never), 0.0f);
    const Vector4f zero = GetGlobalVector(never);
    EXPECT_EQ(zero.x + zero.y + zero.z + zero.w, 0.0f);
    // Tolerance 0 demands an exact identity, the default for an unset matrix.
    EXPECT_TRUE(GetGlobalMatrix(never).IsIdentity(0.0f));
    EXPECT_EQ(GetGlobalTexture(never), nullptr);

    const int32_t time = PropertyName("_Time").index;
    // The vector bit 0x40000000 plus index 0x46, which is 70, the slot the setter test reads by
    // number.
    ASSERT_EQ(static_cast<uint32_t>(time), 0x40000046u);
    m_Device.GetBuiltinParamValues().SetVectorParam(kShaderVecTime, Vector4f(0.1f, 2, 4, 6));
    // The sheet has no such property, so the 2 read below can come from the device alone.
    EXPECT_FALSE(GetGlobalShaderState()->properties.HasProperty(PropertyName("_Time")));
    EXPECT_EQ(GetGlobalVector(time).y, 2.0f);
}

TEST_F(GlobalShaderState, StoredColorsComeBackAsStoredAndCopiesOwnTheirSheet)
{
    // Set before the values are stored, because the gamma-flagged colour is converted on its way
    // into the sheet.
    m_Settings.m_ActiveColorSpace = 1;
    ShaderStateContext& state = *GetGlobalShaderState();
    state.properties.SetVector(PropertyName("_Tint"), Vector4f(0.5f, 0.5f, 0.5f, 1),
                               kShaderPropertyFlagGamma);
    state.properties.SetFloat(PropertyName("_Level"), 0.5f, kShaderPropertyFlagGamma);
    const Vector4f stored =
        state.properties.GetStoredVector(state.properties.FindVector(PropertyName("_Tint")));
    // Proves that a conversion took place; without it, the comparison below could not tell a
    // stored value from the original 0.5.
    EXPECT_NE(stored.x, 0.5f);
    EXPECT_EQ(GetGlobalVector(PropertyName("_Tint").index).x, stored.x);
    EXPECT_EQ(GetGlobalFloat(PropertyName("_Level").index),
              state.properties.GetStoredFloat(state.properties.FindFloat(PropertyName("_Level"))));

    ShaderStateContext copy(state);
    // Writing 9 to the copy must leave the global value alone, which holds only if the copy
    // constructor duplicated the sheet's contents.
    copy.properties.SetFloat(PropertyName("_Level"), 9.0f);
    EXPECT_NE(GetGlobalFloat(PropertyName("_Level").index), 9.0f);
    EXPECT_TRUE(copy.stencilEnabled);
    EXPECT_FALSE(copy.graphicsJobs);
}

// The device client decides on parallel render jobs from the copy taken at creation.
TEST_F(GlobalShaderState, TheDeviceClientReadsTheGraphicsJobsCopy)
{
    EXPECT_FALSE(GetGfxGraphicsJobsEnabled());
    // The reader is consulted at creation, so the state has to be rebuilt for the new answer to
    // count.
    DestroyGlobalShaderState();
    SetGraphicsJobsSettingReader([] { return true; });
    CreateGlobalShaderState();
    // Removing the reader now shows that the flag was copied, and keeps it from reaching later
    // tests.
    SetGraphicsJobsSettingReader(nullptr);
    EXPECT_TRUE(GetGfxGraphicsJobsEnabled());
    // The client's answer follows the state's field at once, since the callback reads it on each
    // call.
    GetGlobalShaderState()->graphicsJobs = false;
    EXPECT_FALSE(GetGfxGraphicsJobsEnabled());
    // Raised before destruction so that the false below comes from the state being gone, not from
    // a lowered flag.
    GetGlobalShaderState()->graphicsJobs = true;
    DestroyGlobalShaderState();
    EXPECT_FALSE(GetGfxGraphicsJobsEnabled());
    CreateGlobalShaderState();
}

TEST_F(GlobalShaderState, KeywordCallsSetAndClearTheGlobalBit)
{
    // Also makes sure the keyword map exists before its pointer is fetched below.
    EXPECT_FALSE(IsGlobalKeywordEnabled("GLOBAL_KEYWORD_NEVER_SEEN"));
    std::vector<core::string> names;
    ShaderKeywordMap* map = GetShaderKeywordMap();
    const int before = map->GetKeywordCount();
    EXPECT_FALSE(IsGlobalKeywordEnabled("GLOBAL_KEYWORD_NEVER_SEEN_2"));
    // Asking about a new name registers it, hence exactly one more keyword.
    EXPECT_EQ(map->GetKeywordCount(), before + 1);

    EnableGlobalKeyword("GLOBAL_FOG");
    // The name is already in the map, so Create answers its existing index and the bit can be
    // checked directly.
    const int index = map->Create("GLOBAL_FOG");
    EXPECT_TRUE(GetGlobalShaderState()->keywords.IsEnabled(index));
    EXPECT_TRUE(IsGlobalKeywordEnabled("GLOBAL_FOG"));
    DisableGlobalKeyword("GLOBAL_FOG");
    EXPECT_FALSE(GetGlobalShaderState()->keywords.IsEnabled(index));
}

// While the global state lives, the device's parameter writes see textures and buffers as the
// pass lookups do: a texture of another dimension or a buffer without handle is not bound, and
// an empty texture with a default name binds that default.
TEST_F(GlobalShaderState, ParameterWritesUseThePassLookupsWhileTheStateLives)
{
    GpuProgramParams params;
    params.AddValueParam("lookup_Float", 0, 0, 0, 1, 1, -1, 0, nullptr);
    params.AddTextureParam("lookup_Cube", 1, 1, 2, nullptr);
    params.AddTextureParam("lookup_Named", 2, 2, 2, nullptr);
    params.AddBufferParam("lookup_NoHandle", 0, 0, nullptr);
    params.CommitParams();

    ShaderPropertySheet sheet(kMemShader);
    sheet.SetFloat(PropertyName("lookup_Float"), 3.0f);
    // Stored with dimension 4 while the parameter above wants 2, so the pass lookup must reject
    // it.
    sheet.SetTextureId(PropertyName("lookup_Cube"), 41, 4, 0);
    TexturePropertyEntry named;
    // The entry keeps texture id 0 and carries just a default name, which sends the lookup to the
    // function installed below.
    named.defaultTextureName = PropertyName("white").index;
    sheet.SetTextureEntryRaw(PropertyName("lookup_Named"), named);
    sheet.SetComputeBuffer(PropertyName("lookup_NoHandle"), 0);

    // Static because a lambda converted to a plain function pointer cannot capture a local.
    static TexturePropertyEntry s_White;
    s_White.textureId = 99;
    s_White.textureDimension = 2;
    SetBuiltinDefaultTextureByName([](int32_t) -> const TexturePropertyEntry* { return &s_White; });

    const auto write = [&]
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        params.WriteParameterBuffer(sheet, buffer);
        std::vector<uint32_t> words(buffer.size() / 4);
        std::memcpy(words.data(), buffer.data(), words.size() * 4);
        return words;
    };
    float three = 3.0f;
    uint32_t threeBits;
    // The first word packs index 0 with a count of 1 in the upper half, 65536. Eight words in all:
    std::memcpy(&threeBits, &three, 4);
    // Float, the globals' end, no constant buffer; one texture binding (id 99, unit 2, sampler 2);
    // no buffer.
    EXPECT_EQ(write(), (std::vector<uint32_t>{0u | (1u << 16), threeBits, 0xFFFF, 1, 99, 2, 2, 0xFFFFFFFFu}));

    // Without the state the sheet's own scan binds what it holds, as stored.
    DestroyGlobalShaderState();
    const std::vector<uint32_t> own = write();
    // Fourteen words against eight before: the second texture adds three and the buffer without a
    // handle another three.
    ASSERT_EQ(own.size(), 3u + 1 + 6 + 3 + 1);
    EXPECT_EQ(own[3], 2u);  // both textures
    EXPECT_EQ(own[4], 41u); // the cubemap as it is
    // Each texture takes three words, so the second starts at 4 + 3. Its id stays 0 because no
    // default name is resolved here.
    EXPECT_EQ(own[7], 0u);  // the empty entry
    SetBuiltinDefaultTextureByName(nullptr);
    CreateGlobalShaderState();
}

namespace
{
// Copies the device's whole built-in vector and matrix tables, so a stray write to any slot shows
// up when two snapshots are compared.
struct BuiltinSnapshot
{
    std::vector<Vector4f> vectors;
    std::vector<Matrix4x4f> matrices;

    explicit BuiltinSnapshot(const GfxDevice& device)
    {
        for (int i = 0; i < kShaderVecCount; ++i)
            vectors.push_back(device.GetBuiltinParamValues().GetVectorParam(static_cast<BuiltinShaderVectorParam>(i)));
        for (int i = 0; i < kShaderMatCount; ++i)
            matrices.push_back(
                device.GetBuiltinParamValues().GetMatrixParam(static_cast<BuiltinShaderMatrixParam>(i)));
    }
    bool operator==(const BuiltinSnapshot& other) const
    {
        // Compares bytes, not floats, so even a change from 0 to -0 counts. Both sides have equal
        // lengths, as the table sizes are constants.
        return std::memcmp(vectors.data(), other.vectors.data(), vectors.size() * sizeof(Vector4f)) == 0 &&
               std::memcmp(matrices.data(), other.matrices.data(), matrices.size() * sizeof(Matrix4x4f)) == 0;
    }
};

// With one value in every element, a test can check any single position.
Matrix4x4f Filled(float value)
{
    Matrix4x4f m;
    for (float& element : m.m_Data)
        element = value;
    return m;
}
} // namespace

TEST_F(GlobalShaderState, SettersWriteBuiltinsToTheDeviceAndEverythingElseToTheSheet)
{
    ShaderPropertySheet& sheet = GetGlobalShaderState()->properties;
    const int32_t time = PropertyName("_Time").index;
    SetGlobalVector(time, Vector4f(1, 2, 3, 4));
    EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(kShaderVecTime).z, 3.0f);
    EXPECT_EQ(m_Device.GetBuiltinParamValues().GetVectorParam(static_cast<BuiltinShaderVectorParam>(70)).w, 4.0f);
    EXPECT_EQ(sheet.GetPropertyCount(), 0);

    SetGlobalVector(PropertyName("_SetterTint").index, Vector4f(5, 6, 7, 8));
    ASSERT_GE(sheet.FindVector(PropertyName("_SetterTint")), 0);
    EXPECT_EQ(GetGlobalVector(PropertyName("_SetterTint").index).y, 6.0f);

    // A vector id given as a matrix is a plain property to the sheet, not a device matrix.
    const BuiltinSnapshot before(m_Device);
    // The id carries the vector bit, not the matrix bit, so SetGlobalMatrix takes its sheet
    // branch.
    SetGlobalMatrix(time, Filled(9.0f));
    EXPECT_TRUE(BuiltinSnapshot(m_Device) == before);
    ASSERT_GE(sheet.FindMatrix(PropertyName("_Time")), 0);
    EXPECT_EQ(sheet.GetMatrix(sheet.FindMatrix(PropertyName("_Time"))).m_Data[5], 9.0f);

    const int32_t projection = PropertyName("glstate_matrix_projection").index;
    // The matrix bit with index 0, the first slot of the device's matrix table.
    ASSERT_EQ(static_cast<uint32_t>(projection), 0x80000000u);
    const int countBefore = sheet.GetPropertyCount();
    SetGlobalMatrix(projection, Filled(2.0f));
    EXPECT_EQ(m_Device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProjection).m_Data[15], 2.0f);
    EXPECT_EQ(sheet.GetPropertyCount(), countBefore);

    SetGlobalFloat(PropertyName("_SetterLevel").index, 0.25f);
    EXPECT_EQ(GetGlobalFloat(PropertyName("_SetterLevel").index), 0.25f);
    // Setting null still creates the property, with no texture behind it: the name is found in the
    // sheet, yet reading it gives null.
    SetGlobalTexture(PropertyName("_SetterTex").index, nullptr);
    EXPECT_GE(sheet.FindTexture(PropertyName("_SetterTex")), 0);
    EXPECT_EQ(GetGlobalTexture(PropertyName("_SetterTex").index), nullptr);
}

// A script passes any integer: built-in ids past the device's 110 vectors and 19 matrices must
// not write beyond its table, nor land in the sheet.
TEST_F(GlobalShaderState, BuiltinIdsPastTheDeviceTableWriteNothing)
{
    const BuiltinSnapshot before(m_Device);
    // Valid vector indices end at 109, so 110 is the first one outside. 0x7FFFFFFF still has the
    // vector kind and leaves the largest index, 0x3FFFFFFF.
    for (uint32_t id : {0x40000000u + 110u, 0x40000000u + 127u, 0x7FFFFFFFu})
        SetGlobalVector(static_cast<int32_t>(id), Vector4f(7, 7, 7, 7));
    // Index 19 is the first past the matrices; 110 and 0x3FFFFFFF lie further out.
    for (uint32_t id : {0x80000000u + 19u, 0x80000000u + 110u, 0xBFFFFFFFu})
        SetGlobalMatrix(static_cast<int32_t>(id), Filled(7.0f));
    EXPECT_TRUE(BuiltinSnapshot(m_Device) == before);
    // An empty sheet shows that the rejected ids were dropped and not stored as ordinary
    // properties.
    EXPECT_EQ(GetGlobalShaderState()->properties.GetPropertyCount(), 0);
}

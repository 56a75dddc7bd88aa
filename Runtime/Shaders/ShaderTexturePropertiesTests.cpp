/*
 * Checks how textures set on a property sheet appear in its entries and in the _ST, _TexelSize and
 * _HDR vectors that go with them. The fixture owns one sheet, the player settings and the textures
 * it makes; each test writes through the setters and reads back by name with VectorOf. The cases
 * cover null textures, mismatched dimensions, snapping of scale and offset, copying between sheets
 * and bare entries.
 */
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/ShaderTextureProperties.h"
#include "Runtime/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A texture whose stored texel size follows its size, as the real texture classes keep it.
class SizedTexture : public TestTexture
{
public:
    using TestTexture::TestTexture;
    // Both sizes must be nonzero because they are divided into one: 256 by 128 stores 1/256 and
    // 1/128. Changing width or height directly would leave the old texel size behind.
    void Resize(int w, int h)
    {
        width = w;
        height = h;
        SetTexelSize(1.0f / static_cast<float>(w), 1.0f / static_cast<float>(h));
    }
    TextureID GetTextureID() const override
    {
        TextureID result;
        result.m_ID = id;
        return result;
    }
    uint32_t id = 0;
};

// A missing vector records a failure and answers -9 in each component, a value these tests never
// expect, rather than reading the sheet at a negative index.
Vector4f VectorOf(const ShaderPropertySheet& sheet, const char* name)
{
    const int index = sheet.FindVector(PropertyName(name));
    EXPECT_GE(index, 0) << name;
    return index >= 0 ? sheet.GetStoredVector(index) : Vector4f(-9, -9, -9, -9);
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

class TextureProperties : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureTexturesInitialized();
        ExecutePendingRuntimeStaticInitializers();
        SetPlayerSettingsForTests(&m_Settings);
    }
    void TearDown() override
    {
        // The settings are a member of this fixture, so the global pointer to them is withdrawn
        // before the fixture goes away.
        SetPlayerSettingsForTests(nullptr);
        for (Texture* texture : m_Textures)
            DeleteObjectImmediate(texture);
    }
    // Does by hand what producing a registered object involves: labelled memory, construction in
    // place and an instance id. The fixture keeps ownership and deletes the texture in TearDown.
    SizedTexture* MakeTexture(int w, int h, TextureDimension dimension, uint32_t id)
    {
        void* memory = AllocateWithLabel(sizeof(SizedTexture), kMemTexture, kDefaultMemoryAlignment, __FILE__, __LINE__);
        auto* texture = new (memory) SizedTexture(kMemTexture, ObjectCreationMode::RegisterLocked);
        Object::AssignNewInstanceID(texture);
        texture->Resize(w, h);
        texture->dimension = dimension;
        texture->id = id;
        m_Textures.push_back(texture);
        return texture;
    }

    CorePlayerSettings m_Settings;
    ShaderPropertySheet m_Sheet{kMemShader};
    std::vector<Texture*> m_Textures;
};
} // namespace

TEST_F(TextureProperties, SettingATextureAddsTheEntryAndItsThreeFlaggedCompanions)
{
    SizedTexture* texture = MakeTexture(256, 128, kTexDim2D, 7);
    SetTexture(m_Sheet, PropertyName("_MainTex"), texture);

    EXPECT_EQ(m_Sheet.GetRangeEnd(kShaderPropertyTexture) - m_Sheet.GetRangeBegin(kShaderPropertyTexture), 1);
    EXPECT_EQ(m_Sheet.GetRangeEnd(kShaderPropertyVector) - m_Sheet.GetRangeBegin(kShaderPropertyVector), 3);
    ExpectVector(VectorOf(m_Sheet, "_MainTex_ST"), 1, 1, 0, 0);
    // x and y are the reciprocals, z and w the size itself.
    ExpectVector(VectorOf(m_Sheet, "_MainTex_TexelSize"), 1.0f / 256, 1.0f / 128, 256, 128);
    ExpectVector(VectorOf(m_Sheet, "_MainTex_HDR"), 1, 1, 0, 0);
    for (const char* companion : {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"})
        EXPECT_NE(m_Sheet.GetDescriptor(m_Sheet.FindVector(PropertyName(companion))) &
                      kShaderPropertyTextureAuxFlag,
                  0u);
    EXPECT_EQ(m_Sheet.GetTextureId(PropertyName("_MainTex")), 7u);

    // Floats added later shift the vector range; the relative indices still find the companions.
    m_Sheet.SetFloat(PropertyName("_Cutoff"), 0.5f);
    m_Sheet.SetFloat(PropertyName("_Glossiness"), 0.25f);
    const TexturePropertyEntry* entry =
        m_Sheet.GetTextureEntry(m_Sheet.FindTextureOffset(PropertyName("_MainTex")));
    ASSERT_NE(entry, nullptr);
    // The entry holds an index relative to the vector range, so it has to be converted before it
    // can be used to look up a name in the sheet.
    EXPECT_EQ(m_Sheet.GetNameId(m_Sheet.GetTextureCompanionIndex(entry->texelSizeIndex)),
              PropertyName("_MainTex_TexelSize").index);
    m_Sheet.SetTextureScaleOffset(PropertyName("_MainTex"), 2, 3, 0.5f, 0.25f);
    ExpectVector(VectorOf(m_Sheet, "_MainTex_ST"), 2, 3, 0.5f, 0.25f);

    // Null keeps the property, clears the id and the texel size and leaves the scale alone.
    SetTexture(m_Sheet, PropertyName("_MainTex"), nullptr);
    EXPECT_GE(m_Sheet.FindTexture(PropertyName("_MainTex")), 0);
    EXPECT_EQ(m_Sheet.GetTextureId(PropertyName("_MainTex")), 0u);
    ExpectVector(VectorOf(m_Sheet, "_MainTex_TexelSize"), 1, 1, 1, 1);
    ExpectVector(VectorOf(m_Sheet, "_MainTex_ST"), 2, 3, 0.5f, 0.25f);
}

TEST_F(TextureProperties, DimensionMismatchIsReportedButTheTextureStaysAssigned)
{
    // One property accepts only 2D textures and names a default; the other accepts any dimension
    // and has no default, so the same setter can be tried with and without a conflict.
    TexturePropertyDeclaration declared2D{kTexDim2D, "white"};
    m_Sheet.AddTextureProperty(PropertyName("_MainTex"), &declared2D);
    TexturePropertyDeclaration declaredAny{kTexDimAny, nullptr};
    m_Sheet.AddTextureProperty(PropertyName("_Any"), &declaredAny);
    SizedTexture* cube = MakeTexture(64, 64, kTexDimCube, 11);

    LogCapture log;
    SetTexture(m_Sheet, PropertyName("_MainTex"), cube);
    // The mismatch gives exactly one message, and the cube's id 11 is stored all the same: the
    // report does not refuse the assignment.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match");
    EXPECT_EQ(m_Sheet.GetTextureId(PropertyName("_MainTex")), 11u);
    const TexturePropertyEntry* entry =
        m_Sheet.GetTextureEntry(m_Sheet.FindTextureOffset(PropertyName("_MainTex")));
    // Assigning a texture leaves the declared default name in the entry, held as the index of the
    // interned name.
    EXPECT_EQ(entry->defaultTextureName, PropertyName("white").index);

    log.Clear();
    for (TextureDimension dimension : {kTexDim2D, kTexDim3D, kTexDimCube})
        SetTexture(m_Sheet, PropertyName("_Any"), MakeTexture(4, 4, dimension, 20 + dimension));
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(TextureProperties, ScaleAndOffsetSnapOnlyWithinOneMillionth)
{
    struct Case
    {
        float sx, sy, ox, oy;
        Vector4f expected;
    };
    // Scale and offset each snap as a pair. In the first row both pairs are within a millionth of
    // (1, 1) and (0, 0). In the last the scale snaps, but the y offset 0.0000001 is kept because
    // its partner is 0.5. A scale of (1, 2) stays as given.
    const Case cases[] = {
        {1.0000005f, 0.9999995f, 0.0000004f, -0.0000008f, Vector4f(1, 1, 0, 0)},
        {1, 2, 0, 0, Vector4f(1, 2, 0, 0)},
        {1.0000005f, 1, 0.5f, 0.0000001f, Vector4f(1, 1, 0.5f, 0.0000001f)},
    };
    for (const Case& c : cases)
    {
        m_Sheet.SetTextureScaleOffset(PropertyName("_Tex"), c.sx, c.sy, c.ox, c.oy);
        const Vector4f v = VectorOf(m_Sheet, "_Tex_ST");
        // Compares bits, since EXPECT_FLOAT_EQ allows four units in the last place and would
        // accept an unsnapped 1.0000005 as 1. It also tells a negative zero from zero.
        EXPECT_EQ(std::memcmp(&v, &c.expected, sizeof(v)), 0) << c.sx << " " << c.sy;
    }
    // Writing component 2 alone creates the vector from the default (1, 1, 0, 0) and then replaces
    // z.
    m_Sheet.SetTextureScaleOffsetComponent(PropertyName("_Fresh"), 2, 0.25f);
    ExpectVector(VectorOf(m_Sheet, "_Fresh_ST"), 1, 1, 0.25f, 0);
}

TEST_F(TextureProperties, CopyingTakesTheFiveFieldsAndTheFlaggedCompanions)
{
    ShaderPropertySheet source(kMemShader);
    TexturePropertyDeclaration declared{kTexDim2D, "bump"};
    const int offset = source.AddTextureProperty(PropertyName("_BumpMap"), &declared);
    const TexturePropertyInfo info{5, kTexDim2D, 3, Vector4f(0.5f, 0.25f, 2, 4), Vector4f(2, 1, 0, 0)};
    source.SetTextureFromInfo(offset, PropertyName("_BumpMap"), &info);
    source.SetTextureScaleOffset(PropertyName("_BumpMap"), 3, 3, 0, 0);
    // A float in the destination only, so that its vector range starts at another position than in
    // the source and copied positions would not fit.
    m_Sheet.SetFloat(PropertyName("_Before"), 1.0f);

    m_Sheet.CopyTexturePropertyFrom(PropertyName("_BumpMap"), source);
    const TexturePropertyEntry* entry =
        m_Sheet.GetTextureEntry(m_Sheet.FindTextureOffset(PropertyName("_BumpMap")));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->textureId, 5u);
    EXPECT_EQ(entry->textureDimension, kTexDim2D);
    EXPECT_EQ(entry->propertyDimension, kTexDim2D);
    EXPECT_EQ(entry->extraFormat, 3u);
    EXPECT_EQ(entry->defaultTextureName, PropertyName("bump").index);
    // The copied vectors exist, as the checks below show, but the entry is not linked to them: its
    // three relative indices stay at -1 and the vectors are found by name.
    EXPECT_EQ(entry->scaleOffsetIndex, -1);
    EXPECT_EQ(entry->texelSizeIndex, -1);
    EXPECT_EQ(entry->decodeIndex, -1);
    ExpectVector(VectorOf(m_Sheet, "_BumpMap_ST"), 3, 3, 0, 0);
    ExpectVector(VectorOf(m_Sheet, "_BumpMap_TexelSize"), 0.5f, 0.25f, 2, 4);
    ExpectVector(VectorOf(m_Sheet, "_BumpMap_HDR"), 2, 1, 0, 0);
    EXPECT_NE(m_Sheet.GetDescriptor(m_Sheet.FindVector(PropertyName("_BumpMap_HDR"))) &
                  kShaderPropertyTextureAuxFlag,
              0u);
}

TEST_F(TextureProperties, BareEntriesGetCompanionsOnlyWhenWritten)
{
    m_Sheet.SetTextureId(PropertyName("_Bare"), 9, kTexDim3D, 0);
    EXPECT_EQ(m_Sheet.GetTextureId(PropertyName("_Bare")), 9u);
    // Setting just an id writes no vector, so none is created.
    EXPECT_EQ(m_Sheet.GetRangeEnd(kShaderPropertyVector) - m_Sheet.GetRangeBegin(kShaderPropertyVector), 0);
    // Here a size is passed as well, which brings the _TexelSize vector into being. No dimension
    // is passed, and the entry ends up as 2D.
    m_Sheet.SetTextureById(PropertyName("_ById"), 4, 32, 16, 1.0f / 32, 1.0f / 16);
    ExpectVector(VectorOf(m_Sheet, "_ById_TexelSize"), 1.0f / 32, 1.0f / 16, 32, 16);
    const TexturePropertyEntry* entry =
        m_Sheet.GetTextureEntry(m_Sheet.FindTextureOffset(PropertyName("_ById")));
    EXPECT_EQ(entry->textureDimension, kTexDim2D);
}

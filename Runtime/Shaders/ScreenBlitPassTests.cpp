/*
 * Runs SetScreenBlitPass against a recording graphics device and a screen whose size the test
 * chooses. The fixture puts an empty ScriptMapper into its manager slot, and a test that needs the
 * shader adds it through BlitCopy. The checks then compare the two lazily made objects, the sizes
 * they carry and the number of recorded shader calls.
 */
#include "Platform/Windows/Screen/ScreenManager.h"

#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RecordedShaderTestSupport.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Textures/ScreenBlitTexture.h"
#include "Runtime/Textures/TextureClassRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression runs both registrations during static initialization, before a test starts,
// and yields true as the value of the constant.
const bool s_ClassesAddedScreenBlitPass =
    (AddClassListRegistrar(&RegisterTextureClasses), AddClassListRegistrar(&RegisterShaderClasses), true);

// A screen with plain writable sizes, so a test can change the resolution between two calls.
class FixedScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    int width = 1280;
    int height = 720;
};

class ScreenBlitPassTest : public RecordedShaderFixture<>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ClassesAddedScreenBlitPass);
        RecordedShaderFixture::SetUp();
        // FindShaderByName asks the manager context for its mapper, so without this object in the
        // slot each lookup would return null.
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        // The material goes before the texture it refers to. Either may be null: with no shader
        // the texture exists but the material does not.
        for (Object* object : {static_cast<Object*>(m_Screen.GetBlitMaterial()),
                               static_cast<Object*>(m_Screen.GetBlitTexture())})
            if (object != nullptr)
                DeleteObjectImmediate(object);
        // The slot is emptied before the mapper is deleted, so the context never holds a pointer
        // to a dead object.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        DeleteObjectImmediate(m_Mapper);
        RecordedShaderFixture::TearDown();
    }
    // One pass reading "_MainTex".
    Shader* BlitCopy()
    {
        // Adding the shader to the mapper is what makes it findable; loading it alone would not
        // put it in the name index.
        ShaderBuilder::BuiltShader built =
            ShaderBuilder::BuildGLShader("Hidden/BlitCopy", ShaderBuilder::ErrorShaderGLSL());
        built.parsedForm.m_PropInfo.m_Props.push_back(
            ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2));
        Shader* shader = Load(built, "Hidden/BlitCopy");
        m_Mapper->AddShader(shader, "Hidden/BlitCopy");
        return shader;
    }

    ScriptMapper* m_Mapper = nullptr;
    FixedScreen m_Screen;
};
} // namespace

TEST_F(ScreenBlitPassTest, TheFirstCallMakesTheTextureAndMaterialAndEveryCallSizesAndApplies)
{
    Shader* shader = BlitCopy();
    // Calls recorded while the shader was loaded are dropped, so the counts below belong to
    // SetScreenBlitPass alone.
    m_Device->ClearCalls();
    const uint32_t* channels = m_Screen.SetScreenBlitPass();
    ASSERT_NE(channels, nullptr);
    Texture* texture = m_Screen.GetBlitTexture();
    Material* material = m_Screen.GetBlitMaterial();
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(texture->GetHideFlags(), 61u);
    EXPECT_EQ(material->GetHideFlags(), 61u);
    EXPECT_EQ(material->GetShader(), shader);
    FastPropertyName mainTex;
    mainTex.Init("_MainTex");
    // The material reads the texture by its id; its class, outside the type tree, is no Texture
    // to object references.
    const ShaderPropertySheet& sheet = material->PeekSharedData()->properties;
    EXPECT_EQ(sheet.GetTextureId(mainTex), texture->GetTextureID().m_ID);
    FastPropertyName texelSize;
    texelSize.Init("_MainTex_TexelSize");
    // The texel size is the inverse of the width, 1/1280. It is right in the material only because
    // the texture was sized before SetTexture.
    ASSERT_GE(sheet.FindVector(texelSize), 0);
    EXPECT_FLOAT_EQ(sheet.GetStoredVector(sheet.FindVector(texelSize)).x, 1.0f / 1280.0f);
    EXPECT_EQ(texture->GetDataWidth(), 1280);
    EXPECT_EQ(texture->GetDataHeight(), 720);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 1.0f / 1280.0f);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, 1.0f / 720.0f);
    // The first call's count is the baseline: if it recorded 1 call, the total after the second
    // must be 2.
    const size_t applied = m_Device->CountOf("SetShadersMainThread");
    EXPECT_GE(applied, 1u);

    // A new size must reach the same two objects, so the pointers stay equal while the texel
    // height moves from 1/720 to 1/480.
    m_Screen.width = 640;
    m_Screen.height = 480;
    EXPECT_NE(m_Screen.SetScreenBlitPass(), nullptr);
    EXPECT_EQ(m_Screen.GetBlitTexture(), texture);
    EXPECT_EQ(m_Screen.GetBlitMaterial(), material);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().y, 1.0f / 480.0f);
    EXPECT_EQ(m_Device->CountOf("SetShadersMainThread"), 2 * applied);
}

// The mapper is left empty here, so the function stops at the lookup, after the texture was made
// but before the material.
TEST_F(ScreenBlitPassTest, WithoutTheShaderNothingIsApplied)
{
    EXPECT_EQ(m_Screen.SetScreenBlitPass(), nullptr);
    EXPECT_EQ(m_Screen.GetBlitMaterial(), nullptr);
    EXPECT_EQ(m_Device->CountOf("SetShadersMainThread"), 0u);
}

// The blit texture's class is registered, but no file can name it: not by name, and not by any id.
TEST_F(ScreenBlitPassTest, NoFileCanNameTheBlitTextureClass)
{
    EXPECT_EQ(GetTypeRegistry()->FindTypeByName("ScreenBlitTexture", false), nullptr);
    EXPECT_EQ(GetTypeRegistry()->FindTypeByName("ScreenBlitTexture", true), nullptr);
    EXPECT_EQ(GetTypeRegistry()->FindTypeByPersistentID(ScreenBlitTexture::s_TypeRecord.persistentTypeID), nullptr);
    // The factory shows that the class was registered, so the failed lookups above do not come
    // from a missing registration.
    EXPECT_NE(ScreenBlitTexture::s_TypeRecord.factory, nullptr);
    dynamic_array<Object*> textures(kMemTempAlloc);
    // The blit must run before the search; otherwise the texture would be null and the loop would
    // prove nothing.
    BlitCopy();
    ASSERT_NE(m_Screen.SetScreenBlitPass(), nullptr);
    Object::FindObjectsOfType(*TypeOf<Texture>(), textures);
    for (Object* found : textures)
        EXPECT_NE(found, m_Screen.GetBlitTexture()) << "hidden from texture searches";
}

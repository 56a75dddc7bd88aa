/*
 * Checks how the preloaded shader collections of the graphics settings are laid out in serialized
 * form and in what order they are warmed up. The fixture produces a fresh settings object for the
 * test and deletes it before the base fixture is torn down. The test first reads the type tree,
 * then gives the object a list whose order differs from creation order and compares the recorded
 * declarations with it.
 */
#include "Runtime/Rendering/GraphicsSettings.h"

#include "Runtime/Player/PlayerClassRegistration.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"

#include <gtest/gtest.h>

namespace
{
class GraphicsSettingsTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        AddClassListRegistrar(&RegisterPlayerClasses);
        ShaderWarmupFixture::SetUp();
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(
            TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }
    void TearDown() override
    {
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    GraphicsSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(GraphicsSettingsTest, ThePreloadedCollectionsAreStoredAndWarmedUpInListOrder)
{
    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, 0);
    const TypeTreeIterator list = tree.Root().FindChildByPath("m_PreloadedShaders");
    ASSERT_TRUE(list);
    EXPECT_STREQ(list.Type(), "vector");
    const TypeTreeIterator element = list.FindChildByPath("Array.data");
    ASSERT_TRUE(element);
    EXPECT_STREQ(element.Type(), "PPtr<ShaderVariantCollection>");

    std::vector<ShaderVariantCollection*> collections;
    // The mask tells the two collections apart later: 0x1 belongs to the first one created and 0x3
    // to the second.
    for (const uint32_t mask : {0x1u, 0x3u})
    {
        Shader* shader =
            MakeShader(mask == 1 ? "Custom/PreloadA" : "Custom/PreloadB", {MakeWarmupPass("Base", nullptr)});
        SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 1, mask);
        ShaderVariantCollection* collection = ShaderVariantCollection::Create();
        ASSERT_TRUE(collection->AddVariant(shader, 0, {}));
        collections.push_back(collection);
    }
    // A reference to nothing is passed over.
    m_Settings->m_PreloadedShaders = {collections[1], PPtr<ShaderVariantCollection>::FromInstanceID(123457),
                                      collections[0]};
    m_Settings->WarmUpPreloadedShaders();
    // The list holds the second collection, an id with no object, then the first. Creation order
    // would give 0x1, 0x3, so 0x3, 0x1 shows that list order decides and that the middle entry
    // adds nothing.
    EXPECT_EQ(m_Declarations, (std::vector<uint32_t>{0x3, 0x1}));
    for (ShaderVariantCollection* collection : collections)
    {
        EXPECT_TRUE(collection->IsWarmedUp());
        DeleteObjectImmediate(collection);
    }
}

/*
 * Checks the graphics settings object end to end: its built-in shader slots and tiers, the
 * materials made from those slots, the warm-up of preloaded variant collections, and its stored
 * form. Every test gets a fresh settings object from a fixture layered on the shader warm-up one,
 * and hands over materials it wants destroyed at teardown. Shaders are synthetic, with just the
 * pass count a test needs. Two adapters give the stored form a root name, one of them with two
 * slots in another order, so that reading by name can be told from reading by position.
 */
#include "Runtime/Rendering/GraphicsSettings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Rendering/RenderingClassRegistration.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The comma expression runs the registration during static initialization and then yields true,
// which gives SetUp a value to assert before it produces an object of a registered class.
const bool s_GraphicsSettingsClassesAdded = (AddClassListRegistrar(&RegisterRenderingClasses), true);

class GraphicsSettingsTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_GraphicsSettingsClassesAdded);
        ShaderWarmupFixture::SetUp();
        // Produce hands back a base pointer; the downcast holds because the type asked for is the
        // type cast to.
        m_Settings = static_cast<GraphicsSettings*>(Object::Produce(
            TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of setup: materials, settings, then the base fixture.
        // A material that a test destroys itself must stay out of this list, or it would be
        // destroyed twice.
        for (Material* material : m_Materials)
            DeleteObjectImmediate(material);
        DeleteObjectImmediate(m_Settings);
        ShaderWarmupFixture::TearDown();
    }
    // The passes are identical because the tests using this shader care about how many there are,
    // not what they draw.
    Shader* MakePassShader(const char* name, int passCount)
    {
        std::vector<SerializedPass> passes;
        for (int i = 0; i < passCount; ++i)
            passes.push_back(MakeWarmupPass("P", nullptr));
        return MakeShader(name, std::move(passes));
    }
    // Returns its argument so it can wrap a creating call inside an expression. Null passes
    // through unrecorded, and duplicates are not filtered, so a material should be kept once.
    Material* Keep(Material* material)
    {
        if (material != nullptr)
            m_Materials.push_back(material);
        return material;
    }
    GraphicsSettings* m_Settings = nullptr;
    std::vector<Material*> m_Materials;
};

// The settings' own transfer under a root name, for stored forms built by hand.
struct GraphicsSettingsForm
{
    // Borrowed from the fixture: reading through this form writes straight into that object, and
    // writing takes its present values.
    GraphicsSettings* settings;
    static constexpr const char* GetTypeString() { return "GraphicsSettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        settings->Transfer(transfer);
    }
};

// The slots as an older writer could have stored them, motion vectors before depth-normals.
struct SwappedSlotsForm
{
    // The index is the stored position from kNames, not a shader kind: 4 is motion vectors and 5
    // is depth-normals.
    BuiltinShaderSettings slots[8];
    static constexpr const char* GetTypeString() { return "GraphicsSettings"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        static const char* const kNames[8] = {"m_Deferred",      "m_DeferredReflections", "m_ScreenSpaceShadows",
                                              "m_LegacyDeferred", "m_MotionVectors",       "m_DepthNormals",
                                              "m_LightHalo",      "m_LensFlare"};
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(slots[i], kNames[i]);
    }
};

// Lists the direct children in stored order without descending further. The names are copied into
// strings, so a comparison with an expected list goes by text and pins order, spelling and count
// at once.
std::vector<std::string> ChildNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        names.push_back(child.Name());
    return names;
}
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
    // The two masks differ so that the recorded declarations show which collection was warmed up,
    // and when.
    for (const uint32_t mask : {0x1u, 0x3u})
    {
        Shader* shader =
            MakeShader(mask == 1 ? "Custom/PreloadA" : "Custom/PreloadB", {MakeWarmupPass("Base", nullptr)});
        SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 1, mask);
        ShaderVariantCollection* collection = ShaderVariantCollection::Create();
        ASSERT_TRUE(collection->AddVariant(shader, 0, {}));
        collections.push_back(collection);
    }
    // A reference to nothing and a null one are passed over.
    m_Settings->m_PreloadedShaders = {collections[1], PPtr<ShaderVariantCollection>::FromInstanceID(123457),
                                      PPtr<ShaderVariantCollection>(), collections[0]};
    // The list holds the 0x3 collection first, although it was created second, and puts the two
    // unusable references between the good ones. Warming up in creation order would record 0x1,
    // 0x3, and stopping at a bad reference would record 0x3 alone.
    m_Settings->WarmUpPreloadedShaders();
    EXPECT_EQ(m_Declarations, (std::vector<uint32_t>{0x3, 0x1}));
    // The fixture does not track collections, so they are destroyed here once their state has been
    // checked.
    for (ShaderVariantCollection* collection : collections)
    {
        EXPECT_TRUE(collection->IsWarmedUp());
        DeleteObjectImmediate(collection);
    }
}

TEST_F(GraphicsSettingsTest, DefaultsAndOutOfRangeKindsAddressTheDeferredSlot)
{
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        // An untouched slot has mode 1 and refers to no shader, which shows as instance ID 0.
        EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kind).m_Mode, 1) << kind;
        EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kind).m_Shader.GetInstanceID(), 0) << kind;
    }
    for (int tier = 0; tier < GraphicsSettings::kTierCount; ++tier)
    {
        EXPECT_EQ(m_Settings->GetTierSettings(tier).renderingPath, 0);
        EXPECT_FALSE(m_Settings->GetTierSettings(tier).useCascadedShadowMaps);
    }
    // Mode 7 marks the deferred slot, since the default 1 would look the same in every slot.
    m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Mode = 7;
    // Addresses are compared, not values: an out-of-range kind yields the deferred slot itself, so
    // writing through such a reference changes deferred shading.
    for (int kind : {9, 8, -1, 100})
        EXPECT_EQ(&m_Settings->GetBuiltinShaderSettings(kind),
                  &m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading))
            << kind;
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(9).m_Mode, 7);

    // A reset puts the modes and tiers back and leaves the references alone.
    Material* sprite = Keep(Material::CreateMaterial(MakePassShader("Custom/Sprite", 1), 61));
    m_Settings->SetSpritesDefaultMaterial(sprite);
    // The tier is moved off its default of 0 so that the reset has something to undo; the sprite
    // material set above must survive that same reset.
    m_Settings->GetTierSettings(1).renderingPath = 3;
    m_Settings->PostReset();
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading).m_Mode, 1);
    EXPECT_EQ(m_Settings->GetTierSettings(1).renderingPath, 0);
    EXPECT_EQ(m_Settings->GetDefaultSpriteMaterial(0).GetInstanceID(), sprite->GetInstanceID());
    EXPECT_EQ(m_Settings->GetDefaultSpriteMaterial(1).GetInstanceID(), 0);
}

TEST_F(GraphicsSettingsTest, EnsureMaterialNeedsEnoughPassesAndRetargetsTheMaterialItMade)
{
    // A reference into the settings, so each shader assigned below changes the slot that
    // EnsureMaterial works from.
    BuiltinShaderSettings& deferred = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDeferredShading);
    Material* material = nullptr;
    deferred.EnsureMaterial(&material, 2); // no shader: nothing happens
    EXPECT_EQ(material, nullptr);

    deferred.m_Shader = MakePassShader("Custom/OnePassDeferred", 1);
    // GoogleTest permits one stdout capture at a time, so this one stays open over the expected
    // error messages and is closed by the last statement of the test.
    testing::internal::CaptureStdout();
    // Two rounds show that the message comes with every failed attempt, not just the first. The
    // capture is made anew in each round, so its count is 1 both times.
    for (int use = 0; use < 2; ++use)
    {
        LogCapture log;
        deferred.EnsureMaterial(&material, 2);
        EXPECT_EQ(material, nullptr);
        ASSERT_EQ(log.Count(), 1u);
        EXPECT_EQ(log.Entries()[0].text, "This custom render path shader needs to have at least 2 passes.");
    }

    Shader* first = MakePassShader("Custom/TwoPassDeferred", 2);
    deferred.m_Shader = first;
    deferred.EnsureMaterial(&material, 2);
    // Kept once here; the later calls must return this same material, so it is not handed to the
    // fixture again.
    ASSERT_NE(Keep(material), nullptr);
    EXPECT_EQ(material->GetShader(), first);
    EXPECT_EQ(material->GetHideFlags(), 61u);

    // A script swaps the shader: the same material follows it.
    Shader* second = MakePassShader("Custom/ThreePassDeferred", 3);
    deferred.m_Shader = second;
    // Remembers the address, so a replacement material could not pass for the retargeted one.
    Material* const made = material;
    deferred.EnsureMaterial(&material, 2);
    EXPECT_EQ(material, made);
    EXPECT_EQ(material->GetShader(), second);

    // Too few passes later keeps the material made before.
    deferred.m_Shader = MakePassShader("Custom/OnePassAgain", 1);
    LogCapture log;
    deferred.EnsureMaterial(&material, 2);
    EXPECT_EQ(log.Count(), 1u);
    // The one-pass shader is turned down before the material is touched, so both the object and
    // its three-pass shader stay as they were.
    EXPECT_EQ(material, made);
    EXPECT_EQ(material->GetShader(), second);
    testing::internal::GetCapturedStdout();
}

TEST_F(GraphicsSettingsTest, AKeptMaterialDestroyedAsAScriptWouldIsMadeAgainAndItsIdFollows)
{
    BuiltinShaderSettings& flare = m_Settings->GetBuiltinShaderSettings(kBuiltinShaderLensFlare);
    Material* material = nullptr;
    // Starts at a value other than zero so that the reset to the empty ID can be seen.
    InstanceID id = 123;
    flare.EnsureMaterial(&material, &id, 1); // no shader: none made, and the id names none
    EXPECT_EQ(material, nullptr);
    EXPECT_EQ(id, InstanceID());

    Shader* shader = MakePassShader("Custom/OnePassFlare", 1);
    flare.m_Shader = shader;
    flare.EnsureMaterial(&material, &id, 1);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(id, material->GetInstanceID());
    // Not handed to Keep, because this test destroys it below.
    Material* const first = material;
    flare.EnsureMaterial(&material, &id, 1);
    EXPECT_EQ(material, first);

    // Hidden but not protected: found and destroyed, the kept pointer is never read again.
    const InstanceID firstID = id;
    DeleteObjectImmediate(first);
    flare.EnsureMaterial(&material, &id, 1);
    ASSERT_NE(Keep(material), nullptr);
    // IDs are compared rather than pointers, since a new material may be allocated at the address
    // of the destroyed one.
    EXPECT_NE(id, firstID);
    EXPECT_EQ(id, material->GetInstanceID());
    EXPECT_EQ(material->GetShader(), shader);
}

TEST_F(GraphicsSettingsTest, ModeZeroStopsOnlyTheFeaturesThatTestItAndNullShadersStopAll)
{
    Shader* shader = MakePassShader("Custom/ThreePass", 3);
    Material* materials[kBuiltinShaderKindCount] = {};
    // Every slot gets mode 0 and a shader with three passes, which is enough for the features
    // expected to run, so a refusal below comes from the mode.
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
        m_Settings->GetBuiltinShaderSettings(kind) = BuiltinShaderSettings{shader, 0};
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        const bool runs = m_Settings->PrepareBuiltinFeature(BuiltinShaderKind(kind), &materials[kind]);
        Keep(materials[kind]);
        const bool testsMode = kind == kBuiltinShaderDeferredReflections || kind == kBuiltinShaderDepthNormals ||
                               kind == kBuiltinShaderMotionVectors;
        // With a shader present and mode 0, exactly the three kinds named above refuse and the
        // others run.
        EXPECT_EQ(runs, !testsMode) << kind;
    }

    Material* none[kBuiltinShaderKindCount] = {};
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        // Without a shader the mode makes no difference, so both values are tried and neither may
        // run the feature or make a material.
        for (int mode : {0, 1})
        {
            m_Settings->GetBuiltinShaderSettings(kind) = BuiltinShaderSettings{PPtr<Shader>(), mode};
            EXPECT_FALSE(m_Settings->PrepareBuiltinFeature(BuiltinShaderKind(kind), &none[kind])) << kind;
            EXPECT_EQ(none[kind], nullptr) << kind;
        }
    }
}

TEST_F(GraphicsSettingsTest, TheStoredFormKeepsItsFieldOrderAndReadsSlotsByName)
{
    Shader* shaders[kBuiltinShaderKindCount];
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        const std::string name = "Custom/Slot" + std::to_string(kind);
        shaders[kind] = MakePassShader(name.c_str(), 1);
        // Shader and mode are unique to each slot, kind 3 storing mode 13 for instance, so a value
        // landing in the wrong slot is noticed.
        m_Settings->GetBuiltinShaderSettings(kind) = BuiltinShaderSettings{shaders[kind], kind + 10};
    }
    m_Settings->GetTierSettings(2) = TierGraphicsSettings{3, true};

    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree, 0);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 9);
    // This order is part of the stored format. Adding, renaming or moving a field in the settings'
    // Transfer changes this list.
    EXPECT_EQ(ChildNames(tree.Root()),
              (std::vector<std::string>{"m_Deferred", "m_DeferredReflections", "m_ScreenSpaceShadows",
                                        "m_LegacyDeferred", "m_DepthNormals", "m_MotionVectors", "m_LightHalo",
                                        "m_LensFlare", "m_AlwaysIncludedShaders", "m_PreloadedShaders",
                                        "m_SpritesDefaultMaterial", "m_TierSettings_Tier1", "m_TierSettings_Tier2",
                                        "m_TierSettings_Tier3"}));
    const TypeTreeIterator slot = tree.Root().FindChildByPath("m_DepthNormals");
    EXPECT_STREQ(slot.Type(), "BuiltinShaderSettings");
    EXPECT_EQ(ChildNames(slot), (std::vector<std::string>{"m_Mode", "m_Shader"}));
    EXPECT_STREQ(slot.FindChildByPath("m_Shader").Type(), "PPtr<Shader>");
    const TypeTreeIterator tier = tree.Root().FindChildByPath("m_TierSettings_Tier1");
    EXPECT_EQ(ChildNames(tier), (std::vector<std::string>{"renderingPath", "useCascadedShadowMaps"}));

    // The written bytes read back into a fresh object equal.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, *m_Settings, 0);
    // A second object with default values is read into, so the matches below can come from the
    // bytes alone.
    auto* copy = static_cast<GraphicsSettings*>(
        Object::Produce(TypeOf<GraphicsSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ReadObjectFromBuffer(*copy, bytes, 0);
    for (int kind = 0; kind < kBuiltinShaderKindCount; ++kind)
    {
        EXPECT_EQ(copy->GetBuiltinShaderSettings(kind).m_Shader.GetInstanceID(), shaders[kind]->GetInstanceID());
        EXPECT_EQ(copy->GetBuiltinShaderSettings(kind).m_Mode, kind + 10);
    }
    EXPECT_EQ(copy->GetTierSettings(2).renderingPath, 3);
    EXPECT_TRUE(copy->GetTierSettings(2).useCascadedShadowMaps);
    DeleteObjectImmediate(copy);
}

TEST_F(GraphicsSettingsTest, AFileWithDepthNormalsAndMotionVectorsSwappedIsWrittenBackUnchanged)
{
    SwappedSlotsForm stored;
    Shader* depthNormals = MakePassShader("Custom/DepthNormals", 1);
    Shader* motion = MakePassShader("Custom/MotionVectors", 3);
    // The two slots differ in both shader and mode, so crossing them would fail on either.
    stored.slots[4] = BuiltinShaderSettings{motion, 0};       // "m_MotionVectors"
    stored.slots[5] = BuiltinShaderSettings{depthNormals, 1}; // "m_DepthNormals"
    StoredForm form;
    MakeStoredForm(stored, form);

    GraphicsSettingsForm settings{m_Settings};
    // Reading must match by name: stored position 4 has to reach the motion vectors slot, though
    // the settings' own order has depth-normals in that place.
    ASSERT_TRUE(SafeReadStoredForm(form, settings));
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kBuiltinShaderDepthNormals).m_Shader.GetInstanceID(),
              depthNormals->GetInstanceID());
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Shader.GetInstanceID(),
              motion->GetInstanceID());
    // Mode 0 differs from the default 1, which proves the value was read and not left over.
    EXPECT_EQ(m_Settings->GetBuiltinShaderSettings(kBuiltinShaderMotionVectors).m_Mode, 0);

    // Written in our order and read back in the stored one, every field keeps its value.
    StoredForm written;
    MakeStoredForm(settings, written);
    SwappedSlotsForm again;
    ASSERT_TRUE(SafeReadStoredForm(written, again));
    // Compares the six slots that were never assigned as well, so the round trip must not alter
    // them either.
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(again.slots[i].m_Shader.GetInstanceID(), stored.slots[i].m_Shader.GetInstanceID()) << i;
        EXPECT_EQ(again.slots[i].m_Mode, stored.slots[i].m_Mode) << i;
    }
}

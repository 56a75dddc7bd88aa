// Materials written by the engine's own writer into a serialized file beside their shader, and
// loaded back by the persistent manager as the player loads them: the stored layout, sorted
// maps, tag overrides by name, repeated and undeclared saved entries, unloadable textures and
// the tolerant reader of another layout.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace ShaderBuilder;

namespace
{
// Each test makes materials on one shader that the fixture builds in memory. Two of them go to
// disk and back: WriteFile puts the shader's record and the material into materials.assets,
// optionally patching the stored layout or the finished bytes, and Load asks the persistent
// manager for the material by its local identifier. The other two run a transfer directly over the
// material and never touch the file. Whatever a test creates or loads must be listed in m_Written
// or m_Loaded, because TearDown destroys objects from those lists while the graphics device still
// exists.
constexpr int64_t kShaderLocalIdentifier = 1;
// WriteFile stores under these identifiers and Load looks up by them, so they must match on both
// sides and differ from each other within the file.
constexpr int64_t kMaterialLocalIdentifier = 2;

std::string Text(const dynamic_array<uint8_t>& bytes)
{
    // The iterator-range constructor keeps zero bytes, so a later find can reach names that lie
    // behind binary fields.
    return std::string(bytes.begin(), bytes.end());
}

// The fixture keeps one shader in two forms, a live object that materials point to and the record
// bytes that go into the file. Both come from the same parsed form, so the reloaded shader
// declares the same properties as the live one.
class MaterialRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override
    {
        SetUpLocalDisk(TemporaryPath("nimbo-materialroad-XXXXXX"));
        GraphicsCaps caps;
        caps.npotSupport = 2;
        caps.maxTexImageUnits = 16;
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, caps);
        SetMainGfxDevice(m_Device.get());
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        CreateGlobalShaderState();
        InitShaderGlobals();

        // The shader as its record is stored, and as it is in memory while the file is written.
        BuiltShader built = BuildGLShader("Test/Road", ErrorShaderGLSL(), {kOpenGLCorePlatform, 4});
        // These declarations decide what a new material saves without any setter call: _Color as
        // 1,1,1,1, _Glossiness as 0.5 and _MainTex with scale 1,1 and offset 0,0. The layout test
        // relies on the colour and texture defaults.
        built.parsedForm.m_PropInfo.m_Props = {
            MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
            MakeProperty("_Glossiness", "Smoothness", kSerializedPropertyRange, 0.5f),
            MakeTextureProperty("_MainTex", "Albedo", "white", 2)};
        m_ShaderBytes = WriteShaderRecordBytes(built.parsedForm.m_Name, built.parsedForm, built.container);
        m_Shader = static_cast<Shader*>(
            Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        *m_Shader->GetParsedForm() = built.parsedForm;
        // The parsed form and the name are in place before the two load steps run by hand here,
        // since this shader does not come through the persistent manager.
        m_Shader->SetName("Test/Road");
        m_Shader->PostLoadThreaded();
        m_Shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Loaded objects go by id, because Load records ids before it loads and an id may have no
        // object behind it; such ids are skipped. They go here rather than in the local disk
        // teardown, which would reach them only after the device is gone.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        for (Object* object : m_Written)
            DestroyObjectChecked(object, true);
        // The shader goes after the materials that refer to it, and before the global shader state
        // and the device it was set up with.
        DestroyObjectChecked(m_Shader, true);
        ReleaseErrorShaderRuntime();
        DestroyGlobalShaderState();
        m_Scope.reset();
        SetMainGfxDevice(nullptr);
        m_Device.reset();
        // Comes last, undoing SetUp in reverse: the file system and persistent manager were there
        // before everything else.
        TearDownLocalDisk();
    }

    Material* NewMaterial()
    {
        Material* material = Material::CreateMaterial(m_Shader, 0);
        // Listed at once, so the material is destroyed even when an assertion ends the test early.
        m_Written.push_back(material);
        return material;
    }
    // The material beside the shader in one file; the edits change the file's bytes or the
    // stored layout.
    void WriteFile(Material& material, std::function<void(std::vector<uint8_t>&)> editBytes = nullptr,
                   std::function<void(int32_t, TypeTree&)> editTree = nullptr)
    {
        SerializedFileBuilder file;
        file.AddObjectBytes(kShaderLocalIdentifier, *m_Shader, m_ShaderBytes);
        file.AddObject(kMaterialLocalIdentifier, material);
        // The texture is recorded as object 7 of a file that is never written, so the material's
        // reference has a target in the file but nothing to load from it.
        if (m_Texture != nullptr)
            file.AddExternalObject(*m_Texture, "missing.assets", 7);
        // The layout edit has to be registered before Build, which writes the trees; the byte edit
        // further down works on the finished file instead.
        if (editTree)
            file.SetTypeTreeEdit(editTree);
        std::vector<uint8_t> bytes = file.Build();
        ASSERT_FALSE(bytes.empty());
        if (editBytes)
            editBytes(bytes);
        const std::string path = std::string(m_Folder.c_str()) + "/materials.assets";
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        // A non-fatal check, so a short write is reported and the file is still closed.
        EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), out), bytes.size());
        std::fclose(out);
    }
    Material* Load()
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const core::string path = m_Folder + "/materials.assets";
        // Loading the material can bring in its shader too, so the shader's id is noted for
        // TearDown as well.
        m_Loaded.push_back(manager.GetInstanceIDFromPathAndFileID(path.c_str(), kShaderLocalIdentifier));
        const InstanceID id = manager.GetInstanceIDFromPathAndFileID(path.c_str(), kMaterialLocalIdentifier);
        m_Loaded.push_back(id);
        // The cast gives null both when nothing was loaded and when the object is not a material,
        // which is why callers assert on the result.
        return dynamic_cast<Material*>(manager.LoadObject(id));
    }

    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    std::vector<uint8_t> m_ShaderBytes;
    Shader* m_Shader = nullptr;
    // Stays null unless a test sets it, which must happen before WriteFile. It does not own the
    // texture; the test also adds it to m_Written for destruction.
    TestTexture* m_Texture = nullptr;
    std::vector<Object*> m_Written;
    std::vector<InstanceID> m_Loaded;
};
} // namespace

TEST_F(MaterialRoadTest, TheStoredLayoutIsVersionedAndListsEveryDeclaredPropertySortedByName)
{
    Material* material = NewMaterial();
    TypeTree tree;
    // This transfer records the names, types and versions of the fields in the tree instead of
    // storing their values.
    TypeTreeTransfer generate(tree, 0, material, sizeof(Material));
    material->VirtualTransfer(generate);
    EXPECT_EQ(tree.Root().GetNode().m_Version, 6);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        fields.push_back(child.Name());
    // Comparing whole vectors checks order and count too, so an added, dropped or moved top-level
    // field fails here.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_Shader", "m_ShaderKeywords", "m_LightmapFlags",
                                                 "m_CustomRenderQueue", "stringTagMap", "m_SavedProperties"}));
    const TypeTreeIterator saved = tree.Root().FindChildByPath("m_SavedProperties");
    EXPECT_STREQ(saved.Type(), "NimboPropertySheet");
    EXPECT_EQ(saved.GetNode().m_Version, 2);
    const std::pair<const char*, const char*> nodes[] = {
        {"m_SavedProperties.m_TexEnvs.Array.data.first", "FastPropertyName"},
        {"m_SavedProperties.m_TexEnvs.Array.data.first.name", "string"},
        {"m_SavedProperties.m_TexEnvs.Array.data.second", "NimboTexEnv"},
        {"m_SavedProperties.m_Floats.Array.data.second", "float"},
        {"m_SavedProperties.m_Colors.Array.data.second", "ColorRGBA"},
        {"stringTagMap.Array.data.second", "string"},
    };
    for (const auto& [path, type] : nodes)
    {
        const TypeTreeIterator node = tree.Root().FindChildByPath(path);
        // Fatal, because a missing path would leave no node whose type could be read on the next
        // line.
        ASSERT_FALSE(node.IsNull()) << path;
        EXPECT_STREQ(node.Type(), type) << path;
    }
    std::vector<std::string> texEnvFields;
    for (TypeTreeIterator child = tree.Root().FindChildByPath("m_SavedProperties.m_TexEnvs.Array.data.second").Children();
         child; child = child.Next())
        texEnvFields.push_back(child.Name());
    EXPECT_EQ(texEnvFields, (std::vector<std::string>{"m_Texture", "m_Scale", "m_Offset"}));

    // Nothing was set, yet every declared property is saved with its default.
    const NimboPropertySheet& properties = material->GetSavedProperties();
    const ColorRGBAf color = properties.m_Colors.at(PropertyName("_Color").index);
    EXPECT_EQ(std::vector<float>({color.r, color.g, color.b, color.a}), std::vector<float>({1, 1, 1, 1}));
    const NimboTexEnv& mainTex = properties.m_TexEnvs.at(PropertyName("_MainTex").index);
    EXPECT_EQ(std::vector<float>({mainTex.m_Scale.x, mainTex.m_Scale.y, mainTex.m_Offset.x, mainTex.m_Offset.y}),
              std::vector<float>({1, 1, 0, 0}));
    EXPECT_TRUE(mainTex.m_Texture.IsNull());

    // Names bound in the opposite order of their text are still written sorted by it, and so
    // are tag overrides.
    material->GetSavedProperties().m_Floats.emplace(PropertyName("_RoadZeta").index, 1.0f);
    material->GetSavedProperties().m_Floats.emplace(PropertyName("_RoadAlpha").index, 2.0f);
    material->SetOverrideTag("RoadZTag", "Z");
    material->SetOverrideTag("RoadATag", "A");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, *material, kReadWriteFromSerializedFile);
    const std::string text = Text(bytes);
    // The offsets are positions in the written record, so the smaller one belongs to the name
    // written first.
    EXPECT_LT(text.find("_RoadAlpha"), text.find("_RoadZeta"));
    EXPECT_LT(text.find("RoadATag"), text.find("RoadZTag"));
}

TEST_F(MaterialRoadTest, ALoadedMaterialKeepsFirstValuesUndeclaredEntriesAndTheScaleOfAMissingTexture)
{
    m_Texture = TestTexture::Create();
    m_Written.push_back(m_Texture);
    Material* material = NewMaterial();
    material->SetTexture(PropertyName("_MainTex"), m_Texture);
    material->SetTextureScaleAndOffset(PropertyName("_MainTex"), Vector2f(2, 2), Vector2f(0.5f, 0));
    // The two names have equal length and differ only in the last character, so one changed byte
    // makes them the same without shifting anything after it. Sorted writing puts _RoadDup1, with
    // value 1, ahead of _RoadDup2, with value 2.
    material->GetSavedProperties().m_Floats.emplace(PropertyName("_RoadDup1").index, 1.0f);
    material->GetSavedProperties().m_Floats.emplace(PropertyName("_RoadDup2").index, 2.0f);
    material->GetSavedProperties().m_Floats.emplace(PropertyName("_RoadExtra").index, 3.0f);
    material->SetLightmapFlags(1);
    // The second name becomes the first: one name listed twice.
    WriteFile(*material, [](std::vector<uint8_t>& bytes)
              {
                  const std::string second = "_RoadDup2";
                  auto at = std::search(bytes.begin(), bytes.end(), second.begin(), second.end());
                  ASSERT_NE(at, bytes.end());
                  // The name has nine characters, so this is index 8, the digit.
                  at[second.size() - 1] = '1';
              });

    Material* loaded = Load();
    ASSERT_NE(loaded, nullptr);
    Shader* shader = loaded->GetShaderPPtr();
    ASSERT_NE(shader, nullptr) << loaded->GetShaderPPtr().GetInstanceID();
    EXPECT_EQ(shader->GetShaderName(), "Test/Road");
    EXPECT_EQ(loaded->GetLightmapFlags(), 1u);
    const NimboPropertySheet& saved = loaded->GetSavedProperties();
    // Had the repeated entry replaced the earlier one, this would read 2.
    EXPECT_FLOAT_EQ(saved.m_Floats.at(PropertyName("_RoadDup1").index), 1.0f);
    EXPECT_FLOAT_EQ(saved.m_Floats.at(PropertyName("_RoadExtra").index), 3.0f);
    EXPECT_FALSE(loaded->HasProperty(PropertyName("_RoadExtra"))) << "the shader does not declare it";
    EXPECT_EQ(loaded->GetTexture(PropertyName("_MainTex")), nullptr) << "its file is not there";
    // Scale is in x and y, offset in z and w. They survive although the texture reference resolves
    // to null.
    const Vector4f st = loaded->GetTextureScaleAndOffset(PropertyName("_MainTex"));
    EXPECT_EQ(std::vector<float>({st.x, st.y, st.z, st.w}), std::vector<float>({2, 2, 0.5f, 0}));

    // Written again, the undeclared entry is still there.
    dynamic_array<uint8_t> again(kMemSerialization);
    WriteObjectToBuffer(again, *loaded, kReadWriteFromSerializedFile);
    EXPECT_NE(Text(again).find("_RoadExtra"), std::string::npos);
}

TEST_F(MaterialRoadTest, TheTolerantReaderKeepsTheCurrentValueOfAFieldTheFileLacks)
{
    Material* material = NewMaterial();
    // Differs from the constructed default of 5 checked below, so the test can tell a value read
    // from the file from one left alone.
    material->SetLightmapFlags(1);
    material->SetCustomRenderQueue(2500);
    WriteFile(*material, nullptr,
              [](int32_t classID, TypeTree& tree)
              {
                  // The edit is offered trees of other classes as well, and those pass through
                  // unchanged.
                  if (classID != 21)
                      return;
                  const TypeTreeIterator field = tree.Root().FindChildByPath("m_LightmapFlags");
                  ASSERT_FALSE(field.IsNull());
                  // Only the name in the stored layout changes; the value 1 is still in the file,
                  // under a name the material does not look for.
                  tree.GetNode(field.GetIndex()).m_NameOffset = tree.FindOrAddString("m_OldLightmapFlags");
              });
    Material* loaded = Load();
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLightmapFlags(), 5u) << "the constructed default";
    // The render queue is stored right after the renamed field, so getting 2500 back shows that
    // the reader stepped over the unknown field's bytes and stayed in position.
    EXPECT_EQ(loaded->GetCustomRenderQueue(), 2500);
}

TEST_F(MaterialRoadTest, TheRemapperSeesTheShaderAndEverySavedTexture)
{
    RecordingIdRemapper seen;
    m_Texture = TestTexture::Create();
    m_Written.push_back(m_Texture);
    Material* material = NewMaterial();
    material->SetTexture(PropertyName("_MainTex"), m_Texture);
    // Nothing is written here: the same transfer routine that stores the fields hands each object
    // reference to the functor, which collects the ids. The functor has to be set before the
    // transfer runs.
    RemapTransfer remap(0, false);
    remap.SetFunctor(&seen);
    material->VirtualTransfer(remap);
    EXPECT_NE(std::find(seen.ids.begin(), seen.ids.end(), m_Shader->GetInstanceID()), seen.ids.end());
    EXPECT_NE(std::find(seen.ids.begin(), seen.ids.end(), m_Texture->GetInstanceID()), seen.ids.end());
}

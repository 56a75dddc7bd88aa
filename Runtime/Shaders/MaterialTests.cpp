// Materials over shaders built from parsed forms on a recording device: the runtime block and
// copy-on-write, building, creation and instances, property access, keywords, tags, passes,
// state hashes and the recorded pass cache. The device answers BeginRecording as each test needs
// and hands out display lists that count their playbacks.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxDisplayList.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/UnloadUnusedAssets.h"
#include "Runtime/Core/Utilities/CorePlayerSettings.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Objects/DefaultMaterial.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/TextureTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The comma expression registers the classes while statics are initialised, before the first test
// runs, and leaves true behind for SetUp to assert.
const bool s_ShaderClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

SerializedPass MakePass(const char* name, const char* lightMode = nullptr)
{
    return ShaderBuilder::MakeTestPass(name, lightMode);
}

// A pass whose depth write is read from the named property.
SerializedPass PassReadingZWrite(const char* name, const char* property)
{
    SerializedPass pass = MakePass(name);
    pass.m_State.zWrite.val = 1.0f;
    // The name turns the constant into a property read. Whether that read is global depends on the
    // shader: StandardLike declares "_ZWrite", while the uncached test's shader does not declare
    // "_GlobalZ".
    pass.m_State.zWrite.name.Init(property);
    return pass;
}

SerializedPass GrabPass()
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassGrab;
    pass.m_State.m_Name = "Grab";
    return pass;
}

// Shared by all tests, so SetUp sets it back to zero. It rises when the last reference to a list
// goes, which makes it show evictions and releases that the caches themselves no longer reveal.
int s_ListsDestroyed = 0;

// A recording that counts how often it is played.
class CountingList : public GfxDisplayList
{
public:
    CountingList() : GfxDisplayList(nullptr, 0, GpuProgramPatchList(), false, kNoStages, 0) {}
    ~CountingList() override { ++s_ListsDestroyed; }
    // The base is not called, so a replay leaves no device calls in the log. A test can then tell
    // a replay from a real application.
    void Call(const ShaderPropertySheet*) override { ++calls; }
    int calls = 0;

private:
    static constexpr bool kNoStages[kShaderTypeCount] = {};
};

// Answers BeginRecording with `records` and makes a counting list for each recording.
class CacheDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    bool BeginRecording() override
    {
        // The base call is made for its log entry, so CountOf("BeginRecording") also counts
        // requests that are refused.
        RecordingGfxDevice::BeginRecording();
        m_Open = records;
        return records;
    }
    bool EndRecording(GfxDisplayList** out, const ShaderPropertySheet* properties) override
    {
        RecordingGfxDevice::EndRecording(out, properties);
        // With no recording open the answer is false and the caller's pointer is left as it was.
        if (!m_Open)
            return false;
        m_Open = false;
        // The new list's first reference goes out through the pointer, and the cache that stores
        // the list takes it over.
        lists.push_back(NIMBO_NEW(CountingList, kMemGfxDevice));
        *out = lists.back();
        return true;
    }
    bool records = false;
    // A pointer stays here after its list is destroyed, so a test may follow it only while a cache
    // still holds that list.
    std::vector<CountingList*> lists; // not owned: the caches hold them

private:
    bool m_Open = false;
};

class MaterialTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ShaderClassesAdded);
        InitShaderTestGlobals();
        SetPlayerSettingsForTests(&m_Settings);
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2; // grab passes need it
        m_Device = std::make_unique<CacheDevice>(kGfxRendererNull, caps);
        // Makes the device current, which the pass cache code relies on: it asks for the current
        // device on each application.
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        InitShaderGlobals();
        // The previous manager is kept so that TearDown can put it back, as m_Builtins dies with
        // the fixture.
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {}, {MakePass("Error")});
        ASSERT_EQ(Shader::GetErrorShader(), m_Builtins.errorShader);
        // Deleting the previous test's materials in TearDown destroys lists as well, so the count
        // is cleared here rather than trusted to be zero.
        s_ListsDestroyed = 0;
    }
    void TearDown() override
    {
        dynamic_array<Object*> materials(kMemTempAlloc);
        // Finds every material alive, including the built-in ones the getters cache, so tests need
        // not delete their own. They go before the shaders because their blocks point to shaders
        // and passes.
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        // Cleared before the mapper is deleted below, so the context is not left with a pointer to
        // a dead object.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        DeleteObjectImmediate(m_Mapper);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        // The scope goes first: it refers to the device that the next line destroys.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
    }

    // A loaded shader: one subshader of the passes, the declared properties.
    Shader* MakeShader(const char* name, std::vector<SerializedProperty> properties,
                       std::vector<SerializedPass> passes, bool mapped = false)
    {
        Shader* shader = MakeParsedShader(name, std::move(passes));
        // The properties must be in the parsed form before the two load steps, which build the
        // runtime form from it.
        shader->GetParsedForm()->m_PropInfo.m_Props = std::move(properties);
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        // Puts the shader where it can be found by name, as the built-in materials need. Unmapped
        // shaders reach a material only by pointer.
        if (mapped)
            m_Mapper->AddShader(shader, name);
        m_Shaders.push_back(shader);
        return shader;
    }
    // "_Color" (gamma, white), "_Glossiness" 0.5, "_ZWrite" 1 and "_MainTex"; a base pass, a
    // shadow caster and a pass whose depth write reads "_ZWrite".
    Shader* StandardLike(const char* name = "Test/Lit", bool mapped = false)
    {
        using namespace ShaderBuilder;
        return MakeShader(name,
                          {MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
                           MakeProperty("_Glossiness", "Smoothness", kSerializedPropertyRange, 0.5f),
                           MakeProperty("_ZWrite", "ZWrite", kSerializedPropertyFloat, 1),
                           MakeTextureProperty("_MainTex", "Albedo", "white", 2)},
                          {MakePass("FORWARD", "ForwardBase"), MakePass("ShadowCaster", "ShadowCaster"),
                           PassReadingZWrite("DEPTH", "_ZWrite")},
                          mapped);
    }
    static Material* Create(Shader* shader) { return Material::CreateMaterial(shader, 0); }
    // Takes no reference and builds nothing, so looking at the block changes neither its count nor
    // its flags. The result is stale once the material moves to another block.
    static const SharedMaterialData& Data(const Material& material) { return *material.PeekSharedData(); }
    static bool Stale(const Material& material)
    {
        return (Data(material).flags & SharedMaterialData::kStateHashesStale) != 0;
    }
    ShaderPass* PassOf(Shader* shader, int index)
    {
        // Indexes the passes of the active subshader, in the order MakeShader received them: for
        // StandardLike 0 is FORWARD, 1 the shadow caster and 2 DEPTH.
        RuntimeShader* runtime = shader->GetRuntimeShader();
        return runtime->GetSubShader(runtime->GetActiveSubShaderIndex()).GetPass(index);
    }
    ShaderStateContext& Global() { return *GetGlobalShaderState(); }
    // One application through the material's pass cache, as the render loops make it.
    void Apply(Material& material, Shader* shader, int passIndex, bool useCache = true)
    {
        // The reference is given back before returning. Were it kept, the material's next write
        // would see a second holder and move to a new block.
        SharedMaterialData* data = material.AcquireSharedData();
        ApplyMaterialPass(*data, Global(), shader, PassOf(shader, passIndex), useCache, nullptr, nullptr);
        data->Release();
    }
    static ShaderKeywordSet KeywordsOf(std::initializer_list<const char*> names)
    {
        ShaderKeywordSet set;
        // Create enters unknown names into the keyword map, so equal names give equal bits
        // throughout a test.
        for (const char* name : names)
            set.Enable(GetShaderKeywordMap()->Create(name));
        return set;
    }

    CorePlayerSettings m_Settings;
    std::unique_ptr<CacheDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
};
} // namespace

TEST_F(MaterialTest, AHeldBlockKeepsItsValuesWhileTheMaterialMovesToAFreshCopy)
{
    Material* material = Create(StandardLike());
    SharedMaterialData* held = material->AcquireSharedData();
    ASSERT_NE(held, nullptr);
    // One reference is the material's own and one is the caller's. Two holders are what forces the
    // next write to copy.
    EXPECT_EQ(held->GetRefCount(), 2);
    // Appends an empty cache to the held block, so that the checks below can tell a copy that
    // leaves the caches out from one that takes them along.
    GetMaterialPassCache(*held, PassOf(material->GetShader(), 0));

    material->SetFloat(PropertyName("_Glossiness"), 0.7f);
    // 0.5 is the declared default: the write of 0.7 went to the copy.
    EXPECT_FLOAT_EQ(held->properties.GetFloat(held->properties.FindFloat(PropertyName("_Glossiness"))), 0.5f);
    EXPECT_EQ(held->passCaches.size(), 1u) << "the held block is never written";
    const SharedMaterialData& moved = Data(*material);
    EXPECT_NE(&moved, held);
    EXPECT_EQ(moved.GetRefCount(), 1);
    EXPECT_FLOAT_EQ(material->GetFloat(PropertyName("_Glossiness")), 0.7f);
    EXPECT_TRUE(moved.passCaches.empty());
    // The material gave up its reference when it moved, so the count fell from 2 to 1 and the
    // Release below frees the old block.
    EXPECT_EQ(held->GetRefCount(), 1);
    held->Release();
}

TEST_F(MaterialTest, BuildingTakesTheErrorShaderWhenThereIsNoneAndNothingWithoutARuntimeForm)
{
    // Made without any shader, so the build falls back to the error shader and still counts as
    // built.
    Material* plain = Material::CreateObject(AwakeFromLoadMode(4), kMemBaseObject);
    EXPECT_EQ(Data(*plain).shader, Shader::GetErrorShader());
    EXPECT_NE(Data(*plain).flags & SharedMaterialData::kPropertiesBuilt, 0u);
    EXPECT_EQ(plain->GetRuntimeMemorySize(),
              static_cast<int32_t>(Data(*plain).properties.GetSerializedSize() + 96));

    // A shader that was never built has no runtime form, and no error shader stands in.
    ReleaseErrorShaderRuntime();
    // Both the runtime form and the built-in pointer are removed; otherwise the error shader would
    // stand in for the unbuilt one.
    m_Builtins.errorShader = nullptr;
    Shader* unbuilt = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Listed by hand because it did not come from MakeShader, so that TearDown deletes it.
    m_Shaders.push_back(unbuilt);
    Material* material = Create(unbuilt);
    EXPECT_EQ(Data(*material).flags & SharedMaterialData::kPropertiesBuilt, 0u);
    EXPECT_EQ(material->GetRuntimeMemorySize(), 0);
    // Reading from a material that cannot be built gives neutral values: 0, a colour of zeros, the
    // identity matrix and no texture.
    EXPECT_EQ(material->GetFloat(PropertyName("_Glossiness")), 0.0f);
    const ColorRGBAf color = material->GetColor(PropertyName("_Color"));
    EXPECT_EQ(color.r + color.g + color.b + color.a, 0.0f);
    EXPECT_TRUE(material->GetMatrix(PropertyName("_Matrix")).IsIdentity(0.0f));
    EXPECT_EQ(material->GetTexture(PropertyName("_MainTex")), nullptr);
}

TEST_F(MaterialTest, SetShaderResetsTheQueueAndOnlyTheRenderTypeOverride)
{
    Shader* first = StandardLike("Test/First");
    Shader* second = StandardLike("Test/Second");
    Material* material = Create(first);
    EXPECT_EQ(material->GetName(), std::string("Test/First"));
    material->SetCustomRenderQueue(3000);
    material->SetOverrideTag("RenderType", "Transparent");
    material->SetOverrideTag("Queue", "Overlay");
    // No shader declares this name, so the value goes into the runtime sheet alone and has no
    // saved entry to come back from.
    material->SetFloat(PropertyName("_Undeclared"), 3.0f);
    EXPECT_EQ(material->GetActualRenderQueue(), 3000);
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "Transparent");

    material->SetShader(second);
    // -1 stands for no override, so the actual queue is the new shader's again.
    EXPECT_EQ(material->GetCustomRenderQueue(), -1);
    EXPECT_EQ(material->GetActualRenderQueue(), second->GetRuntimeShader()->GetRenderQueue());
    EXPECT_EQ(material->GetTag("RenderType", false, "none"), "none");
    // The other override outlives the change: only "RenderType" is dropped.
    EXPECT_EQ(material->GetTag("Queue", false, "none"), "Overlay");
    EXPECT_FALSE(material->HasProperty(PropertyName("_Undeclared")))
        << "runtime-only values go with the old shader";
}

TEST_F(MaterialTest, CopiesKeepValuesKeywordsQueueAndTagsAndInstancesNameTheirOwners)
{
    Material* source = Create(StandardLike());
    source->SetName("M");
    source->SetFloat(PropertyName("_Glossiness"), 0.25f);
    source->EnableKeyword("_ALPHATEST_ON");
    source->SetCustomRenderQueue(2450);
    source->SetOverrideTag("RenderType", "TransparentCutout");

    Material* copy = Material::CreateMaterialCopy(*source, 0);
    EXPECT_EQ(copy->GetName(), std::string("M"));
    EXPECT_FLOAT_EQ(copy->GetFloat(PropertyName("_Glossiness")), 0.25f);
    EXPECT_TRUE(copy->IsKeywordEnabled("_ALPHATEST_ON"));
    EXPECT_EQ(copy->GetShaderKeywordsText(), "_ALPHATEST_ON");
    EXPECT_EQ(copy->GetActualRenderQueue(), 2450);
    EXPECT_EQ(copy->GetTag("RenderType", false, ""), "TransparentCutout");

    // Any object can own an instance. Two more materials serve here because they are easy to make
    // and have ids of their own.
    Material* ownerA = Material::CreateObject(AwakeFromLoadMode(4), kMemBaseObject);
    Material* ownerB = Material::CreateObject(AwakeFromLoadMode(4), kMemBaseObject);
    Material* instance = Material::GetInstantiated(source, ownerA);
    ASSERT_NE(instance, source);
    EXPECT_EQ(instance->GetName(), std::string("M (Instance)"));
    EXPECT_EQ(instance->GetOwner(), ownerA->GetInstanceID());
    // Two owners are kept apart: the material's names the object the instance was made for, and
    // the block's names the material that holds the block.
    EXPECT_EQ(Data(*instance).owner, instance->GetInstanceID());
    EXPECT_FLOAT_EQ(instance->GetFloat(PropertyName("_Glossiness")), 0.25f);
    // An instance asked for again by its own owner is returned as it is, so repeated access does
    // not pile up copies.
    EXPECT_EQ(Material::GetInstantiated(instance, ownerA), instance);
    // A different owner gets an instance of the instance, hence the doubled suffix. Starting from
    // the source, as in the next line, adds it once.
    EXPECT_EQ(Material::GetInstantiated(instance, ownerB)->GetName(), std::string("M (Instance) (Instance)"));
    EXPECT_EQ(Material::GetInstantiated(source, ownerB)->GetName(), std::string("M (Instance)"));
}

TEST_F(MaterialTest, BuiltinMaterialsUseTheirShaderOrTheErrorShader)
{
    // No shader named "Standard" is mapped yet, so the material is made over the error shader.
    Material* fallback = Material::GetDefaultMaterial();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(Data(*fallback).shader, Shader::GetErrorShader());
    EXPECT_EQ(fallback->GetHideFlags(), 61u);
    EXPECT_EQ(Material::GetDefaultMaterial(), fallback) << "cached";
    EXPECT_EQ(GetDefaultMaterial(), fallback) << "the getter the lower libraries call";
    // Deleting the cached material makes the next call create one again, which by then finds the
    // mapped shader.
    DeleteObjectImmediate(fallback);

    // Both shaders are mapped, since the getters look them up by name.
    Shader* standard = StandardLike("Standard", true);
    Shader* stencil = StandardLike("Hidden/Internal-StencilWrite", true);
    EXPECT_EQ(Material::GetDefaultMaterial()->GetShaderPPtr().GetInstanceID(), standard->GetInstanceID());
    EXPECT_EQ(Material::GetStencilWriteMaterial()->GetShaderPPtr().GetInstanceID(), stencil->GetInstanceID());

    // The blank material comes with the engine's graphics start-up.
    GetEngineEventCallbacks().initializedEngineGraphics.Invoke();
    Material* blank = Material::GetBlankMaterial();
    ASSERT_NE(blank, nullptr);
    // The shader reference itself is null. As the first building test shows, such a material still
    // runs on the error shader.
    EXPECT_TRUE(blank->GetShaderPPtr().IsNull());
    EXPECT_EQ(blank->GetHideFlags(), 61u);
}

TEST_F(MaterialTest, PropertyWritesReachTheSavedAndRuntimeFormsAsTheyShould)
{
    // With this setting the sheet stores colours in linear space: ((0.5 + 0.055) / 1.055) ^ 2.4 is
    // about 0.2140. The saved entry keeps 0.5, and GetColor converts back to 0.5.
    m_Settings.m_ActiveColorSpace = 1;
    Material* material = Create(StandardLike());
    material->SetColor(PropertyName("_Color"), ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    const ShaderPropertySheet& sheet = Data(*material).properties;
    EXPECT_NEAR(sheet.GetStoredVector(sheet.FindVector(PropertyName("_Color"))).x, 0.21404114f, 1e-6f);
    EXPECT_FLOAT_EQ(material->GetSavedProperties().m_Colors.at(PropertyName("_Color").index).r, 0.5f);
    EXPECT_NEAR(material->GetColor(PropertyName("_Color")).r, 0.5f, 1e-6f);

    material->SetFloat(PropertyName("_Undeclared"), 2.0f);
    EXPECT_FLOAT_EQ(material->GetFloat(PropertyName("_Undeclared")), 2.0f);
    // Nothing was saved, so a rebuild of the runtime sheet would lose this value.
    EXPECT_EQ(material->GetSavedProperties().m_Floats.count(PropertyName("_Undeclared").index), 0u);

    TestTexture* texture = TestTexture::Create();
    material->SetTexture(PropertyName("_DetailTex"), texture);
    // GetTexture answers from the saved entries. An undeclared texture is in the sheet, as the
    // next line checks, but cannot be read back here.
    EXPECT_EQ(material->GetTexture(PropertyName("_DetailTex")), nullptr) << "no saved entry";
    EXPECT_GE(Data(*material).properties.FindTexture(PropertyName("_DetailTex")), 0);
    material->SetTexture(PropertyName("_MainTex"), texture);
    EXPECT_EQ(material->GetTexture(PropertyName("_MainTex")), texture);
    material->SetTextureScaleAndOffset(PropertyName("_MainTex"), Vector2f(2, 3), Vector2f(0.5f, 0.25f));
    const Vector4f st = material->GetTextureScaleAndOffset(PropertyName("_MainTex"));
    EXPECT_EQ(std::vector<float>({st.x, st.y, st.z, st.w}), std::vector<float>({2, 3, 0.5f, 0.25f}));
    // An unknown name answers a scale of 1 and an offset of 0 rather than failing.
    const Vector4f unknown = material->GetTextureScaleAndOffset(PropertyName("_Nowhere"));
    EXPECT_EQ(std::vector<float>({unknown.x, unknown.y, unknown.z, unknown.w}), std::vector<float>({1, 1, 0, 0}));

    material->SetMatrix(PropertyName("_Matrix"), Matrix4x4f());
    material->SetBuffer(PropertyName("_Buffer"), 7);
    const float values[2] = {1, 2};
    material->SetFloatArray(PropertyName("_Array"), values, 2);
    // One name for each kind of value; all are found in the runtime sheet, even those that no
    // shader declares.
    for (const char* name : {"_Glossiness", "_Color", "_Matrix", "_MainTex", "_Buffer", "_Array"})
        EXPECT_TRUE(material->HasProperty(PropertyName(name))) << name;
    EXPECT_FALSE(material->HasProperty(PropertyName("_Nowhere")));
    // TearDown deletes materials, shaders and the mapper, so a texture must be deleted by the test
    // that made it.
    DeleteObjectImmediate(texture);
}

// The one-write form GUI draws use leaves the material as the two writes do: the saved entry
// (when there is one), the sheet's texture entry and its three companions, the flags, and every
// pass cache dropped.
TEST_F(MaterialTest, SettingATextureWithItsScaleInOneWriteEqualsTheTwoWrites)
{
    m_Device->records = true;
    Shader* shader = StandardLike();
    TestTexture* texture = TestTexture::Create();
    struct Case
    {
        const char* what;
        const char* name;
        bool withTexture;
    };
    const Case cases[] = {
        {"a declared texture", "_MainTex", true},
        {"a declared texture set to none", "_MainTex", false},
        {"an undeclared texture", "_DetailTex", true},
    };
    const Vector2f scale(0.5f, 0.75f), offset(0.25f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const FastPropertyName name = PropertyName(c.name);
        Texture* set = c.withTexture ? texture : nullptr;
        Material* two = Create(shader);
        Material* one = Create(shader);
        // Applying once gives both materials a pass cache and brings them to the same state before
        // the writes.
        for (Material* material : {two, one})
            Apply(*material, shader, 0);
        // Guards the later check: had there been no cache to begin with, finding none after the
        // write would prove nothing.
        ASSERT_FALSE(Data(*one).passCaches.empty());
        two->SetTexture(name, set);
        two->SetTextureScaleAndOffset(name, scale, offset);
        one->SetTextureWithScaleAndOffset(name, set, scale, offset);

        EXPECT_EQ(one->GetTexture(name), two->GetTexture(name));
        EXPECT_TRUE(Data(*one).passCaches.empty());
        EXPECT_EQ(Data(*one).flags, Data(*two).flags);
        const ShaderPropertySheet& a = Data(*one).properties;
        const ShaderPropertySheet& b = Data(*two).properties;
        const TexturePropertyEntry* entryA = a.GetTextureEntry(a.FindTextureOffset(name));
        const TexturePropertyEntry* entryB = b.GetTextureEntry(b.FindTextureOffset(name));
        ASSERT_NE(entryA, nullptr);
        ASSERT_NE(entryB, nullptr);
        // Comparing the bytes covers each field, companion indices included. Those agree because
        // both sheets were built from the same shader and then grew by the same name.
        EXPECT_EQ(std::memcmp(entryA, entryB, sizeof(TexturePropertyEntry)), 0);
        for (const int companion : {entryA->scaleOffsetIndex, entryA->texelSizeIndex, entryA->decodeIndex})
        {
            const int index = a.GetTextureCompanionIndex(companion);
            ASSERT_GE(index, 0);
            // The index taken from the first sheet's entry serves for the second as well, since
            // the two entries were just compared byte for byte.
            const Vector4f va = a.GetStoredVector(index),
                           vb = b.GetStoredVector(b.GetTextureCompanionIndex(companion));
            EXPECT_EQ(std::vector<float>({va.x, va.y, va.z, va.w}),
                      std::vector<float>({vb.x, vb.y, vb.z, vb.w}));
        }
        // Also holds for the undeclared texture, which has no saved entry: the scale and offset
        // are then read from the sheet.
        const Vector4f st = one->GetTextureScaleAndOffset(name);
        EXPECT_EQ(std::vector<float>({st.x, st.y, st.z, st.w}),
                  std::vector<float>({0.5f, 0.75f, 0.25f, 0.0f}));
    }
    DeleteObjectImmediate(texture);
}

TEST_F(MaterialTest, KeywordsAreKeptSortedAndMarkTheHashesStaleOnlyWhenTheyChange)
{
    Material* material = Create(StandardLike());
    // Refreshes the hashes first, so that a stale mark seen afterwards can only come from the
    // keyword.
    material->UpdateStateHashes();
    material->EnableKeyword("_EMISSION");
    EXPECT_TRUE(Stale(*material));
    material->UpdateStateHashes();
    // The keyword is already on, so this call must leave the hashes valid.
    material->EnableKeyword("_EMISSION");
    EXPECT_FALSE(Stale(*material));

    // Out of order and with a repeat on purpose: B, A, B must come out as "KW_A KW_B".
    material->SetShaderKeywords({"KW_B", "KW_A", "KW_B"});
    EXPECT_EQ(material->GetShaderKeywordsText(), "KW_A KW_B");
    EXPECT_EQ(material->GetShaderKeywords(), (std::vector<core::string>{"KW_A", "KW_B"}));
    const int before = GetShaderKeywordMap()->GetKeywordCount();
    // Asking for an unknown keyword answers false but still enters its name into the global map,
    // which is why the count grows by one.
    EXPECT_FALSE(material->IsKeywordEnabled("KW_NEVER_SEEN"));
    EXPECT_EQ(GetShaderKeywordMap()->GetKeywordCount(), before + 1);
}

TEST_F(MaterialTest, KeywordsBeyondTheLimitSetAndReadNoRealKeywordsBit)
{
    Material* material = Create(StandardLike());
    ShaderKeywordMap& map = *GetShaderKeywordMap();
    // Fills the map up to its limit. Ids are given out in order, so each new name must get exactly
    // the id i.
    for (int i = map.GetKeywordCount(); i < kMaxShaderKeywords; ++i)
        ASSERT_EQ(map.Create(("KW_FILL_" + std::to_string(i)).c_str()), i);
    // The name holding the highest id, 255, whichever it is; its bit is the one an overflowing id
    // could fall on.
    const std::string last = map.GetName(kMaxShaderKeywords - 1);
    material->EnableKeyword(last.c_str());
    ASSERT_TRUE(material->IsKeywordEnabled(last.c_str()));
    // The message is logged once, so an earlier overflow could otherwise keep it out of the
    // capture below.
    ClearLoggedOnceMessages();
    {
        LogCapture log;
        // Both overflowing names would otherwise alias keyword 255, which is enabled.
        EXPECT_FALSE(material->IsKeywordEnabled("KW_PAST_THE_LIMIT"));
        // The disable must not clear the last keyword's bit, and the enable after it must add
        // nothing to the keyword text. Both are checked once the capture has closed.
        material->DisableKeyword("KW_ALSO_PAST_THE_LIMIT");
        material->EnableKeyword("KW_ALSO_PAST_THE_LIMIT");
        EXPECT_TRUE(log.Contains("Maximum number (256) of shader keywords exceeded"));
    }
    EXPECT_TRUE(material->IsKeywordEnabled(last.c_str()));
    EXPECT_EQ(material->GetShaderKeywordsText(), last.c_str());
    // The full map would turn away every later test's names.
    CleanupShaderKeywords();
    RegisterBuiltinKeywords();
}

TEST_F(MaterialTest, PassAccessAnswersFromTheActiveSubshaderAndReportsBadRequests)
{
    Shader* onePass = MakeShader("Test/One", {}, {MakePass("Base")});
    Material* material = Create(onePass);
    material->SetName("M");
    EXPECT_EQ(material->GetPassCount(), 1);
    EXPECT_EQ(material->GetPassName(0), "Base");
    EXPECT_EQ(material->FindPass("Base"), 0);
    // Pass names are matched by exact case.
    EXPECT_EQ(material->FindPass("base"), -1) << "case-sensitive";
    {
        // The inner scope ends this capture before the test opens another one further down.
        LogCapture log;
        EXPECT_EQ(material->GetPassName(5), "");
        EXPECT_TRUE(log.Contains("Trying to access pass 5, but material 'M' has only 1 passes."));
    }
    // Zero is a real queue and must not be mistaken for the unset value, -1.
    material->SetCustomRenderQueue(0);
    EXPECT_EQ(material->GetActualRenderQueue(), 0);

    // Neither a shader nor an error shader.
    Material* orphan = Material::CreateObject(AwakeFromLoadMode(4), kMemBaseObject);
    orphan->SetName("Orphan");
    // The error shader goes only after the orphan was made, so neither its own reference nor the
    // fallback resolves at the look-up.
    ReleaseErrorShaderRuntime();
    m_Builtins.errorShader = nullptr;
    InitShaderGlobals();
    LogCapture log;
    EXPECT_EQ(orphan->FindPass("Base"), -1);
    EXPECT_TRUE(log.Contains("Trying to find pass Base, but material 'Orphan' has no shader."));
}

TEST_F(MaterialTest, StateHashesFollowWhatTheShadersProgramsAndStatesRead)
{
    Shader* shader = StandardLike();
    // Tells the shadow caster that a program of its own reads "_Glossiness". Without this the
    // write below would touch nothing that the program hash depends on.
    shader->GetShadowCasterPass()->AddProgramPropertyId(PropertyName("_Glossiness").index);
    Material* material = Create(shader);
    ASSERT_FALSE(Stale(*material));
    // Answers with a reference while the hashes are valid, so it must be released; with stale
    // hashes it answers null, as checked below.
    SharedMaterialData* ready = material->GetSharedDataIfReady();
    ASSERT_NE(ready, nullptr);
    ready->Release();

    material->SetFloat(PropertyName("_Unread"), 1.0f);
    EXPECT_FALSE(Stale(*material)) << "no program or state reads it";
    // Taken after the unread write, so the later difference is due to "_Glossiness".
    const uint32_t crc = material->ComputeCRC();

    material->SetFloat(PropertyName("_Glossiness"), 0.9f);
    EXPECT_TRUE(Stale(*material));
    EXPECT_EQ(material->GetSharedDataIfReady(), nullptr);
    EXPECT_NE(material->ComputeCRC(), crc);

    const ShaderKeywordSet before = Global().keywords;
    material->EnableKeyword("KW_MATERIAL_ONLY");
    // Refreshes the stale hashes on the way, and merges the material's keywords into the context
    // just for the call, as the next two checks show.
    material->SetPass(0, Global(), shader->GetActiveSubShaderIndex(), false);
    EXPECT_FALSE(Stale(*material));
    EXPECT_TRUE(Global().keywords == before);
    // The expected value is computed afresh from the shadow caster's parameters, the material's
    // own keywords and its sheet, so the stored hash must be up to date and not merely changed.
    EXPECT_EQ(Data(*material).programStateHash,
              shader->GetShadowCasterPass()->HashProgramParameterValues(Data(*material).keywords,
                                                                        &Data(*material).properties, Global()));

    material->SetFloat(PropertyName("_ZWrite"), 0.0f);
    EXPECT_TRUE(Stale(*material)) << "a render state reads it";
    // The old hash stays in the block while it is marked stale; SetPass replaces it.
    const uint32_t oldStateHash = Data(*material).renderStateHash;
    material->SetPass(2, Global(), shader->GetActiveSubShaderIndex(), false);
    EXPECT_NE(Data(*material).renderStateHash, oldStateHash);
}

TEST_F(MaterialTest, ThePassCacheKeepsTheFourMostRecentKeywordSets)
{
    m_Device->records = true;
    Shader* shader = StandardLike();
    Material* material = Create(shader);
    const char* names[] = {"KW_A", "KW_B", "KW_C", "KW_D", "KW_E"};
    for (const char* name : names)
    {
        // Each turn makes a new key. The first four fill entries 0 to 3, and the fifth, E, takes
        // entry 0 from A.
        Global().keywords = KeywordsOf({name});
        Apply(*material, shader, 0);
    }
    ASSERT_EQ(m_Device->lists.size(), 5u);
    EXPECT_EQ(s_ListsDestroyed, 1) << "A gave way to E";
    // The pass already has a cache in this block, so nothing is appended. The reference stays good
    // because no other pass is applied before its last use.
    MaterialPassCache& cache = GetMaterialPassCache(const_cast<SharedMaterialData&>(Data(*material)), PassOf(shader, 0));
    EXPECT_EQ(cache.Find(KeywordsOf({"KW_A"})), nullptr);
    // Each Find moves its entry to the front, so the look-ups set the order. Afterwards it is B,
    // E, D, C, which leaves C last.
    for (const char* name : {"KW_C", "KW_D", "KW_E", "KW_B"})
        EXPECT_NE(cache.Find(KeywordsOf({name})), nullptr) << name;

    // B was the oldest and is now the newest: the next insertion replaces C.
    Global().keywords = KeywordsOf({"KW_F"});
    Apply(*material, shader, 0);
    EXPECT_EQ(cache.Find(KeywordsOf({"KW_C"})), nullptr);
    EXPECT_NE(cache.Find(KeywordsOf({"KW_B"})), nullptr);

    // A hit replays the recording instead of applying the pass.
    m_Device->ClearCalls();
    Global().keywords = KeywordsOf({"KW_F"});
    Apply(*material, shader, 0);
    // The last list is F's and is still held by the cache. Its count is 1 because the first
    // application ran the pass itself and played nothing.
    EXPECT_EQ(m_Device->lists.back()->calls, 1);
    EXPECT_EQ(m_Device->CountOf("SetShadersMainThread"), 0u);
    EXPECT_EQ(m_Device->CountOf("BeginRecording"), 0u);

    material->SetFloat(PropertyName("_Glossiness"), 0.1f);
    EXPECT_TRUE(Data(*material).passCaches.empty()) << "any property change empties every cache";
    // Six recordings were made. A and C had already given way, and the write releases B, D, E and
    // F.
    EXPECT_EQ(s_ListsDestroyed, 6);
    Global().keywords = ShaderKeywordSet();
}

TEST_F(MaterialTest, PassesThatCannotBeRecordedAndDevicesThatDoNotRecordAreAppliedEveryTime)
{
    struct Case
    {
        const char* what;
        bool deviceRecords;
        bool graphicsJobs;
        int pass;
    };
    const Case cases[] = {
        {"a device that does not record", false, false, 0},
        {"graphics jobs", true, true, 0},
        {"a state reading a global property", true, false, 1},
        {"a grab pass", true, false, 2},
    };
    // The position in this list is the case's pass number: 0 can be recorded, 1 reads a property
    // the shader does not declare, and 2 is the grab pass.
    Shader* shader = MakeShader("Test/Uncached", {}, {MakePass("Base"), PassReadingZWrite("Global", "_GlobalZ"), GrabPass()});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new material for each case, so that the number of caches starts from zero.
        Material* material = Create(shader);
        m_Device->records = c.deviceRecords;
        Global().graphicsJobs = c.graphicsJobs;
        m_Device->ClearCalls();
        Apply(*material, shader, c.pass);
        Apply(*material, shader, c.pass);
        EXPECT_TRUE(m_Device->lists.empty());
        // True for the first case too: the device is asked and declines. As nothing was stored, it
        // is asked again on the second application, which makes two requests.
        const bool recordable = c.pass == 0 && !c.graphicsJobs;
        EXPECT_EQ(m_Device->CountOf("BeginRecording"), recordable ? 2u : 0u);
        // The grab pass has no programs to set, so the count is checked for the others.
        if (c.pass != 2)
        {
            EXPECT_EQ(m_Device->CountOf("SetShadersMainThread"), 2u);
        }
        // The cache is appended before it is decided whether to record, so even a pass that is
        // never recorded gets an empty one. Graphics jobs skip the whole step.
        EXPECT_EQ(Data(*material).passCaches.size(), c.graphicsJobs ? 0u : 1u);
        Global().graphicsJobs = false;
    }
}

TEST_F(MaterialTest, ShaderChangesGiveSharedBlocksAPrivateCopyAndDropEveryCache)
{
    m_Device->records = true;
    Shader* shader = StandardLike();
    Material* shared = Create(shader);
    Material* alone = Create(shader);
    Apply(*shared, shader, 0);
    Apply(*alone, shader, 0);
    // The second reference makes this block shared, while the other material remains the sole
    // holder of its own.
    SharedMaterialData* held = shared->AcquireSharedData();

    Material::InvalidateAllPassCaches();
    EXPECT_NE(&Data(*shared), held);
    EXPECT_EQ(held->passCaches.size(), 1u) << "the held block is left as it is";
    EXPECT_TRUE(Data(*shared).passCaches.empty());
    EXPECT_TRUE(Data(*alone).passCaches.empty());
    // Only the recording of the unshared block was released; the other still sits in the held
    // block.
    EXPECT_EQ(s_ListsDestroyed, 1);
    held->Release();
    // Releasing the last reference destroys the block and the recording in it.
    EXPECT_EQ(s_ListsDestroyed, 2);

    // The shader asset runs the same loop when its runtime form changes.
    Apply(*alone, shader, 0);
    GetShaderAssetHooks().invalidateMaterialPassCaches();
    EXPECT_TRUE(Data(*alone).passCaches.empty());
}

// The materials found by one search serve the next calls until an id enters the map: one made
// after the search is still reached, one destroyed since is passed over.
TEST_F(MaterialTest, EveryCacheDropReachesMaterialsMadeOrDestroyedSinceTheLastOne)
{
    Shader* shader = StandardLike();
    Material* first = Create(shader);
    Apply(*first, shader, 0);
    // This call makes the search whose result later calls may use again.
    Material::InvalidateAllPassCaches();
    EXPECT_TRUE(Data(*first).passCaches.empty());

    // Registering a new instance id makes the earlier search result out of date, so the next call
    // must search again.
    Material* second = Create(shader);
    Apply(*first, shader, 0);
    Apply(*second, shader, 0);
    Material::InvalidateAllPassCaches();
    EXPECT_TRUE(Data(*first).passCaches.empty());
    EXPECT_TRUE(Data(*second).passCaches.empty());

    // Deleting adds no id, so the list from the last search is used again and still names this
    // material, which must be skipped.
    DeleteObjectImmediate(first);
    Apply(*second, shader, 0);
    Material::InvalidateAllPassCaches();
    EXPECT_TRUE(Data(*second).passCaches.empty());
}

TEST_F(MaterialTest, ClearingTheRuntimePropertiesLetsTheNextReaderRebuildThem)
{
    Material* material = Create(StandardLike());
    material->SetFloat(PropertyName("_Glossiness"), 0.3f);
    // Empties the sheet and drops the built flag but leaves the saved values, from which GetFloat
    // then rebuilds 0.3 instead of the default 0.5.
    material->ClearRuntimeProperties();
    EXPECT_EQ(Data(*material).flags & SharedMaterialData::kPropertiesBuilt, 0u);
    EXPECT_TRUE(Data(*material).properties.IsEmpty());
    EXPECT_FLOAT_EQ(material->GetFloat(PropertyName("_Glossiness")), 0.3f);
    EXPECT_NE(Data(*material).flags & SharedMaterialData::kPropertiesBuilt, 0u);
}

TEST_F(MaterialTest, DependenciesAreTheShaderAndEverySavedTexture)
{
    Shader* shader = StandardLike();
    Material* material = Create(shader);
    TestTexture* texture = TestTexture::Create();
    material->SetTexture(PropertyName("_MainTex"), texture);
    RecordingIdRemapper marks;
    material->MarkDependencies(marks);
    // The shader is marked before the textures, and "_MainTex" is the one saved texture here.
    EXPECT_EQ(marks.ids, (std::vector<InstanceID>{shader->GetInstanceID(), texture->GetInstanceID()}));
    DeleteObjectImmediate(texture);
}

namespace
{
// The real device behind the threaded client: counts the program sets the worker hands it.
class WorkerSideDevice : public RecordingGfxDevice
{
public:
    using RecordingGfxDevice::RecordingGfxDevice;
    void SetShadersThreadable(GpuProgram* const* programs, const GpuProgramParams* const* params,
                              const uint8_t* const*) override
    {
        // Reads what a real device reads: the stages' programs and parameter descriptions.
        for (int stage = 0; stage < kShaderTypeCount; ++stage)
        {
            if (programs[stage] != nullptr)
                stagesRead.fetch_add(programs[stage]->IsSupported() ? 1 : 0);
            if (params[stage] != nullptr)
                stagesRead.fetch_add(static_cast<int>(params[stage]->GetTextureParams().size()) + 1);
        }
        programSets.fetch_add(1);
        // Program sets and destructions take their stamps from the same counter, so a later event
        // has the larger number and the two kinds can be compared.
        lastProgramSet.store(++m_Order);
    }
    // The worker stops here while the gate is shut, so what the main thread records next stays
    // queued.
    void Flush() override
    {
        // Waits in the middle of the command queue. To reopen, a test clears the flag first and
        // signals second, so a later Flush does not stop again.
        if (gateShut.load())
            gate.WaitForSignal();
    }
    void DestroyGpuProgramData(GpuProgramData* holder) override
    {
        destroyedOnThread.push_back(GetCurrentThreadID());
        destroyedAt.push_back(++m_Order);
        RecordingGfxDevice::DestroyGpuProgramData(holder);
    }
    // Atomic because the main thread reads them while the worker may be running.
    std::atomic<int> programSets{0};
    std::atomic<int> stagesRead{0};
    std::atomic<int> lastProgramSet{0};
    std::atomic<bool> gateShut{false};
    Semaphore gate;
    // Written on the worker, read after FinishRendering.
    std::vector<uint32_t> destroyedOnThread;
    std::vector<int> destroyedAt;

private:
    int m_Order = 0; // the worker's own count
};
// Startup makes the real device inside the factory call, so the factory leaves the pointer here
// for the tests.
WorkerSideDevice* s_WorkerDevice = nullptr;

// The threaded client, counting what the material code asks of it on the main thread.
class CountingClient : public GfxDeviceClient
{
public:
    CountingClient() : GfxDeviceClient(true, kGfxCreateThreaded) {}
    bool BeginRecording() override
    {
        // Counts on the calling side, before anything is queued, so the value can be read without
        // waiting for the worker.
        ++recordings;
        return GfxDeviceClient::BeginRecording();
    }
    void SetShadersMainThread(const void* word0, const void* word1, const void* word2) override
    {
        ++programSets;
        GfxDeviceClient::SetShadersMainThread(word0, word1, word2);
    }
    int recordings = 0;
    int programSets = 0;
};

class MaterialThreadedClientTest : public MaterialTest
{
protected:
    void SetUp() override
    {
        MaterialTest::SetUp();
        // Must be in place before Startup, which asks for the null device. The lambda captures
        // nothing, so the device is passed on through the static pointer.
        GetGfxDeviceFactories().createNull = []() -> GfxDevice*
        {
            GraphicsCaps caps;
            caps.maxTexImageUnits = 16;
            caps.npotSupport = 2;
            s_WorkerDevice = NIMBO_NEW(WorkerSideDevice, kMemGfxDevice, kGfxRendererNull, caps);
            return s_WorkerDevice;
        };
        SetGfxThreadingMode(1);
        m_Client = NIMBO_NEW(CountingClient, kMemGfxDevice);
        auto* worker = NIMBO_NEW(GfxDeviceWorker, kMemGfxDevice, *m_Client);
        GfxDevice* real = worker->Startup(kGfxRendererNull, false, false);
        ASSERT_NE(real, nullptr);
        // The client gets its worker and real device before the thread starts, so no command can
        // arrive half connected.
        m_Client->SetWorker(worker);
        m_Client->SetRealDevice(real);
        worker->StartThread();
        // Nested over the fixture's scope. Shaders made in the test body are built through the
        // client, while the error shader was built on the fixture's device.
        m_ClientScope = std::make_unique<ScopedCurrentGfxDevice>(*m_Client);
    }
    void TearDown() override
    {
        // Materials and shaders go while the client they were built through still lives.
        MaterialTest::TearDown();
        m_ClientScope.reset();
        SetCurrentGfxDeviceForThread(nullptr); // the scope gave back the fixture's device, now gone
        // The client is deleted once no scope and no thread setting points to it.
        NIMBO_DELETE(m_Client, kMemGfxDevice);
        // The factories, the executing device and the threading mode are global and would
        // otherwise carry over into other tests.
        ResetGfxDeviceFactories();
        SetExecutingGfxDevice(nullptr);
        SetGfxThreadingMode(0);
    }
    CountingClient* m_Client = nullptr;
    std::unique_ptr<ScopedCurrentGfxDevice> m_ClientScope;
};
} // namespace

TEST_F(MaterialThreadedClientTest, TheSecondApplicationReplaysTheRecordingEvenOnceItWasEvicted)
{
    LogCapture log; // a misread command stream would report itself here
    // Built through the client, as the player builds it.
    Shader* shader = StandardLike();
    Material* material = Create(shader);
    Global().keywords = KeywordsOf({"KW_THREADED"});
    Apply(*material, shader, 0);
    // The first application misses, records and sets its programs once; the second must leave both
    // counts at 1.
    EXPECT_EQ(m_Client->recordings, 1);
    EXPECT_EQ(m_Client->programSets, 1);
    Apply(*material, shader, 0);
    EXPECT_EQ(m_Client->recordings, 1) << "a hit records nothing";
    EXPECT_EQ(m_Client->programSets, 1) << "and sets no programs of its own";

    // Evicted while its call may still be queued: the queue keeps the recording alive.
    material->SetFloat(PropertyName("_Glossiness"), 0.2f);
    EXPECT_TRUE(Data(*material).passCaches.empty());
    // Returns when the worker has run everything queued, which makes its counts final.
    m_Client->FinishRendering();
    EXPECT_EQ(s_WorkerDevice->programSets.load(), 2) << "the capture's playback, then the replay";
    EXPECT_EQ(log.Count(), 0u);
    Global().keywords = ShaderKeywordSet();
}

// A shader destroyed while a draw that uses its programs is still queued for the worker: the
// variants go to the device, which destroys them on the worker after that draw has read them.
TEST_F(MaterialThreadedClientTest, AShaderDestroyedWhileItsDrawIsQueuedIsFreedOnTheWorkerAfterTheDraw)
{
    LogCapture log;
    Shader* shader = StandardLike();
    Material* material = Create(shader);
    Apply(*material, shader, 0);
    // Drains the queue, so the count taken next is exact and the worker is idle before the gate is
    // shut.
    m_Client->FinishRendering();
    const int setsBefore = s_WorkerDevice->programSets.load();

    // Shut before the Flush is queued; otherwise the worker might pass it without stopping.
    s_WorkerDevice->gateShut.store(true);
    m_Client->Flush(); // the worker waits in it
    Apply(*material, shader, 0); // the recorded pass, queued behind the gate
    // The material goes first and drops its cache with it, so just the queued call still keeps the
    // recording alive.
    DeleteObjectImmediate(material);
    // Taken off the list so that TearDown does not delete the shader a second time.
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), shader));
    DeleteObjectImmediate(shader);
    // The worker is held at the gate, so nothing writes to this vector while it is read.
    EXPECT_TRUE(s_WorkerDevice->destroyedAt.empty()) << "nothing is destroyed before the worker gets there";
    s_WorkerDevice->gateShut.store(false);
    s_WorkerDevice->gate.Signal();
    m_Client->FinishRendering();

    // The queued replay still ran, once, although its material and shader were already gone.
    EXPECT_EQ(s_WorkerDevice->programSets.load(), setsBefore + 1);
    // Every variant of the shader's passes (a vertex and a fragment program each), on the worker,
    // after the queued draw.
    ASSERT_EQ(s_WorkerDevice->destroyedAt.size(), 6u);
    for (size_t i = 0; i < s_WorkerDevice->destroyedAt.size(); ++i)
    {
        EXPECT_GT(s_WorkerDevice->destroyedAt[i], s_WorkerDevice->lastProgramSet.load());
        EXPECT_EQ(s_WorkerDevice->destroyedOnThread[i], m_Client->GetWorker()->GetThread().GetThreadID());
    }
    EXPECT_EQ(log.Count(), 0u);
}

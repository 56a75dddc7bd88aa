// The material's script calls entered natively, with wrappers and strings of a test double: a
// wrapper is a box holding its native object, a managed string is its UTF-8 text.
#include "Runtime/ScriptingAPI/MaterialBindings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>

namespace
{
// The comma operator runs the registrar during static initialisation, before any test body, and
// leaves the flag true. SetUp asserts the flag, because the fixture later creates a ScriptMapper,
// shaders and materials through the class registry.
const bool s_ShaderClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

// Stands in for a managed object. A null native models a script object that has no engine object
// behind it, which is how the tests reach the null reference path.
struct Box
{
    Object* native = nullptr;
};
// Wrappers and strings are handed out as raw addresses of elements in these containers. A deque
// keeps its elements in place when it grows at the end, so earlier pointers stay valid; a vector
// would move them on reallocation.
std::deque<Box> s_Boxes;
std::deque<std::string> s_Strings;

ICallString Str(const char* text)
{
    s_Strings.emplace_back(text);
    // The pointer refers to the stored copy and not to the caller's text, so a temporary passed to
    // Str may die at once.
    return ICallString{reinterpret_cast<ScriptingStringPtr>(const_cast<char*>(s_Strings.back().c_str()))};
}

std::string Read(ScriptingStringPtr string)
{
    // Null becomes the visible text "(null)", so a missing managed string fails a comparison
    // readably and cannot be mistaken for an empty one.
    return string != nullptr ? reinterpret_cast<const char*>(string) : "(null)";
}

// A fresh wrapper, as the managed constructor hands its object to the internal call.
ScriptingObjectPtr NewWrapper()
{
    s_Boxes.emplace_back();
    return reinterpret_cast<ScriptingObjectPtr>(&s_Boxes.back());
}

// Runs the call and reports which kind of script exception it raised. Exceptions of other types
// are not caught here and go on to the test framework.
ScriptingExceptionKind RaisedBy(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        return raised.GetKind();
    }
    // The recorded failure is what makes the test fail. The kind returned afterwards only
    // satisfies the signature, so a call that raises nothing fails even where kNullReference was
    // expected.
    ADD_FAILURE() << "nothing raised";
    return ScriptingExceptionKind::kNullReference;
}

// Builds a small shader world for each test: a recording device, a script mapper, an error shader
// and one ordinary shader, with the scripting runtimes replaced by the box and string doubles. The
// hooks and global pointers replaced in SetUp are put back or cleared in TearDown.
class MaterialBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ShaderClassesAdded);
        // Both runtimes are copied before any hook is overwritten, since TearDown restores them by
        // assigning these copies back.
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        m_PreviousStrings = GetScriptingStringRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object*) { return NewWrapper(); };
        wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) { return reinterpret_cast<Box*>(wrapper)->native; };
        // Links both directions: the box learns its native object and the object caches its
        // wrapper. createWrapper ignores its argument and returns an empty box, so the link exists
        // only after this hook has run.
        wrappers.attachWrapper = [](ScriptingObjectPtr wrapper, Object* object) {
            reinterpret_cast<Box*>(wrapper)->native = object;
            object->SetCachedScriptingObject(wrapper);
            return wrapper;
        };
        ScriptingStringRuntime& strings = GetScriptingStringRuntime();
        strings.stringNewUTF8 = [](const char* text) { return Str(text).string; };
        strings.stringToUTF8 = [](ScriptingStringPtr string) { return core::string(reinterpret_cast<const char*>(string)); };

        InitShaderTestGlobals();
        SetPlayerSettingsForTests(&m_Settings);
        m_Device = std::make_unique<RecordingGfxDevice>(kGfxRendererNull, GraphicsCaps());
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The mapper must be in its manager slot before the tests look up shaders by name.
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        InitShaderGlobals();
        // The table is installed by address, so the error shader assigned on the next line is
        // visible through it. The earlier manager is kept for TearDown.
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {});
        using namespace ShaderBuilder;
        // "_Color" starts as opaque white, so the red written by the constructor test differs from
        // the default and shows that a value was really copied.
        m_Lit = MakeShader("Test/Lit",
                           {MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
                            MakeTextureProperty("_MainTex", "Albedo", "white", 2)});
        // Test/Lit is the one shader the fixture adds to the mapper; the error shader is reached
        // through the built-in resources instead.
        m_Mapper->AddShader(m_Lit, "Test/Lit");
    }
    void TearDown() override
    {
        // Tests never record the materials they create, so the object registry is searched for
        // them. They go before the shaders they refer to.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        // The slot is emptied before the mapper is deleted further down, so the manager context
        // does not hold a dead pointer in between.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        DeleteObjectImmediate(m_Mapper);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        // The scope made this device current and refers to it, so it has to end before the device
        // is destroyed.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
        // The hooks are restored last, so the deletions above still run with the doubles
        // installed.
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        GetScriptingStringRuntime() = m_PreviousStrings;
    }

    // Produces a shader with a single pass named FORWARD. The properties are moved into the parsed
    // form before the two load steps, so loading sees them. The shader is also recorded in
    // m_Shaders, which TearDown uses to delete it.
    Shader* MakeShader(const char* name, std::vector<SerializedProperty> properties)
    {
        Shader* shader = MakeParsedShader(name, {ShaderBuilder::MakeTestPass("FORWARD", "ForwardBase")});
        shader->GetParsedForm()->m_PropInfo.m_Props = std::move(properties);
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        return shader;
    }
    // A material made as `new Material(shader)` makes it.
    ScriptingObjectPtr NewMaterial(Shader* shader)
    {
        ScriptingObjectPtr self = NewWrapper();
        MaterialBindings::Internal_CreateWithShader(self, ScriptingWrapperFor(shader));
        return self;
    }
    // Dereferences without a check, so the wrapper must already have a material attached.
    static Material& Native(ScriptingObjectPtr self) { return *ScriptingObjectToNative<Material>(self); }

    ScriptingWrapperRuntime m_PreviousWrappers;
    ScriptingStringRuntime m_PreviousStrings;
    CorePlayerSettings m_Settings;
    std::unique_ptr<RecordingGfxDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    Shader* m_Lit = nullptr;
};

// Covers creation from a shader, from another material and from text, then the exceptions for
// missing arguments and missing objects.
TEST_F(MaterialBindingsTest, TheConstructorsBindANewMaterialToTheScriptObject)
{
    using namespace MaterialBindings;
    ScriptingObjectPtr lit = NewMaterial(m_Lit);
    EXPECT_STREQ(Native(lit).GetName(), "Test/Lit");
    EXPECT_EQ(get_shader(lit), ScriptingWrapperFor(m_Lit));
    EXPECT_EQ(Native(lit).GetCachedScriptingObject(), lit);

    const ColorRGBAf red(1, 0, 0, 1);
    INTERNAL_CALL_SetColor(lit, Str("_Color"), &red);
    EnableKeyword(lit, Str("ON"));
    ScriptingObjectPtr copy = NewWrapper();
    Internal_CreateWithMaterial(copy, lit);
    ColorRGBAf read;
    INTERNAL_CALL_GetColor(copy, Str("_Color"), &read);
    EXPECT_TRUE(read.r == 1 && read.g == 0 && read.b == 0 && read.a == 1);
    EXPECT_TRUE(IsKeywordEnabled(copy, Str("ON")));
    // Equal values alone could come from both wrappers sharing one material; distinct addresses
    // prove that a second one was made.
    EXPECT_NE(&Native(copy), &Native(lit));

    // The text names a shader, else the material answers the error shader.
    ScriptingObjectPtr named = NewWrapper();
    Internal_CreateWithString(named, Str("Test/Lit"));
    EXPECT_EQ(Native(named).GetShader(), m_Lit);
    ScriptingObjectPtr unknown = NewWrapper();
    // Shader source is treated as a name like any other text. Nothing is registered under it, so
    // the lookup fails and no compilation is expected.
    Internal_CreateWithString(unknown, Str("Shader \"X\" {}"));
    EXPECT_EQ(get_shader(unknown), ScriptingWrapperFor(m_Builtins.errorShader));

    set_shader(unknown, ScriptingWrapperFor(m_Lit));
    EXPECT_EQ(Native(unknown).GetShader(), m_Lit);

    // A missing source material is a bad argument, while a missing or empty self, as in the last
    // two checks, is a null reference.
    EXPECT_EQ(RaisedBy([&] { Internal_CreateWithMaterial(NewWrapper(), nullptr); }),
              ScriptingExceptionKind::kArgumentNull);
    EXPECT_EQ(RaisedBy([&] { CopyPropertiesFromMaterial(lit, nullptr); }), ScriptingExceptionKind::kArgumentNull);
    // A script object whose material is gone.
    EXPECT_EQ(RaisedBy([&] { GetFloat(NewWrapper(), Str("_Color")); }), ScriptingExceptionKind::kNullReference);
    EXPECT_EQ(RaisedBy([&] { SetPass(nullptr, 0); }), ScriptingExceptionKind::kNullReference);
}

TEST_F(MaterialBindingsTest, ScaleAndOffsetCallsReplaceOnlyTheirHalf)
{
    using namespace MaterialBindings;
    ScriptingObjectPtr self = NewMaterial(m_Lit);
    const Vector2f scale(2, 3), offset(0.5f, 0.25f);
    INTERNAL_CALL_SetTextureScale(self, Str("_MainTex"), &scale);
    INTERNAL_CALL_SetTextureOffset(self, Str("_MainTex"), &offset);
    Vector4f st;
    Internal_GetTextureScaleAndOffset(self, Str("_MainTex"), &st);
    EXPECT_EQ(st, Vector4f(2, 3, 0.5f, 0.25f));
    // The stored vector is (scale x, scale y, offset x, offset y). Going from (2, 3) to (4, 5)
    // must change the first two numbers and leave 0.5 and 0.25 alone.
    const Vector2f later(4, 5);
    INTERNAL_CALL_SetTextureScale(self, Str("_MainTex"), &later);
    Internal_GetTextureScaleAndOffset(self, Str("_MainTex"), &st);
    EXPECT_EQ(st, Vector4f(4, 5, 0.5f, 0.25f));
    // Saved properties are keyed by the name's index. Using at() makes a missing entry throw
    // instead of quietly creating a default one.
    const NimboTexEnv& saved = Native(self).GetSavedProperties().m_TexEnvs.at(PropertyName("_MainTex").index);
    EXPECT_EQ(saved.m_Offset, offset);

    // An undeclared name goes to the runtime sheet alone, from (1, 1, 0, 0).
    INTERNAL_CALL_SetTextureOffset(self, Str("_Other"), &offset);
    Internal_GetTextureScaleAndOffset(self, Str("_Other"), &st);
    EXPECT_EQ(st, Vector4f(1, 1, 0.5f, 0.25f));
    EXPECT_EQ(Native(self).GetSavedProperties().m_TexEnvs.count(PropertyName("_Other").index), 0u);
}

TEST_F(MaterialBindingsTest, ValuesTagsQueueAndPassesGoThroughTheMaterial)
{
    using namespace MaterialBindings;
    ScriptingObjectPtr self = NewMaterial(m_Lit);
    // "_Glow" is not among the properties of Test/Lit, yet its value must read back, and at the
    // end of the test it must also survive a copy to another material.
    SetFloat(self, Str("_Glow"), 0.75f);
    EXPECT_EQ(GetFloat(self, Str("_Glow")), 0.75f);
    EXPECT_EQ(HasProperty(self, Str("_Color")), 1);
    EXPECT_EQ(HasProperty(self, Str("_Missing")), 0);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // One element off the identity is enough to tell the stored matrix from a default identity or
    // zero matrix.
    matrix.Get(0, 3) = 7;
    INTERNAL_CALL_SetMatrix(self, Str("_M"), &matrix);
    Matrix4x4f back;
    INTERNAL_CALL_GetMatrix(self, Str("_M"), &back);
    EXPECT_EQ(back.Get(0, 3), 7);

    // The pass carries no such tag, so the caller's default comes back until an override is set.
    EXPECT_EQ(Read(GetTag(self, Str("RenderType"), false, Str("none"))), "none");
    SetOverrideTag(self, Str("RenderType"), Str("Opaque"));
    EXPECT_EQ(Read(GetTag(self, Str("RenderType"), false, Str("none"))), "Opaque");

    set_renderQueue(self, 2450);
    EXPECT_EQ(get_renderQueue(self), 2450);
    set_globalIlluminationFlags(self, 2);
    EXPECT_EQ(get_globalIlluminationFlags(self), 2);

    EXPECT_EQ(get_passCount(self), 1);
    EXPECT_EQ(Read(GetPassName(self, 0)), "FORWARD");
    EXPECT_EQ(FindPass(self, Str("FORWARD")), 0);
    {
        // The capture lives in its own block, so it ends before SetPass runs. Index 5 on a
        // material with one pass gives an empty name and a logged message, not an exception.
        LogCapture log;
        EXPECT_EQ(Read(GetPassName(self, 5)), "");
        EXPECT_TRUE(log.Contains("Trying to access pass 5, but material 'Test/Lit' has only 1 passes."));
    }
    EXPECT_EQ(SetPass(self, 0), 1);

    ScriptingObjectPtr other = NewMaterial(m_Lit);
    // The destination comes first, so values flow from self into other.
    CopyPropertiesFromMaterial(other, self);
    EXPECT_EQ(GetFloat(other, Str("_Glow")), 0.75f);
}
} // namespace

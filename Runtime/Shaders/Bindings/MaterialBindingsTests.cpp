// The material's script calls entered natively, with wrappers and strings of a test double: a
// wrapper is a box holding its native object, a managed string is its UTF-8 text.
#include "Runtime/Shaders/Bindings/MaterialBindings.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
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
const bool s_ShaderClassesAdded = (AddClassListRegistrar(&RegisterShaderClasses), true);

struct Box
{
    // Null until attachWrapper binds an object, so a box straight from NewWrapper also serves as a
    // script object whose material is gone.
    Object* native = nullptr;
};
// A deque, because handles are raw addresses of its elements: emplace_back leaves existing
// elements where they are, while a growing vector would move them and leave every earlier handle
// dangling.
std::deque<Box> s_Boxes;
// Stable addresses matter here too: a short string may keep its characters inside the string
// object, so moving it would invalidate the c_str pointer already handed out. Nothing clears
// either deque, so handles stay valid across tests.
std::deque<std::string> s_Strings;

// Copies the text first, so the handle doesn't depend on how long the argument lives. The
// const_cast only satisfies the handle type; the characters are read, not written.
ICallString Str(const char* text)
{
    s_Strings.emplace_back(text);
    return ICallString{reinterpret_cast<ScriptingStringPtr>(const_cast<char*>(s_Strings.back().c_str()))};
}

// Maps a null handle to a visible text, so an expectation of "" tells an empty managed string from
// no string at all.
std::string Read(ScriptingStringPtr string)
{
    return string != nullptr ? reinterpret_cast<const char*>(string) : "(null)";
}

// A fresh wrapper, as the managed constructor hands its object to the internal call.
int32_t Id(const char* name)
{
    // The calls that take a nameID want this index, while the texture scale, texture offset and
    // tag calls take the name as a string.
    return PropertyName(name).index;
}

ScriptingObjectPtr NewWrapper()
{
    s_Boxes.emplace_back();
    return reinterpret_cast<ScriptingObjectPtr>(&s_Boxes.back());
}

// Runs the call and returns the kind of scripting exception it raised. The value returned when
// nothing was raised equals the kind the tests expect, so only ADD_FAILURE makes that case fail. A
// C++ exception of another type passes through uncaught.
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
    ADD_FAILURE() << "nothing raised";
    return ScriptingExceptionKind::kNullReference;
}

class MaterialBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_ShaderClassesAdded);
        // Saved by value before the table is overwritten through the reference below; TearDown
        // assigns the copies back.
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        m_PreviousStrings = GetScriptingStringRuntime();
        ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
        wrappers.createWrapper = [](Object*) { return NewWrapper(); };
        wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) { return reinterpret_cast<Box*>(wrapper)->native; };
        // Links both directions: the box finds its native object, and the object remembers its
        // wrapper. The second link is what GetCachedScriptingObject returns in the constructor
        // test.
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
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        InitShaderGlobals();
        // Installed before the error shader exists, then filled in on the next line. The call
        // hands back the manager it replaced, which TearDown reinstalls.
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {});
        using namespace ShaderBuilder;
        // The properties decide what the tests see as declared: _Color and _MainTex are known to
        // this shader, while names such as _Glow, _Level or _Other are not.
        m_Lit = MakeShader("Test/Lit",
                           {MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
                            MakeTextureProperty("_MainTex", "Albedo", "white", 2)});
        // Registers the name with the mapper, so the test that creates a material from the string
        // "Test/Lit" uses a name that does belong to a shader and still has to get the error
        // shader.
        m_Mapper->AddShader(m_Lit, "Test/Lit");
    }
    void TearDown() override
    {
        // Tests keep no list of their materials, so every live one is looked up by type. They are
        // gathered into an array first, so the deletions don't disturb the search, and go before
        // the shaders they refer to.
        dynamic_array<Object*> materials(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), materials);
        for (Object* material : materials)
            DeleteObjectImmediate(material);
        // Cleared before the mapper is deleted, so the manager context never holds a pointer to a
        // dead object.
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        DeleteObjectImmediate(m_Mapper);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        // The scope was built on a reference to the device, so it has to end first.
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
        // Put back last, so the deletions above still run with the tables that made the wrappers.
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        GetScriptingStringRuntime() = m_PreviousStrings;
    }

    // Builds a shader with a single pass named FORWARD, which is why the tests see a pass count of
    // 1 and only index 0 as valid. The properties replace the parsed form's list before the two
    // load steps run, so loading sees them. The shader is recorded for deletion in TearDown.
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
    // Dereferences without a check, so self must be bound to a living material.
    static Material& Native(ScriptingObjectPtr self) { return *ScriptingObjectToNative<Material>(self); }

    ScriptingWrapperRuntime m_PreviousWrappers;
    ScriptingStringRuntime m_PreviousStrings;
    CorePlayerSettings m_Settings;
    std::unique_ptr<RecordingGfxDevice> m_Device;
    // Declared after m_Device, so it is also destroyed before the device should the fixture end
    // without TearDown's resets.
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    Shader* m_Lit = nullptr;
};

TEST_F(MaterialBindingsTest, TheConstructorsBindANewMaterialToTheScriptObject)
{
    using namespace MaterialBindings;
    ScriptingObjectPtr lit = NewMaterial(m_Lit);
    EXPECT_STREQ(Native(lit).GetName(), "Test/Lit");
    EXPECT_EQ(get_shader(lit), ScriptingWrapperFor(m_Lit));
    EXPECT_EQ(Native(lit).GetCachedScriptingObject(), lit);

    const ColorRGBAf red(1, 0, 0, 1);
    INTERNAL_CALL_SetColor(lit, Id("_Color"), &red);
    EnableKeyword(lit, Str("ON"));
    ScriptingObjectPtr copy = NewWrapper();
    Internal_CreateWithMaterial(copy, lit);
    // Red differs from the shader's white default, so reading it from the copy shows that the
    // source's value was carried over, not just its shader.
    ColorRGBAf read;
    INTERNAL_CALL_GetColor(copy, Id("_Color"), &read);
    EXPECT_TRUE(read.r == 1 && read.g == 0 && read.b == 0 && read.a == 1);
    EXPECT_TRUE(IsKeywordEnabled(copy, Str("ON")));
    EXPECT_NE(&Native(copy), &Native(lit));

    // Shader source is not compiled: any text gives the error shader, with the error.
    ScriptingObjectPtr unknown = NewWrapper();
    {
        LogCapture log;
        Internal_CreateWithString(unknown, Str("Test/Lit"));
        EXPECT_TRUE(log.Contains("Trying to create a material from string - this is no longer supported."));
    }
    EXPECT_EQ(get_shader(unknown), ScriptingWrapperFor(m_Builtins.errorShader));

    // Keywords set on the copy stay off the source.
    EnableKeyword(copy, Str("COPY_ONLY"));
    EXPECT_FALSE(IsKeywordEnabled(lit, Str("COPY_ONLY")));
    EXPECT_TRUE(IsKeywordEnabled(copy, Str("COPY_ONLY")));

    set_shader(unknown, ScriptingWrapperFor(m_Lit));
    EXPECT_EQ(Native(unknown).GetShader(), m_Lit);

    // The wrapper is fresh and valid in both calls, so the exception can only come from the null
    // source or shader.
    EXPECT_EQ(RaisedBy([&] { Internal_CreateWithMaterial(NewWrapper(), nullptr); }),
              ScriptingExceptionKind::kNullReference);
    EXPECT_EQ(RaisedBy([&] { Internal_CreateWithShader(NewWrapper(), nullptr); }),
              ScriptingExceptionKind::kNullReference);
    {
        // Logged before the self test: a dead self with a null source raises nothing.
        LogCapture log;
        CopyPropertiesFromMaterial(NewWrapper(), nullptr);
        EXPECT_TRUE(log.Contains("Trying to copy properties from null material."));
    }
    // A script object whose material is gone.
    EXPECT_EQ(RaisedBy([&] { GetFloat(NewWrapper(), Id("_Color")); }), ScriptingExceptionKind::kNullReference);
    // The other way to have no material: the handle itself is null, rather than a wrapper with
    // nothing behind it.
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
    // Scale and offset share one vector, scale in x and y, offset in z and w. Setting the scale
    // again with an offset in place must turn (2, 3, 0.5, 0.25) into (4, 5, 0.5, 0.25).
    const Vector2f later(4, 5);
    INTERNAL_CALL_SetTextureScale(self, Str("_MainTex"), &later);
    Internal_GetTextureScaleAndOffset(self, Str("_MainTex"), &st);
    EXPECT_EQ(st, Vector4f(4, 5, 0.5f, 0.25f));
    // For a declared texture the value also reaches the saved properties. The at() call throws if
    // the entry is absent, so this line checks that it exists before the offset is compared.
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
    SetFloat(self, Id("_Glow"), 0.75f);
    EXPECT_EQ(GetFloat(self, Id("_Glow")), 0.75f);
    EXPECT_EQ(HasProperty(self, Id("_Color")), 1);
    EXPECT_EQ(HasProperty(self, Id("_Missing")), 0);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // This element is 0 in an identity matrix, so a getter that returned a plain identity would
    // not pass.
    matrix.Get(0, 3) = 7;
    INTERNAL_CALL_SetMatrix(self, Id("_M"), &matrix);
    Matrix4x4f back;
    INTERNAL_CALL_GetMatrix(self, Id("_M"), &back);
    EXPECT_EQ(back.Get(0, 3), 7);

    // With no such tag found, the caller's default comes back; once the override is set, the same
    // call returns the override instead.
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
        LogCapture log;
        // A bad index gives an empty string and a log line, not a null string, which Read would
        // show as "(null)".
        EXPECT_EQ(Read(GetPassName(self, 5)), "");
        EXPECT_TRUE(log.Contains("Trying to access pass 5, but material 'Test/Lit' has only 1 passes."));
    }
    EXPECT_EQ(SetPass(self, 0), 1);
    EXPECT_EQ(GetLastSetPassRecord().shader, m_Lit->GetInstanceID());
    EXPECT_NE(GetLastSetPassRecord().pass, nullptr);
    // The values just outside the valid range on both sides, since the only pass is 0.
    for (int pass : {1, -1})
    {
        LogCapture log;
        EXPECT_EQ(SetPass(self, pass), 0);
        EXPECT_TRUE(log.Contains(("Trying to access pass " + std::to_string(pass) +
                                  ", but material 'Test/Lit' subshader (0) has only 1 valid passes.")
                                     .c_str()));
    }
    // The pass is named FORWARD, so the lookup is case sensitive, and a miss is answered with -1.
    EXPECT_EQ(FindPass(self, Str("forward")), -1);

    // A queue of -1 drops the material's own 2450 and lets the shader's queue show through again.
    set_renderQueue(self, -1);
    EXPECT_EQ(get_renderQueue(self), m_Lit->GetRuntimeShader()->GetRenderQueue());

    ScriptingObjectPtr other = NewMaterial(m_Lit);
    // _Glow isn't declared by the shader, so the copy must carry undeclared values as well.
    CopyPropertiesFromMaterial(other, self);
    EXPECT_EQ(GetFloat(other, Id("_Glow")), 0.75f);
}

// Neither a shader nor an error shader: the pass calls log and answer neutrally.
TEST_F(MaterialBindingsTest, PassCallsOnAMaterialWithoutAnyShaderLogAndAnswerNeutrally)
{
    using namespace MaterialBindings;
    Material* orphan = Material::CreateObject(AwakeFromLoadMode(4), kMemBaseObject);
    orphan->SetName("Orphan");
    // Order matters: the error shader runtime is released and the builtin pointer cleared before
    // the globals are set up again, so they find no error shader to fall back on. The shader
    // object itself stays in m_Shaders and is still deleted in TearDown.
    ReleaseErrorShaderRuntime();
    m_Builtins.errorShader = nullptr;
    InitShaderGlobals();
    // The material was made natively, so its wrapper comes from the fixture's createWrapper, not
    // from a constructor call.
    ScriptingObjectPtr self = ScriptingWrapperFor(orphan);
    LogCapture log;
    EXPECT_EQ(get_passCount(self), 0);
    EXPECT_EQ(SetPass(self, 0), 0);
    EXPECT_EQ(Read(GetPassName(self, 0)), "");
    EXPECT_EQ(FindPass(self, Str("FORWARD")), -1);
    EXPECT_TRUE(log.Contains("Trying to access pass 0, but material 'Orphan' subshader (0) has only 0 valid passes."));
    EXPECT_TRUE(log.Contains("Trying to access pass 0, but material 'Orphan' has no shader."));
    EXPECT_TRUE(log.Contains("Trying to find pass FORWARD, but material 'Orphan' has no shader."));
}

// t is clamped; a float end lacks counts as 0; only the runtime sheet changes.
TEST_F(MaterialBindingsTest, LerpClampsTAndReadsAbsentEndValuesAsZero)
{
    using namespace MaterialBindings;
    ScriptingObjectPtr start = NewMaterial(m_Lit);
    ScriptingObjectPtr end = NewMaterial(m_Lit);
    SetFloat(start, Id("_Level"), 2.0f);
    SetFloat(end, Id("_Level"), 4.0f);
    SetFloat(start, Id("_OnlyStart"), 8.0f);
    const ColorRGBAf black(0, 0, 0, 0), white(1, 1, 1, 1);
    INTERNAL_CALL_SetColor(start, Id("_Color"), &black);
    INTERNAL_CALL_SetColor(end, Id("_Color"), &white);

    struct Case
    {
        // Worked through for t = 0.25: level is 2 + 0.25 * (4 - 2) = 2.5, onlyStart is 8 + 0.25 *
        // (0 - 8) = 6, and color goes from 0 to 0.25. At 1.5 the result is the end value, at -1
        // the start value.
        float t, level, onlyStart, color;
    } cases[] = {{0.25f, 2.5f, 6.0f, 0.25f}, {1.5f, 4.0f, 0.0f, 1.0f}, {-1.0f, 2.0f, 8.0f, 0.0f}};
    for (const Case& c : cases)
    {
        // A new target for each case, so no result of an earlier blend can satisfy a later check.
        ScriptingObjectPtr self = NewMaterial(m_Lit);
        Lerp(self, start, end, c.t);
        EXPECT_FLOAT_EQ(GetFloat(self, Id("_Level")), c.level) << c.t;
        EXPECT_FLOAT_EQ(GetFloat(self, Id("_OnlyStart")), c.onlyStart) << c.t;
        ColorRGBAf color;
        INTERNAL_CALL_GetColor(self, Id("_Color"), &color);
        // One channel is enough to check, as all four run from 0 to 1 alike.
        EXPECT_FLOAT_EQ(color.g, c.color) << c.t;
        EXPECT_EQ(Native(self).GetSavedProperties().m_Floats.count(Id("_Level")), 0u);
    }
    // Self as its own start.
    Lerp(start, start, end, 0.5f);
    // Halfway from 2 to 4. The target is also an input here, so its old value must be read before
    // being replaced; end must stay at 4.
    EXPECT_FLOAT_EQ(GetFloat(start, Id("_Level")), 3.0f);
    EXPECT_FLOAT_EQ(GetFloat(end, Id("_Level")), 4.0f);

    EXPECT_EQ(RaisedBy([&] { Lerp(start, nullptr, end, 0.5f); }), ScriptingExceptionKind::kNullReference);
    EXPECT_EQ(RaisedBy([&] { Lerp(start, end, nullptr, 0.5f); }), ScriptingExceptionKind::kNullReference);
}
} // namespace

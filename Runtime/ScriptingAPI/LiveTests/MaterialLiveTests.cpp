// The material script calls over the real runtime: a script makes a material from a shader of the
// data folder, sets and reads a colour, the main texture's scale and offset, a keyword and a
// float array, and the native material holds what it set; over shaders of the test's own, the
// pass calls report their errors, Lerp clamps t and copies keep their own keywords.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr const char* kMaterialProbe = "Assembly - Probe.dll";

// Null and an empty string both give "", so a test that expects text also fails on a null answer.
std::string Text(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
}

TEST(MaterialLive, AScriptMakesAMaterialFromAShaderAndSetsItsValues)
{
    InitBuiltinShaderParamNames();
    CorePlayerSettings settings;
    SetPlayerSettingsForTests(&settings);
    CreateGlobalShaderState();
    RecordingGfxDevice device;
    // Declared after the device, so it is destroyed first and the device is no longer current when
    // it goes away.
    ScopedCurrentGfxDevice scope{device};

    PathTablePersistentManager& manager = *GetPersistentManager();
    const core::string managers = GetScriptingDataFolder() + "/globalgamemanagers";
    // The cast gives null when nothing was loaded or when the object has another type, and the
    // assertion below stops on both.
    auto* mapper = dynamic_cast<ScriptMapper*>(
        manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(managers.c_str(), kScriptMapperLocalIdentifier)));
    ASSERT_NE(mapper, nullptr);
    // Lets the script find the shader by its name, "Live/Lit".
    GetManagerContext().SetManager(kManagerScriptMapper, mapper);

    // The name is registered natively and only its index goes to the script, so both sides mean
    // the same property when the array is looked up below.
    FastPropertyName array;
    array.Init("live_MaterialFloats");
    ScriptingInvocation call(kMaterialProbe, "", "Probe", "MaterialRoundTrip");
    call.AddString("Live/Lit");
    call.AddInt(array.index);
    // The numbers are hundredths: 50 25 100 100 is the colour (0.5, 0.25, 1, 1), 200 300 the scale
    // (2, 3) and 50 25 the offset (0.5, 0.25). The native checks below compare the same values.
    EXPECT_EQ(Text(call.Invoke()), "50 25 100 100 200 300 50 25 on LIVE_ON 3/3 same");
    // Empty text here means that the round trip raised nothing.
    ScriptingInvocation take(kMaterialProbe, "", "Probe", "TakeRaised");
    EXPECT_EQ(Text(take.Invoke()), "");

    // The script returns only text, so the native material is found by searching all materials for
    // the shader's name, which it carries as its own.
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Material>(), found);
    Material* material = nullptr;
    for (Object* object : found)
        if (std::string(static_cast<Material*>(object)->GetName()) == "Live/Lit")
            material = static_cast<Material*>(object);
    ASSERT_NE(material, nullptr);
    FastPropertyName color, mainTex;
    color.Init("_Color");
    mainTex.Init("_MainTex");
    const NimboPropertySheet& saved = material->GetSavedProperties();
    // Asserted before at(), which throws for a missing key.
    ASSERT_EQ(saved.m_Colors.count(color.index), 1u);
    const ColorRGBAf kept = saved.m_Colors.at(color.index);
    // Exact comparison is sound because 0.5, 0.25 and 1 have exact float representations.
    EXPECT_TRUE(kept.r == 0.5f && kept.g == 0.25f && kept.b == 1 && kept.a == 1);
    ASSERT_EQ(saved.m_TexEnvs.count(mainTex.index), 1u);
    EXPECT_EQ(saved.m_TexEnvs.at(mainTex.index).m_Scale, Vector2f(2, 3));
    EXPECT_EQ(saved.m_TexEnvs.at(mainTex.index).m_Offset, Vector2f(0.5f, 0.25f));
    EXPECT_EQ(std::string(material->GetShaderKeywordsText().c_str()), "LIVE_ON");
    // The colour and the texture values were read from the saved sheet; the float array is looked
    // up in the runtime sheet of the shared data.
    const ShaderPropertySheet& runtime = material->PeekSharedData()->properties;
    const int index = runtime.FindFloat(array);
    ASSERT_GE(index, 0);
    EXPECT_EQ(runtime.GetArrayInfo(index).size, 3);

    DestroyObjectChecked(material, true);
    // This mapper was loaded through the persistent manager and not produced by the test, so it is
    // only taken out of the slot and not destroyed.
    GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
    DestroyGlobalShaderState();
    // The settings are a local of this test, so the global pointer must be cleared before they go
    // out of scope.
    SetPlayerSettingsForTests(nullptr);
}
// Shaders, their mapper and the error shader of the test's own: nothing another test destroys.
class MaterialChecksLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitBuiltinShaderParamNames();
        SetPlayerSettingsForTests(&m_Settings);
        CreateGlobalShaderState();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        // The material made from a string in the copies test ends up on this shader, as its answer
        // shows. It is not added to the mapper and is supplied through m_Builtins instead.
        m_Builtins.errorShader = MakeChecksShader("Hidden/InternalErrorShader", {});
        using namespace ShaderBuilder;
        Shader* lit = MakeChecksShader("Live/ChecksLit",
                                       {MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1)});
        m_Mapper->AddShader(lit, "Live/ChecksLit");
    }
    // Materials go first, because they are recognised by their shader and the shaders must still
    // exist for that. The mapper and the shaders follow, and then the global state is put back.
    void TearDown() override
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<Material>(), found);
        // Destroys the materials that have no shader or one of this fixture's shaders; a material
        // on another shader may belong to another test and is left alone.
        for (Object* object : found)
            if (static_cast<Material*>(object)->GetShader() == nullptr ||
                std::find(m_Shaders.begin(), m_Shaders.end(), static_cast<Material*>(object)->GetShader()) !=
                    m_Shaders.end())
                DestroyObjectChecked(object, true);
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        DestroyObjectChecked(m_Mapper, true);
        for (Shader* shader : m_Shaders)
            DestroyObjectChecked(shader, true);
        ReleaseErrorShaderRuntime();
        // m_Builtins dies with the fixture, so the previous manager must be back in place by then.
        SetBuiltinResourceManager(m_Previous);
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
    }
    // Makes a shader with a single pass. The properties are placed in the parsed form before the
    // two load steps, so that these already see them. The shader is recorded in m_Shaders, which
    // TearDown uses both to pick out materials and to destroy the shaders.
    Shader* MakeChecksShader(const char* name, std::vector<SerializedProperty> properties)
    {
        Shader* shader = MakeParsedShader(name, {ShaderBuilder::MakeTestPass("FORWARD", "ForwardBase")});
        shader->GetParsedForm()->m_PropInfo.m_Props = std::move(properties);
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Shaders.push_back(shader);
        return shader;
    }
    static std::string Run(const char* method)
    {
        ScriptingInvocation call(kMaterialProbe, "", "Probe", method);
        call.AddString("Live/ChecksLit");
        return Text(call.Invoke());
    }
    // Called after Run and checked before the answer, so that an exception shows with its own text
    // and not merely as a wrong answer.
    static std::string Raised()
    {
        ScriptingInvocation take(kMaterialProbe, "", "Probe", "TakeRaised");
        return Text(take.Invoke());
    }

    CorePlayerSettings m_Settings;
    RecordingGfxDevice m_Device;
    // Must stay below m_Device: members are initialised in declaration order and destroyed in
    // reverse, so the device outlives the scope that makes it current.
    ScopedCurrentGfxDevice m_Scope{m_Device};
    ScriptMapper* m_Mapper = nullptr;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
};

TEST_F(MaterialChecksLive, PassCallsReportOutOfRangePassesAndFindNamesExactly)
{
    LogCapture log;
    const std::string answer = Run("MaterialPasses");
    EXPECT_EQ(Raised(), "");
    // The shader has 1 pass, so its only valid index is 0 and asking for pass 1 is already out of
    // range, as the logged message says. A name that is found gives 0 and one that is not gives
    // -1.
    EXPECT_EQ(answer, "1 False True 0 -1 3100 True");
    EXPECT_TRUE(
        log.Contains("Trying to access pass 1, but material 'Live/ChecksLit' subshader (0) has only 1 valid passes."));
}

TEST_F(MaterialChecksLive, LerpClampsCopiesFromNullLogAndCopiesKeepTheirOwnKeywords)
{
    LogCapture log;
    const std::string answer = Run("MaterialCopies");
    EXPECT_EQ(Raised(), "");
    // The two halves of False/True differ because changing a keyword on one material does not
    // reach the other.
    EXPECT_EQ(answer, "6/6 True Hidden/InternalErrorShader False/True");
    // The null source and the creation from a string are only logged; the empty Raised above shows
    // that neither throws.
    EXPECT_TRUE(log.Contains("Trying to copy properties from null material."));
    EXPECT_TRUE(log.Contains("Trying to create a material from string - this is no longer supported."));
}
} // namespace

// The shader script calls over the real runtime (the environment of this executable starts it
// and binds the internal calls): a script reads global values and keywords, and sets and reads
// the global arrays and a property block's arrays, as arrays and as lists; it finds a shader of
// the data folder by name and sets its LOD limits.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Properties/FastPropertyNameTestSupport.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Shaders/ShaderWarmupDeviceTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

namespace
{
constexpr const char* kShaderProbe = "Assembly - Probe.dll";

int32_t Id(const char* text)
{
    return PropertyName(text).index;
}

FastPropertyName NameOf(int32_t id)
{
    FastPropertyName name;
    name.index = id;
    return name;
}

class ShaderLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitBuiltinShaderParamNames();
        SetPlayerSettingsForTests(&settings);
        CreateGlobalShaderState();
        Raised();
    }
    void TearDown() override
    {
        DestroyGlobalShaderState();
        SetPlayerSettingsForTests(nullptr);
    }

    // The data folder's ScriptMapper, loaded through the persistent manager.
    static ScriptMapper* LoadFolderScriptMapper()
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const core::string managers = GetScriptingDataFolder() + "/globalgamemanagers";
        return dynamic_cast<ScriptMapper*>(
            manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(managers.c_str(), kScriptMapperLocalIdentifier)));
    }
    static std::string Text(ScriptingObjectPtr result)
    {
        return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "";
    }
    static std::string Raised()
    {
        ScriptingInvocation take(kShaderProbe, "", "Probe", "TakeRaised");
        return Text(take.Invoke());
    }
    // The probe's flat float array as numbers joined by spaces; "null" for none.
    static std::string Numbers(ScriptingObjectPtr result)
    {
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(result);
        if (array == nullptr)
            return "null";
        std::string text;
        for (size_t i = 0; i < GetScriptingArrayLength(array); ++i)
        {
            float value;
            std::memcpy(&value, ScriptingArrayElementAddress(array, i, 4), 4);
            char number[32];
            std::snprintf(number, sizeof(number), "%g", value);
            text += (i == 0 ? "" : " ") + std::string(number);
        }
        return text;
    }
    static std::string Call(const char* method, std::initializer_list<int> ints)
    {
        ScriptingInvocation call(kShaderProbe, "", "Probe", method);
        for (int value : ints)
            call.AddInt(value);
        return Numbers(call.Invoke());
    }
    static void SetFloats(int32_t id, int count, bool asList)
    {
        ScriptingInvocation call(kShaderProbe, "", "Probe", "SetGlobalFloats");
        call.AddInt(id);
        call.AddInt(count);
        call.AddBoolean(asList);
        call.Invoke();
    }
    static ShaderPropertySheet& Global() { return GetGlobalShaderState()->properties; }

    CorePlayerSettings settings;
    RecordingGfxDevice device;
    ScopedCurrentGfxDevice scope{device};
};

TEST_F(ShaderLive, AScriptReadsGlobalValuesAndSwitchesKeywords)
{
    // Float, int, vector, colour, matrix (diagonal, translation), 1 for a null texture.
    const int32_t never = Id("live_NeverSet");
    EXPECT_EQ(Call("ShaderGlobalReads", {never, never, never, never}), "0 0 0 0 0 0 0 0 0 0 1 1 1 1 0 0 0 1");

    // Stored values come back unconverted although the project renders in linear space; the
    // built-in time vector is the device's.
    settings.m_ActiveColorSpace = 1;
    Global().SetFloat(PropertyName("live_Float"), -2.75f);
    Global().SetVector(PropertyName("live_Tint"), Vector4f(0.5f, 0.25f, 1, 1));
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.m_Data[12] = 7;
    Global().SetMatrix(PropertyName("live_Matrix"), matrix);
    EXPECT_EQ(Call("ShaderGlobalReads", {Id("live_Float"), Id("live_Tint"), Id("live_Matrix"), never}),
              "-2.75 -2 0.5 0.25 1 1 0.5 0.25 1 1 1 1 1 1 7 0 0 1");
    device.GetBuiltinParamValues().SetVectorParam(kShaderVecTime, Vector4f(0.05f, 1, 2, 3));
    EXPECT_EQ(Call("ShaderGlobalReads", {never, Id("_Time"), never, never}),
              "0 0 0.05 1 2 3 0.05 1 2 3 1 1 1 1 0 0 0 1");

    ScriptingInvocation keyword(kShaderProbe, "", "Probe", "ShaderKeyword");
    keyword.AddString("LIVE_KEYWORD_ON");
    EXPECT_EQ(Numbers(keyword.Invoke()), "0 1 0");
    EXPECT_EQ(Raised(), "");
}

// Built-in ids go to the device, others to the global sheet.
TEST_F(ShaderLive, AScriptWritesGlobalValues)
{
    ScriptingInvocation sheetWrites(kShaderProbe, "", "Probe", "ShaderGlobalWrites");
    sheetWrites.AddInt(Id("live_WFloat"));
    sheetWrites.AddInt(Id("live_WTint"));
    sheetWrites.AddInt(Id("live_WMatrix"));
    sheetWrites.Invoke();
    EXPECT_EQ(Raised(), "");
    EXPECT_EQ(GetGlobalFloat(Id("live_WFloat")), 1.5f);
    EXPECT_EQ(GetGlobalVector(Id("live_WTint")).w, 4.0f);
    EXPECT_EQ(GetGlobalMatrix(Id("live_WMatrix")).m_Data[13], 13.0f);
    EXPECT_GE(Global().FindTexture(PropertyName("live_WFloat")), 0);

    const int countBefore = Global().GetPropertyCount();
    ScriptingInvocation deviceWrites(kShaderProbe, "", "Probe", "ShaderGlobalWrites");
    deviceWrites.AddInt(Id("live_WFloat"));
    deviceWrites.AddInt(Id("_Time"));
    deviceWrites.AddInt(Id("glstate_matrix_projection"));
    deviceWrites.Invoke();
    EXPECT_EQ(device.GetBuiltinParamValues().GetVectorParam(kShaderVecTime).y, 2.0f);
    EXPECT_EQ(device.GetBuiltinParamValues().GetMatrixParam(kShaderMatProjection).m_Data[7], 7.0f);
    EXPECT_EQ(Global().GetPropertyCount(), countBefore);
}

TEST_F(ShaderLive, GlobalFloatArraysGoBothWaysAndFillLists)
{
    const int32_t single = Id("live_Single");
    Global().SetFloat(NameOf(single), 4.0f);
    EXPECT_EQ(Call("GetGlobalFloats", {single}), "null");

    const int32_t five = Id("live_Five");
    SetFloats(five, 5, false);
    EXPECT_EQ(Call("GetGlobalFloats", {five}), "1 2 3 4 5");
    // A list sets only its counted elements; a shorter one overwrites the first ones.
    SetFloats(five, 2, true);
    EXPECT_EQ(Call("GetGlobalFloats", {five}), "1 2 3 4 5");
    Global().SetArrayProperty(NameOf(five), kShaderPropertyFloat, nullptr, 4, 1);
    EXPECT_EQ(Call("GetGlobalFloats", {five}), "0 2 3 4 5");

    // The list keeps its backing array of capacity 8 and takes the size; an absent name empties it.
    EXPECT_EQ(Call("FillGlobalFloatList", {five}), "5 8 1 0 2 3 4 5");
    EXPECT_EQ(Call("FillGlobalFloatList", {Id("live_Absent")}), "0 8 1");
    EXPECT_EQ(Call("FillGlobalFloatList", {single}), "0 8 1");
    EXPECT_EQ(Raised(), "");
}

TEST_F(ShaderLive, VectorAndMatrixArraysRoundTripAsStored)
{
    settings.m_ActiveColorSpace = 1;
    // A list shorter than the array gets a backing array of exactly its length.
    EXPECT_EQ(Call("GlobalVectorRoundTrip", {Id("live_Colors")}),
              "0.5 0.25 1 2 3 4 5 6 2 2 1 0.5 0.25 1 2 3 4 5 6");
    EXPECT_EQ(Call("GlobalMatrixRoundTrip", {Id("live_Matrices")}), "1 1 1 1 10 20 30 2 2 2 1 20 40 60 2 2 1");
    const int index = Global().FindMatrix(PropertyName("live_Matrices"));
    ASSERT_GE(index, 0);
    EXPECT_EQ(Global().GetArrayInfo(index).size, 2);
    EXPECT_EQ(Raised(), "");
}

TEST_F(ShaderLive, APropertyBlockCarriesArraysUntilDisposed)
{
    EXPECT_EQ(Call("PropertyBlockRoundTrip", {Id("live_BlockFloats"), Id("live_BlockVectors"), Id("live_BlockMatrices")}),
              "1 2 3 3 3 1 1 2 3 4 2 2 2 1 0 0 0 -1");
    EXPECT_EQ(Raised(), "System.NullReferenceException: GetRef");
    // The block's arrays never reach the global sheet.
    EXPECT_FALSE(Global().HasProperty(PropertyName("live_BlockFloats")));
}

TEST_F(ShaderLive, AScriptEditsAndWarmsUpAVariantCollection)
{
    ScriptMapper* mapper = LoadFolderScriptMapper();
    ASSERT_NE(mapper, nullptr);
    GetManagerContext().SetManager(kManagerScriptMapper, mapper);

    testing::internal::CaptureStdout();
    ScriptingInvocation steps(kShaderProbe, "", "Probe", "VariantCollectionSteps");
    steps.AddString("Live/Found");
    EXPECT_EQ(Text(steps.Invoke()), "True False True False False 1/1/False True True 1/0/False 0");
    // The null device draws nothing, so the whole-run warm-up prints nothing.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Raised(), "");
    GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
}

TEST_F(ShaderLive, AScriptFindsAShaderByNameAndSetsTheLODLimits)
{
    ScriptMapper* mapper = LoadFolderScriptMapper();
    ASSERT_NE(mapper, nullptr);
    GetManagerContext().SetManager(kManagerScriptMapper, mapper);

    ScriptingInvocation missing(kShaderProbe, "", "Probe", "ShaderFind");
    missing.AddString("Live/Missing");
    missing.AddInt(150);
    EXPECT_EQ(Text(missing.Invoke()), "null");

    ScriptingInvocation found(kShaderProbe, "", "Probe", "ShaderFind");
    found.AddString("Live/Found");
    found.AddInt(150);
    EXPECT_EQ(Text(found.Invoke()), "supported 2147483647 150");
    Shader* shader = FindShaderByName("Live/Found");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetMaximumLOD(), 150);
    EXPECT_EQ(Shader::GetGlobalMaximumLOD(), 150);
    EXPECT_EQ(Raised(), "");

    // The record of the last SetPass forgets the pass of a shader whose runtime form goes.
    ASSERT_NE(shader->GetRuntimeShader(), nullptr);
    GetLastSetPassRecord() = {shader->GetRuntimeShader()->GetSubShader(0).GetPass(0), shader->GetInstanceID()};
    ScriptingObjectPtr wrapper = ScriptingWrapperFor(shader);
    GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
    DestroyObjectChecked(mapper, true);
    DestroyObjectChecked(shader, true);
    EXPECT_EQ(GetLastSetPassRecord().pass, nullptr);

    ScriptingInvocation destroyed(kShaderProbe, "", "Probe", "ShaderIsSupported");
    destroyed.AddObject(wrapper);
    destroyed.Invoke();
    EXPECT_EQ(Raised().rfind("System.NullReferenceException", 0), 0u);
    Shader::SetGlobalMaximumLOD(INT_MAX);
}
// Null is -1; a short ASCII name, a long name with one wide unit and its ASCII prefix get the ids
// the engine's own binding gives their UTF-8 text.
TEST_F(ShaderLive, PropertyIdsMatchTheEngineBindingAndGlobalIntsTruncate)
{
    const std::string prefix(200, 'p');
    const std::string wide = prefix + "\xc3\xa9" + std::string(99, 'q');
    const int32_t floatId = Id("live_IntFloat");
    ScriptingInvocation call(kShaderProbe, "", "Probe", "PropertyIdsAndGlobals");
    call.AddInt(floatId);
    const std::string expected = "-1 " + std::to_string(Id("_TwelveChars")) + " " + std::to_string(Id(wide.c_str())) +
                                 " " + std::to_string(Id(prefix.c_str())) + " 2 -2 4";
    EXPECT_EQ(Text(call.Invoke()), expected);
    EXPECT_NE(Id(wide.c_str()), Id(prefix.c_str()));
    // Id -1 is no built-in: it lands in the global sheet.
    EXPECT_GE(Global().FindVector(NameOf(-1)), 0);
    EXPECT_EQ(Raised(), "");
}

// A mapper of the test's own holding the current name only.
TEST_F(ShaderLive, FindRetriesALegacyBuiltinNameUnderItsCurrentName)
{
    auto* mapper = static_cast<ScriptMapper*>(
        Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Shader* current =
        MakeParsedShader("Legacy Shaders/Diffuse", {ShaderBuilder::MakeTestPass("FORWARD", "ForwardBase")});
    current->PostLoadThreaded();
    current->AwakeFromLoad(kDefaultAwakeFromLoad);
    mapper->AddShader(current, "Legacy Shaders/Diffuse");
    GetManagerContext().SetManager(kManagerScriptMapper, mapper);

    ScriptingInvocation find(kShaderProbe, "", "Probe", "ShaderFindLegacy");
    find.AddString("Diffuse");
    ASSERT_NE(current->GetRuntimeShader(), nullptr);
    EXPECT_EQ(Text(find.Invoke()), "Legacy Shaders/Diffuse " +
                                       std::to_string(current->GetRuntimeShader()->GetRenderQueue()) + " " +
                                       std::to_string(current->GetMaximumLOD()));
    ScriptingInvocation unknown(kShaderProbe, "", "Probe", "ShaderFindLegacy");
    unknown.AddString("Live/NoSuchLegacy");
    EXPECT_EQ(Text(unknown.Invoke()), "null");
    EXPECT_EQ(Raised(), "");

    GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
    DestroyObjectChecked(mapper, true);
    DestroyObjectChecked(current, true);
}
// On a device with dynamic geometry every loaded shader is drawn once and the counts printed.
TEST_F(ShaderLive, WarmingUpAllShadersFromAScriptPrintsTheCounts)
{
    GraphicsCaps caps;
    caps.maxTexImageUnits = 16;
    WarmupTestDevice warmup(kGfxRendererOpenGLCore, caps);
    ScopedCurrentGfxDevice current{warmup};
    // A loaded shader of the test's own: the counts must not depend on what earlier tests left.
    Shader* loaded = MakeParsedShader("Live/Warmed", {ShaderBuilder::MakeTestPass("FORWARD", "ForwardBase")});
    loaded->PostLoadThreaded();
    loaded->AwakeFromLoad(kDefaultAwakeFromLoad);
    testing::internal::CaptureStdout();
    ScriptingInvocation call(kShaderProbe, "", "Probe", "WarmupAll");
    call.Invoke();
    const std::string printed = testing::internal::GetCapturedStdout();
    DestroyObjectChecked(loaded, true);
    const std::regex line("Shader warmup: [1-9][0-9]* shaders [0-9]+ combinations [0-9]+\\.[0-9]{3}s\n");
    EXPECT_TRUE(std::regex_search(printed, line)) << printed;
    EXPECT_EQ(Raised(), "");
}
} // namespace

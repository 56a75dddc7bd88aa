// A Material record as a serialized file stores it, read with the stream readers (either byte
// order) or the tolerant reader over a stored tree, then awoken, read through its accessors and
// written back, first with whatever shader the record names and then with a fixture shader that
// declares a colour, a float and a texture. Map counts, property names, tag names and keyword
// text all come from the input; every name read is bound, as loading does. The first input byte
// picks the reader: 0 native stream, 1 swapped stream, else a tree blob and data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <string>

namespace
{
GraphicsCaps FuzzCaps()
{
    GraphicsCaps caps;
    caps.maxTexImageUnits = 16;
    caps.npotSupport = 2;
    return caps;
}

// The fixture shader, built once on the recording device.
Shader* StartUp()
{
    static Shader* s_Shader = []
    {
        InitializeObjectModelForFuzzing();
        InitBuiltinShaderParamNames();
        if (ShaderTagRegistry::Get() == nullptr)
            ShaderTagRegistry::RegisterBuiltinTags();
        if (GetShaderKeywordMap() == nullptr)
            RegisterBuiltinKeywords();
        static RecordingGfxDevice s_Device(kGfxRendererNull, FuzzCaps());
        SetCurrentGfxDeviceForThread(&s_Device);
        CreateGlobalShaderState();
        InitShaderGlobals();

        using namespace ShaderBuilder;
        Shader* shader = MakeParsedShader("Fuzz/Material", {MakeTestPass("Base")});
        shader->GetParsedForm()->m_PropInfo.m_Props = {
            MakeProperty("_Color", "Color", kSerializedPropertyColor, 1, 1, 1, 1),
            MakeProperty("_Glossiness", "Smoothness", kSerializedPropertyRange, 0.5f),
            MakeTextureProperty("_MainTex", "Albedo", "white", 2)};
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }();
    return s_Shader;
}

Material* NewMaterial()
{
    return static_cast<Material*>(
        Object::Produce(TypeOf<Material>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

FastPropertyName Name(const char* text)
{
    FastPropertyName name;
    name.Init(text);
    return name;
}

void Exercise(Material& material)
{
    material.AwakeFromLoad(kDefaultAwakeFromLoad);
    material.GetFloat(Name("_Glossiness"));
    material.GetColor(Name("_Color"));
    material.GetTextureScaleAndOffset(Name("_MainTex"));
    material.GetTag("RenderType", false, "");
    material.GetActualRenderQueue();
    material.ComputeCRC();
    if (SharedMaterialData* data = material.AcquireSharedData())
        data->Release();
    dynamic_array<uint8_t> written(kMemSerialization);
    WriteObjectToBuffer(written, material, 0);
}

void WriteSeed(const std::string& folder, const char* name, Material& material)
{
    WriteObjectFuzzSeeds(folder, name, material, sizeof(Material));
    DeleteObjectLocked(&material);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Shader* fixture = StartUp();
    if (size == 0)
        return 0;
    Material* material = NewMaterial();
    FuzzReadObject(*material, data[0], data + 1, data + size);
    Exercise(*material);
    material->SetShader(fixture);
    Exercise(*material);
    DeleteObjectLocked(material);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    Shader* fixture = StartUp();
    Material* plain = Material::CreateMaterial(fixture, 0);
    WriteSeed(folder, "declared_defaults", *plain);

    Material* full = Material::CreateMaterial(fixture, 0);
    full->SetFloat(Name("_Glossiness"), 0.25f);
    full->SetColor(Name("_Color"), ColorRGBAf(0.5f, 0.25f, 1, 1));
    full->SetTextureScaleAndOffset(Name("_MainTex"), Vector2f(2, 2), Vector2f(0.5f, 0));
    full->GetSavedProperties().m_Floats.emplace(Name("_Undeclared").index, 3.0f);
    full->SetShaderKeywords({"_EMISSION", "_ALPHATEST_ON"});
    full->SetOverrideTag("RenderType", "TransparentCutout");
    full->SetCustomRenderQueue(2450);
    full->SetLightmapFlags(2);
    WriteSeed(folder, "values_keywords_and_tags", *full);

    Material* empty = NewMaterial();
    WriteSeed(folder, "never_built", *empty);
}

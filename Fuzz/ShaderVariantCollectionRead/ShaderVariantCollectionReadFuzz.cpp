// A ShaderVariantCollection record, read with the stream readers (either byte order) or the
// tolerant reader over a stored tree, then asked whether it holds variants of the fixture shader
// and warmed up on a recording device that draws; the same bytes are also read as the lightmap
// settings' GI record. Shader references, counts, keyword strings and pass types all come from
// the input; reading registers keyword names up to the keyword limit. The first input byte picks
// the reader: 0 native stream, 1 swapped stream, else a tree blob and data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShaderWarmupDeviceTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <string>

namespace
{
// The fixture shader (a ForwardBase and an Always pass), built once on the recording device.
Shader* StartUp()
{
    static Shader* s_Shader = []
    {
        InitializeObjectModelForFuzzing();
        InitShaderTestGlobals();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2;
        // Kept for the process: its geometry must not outlive the memory manager at exit.
        SetCurrentGfxDeviceForThread(new WarmupTestDevice(kGfxRendererOpenGLCore, caps));
        InitShaderGlobals();

        Shader* shader = static_cast<Shader*>(
            Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        SerializedShader& parsed = *shader->GetParsedForm();
        parsed.m_Name = "Fuzz/Variants";
        shader->SetName("Fuzz/Variants");
        SerializedSubShader subShader;
        subShader.m_Passes.push_back(ShaderBuilder::MakeTestPass("Base", "ForwardBase"));
        subShader.m_Passes.push_back(ShaderBuilder::MakeTestPass("Plain", "Always"));
        parsed.m_SubShaders.push_back(subShader);
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        return shader;
    }();
    return s_Shader;
}

ShaderVariantCollection* NewCollection()
{
    return static_cast<ShaderVariantCollection*>(Object::Produce(
        TypeOf<ShaderVariantCollection>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Shader* fixture = StartUp();
    if (size == 0)
        return 0;
    ShaderVariantCollection* collection = NewCollection();
    FuzzReadObject(*collection, data[0], data + 1, data + size);
    collection->GetShaderCount();
    collection->GetVariantCount();
    for (int passType : {-1, 0, 4, 13})
        collection->ContainsVariant(fixture, passType, {"FUZZ_A", "FUZZ_B"});
    collection->WarmUp();
    // Ends the frame the warm-up chunk belongs to, as the player loop does.
    GetCurrentGfxDevice()->AdvanceDynamicBufferFrame(AdvanceDynamicGeometryFrame());
    // Nothing here reads the warm-up's draw records: kept, they grow by every input for the run.
    static_cast<RecordingGfxDevice*>(GetCurrentGfxDevice())->ClearCalls();
    dynamic_array<uint8_t> written(kMemSerialization);
    WriteObjectToBuffer(written, *collection, 0);
    DeleteObjectLocked(collection);

    Object* lightmaps =
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    FuzzReadObject(*lightmaps, data[0], data + 1, data + size);
    static_cast<LightmapSettings*>(lightmaps)->GetGISettings().HasRealtimeEnvironment();
    DeleteObjectLocked(lightmaps);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    Shader* fixture = StartUp();
    ShaderVariantCollection* collection = NewCollection();
    collection->AddVariant(fixture, 4, {"FUZZ_A", "FUZZ_B"});
    collection->AddVariant(fixture, 4, {});
    collection->AddVariant(fixture, 0, {"FUZZ_C"});
    WriteObjectFuzzSeeds(folder, "fixture_variants", *collection, sizeof(ShaderVariantCollection));
    DeleteObjectLocked(collection);

    ShaderVariantCollection* empty = NewCollection();
    WriteObjectFuzzSeeds(folder, "empty", *empty, sizeof(ShaderVariantCollection));
    DeleteObjectLocked(empty);

    Object* lightmaps =
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    static_cast<LightmapSettings*>(lightmaps)->GetGISettings().m_EnvironmentLightingMode = 1;
    WriteObjectFuzzSeeds(folder, "gi_settings", *lightmaps, sizeof(LightmapSettings));
    DeleteObjectLocked(lightmaps);
}

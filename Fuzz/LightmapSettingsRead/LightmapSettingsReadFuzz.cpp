// LightmapSettings as a scene file carries them, with their lightmaps, modes, GI settings and
// scene mapping: fuzzed bytes read by the stream reader, the byte-swapping reader or the tolerant
// reader, then merged into the active settings of our own as a scene added without becoming
// active, cut out again, made the active scene's own and handed over on an active-scene change.
// Counts, indices, modes and references all come from the input.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a tree blob and
// data. The rest is the data.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Rendering/LightmapSettings.h"

#include <string>

namespace
{
constexpr int32_t kFuzzActiveScene = 1;
constexpr int32_t kFuzzAddedScene = 2;

LightmapSettings* NewLightmapSettings()
{
    auto* settings = static_cast<LightmapSettings*>(
        Object::Produce(TypeOf<LightmapSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    settings->Reset();
    return settings;
}

// Two lightmaps (one naming an object that is not there) and a mapping of one system with two
// renderers and one atlas.
void FillLightmapSettings(LightmapSettings& settings, uint8_t tag)
{
    dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
    lightmaps.resize_initialized(2);
    lightmaps[1].m_Lightmap = PPtr<Texture2D>::FromInstanceID(4242);
    settings.SetLightmaps(lightmaps);
    settings.GetGISettings().m_EnvironmentLightingMode = 1;
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.rendererSize = 2;
    system.inputSystemHash.bytes[0] = tag;
    mapping.GetSystems().push_back(system);
    for (int r = 0; r < 2; ++r)
    {
        EnlightenRendererInformation renderer;
        renderer.renderer = PPtr<Object>::FromInstanceID(100 + r);
        renderer.systemId = 0;
        mapping.GetRenderers().push_back(renderer);
    }
    mapping.GetSystemAtlases().push_back({32, system.inputSystemHash, 0});
    mapping.BuildRendererLookup();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    LightmapSettings* loaded = NewLightmapSettings();
    FuzzReadObject(*loaded, data[0], data + 1, data + size);
    loaded->UpdateRenderData();
    loaded->GetLightmapDecodeValues();

    LightmapSettings* active = NewLightmapSettings();
    FillLightmapSettings(*active, 7);
    Object* const previous = GetManagerFromContext(kManagerLightmapSettings);
    GetManagerContext().SetManager(kManagerLightmapSettings, active);
    LightmapSettingsOnSceneLoaded(kFuzzActiveScene, nullptr, 0, 0);
    Object* objects[] = {loaded};
    LightmapSettingsOnSceneLoaded(kFuzzAddedScene, objects, 1, 1);
    LightmapSettingsOnSceneUnloaded(kFuzzActiveScene);
    LightmapSettingsOnSceneUnloaded(kFuzzAddedScene);
    // The loaded settings as an active scene's own, then taking over the merged state.
    loaded->OnBecameActiveScene(kFuzzAddedScene);
    loaded->OnSceneUnloaded(kFuzzAddedScene);
    LightmapSettingsOnActiveSceneChanged(active, loaded);
    GetManagerContext().SetManager(kManagerLightmapSettings, previous);

    dynamic_array<uint8_t> written(kMemSerialization);
    MemoryCacheWriter sink(written);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    loaded->VirtualTransfer(writer);
    writer.CompleteWriting();
    DeleteObjectLocked(loaded);
    DeleteObjectLocked(active);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    LightmapSettings* settings = NewLightmapSettings();
    FillLightmapSettings(*settings, 3);
    WriteObjectFuzzSeeds(folder, "lightmaps_and_mapping", *settings, sizeof(LightmapSettings));
    DeleteObjectLocked(settings);
    LightmapSettings* empty = NewLightmapSettings();
    WriteObjectFuzzSeeds(folder, "default", *empty, sizeof(LightmapSettings));
    DeleteObjectLocked(empty);
}

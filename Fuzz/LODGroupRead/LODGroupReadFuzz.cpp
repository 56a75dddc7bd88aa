// A LODGroup as a scene file stores it, read into a group on an active game object with the
// stream readers (either byte order) or the tolerant reader over a stored tree (native or
// byte-swapped data, version-1 levels included), checked and awoken as after a load, so that it
// registers with the global LOD group manager and claims what its levels name among three live
// mesh renderers; then one culling preparation per camera kind, a forced level and its bounds.
// The first byte picks the reader (its low two bits: 0 native stream, 1 swapped stream, 2 a tree
// blob and data, 3 the same with swapped data).
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/LODGroup.h"
#include "Runtime/Meshes/LODGroupManager.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/StoredLODGroupTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Tools/DataFolderBuilder/GameFolderJson.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr InstanceID kFuzzCamera = 0x7F00;

// Made first in every process, so seeds and inputs name the same renderers.
const std::vector<Renderer*>& LiveRenderers()
{
    static const std::vector<Renderer*> s_Renderers = [] {
        Mesh* mesh = MakeBuilderMesh("fuzz quad");
        std::vector<Renderer*> renderers;
        for (int i = 0; i < 3; ++i)
        {
            GameObject* go = CreateGameObject("Level", true, 0, "Transform", "MeshFilter", "MeshRenderer", nullptr);
            static_cast<MeshFilter*>(go->QueryComponentByType(MeshFilter::s_TypeRecord))
                ->SetSharedMesh(mesh->GetInstanceID());
            renderers.push_back(static_cast<Renderer*>(go->QueryComponentByType(MeshRenderer::s_TypeRecord)));
        }
        return renderers;
    }();
    return s_Renderers;
}

void Initialize()
{
    InitializeObjectModelForFuzzing();
    LiveRenderers();
}

void WriteTreeSeed(const std::string& folder, const std::string& name, const TypeTree& tree,
                   const dynamic_array<uint8_t>& bytes)
{
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name, safe.bytes);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    Initialize();
    const std::vector<Renderer*>& renderers = LiveRenderers();
    GameObject* root = CreateGameObject("Seed", true, 0, "Transform", nullptr);
    // As the data-folder builder writes them, from their text: three levels over the renderers (one
    // shared by two levels) with a cross-fade, and a percentage-fading, animated, disabled group.
    const char* texts[] = {
        R"({"m_FadeMode": 1, "m_LODs": [
               {"screenRelativeHeight": 0.6, "fadeTransitionWidth": 0.5, "renderers": [{"renderer": "0"}]},
               {"screenRelativeHeight": 0.3, "fadeTransitionWidth": 0.25,
                "renderers": [{"renderer": "1"}, {"renderer": "0"}]},
               {"screenRelativeHeight": 0.1, "renderers": [{"renderer": "2"}]}]})",
        R"({"m_FadeMode": 2, "m_AnimateCrossFading": true, "m_Enabled": false, "m_Size": 3,
            "m_LocalReferencePoint": [0.5, 1, 0], "m_LODs": [
               {"screenRelativeHeight": 0.8, "renderers": [{"renderer": "2"}]},
               {"screenRelativeHeight": 0.4, "renderers": [{"renderer": "1"}]},
               {"screenRelativeHeight": 0.2, "renderers": [{"renderer": "0"}]},
               {"screenRelativeHeight": 0.05, "renderers": []}]})"};
    // The renderers by their index.
    const GameReferenceResolver resolve = [&](const GameJsonValue& value, const char*, int32_t& id, core::string&) {
        for (size_t i = 0; i < renderers.size(); ++i)
            if (value.text == core::string(std::to_string(i).c_str()))
                return (id = renderers[i]->GetInstanceID()), true;
        return false;
    };
    // Made on the root while it is inactive, so that reading them claims no renderer.
    root->SetSelfActiveInternal(false);
    for (size_t i = 0; i < std::size(texts); ++i)
    {
        auto* group = static_cast<LODGroup*>(AddComponentUnchecked(*root, LODGroup::kPersistentTypeID));
        GameJsonValue text;
        core::string parseError;
        GameFolderError failure;
        if (group != nullptr && ParseGameJson(texts[i], std::strlen(texts[i]), text, parseError) &&
            ReadObjectDescription(*group, text, {}, resolve, failure))
            WriteObjectFuzzSeeds(folder, "lodgroup" + std::to_string(i), *group, sizeof(LODGroup));
    }
    DestroyObjectChecked(root, false);

    // Version-1 levels, which the tolerant reader upgrades.
    StoredLODGroupV1 old;
    for (float height : {0.7f, 0.2f})
    {
        StoredLODStruct50 level;
        level.screenRelativeHeight = height;
        level.fadeMode = 1;
        level.fadeTransitionWidth = 0.3f;
        level.renderers.push_back({PPtr<Renderer>(renderers[height > 0.5f ? 0 : 1])});
        old.levels.push_back(level);
    }
    StoredForm stored;
    MakeStoredForm(old, stored);
    WriteTreeSeed(folder, "lodgroup-version1-tree", stored.tree, stored.bytes);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Initialize();
    if (size == 0)
        return 0;
    GameObject* go = CreateGameObject("Fuzzed", true, 0, "Transform", "LODGroup", nullptr);
    auto* group = static_cast<LODGroup*>(go->QueryComponentByType(LODGroup::s_TypeRecord));
    if (group == nullptr)
        return 0;
    // The stored owner reference names nothing of this process; the group stays on its object.
    GameObject* owner = group->GetGameObjectPtr();
    FuzzReadObjectEitherOrder(*group, data[0] & 3, data + 1, data + size);
    group->SetGameObjectInternal(owner);
    group->CheckConsistency();
    group->AwakeFromLoad(kDefaultAwakeFromLoad);

    LODGroupManager& manager = *GetLODGroupManager();
    static double s_Now = 0.0;
    LODParameters perspective;
    perspective.fieldOfView = 60.0f;
    perspective.cameraPosition = Vector3f(0.0f, 0.0f, -2.0f);
    LODParameters orthographic;
    orthographic.isOrthographic = 1;
    orthographic.orthoSize = 1.5f;
    for (const LODParameters& parameters : {perspective, orthographic})
    {
        s_Now += 1.0;
        const LODDataArray lod = manager.GetLODDataForCamera(parameters, kFuzzCamera, 0.02f, s_Now);
        manager.RemoveStaleCameraData(kFuzzCamera, s_Now);
        const int index = group->GetLODGroupIndex();
        if (index > 0 && index < lod.count)
            for (Renderer* renderer : group->GetCachedRenderers())
            {
                uint32_t groupIndex = 0;
                uint32_t mask = 0;
                group->GetLODGroupIndexAndMask(*renderer, groupIndex, mask);
                CalculateLODFade(mask, lod.masks[index], lod.fades[index]);
            }
    }
    group->ForceLOD(group->GetLODCount() > 0 ? 0 : -1);
    group->RecalculateBounds();
    group->CalculateMeshBounds();
    DestroyObjectChecked(go, false);
    return 0;
}

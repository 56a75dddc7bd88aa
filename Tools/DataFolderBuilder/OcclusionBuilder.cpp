#include "Tools/DataFolderBuilder/OcclusionBuilder.h"

#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Runtime/Rendering/OcclusionCullingInterface.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

namespace
{
bool FailOcclusion(core::string* error, const core::string& message)
{
    if (error != nullptr)
        *error = message;
    return false;
}

template <typename T>
T* AddHiddenComponent(GameObject& owner)
{
    // Added while the root is inactive, so that building registers nothing.
    const bool active = owner.IsSelfActive();
    owner.SetSelfActiveInternal(false);
    Component* component = AddComponentUnchecked(owner, T::kPersistentID);
    owner.SetSelfActiveInternal(active);
    return static_cast<T*>(component);
}
} // namespace

bool AddLevelOcclusion(const DataFolderOcclusion& described, const std::vector<GameObject*>& roots,
                       const std::vector<Renderer*>& meshRenderers, SerializedFileBuilder& level, int64_t& next,
                       std::vector<Object*>& made, core::string* error)
{
    auto* settings = static_cast<OcclusionCullingSettings*>(
        Object::Produce(TypeOf<OcclusionCullingSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    auto* data = static_cast<OcclusionCullingData*>(
        Object::Produce(TypeOf<OcclusionCullingData>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    made.push_back(settings);
    made.push_back(data);
    if (settings == nullptr || data == nullptr)
        return FailOcclusion(error, "Could not make the occlusion culling objects of level0.");
    data->SetName("OcclusionCullingData");
    if (described.writeBlob)
    {
        // The writer asks the interface for the blob's bytes: the builder needs the module too.
        if (GetOcclusionCullingInterface() == nullptr)
            CreateOcclusionInterface();
        const std::vector<uint8_t> bytes = WriteOcclusionData(described.bake);
        data->SetData(bytes.data(), bytes.size());
        if (data->GetBlob() == nullptr)
            return FailOcclusion(error, "The occlusion bake of level0 is not valid data.");
    }
    OcclusionScene scene;
    scene.indexRenderers = 0;
    scene.sizeRenderers = int32_t(described.staticRenderers.size());
    scene.indexPortals = 0;
    scene.sizePortals = int32_t(described.portals.size());
    for (int i = 0; i < 4; ++i)
        scene.scene.data[i] = described.sceneGUID[i];
    data->m_Scenes.push_back(scene);
    settings->m_SceneGUID = scene.scene;
    settings->m_OcclusionCullingData = PPtr<OcclusionCullingData>(data);

    for (int index : described.staticRenderers)
    {
        if (index >= int(meshRenderers.size()))
            return FailOcclusion(error, Format("An occlusion static renderer of level0 names mesh renderer %d, which is "
                                               "not there.",
                                               index));
        settings->m_StaticRenderers.push_back(index >= 0 ? PPtr<Renderer>(meshRenderers[size_t(index)])
                                                         : PPtr<Renderer>());
    }
    for (const DataFolderOcclusion::Portal& portal : described.portals)
    {
        if (portal.root < 0 || size_t(portal.root) >= roots.size())
            return FailOcclusion(error, Format("An occlusion portal of level0 names root %d, which is not there.",
                                               portal.root));
        OcclusionPortal* component = AddHiddenComponent<OcclusionPortal>(*roots[size_t(portal.root)]);
        if (component == nullptr)
            return FailOcclusion(error, "Could not make an occlusion portal of level0.");
        component->SetOpen(portal.open);
        component->m_Center = portal.center;
        component->m_Size = portal.size;
        settings->m_Portals.push_back(PPtr<OcclusionPortal>(component));
        level.AddObject(next++, *component);
    }
    for (const DataFolderOcclusion::Area& area : described.areas)
    {
        if (area.root < 0 || size_t(area.root) >= roots.size())
            return FailOcclusion(error, Format("An occlusion area of level0 names root %d, which is not there.",
                                               area.root));
        OcclusionArea* component = AddHiddenComponent<OcclusionArea>(*roots[size_t(area.root)]);
        if (component == nullptr)
            return FailOcclusion(error, "Could not make an occlusion area of level0.");
        component->m_Center = area.center;
        component->m_Size = area.size;
        component->m_IsViewVolume = area.isViewVolume;
        level.AddObject(next++, *component);
    }
    level.AddObject(next++, *data);
    level.AddObject(next++, *settings);
    return true;
}

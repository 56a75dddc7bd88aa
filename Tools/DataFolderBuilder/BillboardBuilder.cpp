#include "Tools/DataFolderBuilder/BillboardBuilder.h"

#include "Runtime/Meshes/BillboardRenderer.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"

BillboardAsset* MakeBuilderBillboardAsset(const char* name, float width, float height, float bottom,
                                          const std::vector<Vector4f>& imageTexCoords,
                                          const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices)
{
    auto* asset = static_cast<BillboardAsset*>(
        Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    asset->Reset();
    asset->AwakeFromLoad(kDidLoadFromCode);
    asset->SetName(name);
    asset->SetWidth(width);
    asset->SetHeight(height);
    asset->SetBottom(bottom);
    asset->SetImageTexCoords(imageTexCoords.data(), imageTexCoords.size());
    asset->SetVertices(vertices.data(), vertices.size());
    asset->SetIndices(indices.data(), indices.size());
    return asset;
}

namespace
{
BillboardAsset* DescribedAsset(const DataFolderDescription& description, size_t index)
{
    return index < description.assets.size() ? dynamic_cast<BillboardAsset*>(description.assets[index]) : nullptr;
}
} // namespace

void AssignBillboardMaterials(const DataFolderDescription& description, const std::vector<Material*>& materials)
{
    for (const DataFolderDescription::BillboardRenderer& described : description.billboardRenderers)
    {
        BillboardAsset* asset = DescribedAsset(description, described.billboard);
        if (asset != nullptr && described.material >= 0 && size_t(described.material) < materials.size())
            asset->SetMaterial(PPtr<Material>(materials[size_t(described.material)]));
    }
}

bool AddLevelBillboardRenderers(const DataFolderDescription& description, const std::vector<GameObject*>& roots,
                                SerializedFileBuilder& level, int64_t& next, core::string* error)
{
    for (const DataFolderDescription::BillboardRenderer& described : description.billboardRenderers)
    {
        BillboardAsset* asset = DescribedAsset(description, described.billboard);
        if (described.root < 0 || size_t(described.root) >= roots.size() || asset == nullptr)
        {
            if (error != nullptr)
                *error = "A billboard renderer of level0 names a root or billboard asset that is not there.";
            return false;
        }
        GameObject& owner = *roots[size_t(described.root)];
        owner.SetSelfActiveInternal(false);
        auto* renderer =
            static_cast<BillboardRenderer*>(AddComponentUnchecked(owner, BillboardRenderer::kPersistentTypeID));
        owner.SetSelfActiveInternal(true);
        if (renderer == nullptr)
        {
            if (error != nullptr)
                *error = "Could not make a billboard renderer of level0.";
            return false;
        }
        renderer->SetBillboard(asset->GetInstanceID());
        level.AddObject(next++, *renderer);
    }
    return true;
}

/*
 * Produces a registered BillboardAsset, brings it to its initial state and fills in the given
 * size, image rectangles and shape.
 */
#include "Tools/DataFolderBuilder/BillboardBuilder.h"

#include "Runtime/Objects/BaseObject.h"

BillboardAsset* MakeBuilderBillboardAsset(const char* name, float width, float height, float bottom,
                                          const std::vector<Vector4f>& imageTexCoords,
                                          const std::vector<Vector2f>& vertices, const std::vector<uint16_t>& indices)
{
    auto* asset = static_cast<BillboardAsset*>(
        Object::Produce(TypeOf<BillboardAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // Reset and the awake call run before the setters, so neither can overwrite the values given
    // by the caller.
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

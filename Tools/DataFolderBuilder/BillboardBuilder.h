#pragma once
// Billboard assets for data folders: a live BillboardAsset the builder writes through its own
// transfer into "sharedassets0.assets". Its material, made by the builder from a described
// material, is named in the asset's described fields (DataFolderDescription::assetFields:
// {"material": "Billboard"}); its renderers are described components ({"class":
// "BillboardRenderer", "m_Billboard": "Quadrants"}). Main thread.
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/BillboardAsset.h"

#include <cstdint>
#include <vector>

// A live asset of the given size, images and shape; the caller deletes it once the file is written.
BillboardAsset* MakeBuilderBillboardAsset(const char* name, float width, float height, float bottom,
                                          const std::vector<Vector4f>& imageTexCoords,
                                          const std::vector<Vector2f>& vertices,
                                          const std::vector<uint16_t>& indices);

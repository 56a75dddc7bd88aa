#pragma once
// Billboard assets and renderers for data folders. A builder asset is a live BillboardAsset the
// builder writes through its own transfer into "sharedassets0.assets"; its material, made by the
// builder from a described shader, is set on it just before writing (DataFolderDescription's
// billboardRenderers name it). Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Meshes/BillboardAsset.h"

#include <cstdint>
#include <vector>

class GameObject;
class Material;
class SerializedFileBuilder;
struct DataFolderDescription;

// A live asset of the given size, images and shape; the caller deletes it once the file is written.
BillboardAsset* MakeBuilderBillboardAsset(const char* name, float width, float height, float bottom,
                                          const std::vector<Vector4f>& imageTexCoords,
                                          const std::vector<Vector2f>& vertices,
                                          const std::vector<uint16_t>& indices);

// Sets each described billboard renderer's material (an index into the built materials) on the
// asset it names, before the assets are written.
void AssignBillboardMaterials(const DataFolderDescription& description, const std::vector<Material*>& materials);

// Adds a BillboardRenderer to the named root of "level0" for each described one; false with the
// error set when one names a root or asset that is not there.
bool AddLevelBillboardRenderers(const DataFolderDescription& description, const std::vector<GameObject*>& roots,
                                SerializedFileBuilder& level, int64_t& next, core::string* error);

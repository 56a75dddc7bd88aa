#pragma once
// The scene's render settings for data folders: a RenderSettings written into "level0" with the
// described fog, ambient light, skybox material and sun; every other field keeps its default.
// Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"

#include <cstdint>
#include <vector>

class GameObject;
class Material;
class Object;
class SerializedFileBuilder;
struct DataFolderDescription;

struct DataFolderRenderSettings
{
    bool fog = false;
    int32_t fogMode = 3;
    ColorRGBAf fogColor{0.5f, 0.5f, 0.5f, 1.0f};
    float fogDensity = 0.01f;
    float linearFogStart = 0.0f;
    float linearFogEnd = 300.0f;
    int32_t ambientMode = 0;
    ColorRGBAf ambientSkyColor{0.212f, 0.227f, 0.259f, 1.0f};
    ColorRGBAf ambientEquatorColor{0.114f, 0.125f, 0.133f, 1.0f};
    ColorRGBAf ambientGroundColor{0.047f, 0.043f, 0.035f, 1.0f};
    float ambientIntensity = 1.0f;
    // An index into the description's materials, or -1: no skybox.
    int32_t skyboxMaterial = -1;
    // An index among the description's described lights (its described components of class
    // "Light", in order), or -1: no sun stored.
    int32_t sun = -1;
};

// Adds the described RenderSettings to "level0", made as `made`, which the caller destroys once
// the file is written; false with the error set when it names a material or light that is not
// there.
bool AddLevelRenderSettings(const DataFolderDescription& description, const std::vector<GameObject*>& roots,
                            const std::vector<Material*>& materials, SerializedFileBuilder& level, int64_t& next,
                            Object*& made, core::string* error);

#pragma once
// The scenes' lightmap settings for data folders: every scene the builder writes holds a
// LightmapSettings; "level0"'s lists the described lightmaps (textures among the description's
// assets) in the described mode, the further levels' are the defaults. Main thread.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <vector>

class Object;
class SerializedFileBuilder;
struct DataFolderDescription;

struct DataFolderLightmapSettings
{
    struct Lightmap
    {
        // Indices into the description's assets (each a Texture2D), or -1: no texture.
        int32_t lightmap = -1;
        int32_t indirect = -1;
    };
    std::vector<Lightmap> lightmaps;
    // 0 non-directional, 1 directional, 2 directional specular.
    int32_t lightmapsMode = 1;
    // Index into the description's assets of the scene's LightProbes (the test makes its
    // positions, tetrahedra and coefficients), or -1: none. Only "level0" references it.
    int32_t lightProbes = -1;
};

// Adds the described LightmapSettings to "level0" (the defaults without a description), made as
// `made`, which the caller destroys once the file is written; false with the error set when a
// lightmap names an asset that is not a texture.
bool AddLevelLightmapSettings(const DataFolderDescription& description, SerializedFileBuilder& level, int64_t& next,
                              Object*& made, core::string* error);
// A further level's LightmapSettings with the described number of lightmaps (their textures
// null: they bind black) and mode, the defaults without a description; made as `made` like the
// above.
bool AddFurtherLevelLightmapSettings(const DataFolderLightmapSettings* described, SerializedFileBuilder& level,
                                     int64_t& next, Object*& made, core::string* error);

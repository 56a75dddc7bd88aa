#pragma once
// The scenes' lightmap settings for data folders: every scene the builder writes holds a
// LightmapSettings, reset to a new one's defaults (no lightmaps, directional), with the fields its
// text description names ({"m_Lightmaps": [{"m_Lightmap": "Lightmap-0"}], "m_LightmapsMode": 0,
// "m_LightProbes": "Scene Light Probes"}) read through its own transfer. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cstdint>

class Object;
class SerializedFileBuilder;

// Adds the LightmapSettings described by text (null: the defaults) to the level named levelName
// (for messages), made as `made`, which the caller destroys once the file is written; references
// go through resolve. False with the error set (naming the line and column in the text) when the
// text does not read.
bool AddLevelLightmapSettings(const core::string* described, const char* levelName, const GameReferenceResolver& resolve,
                              SerializedFileBuilder& level, int64_t& next, Object*& made, core::string* error);

// A resolver for a level whose texts name no references: each is refused, naming why.
GameReferenceResolver NoLevelReferences(const char* why);

#pragma once
// Baked occlusion for data folders. The bake's bytes are made here from its description in the
// runtime's layout (an OcclusionCullingData a level object carries, like a mesh); the
// OcclusionCullingSettings that names it, the static renderers and the portals is described as text
// (DataFolderDescription's occlusionSettings), and the OcclusionPortal / OcclusionArea components
// are described components of their game objects. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Occlusion/OcclusionDataWriter.h"
#include "Runtime/Rendering/OcclusionComponents.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cstdint>

class Object;
class SerializedFileBuilder;

// An OcclusionCullingData named "OcclusionCullingData" holding the bake (none: written without
// bytes, an empty "m_PVSData") and the one scene entry given; the caller destroys it. Null when the
// bake is not valid data.
OcclusionCullingData* MakeBuilderOcclusionData(const OcclusionBakeDescription* bake, const OcclusionScene& scene);

// Adds the OcclusionCullingSettings described by text to "level0", reset to a new one's defaults,
// made as `made`, which the caller destroys once the file is written; references go through
// resolve. False with the error set (naming the line and column in the text) when it does not read.
bool AddLevelOcclusionSettings(const core::string& described, const GameReferenceResolver& resolve,
                               SerializedFileBuilder& level, int64_t& next, Object*& made, core::string* error);

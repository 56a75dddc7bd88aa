#pragma once
// The scene's render settings for data folders: a RenderSettings written into "level0", reset to a
// new one's defaults, with the fields its text description names (DataFolderDescription's
// renderSettings) read through its own transfer. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Tools/DataFolderBuilder/GameFolderObjectReader.h"

#include <cstdint>

class Object;
class SerializedFileBuilder;
struct DataFolderDescription;

// Adds the described RenderSettings to "level0", made as `made`, which the caller destroys once
// the file is written; references go through resolve. False with the error set (naming the line
// and column in the text) when the text does not read.
bool AddLevelRenderSettings(const DataFolderDescription& description, const GameReferenceResolver& resolve,
                            SerializedFileBuilder& level, int64_t& next, Object*& made, core::string* error);

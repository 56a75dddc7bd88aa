#pragma once
// A folder holding the built-in shaders' records (one position-independent block, the same bytes
// every run of one build of the builder), so that builder processes sharing it compile the shader
// library once. The builder uses one only when DATA_FOLDER_BUILDER_SHADER_CACHE names a folder
// (the project's test runs set it to a folder of the build folder).
// An entry is named by a 128-bit hash (XXH3) of a layout tag and the bytes of the file holding the
// code that writes the records (the shared engine library, or the executable the builder is linked
// into), so any rebuild of that code misses. An entry holds the block followed by its length and
// hash, checked when read; the block's own layout is checked by its reader (the records' offsets
// and names), so a damaged or foreign entry is a miss. Entries are written under a temporary name
// and renamed into place: processes sharing the folder see a whole entry or none. Every cache error
// is quiet. Entries are not evicted: one a build of the code (about 1.5 MB).
// No shared state; any thread.
#include "Runtime/Core/Containers/String.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The entry name for the code of this process; empty when its file cannot be read.
core::string ShaderRecordsCacheKey();

// The entry's block, its trailer checked; false when there is no whole entry.
bool FetchCachedShaderRecords(const core::string& cacheFolder, const core::string& key, std::vector<uint8_t>& block);

// Stores the block as the entry (the folder made if missing); quiet on failure.
void StoreCachedShaderRecords(const core::string& cacheFolder, const core::string& key, const void* block,
                              size_t size);

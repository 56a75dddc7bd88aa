#pragma once
// The entry files of the builder's caches (ScriptAssemblyCache.h, ShaderRecordsCache.h): a payload
// followed by a trailer of the cache's 8-byte tag, the payload's length and its 128-bit hash
// (XXH3), checked when read, so a damaged, cut or foreign file is a miss. An entry is written under
// a temporary name in its folder and renamed into place: processes sharing the folder see a whole
// entry or none, and two storing one name both succeed. Every error is quiet.
// No shared state; any thread.
#include <filesystem>
#include <string>

// The whole of the file at path; false when it cannot be read.
bool ReadCacheInputFile(const std::filesystem::path& path, std::string& bytes);

// The payload of the entry at path, its trailer checked against tag; false when there is no whole
// entry there.
bool ReadCacheEntryFile(const std::filesystem::path& path, const char (&tag)[8], std::string& payload);

// Stores payload as the entry name of folder (the folder made if missing); false when it could not
// be stored.
bool StoreCacheEntryFile(const std::filesystem::path& folder, const std::string& name, const char (&tag)[8],
                         std::string payload);

#pragma once
// A folder of compiled script assemblies, so that builds of the same scripts run the C# compiler
// once. The builder uses one only when a folder is named (GameFolderTools::scriptCacheFolder; the
// tool takes DATA_FOLDER_BUILDER_SCRIPT_CACHE, which the project's test runs set to a folder of the
// build folder, or to the one CMake's PLAYER_SCRIPT_CACHE_FOLDER names).
// An entry is named by a 128-bit hash (XXH3) of everything the compile reads: the compiler as the
// child process would run it (its resolved path, size and modification time), the argument list as
// run (the output by its file name alone: the compiler writes only that into the assembly, while
// the folder it writes into differs every build), and the file name and bytes of every source and
// referenced assembly in order, each by its file name in the arguments too (the compiler writes no
// path of them into an assembly without debug symbols, so build folders that compile the same
// bytes share one cache folder; with symbols the paths as given and the working folder are keyed).
// An entry holds the assembly's bytes followed by their length and
// hash, checked when it is read, so a damaged entry is a miss.
// An entry is written under a temporary name in the cache folder and renamed into place: processes
// sharing the folder see a whole entry or none, and two storing one key both succeed. A failed
// compile is never stored. Every cache error (an input that cannot be read, a folder that cannot be
// made, a full disk) is quiet and leaves the caller to compile as without a cache. Entries are not
// evicted: one is a few kilobytes, one per distinct script set and engine assembly.
// No shared state; any thread.
#include "Runtime/Core/Containers/String.h"

#include <string>
#include <vector>

// The entry name of a compile run in workingFolder with argv arguments (arguments[0] the compiler,
// found as execvp finds it from workingFolder) writing outputPath and reading inputFiles (relative
// to workingFolder or absolute); empty when the compiler cannot be found or an input read.
core::string ScriptAssemblyCacheKey(const core::string& workingFolder,
                                    const std::vector<std::string>& arguments, const core::string& outputPath,
                                    const std::vector<core::string>& inputFiles);

// Writes the entry's assembly to outputPath; false when there is no whole entry or it cannot be
// written (outputPath is then removed).
bool FetchCachedScriptAssembly(const core::string& cacheFolder, const core::string& key,
                               const core::string& outputPath);

// Stores the assembly at outputPath as the entry (the folder made if missing); quiet on failure.
void StoreCachedScriptAssembly(const core::string& cacheFolder, const core::string& key,
                               const core::string& outputPath);

/*
 * Names a script compile by a hash of its compiler, arguments and inputs, and copies assemblies
 * between the output path and the cache entry of that name. The key comes first; a fetch with it
 * either fills the output or reports a miss, after which the caller compiles and stores the result
 * under the same key. A key that cannot be computed is empty, which the fetch treats as a miss and
 * the store ignores.
 */
#include "Tools/DataFolderBuilder/ScriptAssemblyCache.h"
#include "Tools/DataFolderBuilder/CacheEntryFile.h"

#include <xxhash.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

// Marks the trailer of an entry; a new layout of entries or of the key takes a new one.
constexpr char kScriptCacheEntryMagic[8] = {'S', 'C', 'R', 'A', 'S', 'M', '0', '2'};

bool WriteScriptCacheFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so a failure at that late point, like one from opening or
    // writing, shows in the state returned.
    out.close();
    return static_cast<bool>(out);
}

void AppendLittleEndian64(std::string& out, uint64_t value)
{
    // The byte order is fixed whatever the machine: 258 (0x0102) is appended as 02 01 and six zero
    // bytes.
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Each field goes in with its length, so no two different field lists hash the same bytes.
class ScriptCacheHasher
{
public:
    ScriptCacheHasher() : m_State(XXH3_createState()) { XXH3_128bits_reset(m_State); }
    ~ScriptCacheHasher() { XXH3_freeState(m_State); }
    // The destructor frees the state, so a copy would free it a second time.
    ScriptCacheHasher(const ScriptCacheHasher&) = delete;
    ScriptCacheHasher& operator=(const ScriptCacheHasher&) = delete;

    // For example, "ab" then "c" is hashed with lengths 2 and 1, but "a" then "bc" with 1 and 2,
    // though the joined text is the same.
    void Add(const void* bytes, size_t size)
    {
        std::string length;
        AppendLittleEndian64(length, size);
        XXH3_128bits_update(m_State, length.data(), length.size());
        XXH3_128bits_update(m_State, bytes, size);
    }
    void Add(const std::string& text) { Add(text.data(), text.size()); }

    core::string Hex() const
    {
        const XXH128_hash_t hash = XXH3_128bits_digest(m_State);
        // Two zero-padded halves of 16 digits plus the terminator, so the text is 32 characters
        // for every hash.
        char text[33];
        std::snprintf(text, sizeof(text), "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                      static_cast<unsigned long long>(hash.low64));
        return text;
    }

private:
    XXH3_state_t* m_State;
};

// The file execvp would run for program in the child, which works in workingFolder.
fs::path FindScriptCompiler(const std::string& program, const fs::path& workingFolder)
{
    // Gives the path if it is an executable regular file, otherwise an empty path. Relative
    // candidates are resolved against the child's folder, not this process's; the error code keeps
    // a failed lookup from throwing.
    const auto runnable = [&](const fs::path& candidate)
    {
        const fs::path path = candidate.is_relative() ? workingFolder / candidate : candidate;
        std::error_code code;
        return fs::is_regular_file(path, code) && access(path.c_str(), X_OK) == 0 ? path : fs::path();
    };
    if (program.empty())
        return {};
    // A name containing a slash is tried as it stands and never looked up in PATH.
    if (program.find('/') != std::string::npos)
        return runnable(program);
    const char* search = std::getenv("PATH");
    std::string folders = search != nullptr ? search : "/bin:/usr/bin";
    for (size_t start = 0;;)
    {
        const size_t end = folders.find(':', start);
        // An empty element means the working folder: "/a::/b" yields "/a", then "." and then "/b".
        const std::string folder =
            folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const fs::path found = runnable(fs::path(folder.empty() ? "." : folder) / program);
        if (!found.empty())
            return found;
        if (end == std::string::npos)
            return {};
        start = end + 1;
    }
}

// Whether the compile also writes debug symbols: the last debug switch decides, and mcs writes
// none unless asked.
bool ScriptCompileWritesSymbols(const std::vector<std::string>& arguments)
{
    bool symbols = false;
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // Tested before the prefixes below, which "-debug-" would also match. So "-debug -debug-"
        // ends false and "-debug- -g" ends true.
        if (argument == "-debug-" || argument == "/debug-")
            symbols = false;
        else if (argument == "-g" || argument.rfind("-debug", 0) == 0 || argument.rfind("/debug", 0) == 0)
            symbols = true;
    }
    return symbols;
}

std::string ScriptCacheEntryName(const core::string& key)
{
    return std::string(key.c_str()) + ".dll";
}
} // namespace

core::string ScriptAssemblyCacheKey(const core::string& workingFolder,
                                    const std::vector<std::string>& arguments, const core::string& outputPath,
                                    const std::vector<core::string>& inputFiles)
{
    if (arguments.empty())
        return {};
    const fs::path folder(workingFolder.c_str());
    const fs::path compiler = FindScriptCompiler(arguments[0], folder);
    std::error_code code;
    // Links are followed, so pointing a link at another compiler changes the key even though the
    // argument stays the same.
    const fs::path resolved = compiler.empty() ? fs::path() : fs::canonical(compiler, code);
    struct stat status;
    if (resolved.empty() || code || stat(resolved.c_str(), &status) != 0)
        return {};

    ScriptCacheHasher hasher;
    hasher.Add(kScriptCacheEntryMagic, sizeof(kScriptCacheEntryMagic));
    hasher.Add(resolved.string());
    // Size and modification time stand for the compiler's contents, which are not read. Three
    // equal-sized integers leave no padding, so no undefined bytes reach the hash.
    const int64_t identity[3] = {static_cast<int64_t>(status.st_size),
                                 static_cast<int64_t>(status.st_mtim.tv_sec),
                                 static_cast<int64_t>(status.st_mtim.tv_nsec)};
    hasher.Add(identity, sizeof(identity));
    // Without debug symbols the compiler writes no path of a source or reference into the assembly
    // (two build folders compiling the same bytes get the same assembly): those are keyed by file
    // name and bytes, so builds in different folders share entries. Symbols hold each source's
    // full path, so then the paths as given and the working folder are keyed too.
    const bool symbols = ScriptCompileWritesSymbols(arguments);
    if (symbols)
        hasher.Add(folder.string());
    // "Scripts/Mover.cs" is keyed as "Mover.cs" without symbols and in full with them.
    const auto keyedName = [&](const std::string& path)
    { return symbols ? path : fs::path(path).filename().string(); };
    std::set<std::string> inputPaths;
    for (const core::string& input : inputFiles)
        inputPaths.insert(input.c_str());
    const std::string outputArgument = std::string("-out:") + outputPath.c_str();
    const std::string outputName = fs::path(outputPath.c_str()).filename().string();
    // The count marks where the arguments end and the inputs begin, so a field cannot pass from
    // one list to the other unnoticed. It includes the compiler, which the loop skips because its
    // resolved path is already hashed.
    const uint64_t count = arguments.size();
    hasher.Add(&count, sizeof(count));
    for (size_t i = 1; i < arguments.size(); ++i)
    {
        // Matching is by exact text: an argument loses its folder only if spelled just as in
        // outputPath or inputFiles. With "/b1/Engine.dll" among the inputs, "-r:/b1/Engine.dll" is
        // keyed as "-r:Engine.dll" when no symbols are written; anything unmatched is hashed
        // whole.
        const std::string& argument = arguments[i];
        if (argument == outputArgument)
            hasher.Add("-out:" + outputName);
        else if (inputPaths.count(argument) != 0)
            hasher.Add(keyedName(argument));
        else if (argument.rfind("-r:", 0) == 0 && inputPaths.count(argument.substr(3)) != 0)
            hasher.Add("-r:" + keyedName(argument.substr(3)));
        else
            hasher.Add(argument);
    }
    std::string bytes;
    for (const core::string& input : inputFiles)
    {
        const fs::path path(input.c_str());
        // Relative inputs are read from the compile's working folder. One unreadable input voids
        // the whole key, since a hash without it could match a different compile.
        if (!ReadCacheInputFile(path.is_relative() ? folder / path : path, bytes))
            return {};
        hasher.Add(keyedName(input.c_str()));
        hasher.Add(bytes);
    }
    return hasher.Hex();
}

bool FetchCachedScriptAssembly(const core::string& cacheFolder, const core::string& key,
                               const core::string& outputPath)
{
    std::string assembly;
    // The empty key is ruled out first, as it would otherwise name an entry ".dll". A miss here
    // leaves outputPath untouched.
    if (key.empty() ||
        !ReadCacheEntryFile(fs::path(cacheFolder.c_str()) / ScriptCacheEntryName(key), kScriptCacheEntryMagic, assembly))
        return false;
    if (WriteScriptCacheFile(outputPath.c_str(), assembly))
        return true;
    // A failed write may leave a partial assembly behind, so it is removed; an error in removing
    // it does not change the result.
    std::error_code ignored;
    fs::remove(outputPath.c_str(), ignored);
    return false;
}

void StoreCachedScriptAssembly(const core::string& cacheFolder, const core::string& key,
                               const core::string& outputPath)
{
    std::string assembly;
    // Call this only after the compile has succeeded: the file is taken as it is, and only a
    // missing key, an unreadable file or an empty one is turned away.
    if (key.empty() || !ReadCacheInputFile(outputPath.c_str(), assembly) || assembly.empty())
        return;
    StoreCacheEntryFile(fs::path(cacheFolder.c_str()), ScriptCacheEntryName(key), kScriptCacheEntryMagic,
                        std::move(assembly));
}

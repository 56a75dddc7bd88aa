// The builder's cache of compiled scripts: the input is an entry file as the cache folder holds it,
// read back as a build would. A whole entry must give exactly its assembly's bytes; anything else
// must be a miss that leaves no output behind.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Tools/DataFolderBuilder/ScriptAssemblyCache.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
// Any 32 hexadecimal digits name an entry; the reader looks only at the file's bytes.
constexpr char kFuzzKey[] = "0123456789abcdef0123456789abcdef";
constexpr size_t kTrailerSize = 32; // mark, length, hash

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string folder = MakeScratchFolderForFuzzing("script-cache");
    const std::filesystem::path entry = std::filesystem::path(folder) / (std::string(kFuzzKey) + ".dll");
    const std::filesystem::path output = std::filesystem::path(folder) / "out.dll";
    {
        std::ofstream out(entry, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::error_code error;
    std::filesystem::remove(output, error);
    if (FetchCachedScriptAssembly(folder.c_str(), kFuzzKey, output.c_str()))
    {
        // A hit hands over the bytes before the trailer, whole.
        const std::string written = ReadAll(output);
        if (size <= kTrailerSize || written.size() != size - kTrailerSize ||
            written.compare(0, written.size(), reinterpret_cast<const char*>(data), written.size()) != 0)
            std::abort();
    }
    else if (std::filesystem::exists(output, error))
        std::abort();
    return 0;
}

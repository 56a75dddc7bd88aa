// Writes the archive fuzzer's seeds into the folder given as the argument: containers of every
// form and layout, built by the same builders the tests use.
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"
#include "Runtime/Loading/FileSystem.h"

#include <cstdio>
#include <string>
#include <utility>

using namespace archivetest;

namespace
{
bool WriteSeed(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    return std::fclose(file) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    const std::vector<Node> nodes = {{"globalgamemanagers", PatternBytes(3000, 1)},
                                     {"level0", PatternBytes(70000, 2)},
                                     {"folder", {}, kNodeFlagDirectory},
                                     {"folder/data.resource", PatternBytes(500, 3), 0}};
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto current = [&](const char* name, auto&& edit)
    {
        Options options;
        options.blockSize = 16384;
        edit(options);
        seeds.emplace_back(name, BuildArchive(nodes, options));
    };
    current("lz4", [](Options&) {});
    current("raw", [](Options& o) { o.blockType = kCompressionNone; });
    current("lzma", [](Options& o) { o.blockType = kCompressionLzma; });
    current("lzma-streamed", [](Options& o) {
        o.blockType = kCompressionLzma;
        o.streamed = true;
    });
    current("lz4-info", [](Options& o) { o.infoType = kCompressionLz4; });
    current("lzma-info-at-end", [](Options& o) {
        o.infoType = kCompressionLzma;
        o.infoAtEnd = true;
    });
    current("web-current", [](Options& o) {
        o.signature = "NimboWeb";
        o.extraFlags = kArchiveFixedSignatureLength;
    });
    current("no-directory", [](Options& o) { o.directory = false; });
    seeds.emplace_back("legacy-web", BuildLegacyWeb(nodes, false, 3));
    seeds.emplace_back("legacy-web-v4", BuildLegacyWeb(nodes, false, 4));
    seeds.emplace_back("legacy-raw", BuildLegacyWeb(nodes, true, 2));
    seeds.emplace_back("legacy-archive", BuildLegacyArchive(nodes, 16384));
    for (const auto& seed : seeds)
    {
        if (!WriteSeed(std::string(argv[1]) + "/" + seed.first, seed.second))
            return 1;
    }
    return 0;
}

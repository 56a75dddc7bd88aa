// The archive fuzzer's seeds: containers of every form and layout, built by the same builders
// the tests use.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Loading/Archive/ArchiveTestSupport.h"

#include <string>
#include <utility>

using namespace archivetest;

// Packs one fixed set of four nodes through the archive builders, once per container variant, and
// writes each result as a seed file. The variants gather in one list of name and bytes, so the
// loop at the end is the only place that writes. Names must stay distinct, since each one names a
// file in the folder.
void WriteFuzzSeeds(const std::string& folder)
{
    // At 70000 bytes, level0 is longer than four blocks of 16384 (65536), so its contents must
    // cross block boundaries. The directory node has no bytes.
    const std::vector<Node> nodes = {{"globalgamemanagers", PatternBytes(3000, 1)},
                                     {"level0", PatternBytes(70000, 2)},
                                     {"folder", {}, kNodeFlagDirectory},
                                     {"folder/data.resource", PatternBytes(500, 3), 0}};
    std::vector<std::pair<std::string, Bytes>> seeds;
    auto current = [&](const char* name, auto&& edit)
    {
        // Options start fresh for each seed, so one edit cannot leak into the next; the edit runs
        // last and may override the block size.
        Options options;
        options.blockSize = 16384;
        edit(options);
        seeds.emplace_back(name, BuildArchive(nodes, options));
    };
    current("lz4", [](Options&) {});
    current("raw", [](Options& o) { o.blockType = kCompressionNone; });
    current("lzma", [](Options& o) { o.blockType = kCompressionLzma; });
    current("lzma-streamed",
            [](Options& o)
            {
                o.blockType = kCompressionLzma;
                o.streamed = true;
            });
    current("lz4-info", [](Options& o) { o.infoType = kCompressionLz4; });
    current("lzma-info-at-end",
            [](Options& o)
            {
                o.infoType = kCompressionLzma;
                o.infoAtEnd = true;
            });
    current("web-current",
            [](Options& o)
            {
                o.signature = "NimboWeb";
                o.extraFlags = kArchiveFixedSignatureLength;
            });
    current("no-directory", [](Options& o) { o.directory = false; });
    seeds.emplace_back("legacy-web", BuildLegacyWeb(nodes, false, 3));
    seeds.emplace_back("legacy-web-v4", BuildLegacyWeb(nodes, false, 4));
    seeds.emplace_back("legacy-raw", BuildLegacyWeb(nodes, true, 2));
    seeds.emplace_back("legacy-archive", BuildLegacyArchive(nodes, 16384));
    for (const auto& seed : seeds)
        WriteSeedFile(folder, seed.first, seed.second);
}

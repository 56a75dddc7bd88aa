// The bundle cache's two "__info" texts, as found on a user's disk: the same bytes go through
// the cache-info and the item-info parsers.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Loading/Cache/CachedFileInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    CacheInfo info;
    ParseCacheInfo(text, size, info);
    int32_t time = 0;
    std::vector<core::string> files;
    if (ParseCachedFileInfo(text, size, time, files))
        FormatCachedFileInfo(files, time);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "cache-info", FormatCacheInfo(1700000000, 1600000000).c_str());
    WriteSeedFile(folder, "cache-info-2100", FormatCacheInfo(4102444800ull, 0).c_str());
    WriteSeedFile(folder, "item-info", FormatCachedFileInfo({"__data", "extra"}, 1700000000).c_str());
    WriteSeedFile(folder, "item-info-empty", FormatCachedFileInfo({}, 5).c_str());
}

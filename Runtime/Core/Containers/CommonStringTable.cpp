/*
 * Groups the common strings into 20 buckets by hash, so a text can be matched to its copy in the
 * shared buffer with few comparisons. The build and cleanup callbacks own the table, while Find
 * only reads it. Entries point into the buffer and own no text, so results do not depend on the
 * table staying alive.
 */
#include "Runtime/Core/Containers/CommonStringTable.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Containers/CommonStrings.h"
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstring>

namespace
{
constexpr int kBucketCount = 20;

struct CommonStringEntry
{
    uint32_t hash;
    const char* text;
};

struct CommonStringTableData
{
    dynamic_array<CommonStringEntry> buckets[kBucketCount];
};

CommonStringTableData* s_CommonStringTable = nullptr;

void BuildCommonStringTable(void*)
{
    if (s_CommonStringTable != nullptr)
        return;
    CommonStringTableData* table = NIMBO_NEW(CommonStringTableData, kMemString);
    for (dynamic_array<CommonStringEntry>& bucket : table->buckets)
        bucket.set_memory_label(kMemString);
    // Every text in order, the final empty string included.
    const char* const end = GetCommonStringsEnd();
    for (const char* text = GetCommonStringsBegin(); text < end; text += std::strlen(text) + 1)
    {
        const uint32_t hash = ElfHash(text);
        table->buckets[hash % kBucketCount].push_back(CommonStringEntry{hash, text});
    }
    for (dynamic_array<CommonStringEntry>& bucket : table->buckets)
        bucket.shrink_to_fit();
    // Published only once complete; the null test at the top makes a repeated build do nothing.
    s_CommonStringTable = table;
}

void DestroyCommonStringTable(void*)
{
    NIMBO_DELETE(s_CommonStringTable, kMemString);
    // Resetting the pointer makes Find report nothing and allows a later rebuild.
    s_CommonStringTable = nullptr;
}

RuntimeStaticRegistrar s_CommonStringTableStatic =
    RegisterRuntimeStaticUnnamed(BuildCommonStringTable, DestroyCommonStringTable, 0, nullptr);
} // namespace

uint32_t ElfHash(const char* text)
{
    uint32_t h = 0;
    for (; *text != 0; ++text)
    {
        // A byte of 0xE9 adds -23, not 233. For "ab" the hash is 0x610 + 0x62 = 0x672, or 1650,
        // which falls in bucket 10.
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*text)));
        const uint32_t g = h & 0xF0000000u;
        // Folds the top four bits into bits 4 to 7 and clears them, so the next shift loses
        // nothing.
        h = h ^ (g >> 24) ^ g;
    }
    return h;
}

bool IsInCommonStrings(const char* text)
{
    return text >= GetCommonStringsBegin() && text < GetCommonStringsEnd();
}

const char* CommonStringTable::Find(const char* text)
{
    if (text == nullptr || IsInCommonStrings(text))
        return text;
    if (s_CommonStringTable == nullptr)
        return nullptr;
    const uint32_t hash = ElfHash(text);
    for (const CommonStringEntry& entry : s_CommonStringTable->buckets[hash % kBucketCount])
        if (entry.hash == hash && std::strcmp(entry.text, text) == 0)
            return entry.text;
    return nullptr;
}

#pragma once
// Shader keywords: every distinct keyword name gets, once per process, an index 0 to 255, and a
// combination of keywords is a 256-bit ShaderKeywordSet. Indices are handed out in the order
// names are first met and never change; the 28 built-in names always hold 0 to 27. Names are
// case-sensitive bytes, never trimmed.
//
// The map is guarded by a reader-writer spin lock: Create and GetName may be called from any
// thread (main, loading, workers); only a new name takes the writer side. Beyond 256 names
// Create logs the limit error once and answers 255; callers that set bits use
// CreateOrReportOverflow instead, which answers -1 for such a name so it selects nothing.
// Keyword sets are plain values and are not synchronised.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

#include <cstdint>
#include <map>
#include <vector>

inline constexpr int kMaxShaderKeywords = 256;
inline constexpr int kBuiltinShaderKeywordCount = 28;

struct ShaderKeywordSet
{
    uint32_t m_Bits[8] = {};

    void Enable(int index) { m_Bits[index >> 5] |= 1u << (index & 31); }
    void Disable(int index) { m_Bits[index >> 5] &= ~(1u << (index & 31)); }
    bool IsEnabled(int index) const { return (m_Bits[index >> 5] >> (index & 31)) & 1u; }
    void Reset()
    {
        for (uint32_t& w : m_Bits)
            w = 0;
    }
    bool IsEmpty() const
    {
        for (uint32_t w : m_Bits)
            if (w != 0)
                return false;
        return true;
    }
    friend bool operator==(const ShaderKeywordSet& a, const ShaderKeywordSet& b)
    {
        for (int i = 0; i < 8; ++i)
            if (a.m_Bits[i] != b.m_Bits[i])
                return false;
        return true;
    }
};

class ShaderKeywordMap
{
public:
    // A new map holds the 28 built-in names.
    ShaderKeywordMap();
    ~ShaderKeywordMap();
    ShaderKeywordMap(const ShaderKeywordMap&) = delete;
    ShaderKeywordMap& operator=(const ShaderKeywordMap&) = delete;

    // The index of the name, registering it when new; 255 (after the limit error, logged once)
    // for a new name beyond 256.
    int Create(const char* name);
    // As Create, but -1 for a name the limit turned away, so that no real keyword's bit is set.
    int CreateOrReportOverflow(const char* name);
    // The name of an index, or "" when no keyword has it. The text lives as long as the map.
    const char* GetName(int index);
    int GetKeywordCount();

private:
    struct ByteWiseLess
    {
        bool operator()(const char* a, const char* b) const;
    };
    int CreateImpl(const char* name, bool& overflowed);
    // Called with the lock held (either side).
    void ReportOverflow(const char* name);

    std::map<const char*, int, ByteWiseLess> m_Names;
    ReadWriteSpinLock m_Lock;
};

// The process-wide map: null before RegisterBuiltinKeywords and after CleanupShaderKeywords.
ShaderKeywordMap* GetShaderKeywordMap();
void RegisterBuiltinKeywords();
void CleanupShaderKeywords();

// Replaces the set with the space-separated names of the text, registering new names. Only the
// space separates: a tab or line break is part of a name. Names beyond the limit set no bit.
void ParseKeywordString(const char* text, ShaderKeywordSet& set, ShaderKeywordMap& map);
void ParseKeywordString(const char* text, ShaderKeywordSet& set);

// Names of the set's keywords sorted byte-wise, and the same joined with single spaces.
void KeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& names, ShaderKeywordMap& map);
void KeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& names);
core::string KeywordSetToString(const ShaderKeywordSet& set, ShaderKeywordMap& map);
core::string KeywordSetToString(const ShaderKeywordSet& set);
core::string KeywordNamesToString(std::vector<core::string> names);

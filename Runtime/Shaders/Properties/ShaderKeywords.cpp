#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    "SPOT",
    "DIRECTIONAL",
    "DIRECTIONAL_COOKIE",
    "POINT",
    "POINT_COOKIE",
    "SHADOWS_DEPTH",
    "SHADOWS_SCREEN",
    "SHADOWS_CUBE",
    "SHADOWS_SOFT",
    "SHADOWS_SPLIT_SPHERES",
    "SHADOWS_SINGLE_CASCADE",
    "LIGHTMAP_ON",
    "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE",
    "DYNAMICLIGHTMAP_ON",
    "FOG_LINEAR",
    "FOG_EXP",
    "FOG_EXP2",
    "_EMISSION",
    "VERTEXLIGHT_ON",
    "SOFTPARTICLES_ON",
    "NIMBO_HDR_ON",
    "LOD_FADE_PERCENTAGE",
    "LOD_FADE_CROSSFADE",
    "INSTANCING_ON",
    "NIMBO_SINGLE_PASS_STEREO",
    "ETC1_EXTERNAL_ALPHA",
    "STEREO_INSTANCING_ON",
};

// Tokens shorter than this are copied on the stack.
constexpr size_t kStackTokenBytes = 2000;

ShaderKeywordMap* s_KeywordMap = nullptr;
} // namespace

bool ShaderKeywordMap::ByteWiseLess::operator()(const char* a, const char* b) const
{
    return strcmp(a, b) < 0;
}

ShaderKeywordMap::ShaderKeywordMap()
{
    for (const char* name : kBuiltinKeywords)
        Create(name);
}

ShaderKeywordMap::~ShaderKeywordMap()
{
    for (const auto& entry : m_Names)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
}

void ShaderKeywordMap::ReportOverflow(const char* name)
{
    core::string message = "Maximum number (" + core::string(std::to_string(kMaxShaderKeywords).c_str()) +
                           ") of shader keywords exceeded, keyword " + name +
                           " will be ignored.\nYou will have to delete some shaders or make them use less "
                           "keywords.\nKeywords used in project now:";
    for (const auto& entry : m_Names)
    {
        message += ' ';
        message += entry.first;
    }
    ReportLogMessageOnce(message, kLogModeScriptingError, 0);
}

int ShaderKeywordMap::CreateImpl(const char* name, bool& overflowed)
{
    overflowed = false;
    {
        ReadWriteSpinLockReadScope lock(m_Lock);
        auto found = m_Names.find(name);
        if (found != m_Names.end())
            return found->second;
        if (static_cast<int>(m_Names.size()) >= kMaxShaderKeywords)
        {
            ReportOverflow(name);
            overflowed = true;
            return kMaxShaderKeywords - 1;
        }
    }
    const size_t size = strlen(name) + 1;
    char* copy = static_cast<char*>(AllocateWithLabel(size, kMemShader, 16, __FILE__, __LINE__));
    memcpy(copy, name, size);

    ReadWriteSpinLockWriteScope lock(m_Lock);
    auto found = m_Names.find(copy);
    if (found != m_Names.end())
    {
        FreeWithLabel(copy, kMemShader);
        return found->second;
    }
    if (static_cast<int>(m_Names.size()) >= kMaxShaderKeywords)
    {
        FreeWithLabel(copy, kMemShader);
        ReportOverflow(name);
        overflowed = true;
        return kMaxShaderKeywords - 1;
    }
    const int index = static_cast<int>(m_Names.size());
    m_Names.emplace(copy, index);
    return index;
}

int ShaderKeywordMap::Create(const char* name)
{
    bool overflowed;
    return CreateImpl(name, overflowed);
}

int ShaderKeywordMap::CreateOrReportOverflow(const char* name)
{
    bool overflowed;
    const int index = CreateImpl(name, overflowed);
    return overflowed ? -1 : index;
}

const char* ShaderKeywordMap::GetName(int index)
{
    ReadWriteSpinLockReadScope lock(m_Lock);
    for (const auto& entry : m_Names)
        if (entry.second == index)
            return entry.first;
    return "";
}

int ShaderKeywordMap::GetKeywordCount()
{
    ReadWriteSpinLockReadScope lock(m_Lock);
    return static_cast<int>(m_Names.size());
}

ShaderKeywordMap* GetShaderKeywordMap()
{
    return s_KeywordMap;
}

void RegisterBuiltinKeywords()
{
    if (s_KeywordMap == nullptr)
        s_KeywordMap = NIMBO_NEW(ShaderKeywordMap, kMemShader);
}

void CleanupShaderKeywords()
{
    NIMBO_DELETE(s_KeywordMap, kMemShader);
    s_KeywordMap = nullptr;
}

void ParseKeywordString(const char* text, ShaderKeywordSet& set, ShaderKeywordMap& map)
{
    set.Reset();
    const size_t length = text != nullptr ? strlen(text) : 0;
    if (length == 0)
        return;
    char stackBuffer[kStackTokenBytes];
    char* buffer =
        length + 1 < kStackTokenBytes
            ? stackBuffer
            : static_cast<char*>(AllocateWithLabel(length + 1, kMemTempAlloc, 16, __FILE__, __LINE__));
    size_t position = 0;
    for (;;)
    {
        const char* space = static_cast<const char*>(memchr(text + position, ' ', length - position));
        const size_t end = space != nullptr ? static_cast<size_t>(space - text) : length;
        if (end > position)
        {
            memcpy(buffer, text + position, end - position);
            buffer[end - position] = '\0';
            const int index = map.CreateOrReportOverflow(buffer);
            if (index >= 0)
                set.Enable(index);
        }
        if (space == nullptr)
            break;
        position = end + 1;
    }
    if (buffer != stackBuffer)
        FreeWithLabel(buffer, kMemTempAlloc);
}

void ParseKeywordString(const char* text, ShaderKeywordSet& set)
{
    if (s_KeywordMap == nullptr)
    {
        set.Reset();
        return;
    }
    ParseKeywordString(text, set, *s_KeywordMap);
}

void KeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& names, ShaderKeywordMap& map)
{
    names.clear();
    int count = 0;
    for (uint32_t w : set.m_Bits)
        count += __builtin_popcount(w);
    names.reserve(count);
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        if (set.IsEnabled(i))
            names.emplace_back(map.GetName(i));
    std::sort(names.begin(), names.end(),
              [](const core::string& a, const core::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
}

void KeywordSetToNames(const ShaderKeywordSet& set, std::vector<core::string>& names)
{
    names.clear();
    if (s_KeywordMap != nullptr)
        KeywordSetToNames(set, names, *s_KeywordMap);
}

namespace
{
core::string JoinWithSpaces(const std::vector<core::string>& names)
{
    core::string text;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i != 0)
            text += ' ';
        text += names[i];
    }
    return text;
}
} // namespace

core::string KeywordSetToString(const ShaderKeywordSet& set, ShaderKeywordMap& map)
{
    std::vector<core::string> names;
    KeywordSetToNames(set, names, map);
    return JoinWithSpaces(names);
}

core::string KeywordSetToString(const ShaderKeywordSet& set)
{
    std::vector<core::string> names;
    KeywordSetToNames(set, names);
    return JoinWithSpaces(names);
}

core::string KeywordNamesToString(std::vector<core::string> names)
{
    std::sort(names.begin(), names.end(),
              [](const core::string& a, const core::string& b) { return strcmp(a.c_str(), b.c_str()) < 0; });
    return JoinWithSpaces(names);
}

namespace
{
// The shader subsystem's start-up: the keyword map first, then the tag registry; shutdown frees
// them in reverse.
void InitShaderSubsystemTables(void*)
{
    RegisterBuiltinKeywords();
    ShaderTagRegistry::RegisterBuiltinTags();
}
void CleanupShaderSubsystemTables(void*)
{
    ShaderTagRegistry::Destroy();
    CleanupShaderKeywords();
}
RuntimeStaticRegistrar s_ShaderSubsystemTables =
    RegisterRuntimeStaticUnnamed(&InitShaderSubsystemTables, &CleanupShaderSubsystemTables, 0, nullptr);
} // namespace

/*
 * Turns tag names into small integer ids and back, and parses queue and light-mode texts against
 * fixed tables. The constructor feeds the built-in names through GetTagID in table order, which is
 * how the ids come to equal the header's enum values. One shared instance sits behind
 * s_TagRegistry between RegisterBuiltinTags and Destroy. ParseLightModeFromTags works back from a
 * pass's tag map: the value id becomes text through GetTagName, and the text becomes a pass type
 * through FindShaderPassType.
 */
#include "Runtime/Shaders/Properties/ShaderTags.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <climits>
#include <cstring>

namespace
{
// The position in this table is the id, so entry i must belong to the BuiltinShaderTag of value i.
// No two entries may be equal apart from letter case: the second would get the first one's id, and
// the ids after it would shift down.
const char* const kBuiltinTags[kBuiltinShaderTagCount] = {
    "LIGHTMODE",       "SHADOWCASTER",  "SHADOWCOLLECTOR", "Vertex",         "VertexLM",
    "VertexLMRGBM",    "true",          "QUEUE",           "REQUIREOPTIONS", "FORCENOSHADOWCASTING",
    "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS",
};

struct PassTypeInfo
{
    const char* name;
    int renderPath;
};
// Indexed directly by ShaderPassType, so the rows have to follow that enum's order.
const PassTypeInfo kPassTypes[kShaderPassTypeCount] = {
    {"ALWAYS", kRenderPathNone},
    {"VERTEX", kRenderPathVertexLit},
    {"VERTEXLM", kRenderPathVertexLitLightmaps},
    {"VERTEXLMRGBM", kRenderPathVertexLitLightmaps},
    {"FORWARDBASE", kRenderPathForward},
    {"FORWARDADD", kRenderPathForward},
    {"PREPASSBASE", kRenderPathPrePass},
    {"PREPASSFINAL", kRenderPathPrePass},
    {"SHADOWCASTER", kRenderPathNone},
    {"SHADOWCOLLECTOR", kRenderPathNone},
    {"DEFERRED", kRenderPathDeferred},
    {"META", kRenderPathNone},
    {"MOTIONVECTORS", kRenderPathMotionVectors},
};

struct QueueName
{
    const char* name;
    int value;
};
// The names must be in upper case, because ParseRenderQueue raises only the letters of the text it
// is given.
const QueueName kQueueNames[] = {
    {"BACKGROUND", kRenderQueueBackground}, {"GEOMETRY", kRenderQueueGeometry},
    {"ALPHATEST", kRenderQueueAlphaTest},   {"TRANSPARENT", kRenderQueueTransparent},
    {"OVERLAY", kRenderQueueOverlay},
};

ShaderTagRegistry* s_TagRegistry = nullptr;
// The registry is created by the shader subsystem's start-up, which lives with the keywords:
// using tags links it in.
[[maybe_unused]] void (*const volatile s_StartupLink)() = &RegisterBuiltinKeywords;

char ToUpperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A signed decimal after optional white space, saturated to 64 bits while read; false when no
// digit follows. Characters after the digits are ignored.
bool ReadSignedDecimal(const char* text, int64_t& out)
{
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    // A lone sign is rejected here, as is a space between sign and digits, since white space is
    // skipped only before the sign.
    if (*text < '0' || *text > '9')
        return false;
    int64_t value = 0;
    // Digits stop counting once the value reaches INT64_MAX / 10, so the multiplication can't
    // overflow. Twenty nines end as eighteen nines, still far beyond 32 bits, which is enough for
    // the caller's clamp to give the right limit.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < INT64_MAX / 10)
            value = value * 10 + (*text - '0');
    out = negative ? -value : value;
    return true;
}
} // namespace

// Makes the map treat spellings that differ only in case as one key, so "LightMode" finds the
// entry "LIGHTMODE".
bool ShaderTagRegistry::CaseInsensitiveLess::operator()(const char* a, const char* b) const
{
    return StrICmp(a, b) < 0;
}

ShaderTagRegistry::ShaderTagRegistry()
{
    for (const char* name : kBuiltinTags)
        GetTagID(name);
}

ShaderTagRegistry::~ShaderTagRegistry()
{
    // The map holds only pointers; the strings are the copies GetTagID allocated, and they are
    // freed here with the same label.
    for (const auto& entry : m_Names)
        FreeWithLabel(const_cast<char*>(entry.first), kMemShader);
}

// Looks up under the read lock first, so known names don't exclude other readers. A new name is
// copied with no lock held and then looked up again under the write lock. The name must not be
// null.
int ShaderTagRegistry::GetTagID(const char* name)
{
    {
        ReadWriteSpinLockReadScope lock(m_Lock);
        auto found = m_Names.find(name);
        if (found != m_Names.end())
            return found->second;
    }
    const size_t size = strlen(name) + 1;
    char* copy = static_cast<char*>(AllocateWithLabel(size, kMemShader, 16, __FILE__, __LINE__));
    memcpy(copy, name, size);
    ReadWriteSpinLockWriteScope lock(m_Lock);
    auto found = m_Names.find(copy);
    // Another thread may have registered the name between the two locks. Its id and spelling
    // stand, and the spare copy is freed.
    if (found != m_Names.end())
    {
        FreeWithLabel(copy, kMemShader);
        return found->second;
    }
    // Entries are not removed while the registry lives, so the size before insertion is an unused
    // number: after ids 0 to 12 comes 13.
    const int id = static_cast<int>(m_Names.size());
    m_Names.emplace(copy, id);
    return id;
}

// The pointer returned is the registry's own copy, so it stays valid after the lock is released,
// until the registry is destroyed.
const char* ShaderTagRegistry::GetTagName(int id)
{
    ReadWriteSpinLockReadScope lock(m_Lock);
    for (const auto& entry : m_Names)
        if (entry.second == id)
            return entry.first;
    return "<unknown tag>";
}

int ShaderTagRegistry::GetTagCount()
{
    ReadWriteSpinLockReadScope lock(m_Lock);
    return static_cast<int>(m_Names.size());
}

ShaderTagRegistry* ShaderTagRegistry::Get()
{
    return s_TagRegistry;
}

void ShaderTagRegistry::RegisterBuiltinTags()
{
    // A repeated call keeps the existing registry and the ids already handed out.
    if (s_TagRegistry == nullptr)
        s_TagRegistry = NIMBO_NEW(ShaderTagRegistry, kMemShader);
}

void ShaderTagRegistry::Destroy()
{
    NIMBO_DELETE(s_TagRegistry, kMemShader);
    // Clearing the pointer makes Get answer null again and lets RegisterBuiltinTags create a new
    // registry. Names obtained from the old one are gone by now.
    s_TagRegistry = nullptr;
}

bool ParseRenderQueue(const char* text, int& outQueue)
{
    if (text == nullptr)
        return false;
    for (const QueueName& queue : kQueueNames)
    {
        const size_t nameLength = strlen(queue.name);
        size_t i = 0;
        // Stopping at the text's terminator keeps the read inside a text shorter than the name,
        // such as "GEO".
        while (i < nameLength && text[i] != '\0' && ToUpperAscii(text[i]) == queue.name[i])
            ++i;
        if (i != nameLength)
            continue;
        if (text[i] == '\0')
        {
            outQueue = queue.value;
            return true;
        }
        int64_t offset;
        if (!ReadSignedDecimal(text + i, offset))
            continue;
        // The offset is clamped before the sum is, both in 64 bits. "GEOMETRY-1" gives 2000 - 1 =
        // 1999; "OVERLAY+2147483000" gives 2147487000, which the second clamp lowers to INT32_MAX.
        int64_t sum = queue.value + (offset < INT32_MIN   ? INT32_MIN
                                     : offset > INT32_MAX ? INT32_MAX
                                                          : offset);
        outQueue = static_cast<int>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
        return true;
    }
    return false;
}

const char* GetShaderPassTypeName(int passType)
{
    // The range check comes before the table is indexed, so any int may be passed; one outside the
    // enum gives an empty name.
    return passType >= 0 && passType < kShaderPassTypeCount ? kPassTypes[passType].name : "";
}

int GetShaderPassTypeRenderPath(int passType)
{
    return passType >= 0 && passType < kShaderPassTypeCount ? kPassTypes[passType].renderPath
                                                            : kRenderPathNone;
}

int FindShaderPassType(const char* name)
{
    for (int i = 0; i < kShaderPassTypeCount; ++i)
        if (StrICmp(name, kPassTypes[i].name) == 0)
            return i;
    return -1;
}

ShaderPassLightMode ParseLightModeFromTags(const ShaderTagMap& tags, ShaderTagRegistry& registry)
{
    ShaderPassLightMode result{kPassAlways, 0};
    auto lightMode = tags.find(kShaderTagLightMode);
    if (lightMode != tags.end())
    {
        const char* value = registry.GetTagName(lightMode->second);
        // An id the registry doesn't know arrives as "<unknown tag>", matches no pass type and is
        // logged like any other bad value.
        const int passType = FindShaderPassType(value);
        if (passType >= 0)
            result.lightMode = passType;
        else
            ErrorString(core::string("Invalid lightMode: ") + value);
    }
    auto options = tags.find(kShaderTagRequireOptions);
    // Unlike the light mode, the option is searched for as a substring and with exact case, in the
    // spelling that was registered first.
    if (options != tags.end() && strstr(registry.GetTagName(options->second), "SOFTVEGETATION") != nullptr)
        result.passFlags |= kPassFlagRequiresSoftVegetation;
    auto flags = tags.find(kShaderTagPassFlags);
    if (flags != tags.end() && strstr(registry.GetTagName(flags->second), "ONLYDIRECTIONAL") != nullptr)
        result.passFlags |= kPassFlagOnlyDirectional;
    return result;
}

ShaderPassLightMode ParseLightModeFromTags(const ShaderTagMap& tags)
{
    // Without a registry the ids can't be turned into text, so the pass gets the defaults and
    // nothing is logged.
    if (s_TagRegistry == nullptr)
        return ShaderPassLightMode{kPassAlways, 0};
    return ParseLightModeFromTags(tags, *s_TagRegistry);
}

/*
 * Cuts one GLSL text into stage sources, rewrites them for the context level and GPU, and gives
 * vertex attributes their locations. The Prepare functions rewrite a copy of a stage's source and
 * compile that, while BindGlslVertexAttributes ties the names found in a vertex source to a
 * program. The define and precision lines are placed by the prologue search, because GLSL wants
 * #version and #extension ahead of them. The Prepare functions do not add a version line;
 * AddGlslESVersionLine is a separate step.
 */
#include "Runtime/GfxDevice/opengles/GlslSourcePrep.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"

#include <bit>
#include <cstring>

// Rows must stay in ascending channel order: FindGlslVertexAttributes derives a location from the
// lower channels met so far, so a lower channel listed later would be missed in the count. Rows
// with the same channel are alternative names for one input.
const GlslVertexAttributeName kGlslVertexAttributeNames[kGlslVertexAttributeCount] = {
    {"_glesVertex", 0},         {"in_POSITION0", 0},        {"_glesInternalTessPos", 0}, {"in_INTERNALTESSPOS0", 0},
    {"_glesNormal", 1},         {"in_NORMAL0", 1},          {"_glesColor", 2},           {"in_COLOR0", 2},
    {"_glesMultiTexCoord0", 3}, {"in_TEXCOORD0", 3},        {"_glesMultiTexCoord1", 4},  {"in_TEXCOORD1", 4},
    {"_glesMultiTexCoord2", 5}, {"in_TEXCOORD2", 5},        {"_glesMultiTexCoord3", 6},  {"in_TEXCOORD3", 6},
    {"_glesTANGENT", 7},        {"in_TANGENT0", 7},
};

namespace
{
const char kAdrenoDefine[] = "#define NIMBO_ADRENO_ES3 1\n";

bool IsTrimmed(char c)
{
    // Carriage returns are left out here, unlike in IsWhitespace, so trimming stops at one.
    return c == ' ' || c == '\n' || c == '\t';
}

void Trim(core::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsTrimmed(text[begin]))
        ++begin;
    while (end > begin && IsTrimmed(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

bool Contains(const core::string& text, const char* part)
{
    return text.find(part) != core::string::npos;
}

bool IsWhitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
} // namespace

// Each pass lifts one named block out of the remaining text, so what is left after the last pass
// is the common part. Vertex and fragment receive it even without a block of their own, so a text
// with no blocks goes whole to both.
GlslStageSources SplitGlslProgramSource(const core::string& text)
{
    GlslStageSources out;
    core::string remaining = text;
    core::string rest;
    core::string* sections[5] = {&out.vertex, &out.fragment, &out.geometry, &out.domain, &out.hull};
    const char* names[5] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    for (int i = 0; i < 5; ++i)
    {
        ExtractIfdefBlock(*sections[i], names[i], remaining, &rest);
        remaining.swap(rest);
    }
    const core::string& common = remaining;
    out.vertex = common + out.vertex;
    out.fragment = common + out.fragment;
    // The size is tested before trimming: a block of at most two characters gains no common text,
    // and an absent stage stays empty instead of turning into a copy of the common part.
    for (core::string* optional : {&out.geometry, &out.hull, &out.domain})
        if (optional->size() > 2)
            *optional = common + *optional;
    for (core::string* stage : {&out.vertex, &out.fragment, &out.geometry, &out.hull, &out.domain})
        Trim(*stage);
    return out;
}

size_t FindGlslPrologueEnd(const core::string& source)
{
    size_t i = 0;
    const size_t size = source.size();
    while (i < size)
    {
        const char c = source[i];
        if (IsWhitespace(c))
        {
            ++i;
            continue;
        }
        // The length test keeps the three-character compare inside the text: "#ver" has exactly
        // the four characters needed, while a lone "#" fails and ends the prologue.
        if (c == '#' && size - i >= 4 &&
            (std::memcmp(source.data() + i + 1, "ver", 3) == 0 || std::memcmp(source.data() + i + 1, "ext", 3) == 0))
        {
            // Stops on the line break, which the whitespace branch takes next. A directive on an
            // unterminated last line runs to the end of the text.
            while (i < size && source[i] != '\n' && source[i] != '\r')
                ++i;
            continue;
        }
        break;
    }
    return i;
}

void FindGlslPrologueEnd(const core::string& source, core::string& head, core::string& tail)
{
    const size_t at = FindGlslPrologueEnd(source);
    head = source.substr(0, at);
    tail = source.substr(at);
}

// Adds no line break, so the caller's line must bring its own.
core::string InsertAfterGlslPrologue(const core::string& source, const char* line)
{
    const size_t at = FindGlslPrologueEnd(source);
    core::string out = source.substr(0, at);
    out += line;
    out.append(source, at, core::string::npos);
    return out;
}

bool IsGlslESLevel(int level)
{
    return level >= 1 && level <= 4;
}

GlslRewriteCaps GetGlslRewriteCaps(int level)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    GlslRewriteCaps out;
    out.level = level;
    out.isAdreno = caps.gles.isAdreno;
    out.hasHighpFragmentFloat = caps.gles.hasHighpFragmentFloat;
    out.hasVertexTextures = caps.gles.hasVertexTextures;
    out.maxVertexAttribs = caps.gles.maxVertexAttribs;
    return out;
}

void AddGlslESVersionLine(core::string& source, int level)
{
    if (IsGlslESLevel(level) && !Contains(source, "#version"))
        source.insert(0, "#version 100\n");
}

bool RewriteGlslVertexSource(core::string& source, const GlslRewriteCaps& caps)
{
    // This is a plain text search, so a mention in a comment also refuses the shader. The source
    // is still unchanged at that point.
    if (!caps.hasVertexTextures && (Contains(source, "texture2D") || Contains(source, "tex2D")))
    {
        ErrorString("GLES20: vprog textures are used, but not supported.\n");
        return false;
    }
    if (caps.isAdreno)
        source = InsertAfterGlslPrologue(source, kAdrenoDefine);
    return true;
}

void RewriteGlslFragmentSource(core::string& source, const GlslRewriteCaps& caps)
{
    if (IsGlslESLevel(caps.level) && !Contains(source, "precision highp float") &&
        !Contains(source, "precision mediump float"))
        source = InsertAfterGlslPrologue(
            source, caps.hasHighpFragmentFloat ? "precision highp float;\n" : "precision mediump float;\n");
    // Inserted second, the define lands before the precision line, since that line already ends
    // the prologue.
    if (caps.isAdreno)
        source = InsertAfterGlslPrologue(source, kAdrenoDefine);
}

// The count restarts at zero but channelMask does not: bits set on entry count toward both the
// limit and the locations.
bool FindGlslVertexAttributes(const core::string& vertex, int maxVertexAttribs, GlslAttributeBinding* bindings,
                              int& count, uint32_t& channelMask)
{
    count = 0;
    for (const GlslVertexAttributeName& row : kGlslVertexAttributeNames)
    {
        if (!Contains(vertex, row.name))
            continue;
        const uint32_t bit = 1u << row.channel;
        // Names of one channel alias one location, so the limit counts locations.
        if ((channelMask & bit) == 0 && std::popcount(channelMask) >= maxVertexAttribs)
        {
            ErrorString(Format("Shader uses too many vertex attributes for this platform (max is %i)", maxVertexAttribs));
            return false;
        }
        channelMask |= bit;
        // The location is the number of lower bits set. With channels 0 and 7 in use the mask is
        // 0x81, and channel 7 gets popcount(0x81 & 0x7F) = 1.
        bindings[count++] = GlslAttributeBinding{row.name, std::popcount(channelMask & (bit - 1))};
    }
    return true;
}

namespace
{
// CreateShader reports a failed compile and leaves -1; the caller sees no object then.
GLuint Created(GLuint shader)
{
    // GL never uses 0 as a shader name, so it can stand for failure.
    return shader == static_cast<GLuint>(-1) ? 0 : shader;
}
} // namespace

GLuint PrepareGlslVertexSource(ApiGLES& api, const core::string& source, const GlslRewriteCaps& caps)
{
    core::string text = source;
    if (!RewriteGlslVertexSource(text, caps))
        return 0;
    return Created(api.CreateShader(kGlslStageVertex, text.c_str()));
}

GLuint PrepareGlslFragmentSource(ApiGLES& api, const core::string& source, const GlslRewriteCaps& caps)
{
    core::string text = source;
    RewriteGlslFragmentSource(text, caps);
    return Created(api.CreateShader(kGlslStageFragment, text.c_str()));
}

// GL applies attribute bindings at link time, so this has to run before the program is linked.
// Names found before the limit was hit are bound even when the result is false.
bool BindGlslVertexAttributes(ApiGLES& api, const core::string& vertex, GLuint program, uint32_t& channelMask,
                              int maxVertexAttribs)
{
    GlslAttributeBinding bindings[kGlslVertexAttributeCount];
    int count = 0;
    const bool withinLimit = FindGlslVertexAttributes(vertex, maxVertexAttribs, bindings, count, channelMask);
    for (int i = 0; i < count; ++i)
        CallGLES<void(GLuint, GLuint, const char*)>(api.glBindAttribLocation, program, GLuint(bindings[i].location),
                                                bindings[i].name);
    return withinLimit;
}

// The text side of GLSL source preparation: splitting, the level and GPU rewrites and the
// attribute names, with the capabilities given directly.
#include "Runtime/GfxDevice/opengles/GlslSourcePrep.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Goes through pointer and length, so the comparison covers the full size and gtest can print a
// mismatch as text.
std::string S(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

// Covers a text without blocks, a nested conditional inside a block, a block name that merely
// starts like a stage name, and a block too short to receive the common text.
TEST(GlslSourcePrep, SplittingGivesEachStageTheCommonTextInFront)
{
    // No blocks: the whole text, trimmed of blanks, newlines and tabs but not carriage returns.
    GlslStageSources plain = SplitGlslProgramSource(" \t\nvoid main(){}\r\n\t ");
    // The trailing newline, tab and blank go, then the carriage return stops the trim.
    EXPECT_EQ(S(plain.vertex), "void main(){}\r");
    EXPECT_EQ(S(plain.fragment), "void main(){}\r");
    EXPECT_TRUE(plain.geometry.empty() && plain.hull.empty() && plain.domain.empty());

    // The inner #if has its own #endif, so the VERTEX block must run on to the matching one and
    // keep "after;". HULL stands before GEOMETRY here, which shows that the order of blocks in the
    // text does not matter.
    const char* text = "common;\n"
                       "#ifdef VERTEX\nvert;\n#if A\nnested;\n#endif\nafter;\n#endif\n"
                       "#ifdef FRAGMENT\nfrag;\n#endif\n"
                       "#ifdef VERTEX_X\nnot_a_block;\n#endif\n"
                       "#ifdef HULL\nh\n#endif\n"
                       "#ifdef GEOMETRY\ngeom;\n#endif\n";
    GlslStageSources split = SplitGlslProgramSource(text);
    // VERTEX_X opens no VERTEX block, so it stays in the common text with its lines.
    EXPECT_EQ(S(split.vertex), "common;\n#ifdef VERTEX_X\nnot_a_block;\n#endif\nvert;\n#if A\nnested;\n#endif\nafter;");
    EXPECT_EQ(S(split.fragment), "common;\n#ifdef VERTEX_X\nnot_a_block;\n#endif\nfrag;");
    EXPECT_EQ(S(split.geometry), "common;\n#ifdef VERTEX_X\nnot_a_block;\n#endif\ngeom;");
    // Two characters ("h\n") get no common text.
    EXPECT_EQ(S(split.hull), "h");
    // There is no DOMAIN block, so the stage must stay empty even though common text exists.
    EXPECT_TRUE(split.domain.empty());
}

// The inserted "X;" marks the split point in each expected string. Line breaks after a directive
// belong to the prologue, #define ends it, and an unterminated directive puts the marker directly
// behind its last character.
TEST(GlslSourcePrep, PrologueEndsAtTheFirstNonDirectiveOrOtherDirective)
{
    struct Case
    {
        const char* source;
        const char* expected;
    } cases[] = {
        {"#version 300 es\n#extension GL_EXT_x : enable\nuniform float a;", "#version 300 es\n#extension GL_EXT_x : enable\nX;uniform float a;"},
        {"  \n#version 150\r\n#define A 1\nvoid", "  \n#version 150\r\nX;#define A 1\nvoid"},
        {"void main(){}", "X;void main(){}"},
        {"#version 100", "#version 100X;"},
        {"", "X;"},
        {"#ver", "#verX;"},
        {"#", "X;#"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S(InsertAfterGlslPrologue(c.source, "X;")), c.expected) << c.source;
}

// One caps object is changed step by step, so each check depends on the assignments before it.
TEST(GlslSourcePrep, VersionAndPrecisionAreAddedOnlyAtESLevelsWhenAbsent)
{
    struct Case
    {
        int level;
        const char* source;
        const char* expected;
    } versions[] = {
        {2, "void main(){}", "#version 100\nvoid main(){}"},
        {2, "#version 300 es\nvoid main(){}", "#version 300 es\nvoid main(){}"},
        {2, "// #version in a comment\nvoid main(){}", "// #version in a comment\nvoid main(){}"},
        {12, "void main(){}", "void main(){}"},
    };
    // Level 2 is an ES level and 12 is not. The comment case shows that "#version" anywhere in the
    // text suppresses the insertion.
    for (const Case& c : versions)
    {
        core::string source = c.source;
        AddGlslESVersionLine(source, c.level);
        EXPECT_EQ(S(source), c.expected) << c.level << " " << c.source;
    }

    GlslRewriteCaps caps;
    caps.level = 2;
    caps.hasHighpFragmentFloat = true;
    core::string fragment = "#version 100\nvoid main(){}";
    RewriteGlslFragmentSource(fragment, caps);
    EXPECT_EQ(S(fragment), "#version 100\nprecision highp float;\nvoid main(){}");
    caps.hasHighpFragmentFloat = false;
    fragment = "#version 100\nvoid main(){}";
    RewriteGlslFragmentSource(fragment, caps);
    EXPECT_EQ(S(fragment), "#version 100\nprecision mediump float;\nvoid main(){}");
    // The search does not skip comments, so the phrase in one is enough to keep the precision line
    // out.
    fragment = "// precision mediump float\nvoid main(){}";
    RewriteGlslFragmentSource(fragment, caps);
    EXPECT_EQ(S(fragment), "// precision mediump float\nvoid main(){}");
    // Outside the ES levels no precision line is added, although the text has none.
    caps.level = 12;
    fragment = "#version 150\nvoid main(){}";
    RewriteGlslFragmentSource(fragment, caps);
    EXPECT_EQ(S(fragment), "#version 150\nvoid main(){}");

    // The GPU define lands after the prologue of both stages, before an inserted precision line.
    caps.level = 2;
    caps.isAdreno = true;
    fragment = "#version 100\nvoid main(){}";
    RewriteGlslFragmentSource(fragment, caps);
    EXPECT_EQ(S(fragment), "#version 100\n#define NIMBO_ADRENO_ES3 1\nprecision mediump float;\nvoid main(){}");
    // The vertex rewrite adds the define but no precision line, even at an ES level.
    core::string vertex = "#version 100\n#extension GL_OES_x : enable\nattribute vec4 _glesVertex;";
    EXPECT_TRUE(RewriteGlslVertexSource(vertex, caps));
    EXPECT_EQ(S(vertex), "#version 100\n#extension GL_OES_x : enable\n#define NIMBO_ADRENO_ES3 1\nattribute vec4 _glesVertex;");
}

// The same text is refused and then accepted, with the capability flag as the sole difference. The
// log must hold exactly one entry after the refusal.
TEST(GlslSourcePrep, VertexTexturesWithoutSupportAreRefused)
{
    GlslRewriteCaps caps;
    caps.hasVertexTextures = false;
    LogCapture log;
    core::string vertex = "uniform sampler2D t; void main(){ gl_Position = texture2D(t, vec2(0.0)); }";
    EXPECT_FALSE(RewriteGlslVertexSource(vertex, caps));
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "GLES20: vprog textures are used, but not supported.\n");
    caps.hasVertexTextures = true;
    EXPECT_TRUE(RewriteGlslVertexSource(vertex, caps));
}

// Uses channels 0, 1 and 4, with two names for channel 0, to show that locations are packed and
// that aliases do not use up another one.
TEST(GlslSourcePrep, AttributeNamesOfOneChannelShareItsLocation)
{
    GlslAttributeBinding bindings[kGlslVertexAttributeCount];
    int count = 0;
    uint32_t mask = 0;
    const core::string source = "in vec4 _glesVertex; in vec4 in_POSITION0; in vec3 _glesNormal; in vec4 in_TEXCOORD1;";
    // Bindings come out in the order of the name table, not in the order of the source text; here
    // the two agree.
    ASSERT_TRUE(FindGlslVertexAttributes(source, 16, bindings, count, mask));
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(bindings[0].name, "_glesVertex");
    EXPECT_EQ(bindings[0].location, 0);
    EXPECT_STREQ(bindings[1].name, "in_POSITION0");
    EXPECT_EQ(bindings[1].location, 0);
    EXPECT_STREQ(bindings[2].name, "_glesNormal");
    EXPECT_EQ(bindings[2].location, 1);
    // Texture coordinate 1 is channel 4, fed at the location after the two channels below it.
    EXPECT_STREQ(bindings[3].name, "in_TEXCOORD1");
    EXPECT_EQ(bindings[3].location, 2);
    // Bits 0, 1 and 4 give 0x01 + 0x02 + 0x10 = 0x13.
    EXPECT_EQ(mask, 0x13u);

    // The limit counts locations: two position names fit in one.
    LogCapture log;
    // The function only adds bits to the mask, so it has to be cleared between runs; the count is
    // reset by the function itself.
    mask = 0;
    // With a limit of 2, channel 0 takes the first location for both position names and the normal
    // takes the second. The texture coordinate would need a third, so three bindings and mask 0x3
    // remain.
    EXPECT_FALSE(FindGlslVertexAttributes(source, 2, bindings, count, mask));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(mask, 0x3u);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "Shader uses too many vertex attributes for this platform (max is 2)");
}
} // namespace

#pragma once
// Cutting a GLSL program text into its stage sources and rewriting them for the context level and
// the GPU, and the attribute names that tie vertex sources to the engine's vertex channels. The
// text rules take the capabilities they read as arguments, so they run without a GL context.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/GfxDevice/opengles/GLESConstants.h"

#include <cstdint>

class ApiGLES;
struct GraphicsCaps;

struct GlslStageSources
{
    core::string vertex, fragment, geometry, hull, domain;
};

struct GlslVertexAttributeName
{
    const char* name;
    int channel;
};
constexpr int kGlslVertexAttributeCount = 18;
extern const GlslVertexAttributeName kGlslVertexAttributeNames[kGlslVertexAttributeCount];

// Shader stage numbers of ApiGLES::CreateShader.
enum GlslShaderStage
{
    kGlslStageVertex = 0,
    kGlslStageHull = 1,
    kGlslStageDomain = 2,
    kGlslStageGeometry = 3,
    kGlslStageFragment = 4,
    kGlslStageCompute = 5,
};

GlslStageSources SplitGlslProgramSource(const core::string& text);
// The split point after the leading version and extension lines.
size_t FindGlslPrologueEnd(const core::string& source);
void FindGlslPrologueEnd(const core::string& source, core::string& head, core::string& tail);
core::string InsertAfterGlslPrologue(const core::string& source, const char* line);

// The rewrites. The capability answers come from the caller; level is the device level.
struct GlslRewriteCaps
{
    int level = 0;
    bool isAdreno = false;
    bool hasHighpFragmentFloat = false;
    bool hasVertexTextures = true;
    int maxVertexAttribs = 16;
};
GlslRewriteCaps GetGlslRewriteCaps(int level);
bool IsGlslESLevel(int level);
// "#version 100\n" in front at ES levels when the text names no version anywhere.
void AddGlslESVersionLine(core::string& source, int level);
// False (with the error logged) when the vertex stage samples textures the GPU cannot.
bool RewriteGlslVertexSource(core::string& source, const GlslRewriteCaps& caps);
void RewriteGlslFragmentSource(core::string& source, const GlslRewriteCaps& caps);

// One attribute name found in a vertex source and the location its channel gets: the number of
// channels below it that the source uses, so names of one channel share a location.
struct GlslAttributeBinding
{
    const char* name;
    int location;
};
// Fills bindings (room for kGlslVertexAttributeCount), their count and the channel mask; false
// after logging when the channels used exceed maxVertexAttribs (bindings then hold those found
// below the limit).
bool FindGlslVertexAttributes(const core::string& vertex, int maxVertexAttribs, GlslAttributeBinding* bindings,
                              int& count, uint32_t& channelMask);

// The GL side: create and compile the stage's shader object (0 when no object was made).
GLuint PrepareGlslVertexSource(ApiGLES& api, const core::string& source, const GlslRewriteCaps& caps);
GLuint PrepareGlslFragmentSource(ApiGLES& api, const core::string& source, const GlslRewriteCaps& caps);
// Binds the found names with glBindAttribLocation; false when the attribute limit was hit.
bool BindGlslVertexAttributes(ApiGLES& api, const core::string& vertex, GLuint program, uint32_t& channelMask,
                              int maxVertexAttribs);

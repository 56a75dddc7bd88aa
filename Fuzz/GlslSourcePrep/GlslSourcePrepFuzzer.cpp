// Shader text from assets through the GLSL source preparation, with no GL: the first byte picks
// the level and the GPU answers, the rest is the program text. Splitting, the prologue scan,
// every rewrite and the attribute search must stay inside the text and keep their promises.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/GfxDevice/opengles/GlslSourcePrep.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    GlslRewriteCaps caps;
    caps.level = 1 + data[0] % 12;
    caps.isAdreno = (data[0] & 0x10) != 0;
    caps.hasHighpFragmentFloat = (data[0] & 0x20) != 0;
    caps.hasVertexTextures = (data[0] & 0x40) != 0;
    caps.maxVertexAttribs = (data[0] & 0x80) != 0 ? 2 : 16;
    const core::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const GlslStageSources stages = SplitGlslProgramSource(text);
    for (const core::string* stage : {&stages.vertex, &stages.fragment, &stages.geometry, &stages.hull, &stages.domain})
    {
        if (!stage->empty() && (stage->front() == ' ' || stage->front() == '\n' || stage->front() == '\t' ||
                                stage->back() == ' ' || stage->back() == '\n' || stage->back() == '\t'))
            std::abort();
        const size_t at = FindGlslPrologueEnd(*stage);
        if (at > stage->size())
            std::abort();
        const core::string inserted = InsertAfterGlslPrologue(*stage, "X\n");
        if (inserted.size() != stage->size() + 2 || inserted.compare(0, at, *stage, 0, at) != 0)
            std::abort();
    }

    core::string vertex = stages.vertex;
    core::string fragment = stages.fragment;
    AddGlslESVersionLine(vertex, caps.level);
    AddGlslESVersionLine(fragment, caps.level);
    if (RewriteGlslVertexSource(vertex, caps) && IsGlslESLevel(caps.level) && vertex.find("#version") == core::string::npos)
        std::abort();
    RewriteGlslFragmentSource(fragment, caps);
    if (IsGlslESLevel(caps.level) && fragment.find("precision highp float") == core::string::npos &&
        fragment.find("precision mediump float") == core::string::npos)
        std::abort();

    GlslAttributeBinding bindings[kGlslVertexAttributeCount];
    int count = 0;
    uint32_t mask = 0;
    FindGlslVertexAttributes(stages.vertex, caps.maxVertexAttribs, bindings, count, mask);
    for (int i = 0; i < count; ++i)
        if (bindings[i].location < 0 || bindings[i].location >= caps.maxVertexAttribs)
            std::abort();
    return 0;
}

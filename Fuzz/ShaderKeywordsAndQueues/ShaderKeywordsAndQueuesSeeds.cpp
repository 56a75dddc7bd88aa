// The seeds: keyword strings as our own writer prints them, render queues as shaders spell them, and
// hand-written odd cases, including tokens over 2000 bytes (the parser's heap path).
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"

#include <string>
#include <utility>
#include <vector>

// Gathers pairs of a selector byte and a text, then writes each pair as one file, selector first:
// 0 sends the text to the keyword parser, 1 to the render-queue parser.
void WriteFuzzSeeds(const std::string& folder)
{
    static const bool s_Started = (ExecutePendingRuntimeStaticInitializers(), true);
    (void)s_Started;
    std::vector<std::pair<char, std::string>> seeds;

    ShaderKeywordSet set;
    for (int i : {0, 8, 15, 27})
        set.Enable(i);
    seeds.push_back({0, KeywordSetToString(set).c_str()});
    set.Reset();
    for (int i = 0; i < kBuiltinShaderKeywordCount; ++i)
        set.Enable(i);
    seeds.push_back({0, KeywordSetToString(set).c_str()});
    for (const char* text : {"", "  FOG_LINEAR   SHADOWS_SOFT ", "A\tB", "_EMISSION\n_NORMALMAP", " "})
        seeds.push_back({0, text});
    // The short token after the long one is reached only if parsing goes on past it.
    seeds.push_back({0, std::string(2500, 'K') + " SPOT"});
    seeds.push_back({0, "SPOT " + std::string(1999, 'x')});

    // Twenty nines exceed 64 bits, and 2147483648 is one more than a signed 32-bit int holds.
    for (const char* text :
         {"Geometry", "Geometry-1", "Transparent+100", "AlphaTest 5", "Overlay+1x", "Background", "GEOMETRYx",
          "", "BACKGROUNDS", "Geometry+99999999999999999999", "Overlay-2147483648"})
        seeds.push_back({1, text});
    seeds.push_back({1, "Transparent" + std::string(3000, '9')});

    // Adding a char to a string prepends exactly one byte, NUL included, so selector 0 survives.
    for (size_t i = 0; i < seeds.size(); ++i)
        WriteSeedFile(folder, "seed" + std::to_string(i), seeds[i].first + seeds[i].second);
}

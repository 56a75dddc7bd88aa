// Program texts of the kinds the GLSL tests build: every stage block, nested directives, a
// block name with a suffix, version and extension prologues, and all attribute names.
#include "Fuzz/Common/FuzzTarget.h"

#include <string>

// Writes each program text behind one option byte, the layout the source preparation fuzzer reads
// back. Texts and option bytes sit in two parallel arrays, so a new text needs its byte at the
// same position.
void WriteFuzzSeeds(const std::string& folder)
{
    const char* texts[] = {
        "#version 330\n#ifdef VERTEX\nin vec4 _glesVertex;\nin vec3 _glesNormal;\nuniform vec4 hlslcc_mtx4x4_Custom[4];\n"
        "void main(){gl_Position=hlslcc_mtx4x4_Custom[0]*_glesVertex.x;}\n#endif\n"
        "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nout vec4 o;\nvoid main(){o=texture(_MainTex,vec2(0.0));}\n#endif\n",
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main(){gl_Position=texture2D(t,vec2(0));}\n#endif\n"
        "#ifdef FRAGMENT\nuniform vec4 _Color;\nvoid main(){gl_FragColor=_Color;}\n#endif\n",
        "common;\n#ifdef VERTEX\nvert;\n#if A\nnested;\n#endif\n#endif\n#ifdef VERTEX_X\nx;\n#endif\n"
        "#ifdef HULL\nh\n#endif\n#ifdef DOMAIN\nd;\n#endif\n#ifdef GEOMETRY\nlayout(points) in;\n#endif\n",
        "#version 300 es\n#extension GL_EXT_x : enable\r\n#ifdef FRAGMENT\n// precision mediump float\nvoid main(){}\n",
        "in_POSITION0 in_NORMAL0 in_COLOR0 in_TEXCOORD0 in_TEXCOORD1 in_TEXCOORD2 in_TEXCOORD3 in_TANGENT0 "
        "_glesInternalTessPos _glesMultiTexCoord3 _glesTANGENT",
        "#ifdef VERTEX",
        "#",
    };
    // The fuzzer takes the level as 1 + byte % 12 and the GPU answers from the upper four bits.
    // For the attribute names, 0x8C is 140, so the level is 9, and the top bit lowers the
    // attribute limit from 16 to 2.
    const char flags[] = {11, 0x32, 0x51, 0x03, (char)0x8C, 0x40, 0x02};
    int index = 0;
    for (const char* text : texts)
    {
        // The text is appended up to its closing zero, which is not stored.
        WriteSeedFile(folder, "seed" + std::to_string(index), std::string(1, flags[index]) + text);
        ++index;
    }
}

// Shader sources and reflected uniform names come from data files. The first byte picks the
// stage name looked for (or takes the name from the text up to its first newline); the rest is
// the source. Names are checked in a buffer of exactly their length, so a read past the end is
// caught.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static const char* const kNames[] = {"VERTEX", "FRAGMENT", "GEOMETRY"};
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string name;
    if ((data[0] & 3) < 3)
        name = kNames[data[0] & 3];
    else
    {
        const size_t newline = text.find('\n');
        name = text.substr(0, newline);
        name = name.c_str(); // a C string stops at a NUL
        text = newline == std::string::npos ? std::string() : text.substr(newline + 1);
    }

    const core::string source(text.data(), text.size());
    core::string block;
    core::string rest;
    ExtractIfdefBlock(block, name.c_str(), source, &rest);
    if (block.size() + rest.size() > source.size())
        abort();
    if (source.find("#ifdef ") == core::string::npos && (rest != source || !block.empty()))
        abort();
    core::string blockOnly;
    ExtractIfdefBlock(blockOnly, name.c_str(), source, nullptr);
    if (blockOnly != block)
        abort();

    std::vector<char> exact(text.begin(), text.end());
    bool flag = false;
    const bool isArray = IsArrayUniformName(exact.data(), exact.size(), data[0] >> 2, &flag);
    if (isArray != (flag || (data[0] >> 2) > 1))
        abort();
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    WriteSeedFile(folder, "vertex_fragment",
                  std::string(1, '\0') +
                      "#version 150\n#ifdef VERTEX\nin vec4 pos;\nvoid main() { gl_Position = pos; }\n#endif\n"
                      "#ifdef FRAGMENT\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n#endif\n");
    WriteSeedFile(folder, "nested", std::string(1, '\1') +
                                        "#ifdef FRAGMENT\n#if defined(A)\n#ifdef B\nb\n#endif\n#endif\nf\n#endif\n"
                                        "#ifdef FRAGMENT\nsecond\n#endif\n");
    WriteSeedFile(folder, "prefix_name", std::string(1, '\0') + "#ifdef VERTEXFOO\nx\n#endif\n#ifdef VERTEX\t\ny");
    WriteSeedFile(folder, "unclosed", std::string(1, '\2') + "head\n#ifdef GEOMETRY\n#if X\nno end");
    WriteSeedFile(folder, "own_name", std::string(1, '\3') + "HULL\n#ifdef HULL\r\nh\n#endif");
    WriteSeedFile(folder, "array_name", std::string(1, '\4') + "nimbo_LightColor[0]");
    WriteSeedFile(folder, "short_name", std::string(1, '\x0C') + "[0]");
}

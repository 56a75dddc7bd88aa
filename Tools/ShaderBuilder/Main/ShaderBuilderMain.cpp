// shader-builder <output file> <shader name> <GLSL file> [platform ...]
// Writes the stream bytes of a one-pass GL Shader record whose program blob holds the GLSL
// text for each platform given (15 when none is).
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s <output file> <shader name> <GLSL file> [platform ...]\n", argv[0]);
        return 2;
    }
    std::ifstream input(argv[3], std::ios::binary);
    if (!input)
    {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 1;
    }
    const std::string text((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::vector<uint32_t> platforms;
    for (int i = 4; i < argc; ++i)
        platforms.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
    if (platforms.empty())
        platforms.push_back(ShaderBuilder::kOpenGLCorePlatform);

    ShaderBuilder::BuiltShader shader =
        ShaderBuilder::BuildGLShader(argv[2], core::string(text.data(), text.size()), platforms);
    const std::vector<uint8_t> bytes =
        ShaderBuilder::WriteShaderRecordBytes(argv[2], std::move(shader.parsedForm), std::move(shader.container));
    std::ofstream output(argv[1], std::ios::binary | std::ios::trunc);
    output.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!output)
    {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

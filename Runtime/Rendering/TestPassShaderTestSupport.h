#pragma once
// The shader the render-loop tests and benchmarks draw with: one subshader of test passes, each
// named and tagged with its light mode, loaded and awoken as a read file is.
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <utility>
#include <vector>

// passes holds (pass name, light mode or null) pairs. The caller destroys the shader.
inline Shader* MakeAwokenTestPassShader(const char* name,
                                        const std::vector<std::pair<const char*, const char*>>& passes)
{
    std::vector<SerializedPass> serialized;
    for (const auto& [passName, lightMode] : passes)
        serialized.push_back(ShaderBuilder::MakeTestPass(passName, lightMode));
    Shader* shader = MakeParsedShader(name, std::move(serialized));
    shader->PostLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    return shader;
}

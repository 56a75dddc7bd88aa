#pragma once
// GLSL include files for the shader writer. A program text names shared code with lines of the
// form #include "name"; ExpandShaderIncludes replaces each such line with the named file's text,
// itself expanded, once per program (a file named again, or by a file it includes, adds nothing,
// so files need no guards). The files are the writer's own, held in memory: nothing is read from
// disk, and a name the table does not hold is an error.
//
// Pure functions; any thread.
#include "Runtime/Core/Containers/String.h"

#include <vector>

namespace ShaderBuilder
{
struct ShaderInclude
{
    const char* name;
    core::string text;
};

// The text with its include lines expanded from files; false with error set (the name and the
// file that asked for it) when a name is not in files or a line is malformed.
bool ExpandShaderIncludes(const core::string& text, const std::vector<ShaderInclude>& files, core::string& out,
                          core::string* error = nullptr);

// "NimboBuiltins.glsl": a uniform declaration for every built-in vector and matrix parameter of
// the device layer, by its own name (vec4 and mat4), from the device's name table. Aliases and
// array names are left out: shaders spell the own names.
inline constexpr const char* kBuiltinUniformsIncludeName = "NimboBuiltins.glsl";
core::string BuiltinUniformsGLSL();
} // namespace ShaderBuilder

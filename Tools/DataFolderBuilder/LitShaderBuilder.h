#pragma once
// The builder's lit shader, which game folders name "Builder/Lit" until the built-in lit shaders
// land: GLSL for the OpenGL core device, a "ForwardBase" pass giving albedo ("_Color") x (the flat
// ambient + the main directional light x max(0, N.L) x its shadow-map sample), a "ShadowCaster"
// pass with the light's biases, a "Deferred" pass for the deferred shading path and the two passes
// of the legacy deferred (light pre-pass) path.
#include "Tools/ShaderBuilder/ShaderBuilder.h"

inline constexpr const char* kBuilderLitShaderName = "Builder/Lit";
ShaderBuilder::BuiltShader BuildBuilderLitShader();

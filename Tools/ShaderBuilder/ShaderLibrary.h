#pragma once
// The library of built-in shaders a game asks for by name, in our own GLSL for the OpenGL core
// device. The lit shaders are one program (kSurfaceGLSL) built with each shader's defines and the
// keywords the render loops set, over the shared lighting file "NimboLighting.glsl" and the
// device's built-in uniforms "NimboBuiltins.glsl". Their passes, by "LightMode":
//   "ForwardBase": the main directional light, the four vertex lights ("VERTEXLIGHT_ON"), the
//   object's spherical-harmonics ambient, the main light's shadow ("SHADOWS_DEPTH": the map
//   compared through "nimbo_WorldToShadow0"; "SHADOWS_SCREEN": the collected screen-space
//   texture), its cookie ("DIRECTIONAL_COOKIE") and fog ("FOG_LINEAR", "FOG_EXP", "FOG_EXP2");
//   with "LIGHTMAP_ON" the renderer's lightmap (at the mesh's second texture coordinates and
//   "nimbo_LightmapST", decoded by "nimbo_Lightmap_HDR") is the indirect light in the SH's place,
//   in this pass and the G-buffer's, and the base pass adds no direct light (the lightmap holds the
//   baked lights; the loop draws the realtime ones, the main light too, as additive passes).
//   "ForwardAdd": one further pixel light, added ("POINT", "POINT_COOKIE", "SPOT",
//   "DIRECTIONAL", "DIRECTIONAL_COOKIE", each with its shadow keyword), fogged toward black.
//   "ShadowCaster": depth with the light's depth and normal biases; distance to a point light.
//   Every map of a lit or textured shader takes "_MainTex"'s scale and offset ("_MainTex_ST").
//   "Vertex" ("Legacy Shaders/VertexLit" only): the vertex-lit loop's eight lights per vertex.
//   "PrepassBase" and "PrepassFinal" (the opaque and cutout shaders): the legacy deferred loop's
//   world normals, then its gathered diffuse light (exp2(-light) unless "NIMBO_HDR_ON") plus the
//   SH, times the diffuse colour (x occlusion, plus emission, for "Standard"), fogged; the light
//   buffer holds no specular, so these draw none.
//   "Deferred" ("Standard" only): the G-buffer of the deferred shading loop, whose light pass
//   applies the same direct light ("NimboBRDF.glsl").
// Shading models:
//   "Standard": diffuse albedo x (1 - metallic), specular colour mix(0.04, albedo, metallic);
//   direct light (diffuse + pi x D x V x F) x N.L x light colour x attenuation x shadow, with D
//   the GGX distribution of a = max((1 - smoothness)^2, 0.002), V = 0.5 / (N.L (N.V (1 - a) + a)
//   + N.V (N.L (1 - a) + a)), F = f0 + (clamp(50 f0.g, 0, 1) - f0)(1 - L.H)^5; plus diffuse x (SH(N) + the four
//   vertex lights' N.L / (1 + 25 d^2 / r^2)) x occlusion, plus the reflection probe's light in
//   the reflected direction (mip 6 x (1 - smoothness)) x (f0 + (g - f0)(1 - N.V)^5) / (a^2 + 1)
//   x occlusion in the forward base pass (g = clamp(smoothness + max(f0), 0, 1)), plus emission.
//   Legacy "Diffuse" models: albedo x (N.L x light + SH + vertex lights); "Specular": Blinn-Phong,
//   adding specular colour x (N.H)^(128 shininess) x the albedo's alpha.
// Pure functions of their arguments apart from the keyword map and tag registry; any thread that
// owns its arguments.
#include "Tools/ShaderBuilder/ShaderBuilder.h"
#include "Tools/ShaderBuilder/ShaderIncludes.h"

#include <vector>

namespace ShaderBuilder
{
inline constexpr const char* kLightingIncludeName = "NimboLighting.glsl";
inline constexpr const char* kBRDFIncludeName = "NimboBRDF.glsl";
// The sprite renderers' default material's shader: "_MainTex" x the vertex colour x "_Color",
// blended over the target by its alpha, both faces, no depth writes.
inline constexpr const char* kSpritesDefaultShaderName = "Sprites/Default";
// The hidden shaders of the engine's own passes, which the builder puts in the graphics settings'
// slots: the screen-space shadow collector (kind 3), the light halo (kind 6), the lens flare
// (kind 7).
inline constexpr const char* kScreenSpaceShadowsShaderName = "Hidden/Internal-ScreenSpaceShadows";
inline constexpr const char* kLightHaloShaderName = "Hidden/Internal-Halo";
inline constexpr const char* kLensFlareShaderName = "Hidden/Internal-Flare";
extern const char* const kLightingGLSL;
extern const char* const kBRDFGLSL;
extern const char* const kSurfaceGLSL;
extern const char* const kSkyGLSL;
extern const char* const kSpriteGLSL;
extern const char* const kVertexLitGLSL;
extern const char* const kScreenSpaceShadowsGLSL;
extern const char* const kLightHaloGLSL;
extern const char* const kLensFlareGLSL;
// The six-sided sky's face textures, in its pass order (+Z, -Z, +X, -X, +Y, -Y).
extern const char* const kSixSidedSkyFaces[6];

// The include files the library's programs may name.
const std::vector<ShaderInclude>& ShaderLibraryIncludes();

// "#version 330", a "#define NAME 1" per define ("#define NAME VALUE" for one with a value), then the text with its includes expanded (an
// "#error" line naming the fault when an include is missing, so that the compile fails).
core::string LibraryProgramText(const char* text, const std::vector<const char*>& defines);

// Every keyword combination of the groups, one option of each (nullptr: none of the group).
std::vector<std::vector<const char*>> KeywordCombinations(const std::vector<std::vector<const char*>>& groups);

// Every shader of the library, "Standard" first, then the legacy names, the aliases of the other
// legacy names (shaders without sub-shaders whose fallback is the nearest built one), the unlit
// shaders, the skies ("Skybox/6 Sided", "Skybox/Cubemap", "Skybox/Procedural"), "Sprites/Default",
// then the hidden collector, halo and flare shaders.
std::vector<BuiltShader> BuildShaderLibrary();

// The legacy names that resolve to the nearest shader of the library: (name, nearest).
struct ShaderLibraryAlias
{
    const char* name;
    const char* nearest;
};
extern const std::vector<ShaderLibraryAlias> kShaderLibraryAliases;
} // namespace ShaderBuilder

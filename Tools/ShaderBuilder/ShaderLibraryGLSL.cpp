#include "Tools/ShaderBuilder/ShaderLibrary.h"

namespace ShaderBuilder
{
// The lighting code the library's lit shaders share. Light values are those the forward loop
// sets: "_WorldSpaceLightPos0" (direction, w 0, or position, w 1), "_LightColor0",
// "nimbo_WorldToLight" and "_LightTexture0" (the cookie, or a point light's attenuation), the
// attenuation curve "_LightTextureB0" of the render settings, the four vertex lights and the
// object's spherical harmonics; shadows through "nimbo_WorldToShadow0" and "_ShadowMapTexture".
const char* const kLightingGLSL = R"GLSL(
#include "NimboBRDF.glsl"

#if defined(POINT_COOKIE)
uniform samplerCube _LightTexture0;
#else
uniform sampler2D _LightTexture0;
#endif
uniform sampler2D _LightTextureB0;
#if defined(SHADOWS_CUBE)
uniform samplerCube _ShadowMapTexture;
#elif defined(SHADOWS_SCREEN)
uniform sampler2D _ShadowMapTexture;
#else
uniform sampler2DShadow _ShadowMapTexture;
#endif

// The spherical-harmonics light of the object at world normal n: constant and linear terms
// against (n, 1), quadratic terms against the five products of n.
vec3 NimboShadeSH9(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 linear = vec3(dot(nimbo_SHAr, n1), dot(nimbo_SHAg, n1), dot(nimbo_SHAb, n1));
    vec4 b = n.xyzz * n.yzzx;
    vec3 quadratic = vec3(dot(nimbo_SHBr, b), dot(nimbo_SHBg, b), dot(nimbo_SHBb, b)) +
                     nimbo_SHC.rgb * (n.x * n.x - n.y * n.y);
    return max(linear + quadratic, vec3(0.0));
}

// A texel of an encoded texture by its decode values: decode.x x (decode.w (alpha - 1) + 1)^decode.y
// x rgb (plain, doubled or RGBM by the texture's format).
vec3 NimboDecodeHDR(vec4 texel, vec4 decode)
{
    float alpha = decode.w * (texel.a - 1.0) + 1.0;
    return decode.x * pow(max(alpha, 0.0), decode.y) * texel.rgb;
}

// The renderer's baked lightmap ("LIGHTMAP_ON") at its lightmap coordinate, decoded by
// "nimbo_Lightmap_HDR", for world normal n. A directional lightmap ("DIRLIGHTMAP_COMBINED") has a
// second texture, "nimbo_LightmapInd", whose texel holds the light's dominant direction (rgb x 2 -
// 1, shorter where the light comes from many directions) and, in alpha, the half-Lambert term
// 0.5 d.N + 0.5 of the surface the bake lit: the colour is rescaled by the surface normal's own
// term over that one, so a normal map shades the baked light and the baked surface reads it as
// baked.
uniform sampler2D nimbo_Lightmap;
uniform sampler2D nimbo_LightmapInd;
uniform vec4 nimbo_Lightmap_HDR;
vec3 NimboBakedLight(vec2 uv, vec3 n)
{
    vec3 baked = NimboDecodeHDR(texture(nimbo_Lightmap, uv), nimbo_Lightmap_HDR);
#if defined(DIRLIGHTMAP_COMBINED)
    vec4 direction = texture(nimbo_LightmapInd, uv);
    baked *= (dot(n, direction.xyz * 2.0 - 1.0) * 0.5 + 0.5) / max(direction.w, 1e-4);
#endif
    return baked;
}

// A box-projected probe's direction: the reflected ray from p in direction r is followed to the
// wall of the probe's box it leaves by, and the probe is read toward that point from its own
// position, so nearby walls reflect where they stand (probePosition.w above 0); otherwise r.
vec3 NimboBoxProjectedDirection(vec3 r, vec3 p, vec4 probePosition, vec4 boxMin, vec4 boxMax)
{
    if (probePosition.w <= 0.0)
        return r;
    vec3 toWall = mix(boxMin.xyz, boxMax.xyz, step(vec3(0.0), r)) - p;
    vec3 along = toWall / mix(vec3(1e-6), r, step(vec3(1e-6), abs(r)));
    along = mix(vec3(1e30), along, step(vec3(1e-6), abs(r)));
    float t = min(along.x, min(along.y, along.z));
    return p + r * t - probePosition.xyz;
}

// The renderer's reflection probes in direction r from world position p, at the mip level of the
// perceptual roughness (level 6 x roughness: rougher surfaces read blurrier mips): the first
// ("nimbo_SpecCube0", decoded by "nimbo_SpecCube0_HDR"; the default reflection when no probe
// reaches it) weighted by the blend factor ("nimbo_SpecCube0_BoxMin".w), the second
// ("nimbo_SpecCube1") by one minus it, each box-projected by its own flag.
uniform samplerCube nimbo_SpecCube0;
uniform samplerCube nimbo_SpecCube1;
vec3 NimboReflectionProbes(vec3 r, vec3 p, float roughness)
{
    float mip = roughness * 6.0;
    vec3 r0 = NimboBoxProjectedDirection(r, p, nimbo_SpecCube0_ProbePosition, nimbo_SpecCube0_BoxMin,
                                         nimbo_SpecCube0_BoxMax);
    vec3 first = NimboDecodeHDR(textureLod(nimbo_SpecCube0, r0, mip), nimbo_SpecCube0_HDR);
    float blend = nimbo_SpecCube0_BoxMin.w;
    if (blend >= 0.99999)
        return first;
    vec3 r1 = NimboBoxProjectedDirection(r, p, nimbo_SpecCube1_ProbePosition, nimbo_SpecCube1_BoxMin,
                                         nimbo_SpecCube1_BoxMax);
    vec3 second = NimboDecodeHDR(textureLod(nimbo_SpecCube1, r1, mip), nimbo_SpecCube1_HDR);
    return mix(second, first, blend);
}

// The forward loop's four vertex lights (point lights, colours already faded) at world position
// p and normal n: N.L times 1 / (1 + d^2 x "nimbo_4LightAtten0").
vec3 NimboShade4Lights(vec3 p, vec3 n)
{
    vec4 dx = nimbo_4LightPosX0 - p.x;
    vec4 dy = nimbo_4LightPosY0 - p.y;
    vec4 dz = nimbo_4LightPosZ0 - p.z;
    vec4 d2 = max(dx * dx + dy * dy + dz * dz, vec4(1e-6));
    vec4 nDotL = max(vec4(0.0), (dx * n.x + dy * n.y + dz * n.z) * inversesqrt(d2));
    vec4 w = nDotL / (1.0 + d2 * nimbo_4LightAtten0);
    return nimbo_LightColor0.rgb * w.x + nimbo_LightColor1.rgb * w.y + nimbo_LightColor2.rgb * w.z +
           nimbo_LightColor3.rgb * w.w;
}

// The unit vector from p toward the pass's light; up when the pass has no light.
vec3 NimboLightDirection(vec3 p)
{
    vec3 l = _WorldSpaceLightPos0.xyz - p * _WorldSpaceLightPos0.w;
    float l2 = dot(l, l);
    return l2 > 1e-12 ? l * inversesqrt(l2) : vec3(0.0, 1.0, 0.0);
}

// The pass light's attenuation and cookie at world position p, by the light keyword: point
// lights read the curve at the squared light-space distance (range 1), spot lights the cookie
// at the projected position times the curve, directional cookies at the light-space xy.
float NimboLightAttenuation(vec3 p)
{
#if defined(POINT)
    vec3 c = (nimbo_WorldToLight * vec4(p, 1.0)).xyz;
    float t = dot(c, c);
    return texture(_LightTexture0, vec2(t, t)).a;
#elif defined(POINT_COOKIE)
    vec3 c = (nimbo_WorldToLight * vec4(p, 1.0)).xyz;
    float t = dot(c, c);
    return texture(_LightTextureB0, vec2(t, t)).a * texture(_LightTexture0, c).a;
#elif defined(SPOT)
    vec4 c = nimbo_WorldToLight * vec4(p, 1.0);
    float t = dot(c.xyz, c.xyz);
    float front = c.w > 0.0 ? 1.0 : 0.0;
    return front * texture(_LightTexture0, c.xy / max(c.w, 1e-6) + 0.5).a * texture(_LightTextureB0, vec2(t, t)).a;
#elif defined(DIRECTIONAL_COOKIE)
    return texture(_LightTexture0, (nimbo_WorldToLight * vec4(p, 1.0)).xy).a;
#else
    return 1.0;
#endif
}

#if !defined(SHADOWS_CUBE) && !defined(SHADOWS_SCREEN)
// A shadow map's soft comparison at map coordinate coord (xy the place, z the depth): the mean of
// the comparisons at the 5 x 5 map texels around it, offsets -2 to 2 texels each way, so an edge
// fades over five texels centred on the hard edge. Each tap compares the depth the receiver's
// plane has there, not the centre's: the slope of the map depth over the map coordinates comes
// from the coordinate's change per screen pixel (dx, dy: the fragment stage's derivatives, which
// the callers take), so a receiver slanted to the light does not shadow itself at the outer taps.
float NimboShadowPCF5x5(vec3 coord, vec3 dx, vec3 dy)
{
    mat2 screenToMap = mat2(dx.xy, dy.xy);
    vec2 slope = vec2(0.0);
    if (abs(determinant(screenToMap)) > 1e-14)
        slope = transpose(inverse(screenToMap)) * vec2(dx.z, dy.z);
    vec2 texel = 1.0 / vec2(textureSize(_ShadowMapTexture, 0));
    slope = clamp(slope * texel, vec2(-0.01), vec2(0.01));
    float sum = 0.0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i)
            sum += texture(_ShadowMapTexture, vec3(coord.xy + vec2(i, j) * texel, coord.z + dot(vec2(i, j), slope)));
    return sum / 25.0;
}
#endif

// The pass light's shadow at world position p: 1 lit, the shadow strength's floor
// ("_LightShadowData".x) in shadow. A map ("SHADOWS_DEPTH": directional or spot) is compared
// through "nimbo_WorldToShadow0", over the 5 x 5 filter for a soft light ("SHADOWS_SOFT"); the
// screen-space texture ("SHADOWS_SCREEN") the collector
// made is read at the pixel's place on the screen (0 to 1); a point light's cube ("SHADOWS_CUBE")
// holds the distance to the light over its range, moved away from it by the caster's depth bias.
// dpdx and dpdy are p's change to the next pixel right and up (the filter's receiver slope).
float NimboShadow(vec3 p, vec2 screenUV, vec3 dpdx, vec3 dpdy)
{
#if defined(SHADOWS_DEPTH)
    vec4 s = nimbo_WorldToShadow0 * vec4(p, 1.0);
#if defined(SHADOWS_SOFT)
    vec4 sx = nimbo_WorldToShadow0 * vec4(p + dpdx, 1.0);
    vec4 sy = nimbo_WorldToShadow0 * vec4(p + dpdy, 1.0);
    vec3 coord = s.xyz / s.w;
    return mix(NimboShadowPCF5x5(coord, sx.xyz / sx.w - coord, sy.xyz / sy.w - coord), 1.0, _LightShadowData.x);
#else
    return mix(texture(_ShadowMapTexture, s.xyz / s.w), 1.0, _LightShadowData.x);
#endif
#elif defined(SHADOWS_SCREEN)
    return texture(_ShadowMapTexture, screenUV).r;
#elif defined(SHADOWS_CUBE)
    vec3 fromLight = p - _LightPositionRange.xyz;
    float stored = texture(_ShadowMapTexture, fromLight).r;
    float here = length(fromLight) * _LightPositionRange.w;
    return here > stored ? _LightShadowData.x : 1.0;
#else
    return 1.0;
#endif
}

// Fog by the render settings' mode at view depth z, applied to a colour: towards "nimbo_FogColor"
// in a base pass, towards black in an additive one.
float NimboFogFactor(float z)
{
    return NimboFogCurve(z, nimbo_FogParams);
}
vec3 NimboApplyFog(vec3 color, float z, vec3 fogColor)
{
    return mix(fogColor, color, NimboFogFactor(z));
}
float NimboViewDepth(vec3 p)
{
    return -(nimbo_MatrixV * vec4(p, 1.0)).z;
}

)GLSL";

// The shading models and the fog curve, pure functions: the lit shaders and the deferred light
// pass share them.
const char* const kBRDFGLSL = R"GLSL(
const float kNimboPi = 3.14159265358979;

// The fraction of a surface's colour left at view depth z by the fog keyword's mode, with the
// render settings' parameters ("nimbo_FogParams": density x sqrt(1 / ln 2), density / ln 2,
// -1 / (end - start), end / (end - start)); 1 without fog.
float NimboFogCurve(float z, vec4 params)
{
#if defined(FOG_LINEAR)
    return clamp(z * params.z + params.w, 0.0, 1.0);
#elif defined(FOG_EXP)
    return clamp(exp2(-z * params.y), 0.0, 1.0);
#elif defined(FOG_EXP2)
    float d = z * params.x;
    return clamp(exp2(-d * d), 0.0, 1.0);
#else
    return 1.0;
#endif
}

// Physically based direct light: Lambert diffuse (the light colour is the irradiance of a
// surface facing the light), GGX distribution, the height-correlated Smith visibility in its
// linear form and Schlick's Fresnel (its grazing rise fades out below an f0 of 0.02, so a surface
// without specular colour has none), all times N.L. Perceptual roughness is 1 - smoothness.
vec3 NimboStandardDirect(vec3 diffuse, vec3 f0, float smoothness, vec3 n, vec3 v, vec3 l)
{
    float nl = dot(n, l);
    if (nl <= 0.0)
        return vec3(0.0);
    vec3 hv = l + v;
    vec3 h = dot(hv, hv) > 1e-12 ? normalize(hv) : n;
    float nv = max(abs(dot(n, v)), 1e-4);
    float nh = clamp(dot(n, h), 0.0, 1.0);
    float lh = clamp(dot(l, h), 0.0, 1.0);
    float r = 1.0 - smoothness;
    float a = max(r * r, 0.002);
    float a2 = a * a;
    float d = nh * nh * (a2 - 1.0) + 1.0;
    float distribution = a2 / (kNimboPi * d * d);
    float visibility = 0.5 / (nl * (nv * (1.0 - a) + a) + nv * (nl * (1.0 - a) + a) + 1e-5);
    vec3 fresnel = f0 + (clamp(50.0 * f0.g, 0.0, 1.0) - f0) * pow(1.0 - lh, 5.0);
    return (diffuse + kNimboPi * distribution * visibility * fresnel) * nl;
}

// The indirect specular weight of "Standard" for the reflection probe's light: Schlick's Fresnel
// toward a grazing reflectance of clamp(smoothness + max(f0), 0, 1) at N.V, times the surface
// reduction 1 / (a^2 + 1) of rough surfaces (a as in the direct light).
vec3 NimboStandardEnvironment(vec3 f0, float smoothness, float nv)
{
    float r = 1.0 - smoothness;
    float a = max(r * r, 0.002);
    float grazing = clamp(smoothness + max(f0.r, max(f0.g, f0.b)), 0.0, 1.0);
    return (f0 + (vec3(grazing) - f0) * pow(1.0 - clamp(nv, 0.0, 1.0), 5.0)) / (a * a + 1.0);
}

// The legacy models: Lambert, and Blinn-Phong with the specular colour and a shininess of
// 128 x "_Shininess" on the specular map's gloss.
vec3 NimboLambertDirect(vec3 albedo, vec3 n, vec3 l)
{
    return albedo * max(0.0, dot(n, l));
}
vec3 NimboBlinnPhongDirect(vec3 albedo, vec3 specular, float shininess, float gloss, vec3 n, vec3 v, vec3 l)
{
    float nl = max(0.0, dot(n, l));
    vec3 h = normalize(l + v);
    float nh = max(0.0, dot(n, h));
    return albedo * nl + specular * pow(nh, shininess * 128.0) * gloss * (nl > 0.0 ? 1.0 : 0.0);
}
)GLSL";

// The lit shaders' one program. The shader's own defines pick the model (NIMBO_STANDARD,
// NIMBO_LAMBERT, NIMBO_BLINN_PHONG), the surface (NIMBO_BUMPED: always normal-mapped; with
// NIMBO_STANDARD the "_NORMALMAP" keyword; NIMBO_SELF_ILLUMIN, NIMBO_ALPHA_TEST, NIMBO_ALPHA_BLEND)
// and the pass (PASS_FORWARD_BASE, PASS_FORWARD_ADD, PASS_SHADOW_CASTER, PASS_DEFERRED,
// PASS_PREPASS_BASE, PASS_PREPASS_FINAL); the loops' keywords the rest.
const char* const kSurfaceGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#include "NimboLighting.glsl"
#if defined(NIMBO_BUMPED) || (defined(NIMBO_STANDARD) && defined(_NORMALMAP))
#define NIMBO_NORMAL_MAPPED 1
#endif

#ifdef VERTEX
// Every map of the surface takes the albedo texture's scale and offset.
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_TEXCOORD0;
#ifdef NIMBO_NORMAL_MAPPED
in vec4 in_TANGENT0;
out vec4 v_tangent;
#endif
#ifdef LIGHTMAP_ON
// The lightmap coordinates are the mesh's second set, at the renderer's scale and offset.
in vec4 in_TEXCOORD1;
out vec2 v_lightmapUV;
#endif
out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
#ifdef PASS_PREPASS_FINAL
out vec4 v_clip;
#endif
void main()
{
    vec4 world = nimbo_ObjectToWorld * in_POSITION0;
    vec3 normal = normalize((vec4(in_NORMAL0, 0.0) * nimbo_WorldToObject).xyz);
#ifdef PASS_SHADOW_CASTER
    // Each vertex moves inward along its normal by the normal bias (scaled by the sine of the angle
    // to the light, so faces at a grazing angle move most), and its depth away from the light by
    // the depth bias. A point light's cube holds distances, moved by the depth bias alone.
    vec3 l = NimboLightDirection(world.xyz);
    vec4 position = in_POSITION0;
#if !defined(SHADOWS_CUBE)
    float c = dot(normal, l);
    float s = sqrt(max(0.0, 1.0 - c * c));
    position.xyz -= (nimbo_WorldToObject * vec4(normal * (nimbo_LightShadowBias.z * s), 0.0)).xyz;
#endif
    vec4 clip = glstate_matrix_mvp * position;
#if !defined(SHADOWS_CUBE)
    // In clip units, so a spot light's perspective map moves near casters least.
    clip.z += nimbo_LightShadowBias.x;
#endif
    gl_Position = clip;
#else
    gl_Position = glstate_matrix_mvp * in_POSITION0;
#endif
#ifdef PASS_PREPASS_FINAL
    v_clip = gl_Position;
#endif
    v_world = world.xyz;
    v_normal = normal;
    v_uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
#ifdef LIGHTMAP_ON
    v_lightmapUV = in_TEXCOORD1.xy * nimbo_LightmapST.xy + nimbo_LightmapST.zw;
#endif
#ifdef NIMBO_NORMAL_MAPPED
    v_tangent = vec4(normalize((nimbo_ObjectToWorld * vec4(in_TANGENT0.xyz, 0.0)).xyz),
                     in_TANGENT0.w * nimbo_WorldTransformParams.w);
#endif
}
#endif

#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _Cutoff;
#if defined(NIMBO_STANDARD)
uniform float _Glossiness;
uniform float _Metallic;
uniform sampler2D _MetallicGlossMap;
uniform sampler2D _OcclusionMap;
uniform float _OcclusionStrength;
uniform vec4 _EmissionColor;
uniform sampler2D _EmissionMap;
uniform float _BumpScale;
#elif defined(NIMBO_BLINN_PHONG)
uniform vec4 _SpecColor;
uniform float _Shininess;
#endif
#ifdef NIMBO_SELF_ILLUMIN
uniform sampler2D _Illum;
#endif
#ifdef NIMBO_NORMAL_MAPPED
uniform sampler2D _BumpMap;
in vec4 v_tangent;
#endif
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
#ifdef LIGHTMAP_ON
in vec2 v_lightmapUV;
#endif
#ifdef PASS_PREPASS_FINAL
uniform sampler2D _LightBuffer;
in vec4 v_clip;
#endif
#ifdef PASS_DEFERRED
layout(location = 0) out vec4 gbuffer0;
layout(location = 1) out vec4 gbuffer1;
layout(location = 2) out vec4 gbuffer2;
layout(location = 3) out vec4 gbuffer3;
#else
out vec4 fragColor;
#endif

// The normal map's tangent-space normal (xy in the texel's red-green, or alpha-green when red is
// white) into world space.
vec3 SurfaceNormal()
{
    vec3 n = normalize(v_normal);
#ifdef NIMBO_NORMAL_MAPPED
    vec4 texel = texture(_BumpMap, v_uv);
    vec2 xy = (texel.r > 0.99 ? texel.ag : texel.rg) * 2.0 - 1.0;
#if defined(NIMBO_STANDARD)
    xy *= _BumpScale;
#endif
    vec3 tangentNormal = vec3(xy, sqrt(max(0.0, 1.0 - dot(xy, xy))));
    if (dot(v_tangent.xyz, v_tangent.xyz) > 1e-6)
    {
        vec3 t = normalize(v_tangent.xyz - n * dot(n, v_tangent.xyz));
        vec3 b = cross(n, t) * (v_tangent.w < 0.0 ? -1.0 : 1.0);
        n = normalize(t * tangentNormal.x + b * tangentNormal.y + n * tangentNormal.z);
    }
#endif
    return n;
}

void main()
{
    vec4 albedo = texture(_MainTex, v_uv) * _Color;
#ifdef NIMBO_ALPHA_TEST
    if (albedo.a < _Cutoff)
        discard;
#endif
#ifdef PASS_SHADOW_CASTER
#if defined(SHADOWS_CUBE)
    // The depth bias is in world units here: the stored distance moves away from the light by it.
    fragColor = vec4((length(v_world - _LightPositionRange.xyz) + nimbo_LightShadowBias.x) * _LightPositionRange.w);
#else
    fragColor = vec4(0.0);
#endif
#elif defined(PASS_DEFERRED)
    // The G-buffer the deferred shading loop reads: diffuse colour and occlusion, specular colour
    // and smoothness, the world normal x 0.5 + 0.5, and the ambient and emission as the light
    // buffer holds light (exp2(-light) unless "NIMBO_HDR_ON").
    vec3 n = SurfaceNormal();
    vec4 metallicGloss = texture(_MetallicGlossMap, v_uv);
    float metallic = _Metallic * metallicGloss.r;
    vec3 diffuse = albedo.rgb * (1.0 - metallic);
    float occlusion = mix(1.0, texture(_OcclusionMap, v_uv).g, _OcclusionStrength);
    gbuffer0 = vec4(diffuse, occlusion);
    gbuffer1 = vec4(mix(vec3(0.04), albedo.rgb, metallic), _Glossiness * metallicGloss.a);
    gbuffer2 = vec4(n * 0.5 + 0.5, 1.0);
#ifdef LIGHTMAP_ON
    vec3 indirect = NimboBakedLight(v_lightmapUV, n);
#else
    vec3 indirect = NimboShadeSH9(n);
#endif
    // Fog on this path: the light passes scale each light by the fog factor, and the ambient
    // here blends toward the fog colour, so the sum is the fogged colour.
    vec3 ambient = NimboApplyFog(diffuse * indirect * occlusion + texture(_EmissionMap, v_uv).rgb * _EmissionColor.rgb,
                                 NimboViewDepth(v_world), nimbo_FogColor.rgb);
#ifdef NIMBO_HDR_ON
    gbuffer3 = vec4(ambient, 1.0);
#else
    gbuffer3 = vec4(exp2(-ambient), 1.0);
#endif
#elif defined(PASS_PREPASS_BASE)
    // The legacy deferred loop's normals: the world normal x 0.5 + 0.5, and in alpha the specular
    // power the light passes raise N.H to, x 128 ("_Shininess"; 0 for surfaces without specular).
#if defined(NIMBO_BLINN_PHONG)
    fragColor = vec4(SurfaceNormal() * 0.5 + 0.5, _Shininess);
#else
    fragColor = vec4(SurfaceNormal() * 0.5 + 0.5, 0.0);
#endif
#elif defined(PASS_PREPASS_FINAL)
    // The light the legacy deferred loop gathered at the pixel (exp2(-light) unless
    // "NIMBO_HDR_ON"): the diffuse light times the diffuse colour, with the ambient as in the base
    // pass; Blinn-Phong surfaces add the gathered specular (alpha: each light's luminance x its
    // highlight) times the specular colour and the gloss.
    vec3 n = SurfaceNormal();
    vec4 buffer = texture(_LightBuffer, v_clip.xy / v_clip.w * 0.5 + 0.5);
#ifndef NIMBO_HDR_ON
    buffer = -log2(max(buffer, vec4(1e-6)));
#endif
    vec3 gathered = buffer.rgb;
#if defined(NIMBO_STANDARD)
    float metallic = _Metallic * texture(_MetallicGlossMap, v_uv).r;
    float occlusion = mix(1.0, texture(_OcclusionMap, v_uv).g, _OcclusionStrength);
    vec3 color = albedo.rgb * (1.0 - metallic) * (gathered + NimboShadeSH9(n)) * occlusion +
                 texture(_EmissionMap, v_uv).rgb * _EmissionColor.rgb;
#else
    vec3 color = albedo.rgb * (gathered + NimboShadeSH9(n));
#if defined(NIMBO_BLINN_PHONG)
    color += _SpecColor.rgb * albedo.a * buffer.a;
#endif
#endif
#ifdef NIMBO_SELF_ILLUMIN
    color += albedo.rgb * texture(_Illum, v_uv).a;
#endif
    fragColor = vec4(NimboApplyFog(color, NimboViewDepth(v_world), nimbo_FogColor.rgb), 1.0);
#else
    vec3 n = SurfaceNormal();
    vec3 v = normalize(_WorldSpaceCameraPos.xyz - v_world);
#if defined(PASS_FORWARD_ADD)
    vec3 l = NimboLightDirection(v_world);
#else
    vec3 l = normalize(_WorldSpaceLightPos0.xyz + vec3(0.0, 1e-9, 0.0));
#endif
#if defined(PASS_FORWARD_BASE) && defined(LIGHTMAP_ON)
    // A lightmapped surface's base pass draws no light of its own: the lightmap holds the baked
    // lights, and the loop gives the realtime ones additive passes.
    vec3 light = vec3(0.0);
#else
    float shadow = NimboShadow(v_world, gl_FragCoord.xy / _ScreenParams.xy, dFdx(v_world), dFdy(v_world));
    vec3 light = _LightColor0.rgb * NimboLightAttenuation(v_world) * shadow;
#endif
#if defined(NIMBO_STANDARD)
    vec4 metallicGloss = texture(_MetallicGlossMap, v_uv);
    float metallic = _Metallic * metallicGloss.r;
    float smoothness = _Glossiness * metallicGloss.a;
    vec3 diffuse = albedo.rgb * (1.0 - metallic);
    vec3 f0 = mix(vec3(0.04), albedo.rgb, metallic);
    vec3 color = NimboStandardDirect(diffuse, f0, smoothness, n, v, l) * light;
#elif defined(NIMBO_BLINN_PHONG)
    vec3 diffuse = albedo.rgb;
    vec3 color = NimboBlinnPhongDirect(albedo.rgb, _SpecColor.rgb, _Shininess, albedo.a, n, v, l) * light;
#else
    vec3 diffuse = albedo.rgb;
    vec3 color = NimboLambertDirect(albedo.rgb, n, l) * light;
#endif
#if defined(PASS_FORWARD_BASE)
#ifdef LIGHTMAP_ON
    // A lightmapped surface takes its indirect light from the lightmap alone.
    vec3 indirect = NimboBakedLight(v_lightmapUV, n);
#else
    vec3 indirect = NimboShadeSH9(n);
#endif
#ifdef VERTEXLIGHT_ON
    indirect += NimboShade4Lights(v_world, n);
#endif
#if defined(NIMBO_STANDARD)
    float occlusion = mix(1.0, texture(_OcclusionMap, v_uv).g, _OcclusionStrength);
    vec3 reflected = NimboReflectionProbes(reflect(-v, n), v_world, 1.0 - smoothness) *
                     NimboStandardEnvironment(f0, smoothness, dot(n, v));
    color += (diffuse * indirect + reflected) * occlusion + texture(_EmissionMap, v_uv).rgb * _EmissionColor.rgb;
#else
    color += diffuse * indirect;
#endif
#ifdef NIMBO_SELF_ILLUMIN
    color += albedo.rgb * texture(_Illum, v_uv).a;
#endif
    color = NimboApplyFog(color, NimboViewDepth(v_world), nimbo_FogColor.rgb);
#else
    color = NimboApplyFog(color, NimboViewDepth(v_world), vec3(0.0));
#endif
#ifdef NIMBO_ALPHA_BLEND
    fragColor = vec4(color, albedo.a);
#else
    fragColor = vec4(color, 1.0);
#endif
#endif
}
#endif
)GLSL";

// The skies, drawn by the camera's skybox clear around the camera (the cube's uv for the six-sided
// sky, the sphere's directions for the others); colours x "_Tint" x 2 x "_Exposure".
//   SKY_SIX_SIDED with SKY_FACE the face's texture property; SKY_CUBEMAP "_Tex" in the direction;
//   SKY_PROCEDURAL: above the horizon mix(horizon, "_SkyTint", sqrt(height)) with the horizon
//   halfway from the tint to white, below it "_GroundColor" (blended over the first 0.05 down),
//   plus the sun's colour ("_LightColor0") within "_SunSize" radians of its direction, all x
//   "_Exposure".
const char* const kSkyGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec2 v_uv;
out vec3 v_direction;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_uv = in_TEXCOORD0.xy;
    v_direction = in_POSITION0.xyz;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Tint;
uniform float _Exposure;
#if defined(SKY_SIX_SIDED)
uniform sampler2D SKY_FACE;
#elif defined(SKY_CUBEMAP)
uniform samplerCube _Tex;
#else
uniform vec4 _SkyTint;
uniform vec4 _GroundColor;
uniform float _SunSize;
#endif
in vec2 v_uv;
in vec3 v_direction;
out vec4 fragColor;
void main()
{
#if defined(SKY_SIX_SIDED)
    vec3 color = texture(SKY_FACE, clamp(v_uv, 0.0, 1.0)).rgb * _Tint.rgb * 2.0 * _Exposure;
#elif defined(SKY_CUBEMAP)
    vec3 color = texture(_Tex, v_direction).rgb * _Tint.rgb * 2.0 * _Exposure;
#else
    vec3 d = normalize(v_direction);
    vec3 horizon = mix(_SkyTint.rgb, vec3(1.0), 0.5);
    vec3 sky = mix(horizon, _SkyTint.rgb, sqrt(max(d.y, 0.0)));
    sky = mix(sky, _GroundColor.rgb, clamp(-d.y / 0.05, 0.0, 1.0));
    vec3 sun = _WorldSpaceLightPos0.xyz;
    if (dot(sun, sun) > 0.0 && dot(d, normalize(sun)) > cos(_SunSize))
        sky += _LightColor0.rgb;
    vec3 color = sky * _Exposure;
#endif
    fragColor = vec4(color, 1.0);
}
#endif
)GLSL";

// Sprites: the sprite's texture x its vertex colour (the renderer's colour) x "_Color".
const char* const kSpriteGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec4 v_color;
out vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_color = in_COLOR0;
    v_uv = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec4 v_color;
in vec2 v_uv;
out vec4 fragColor;
void main()
{
    fragColor = texture(_MainTex, v_uv) * v_color * _Color;
}
#endif
)GLSL";

// The vertex-lit loop's "Vertex" pass: per vertex, in view space, albedo x (twice
// "glstate_lightmodel_ambient" + the sum over the eight lights of colour x N.L x
// 1 / (1 + d^2 x "nimbo_LightAtten".z) x the spot factor clamp((cos - .x) x .y, 0, 1), nothing
// beyond a local light's range), interpolated across the triangle; "_MainTex" x "_Color" is the
// albedo.
const char* const kVertexLitGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#ifdef VERTEX
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_TEXCOORD0;
out vec3 v_light;
out vec2 v_uv;
vec3 VertexLight(vec4 position, vec4 color, vec4 atten, vec4 spot, vec3 p, vec3 n)
{
    vec3 toLight = position.xyz - p * position.w;
    float d2 = dot(toLight, toLight);
    if (position.w != 0.0 && d2 > atten.w)
        return vec3(0.0);
    vec3 l = d2 > 1e-12 ? toLight * inversesqrt(d2) : vec3(0.0, 0.0, 1.0);
    float falloff = 1.0 / (1.0 + d2 * atten.z);
    float cone = clamp((dot(l, spot.xyz) - atten.x) * atten.y, 0.0, 1.0);
    return color.rgb * max(0.0, dot(n, l)) * falloff * cone;
}
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    vec3 p = (glstate_matrix_modelview0 * in_POSITION0).xyz;
    vec3 n = normalize(mat3(glstate_matrix_modelview0) * in_NORMAL0);
    vec3 light = glstate_lightmodel_ambient.rgb * 2.0;
    light += VertexLight(nimbo_LightPosition0, nimbo_LightColor0, nimbo_LightAtten0, nimbo_SpotDirection0, p, n);
    light += VertexLight(nimbo_LightPosition1, nimbo_LightColor1, nimbo_LightAtten1, nimbo_SpotDirection1, p, n);
    light += VertexLight(nimbo_LightPosition2, nimbo_LightColor2, nimbo_LightAtten2, nimbo_SpotDirection2, p, n);
    light += VertexLight(nimbo_LightPosition3, nimbo_LightColor3, nimbo_LightAtten3, nimbo_SpotDirection3, p, n);
    light += VertexLight(nimbo_LightPosition4, nimbo_LightColor4, nimbo_LightAtten4, nimbo_SpotDirection4, p, n);
    light += VertexLight(nimbo_LightPosition5, nimbo_LightColor5, nimbo_LightAtten5, nimbo_SpotDirection5, p, n);
    light += VertexLight(nimbo_LightPosition6, nimbo_LightColor6, nimbo_LightAtten6, nimbo_SpotDirection6, p, n);
    light += VertexLight(nimbo_LightPosition7, nimbo_LightColor7, nimbo_LightAtten7, nimbo_SpotDirection7, p, n);
    v_light = light;
    v_uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
in vec3 v_light;
in vec2 v_uv;
out vec4 fragColor;
void main()
{
    vec4 albedo = texture(_MainTex, v_uv) * _Color;
    fragColor = vec4(albedo.rgb * v_light, 1.0);
}
#endif
)GLSL";
// The screen-space shadow collector (the graphics settings' kind 3): the point behind each pixel,
// from "_CameraDepthTexture" through the camera's inverse projection ("nimbo_CameraInvProjection",
// so orthographic cameras too) and "nimbo_CameraToWorld", is looked up in the cascade its view
// depth falls in ("_LightSplitsNear" / "_LightSplitsFar"; with "SHADOWS_SPLIT_SPHERES" the first
// split sphere holding it), compared against the map and floored by "_LightShadowData".x. Points
// past the last cascade are lit. The depth texture is a global texture: a material property of
// that name would hide it, so the collector declares none. The soft pass (NIMBO_PCF_5X5) compares
// over the lit shaders' 5 x 5 filter; the map, "_ShadowMapTexture", is the lighting file's.
const char* const kScreenSpaceShadowsGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#include "NimboLighting.glsl"
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_uv = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _CameraDepthTexture;
in vec2 v_uv;
out vec4 fragColor;
void main()
{
    float depth = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r;
    vec4 view = nimbo_CameraInvProjection * vec4(v_uv * 2.0 - 1.0, depth * 2.0 - 1.0, 1.0);
    view.xyz /= view.w;
    vec4 world = nimbo_CameraToWorld * vec4(view.xy, -view.z, 1.0);
    float z = -view.z;
#if defined(SHADOWS_SPLIT_SPHERES)
    vec3 d0 = world.xyz - nimbo_ShadowSplitSpheres0.xyz;
    vec3 d1 = world.xyz - nimbo_ShadowSplitSpheres1.xyz;
    vec3 d2 = world.xyz - nimbo_ShadowSplitSpheres2.xyz;
    vec3 d3 = world.xyz - nimbo_ShadowSplitSpheres3.xyz;
    vec4 inside = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), nimbo_ShadowSplitSqRadii));
    inside.y *= 1.0 - inside.x;
    inside.z *= 1.0 - inside.x - inside.y;
    inside.w *= 1.0 - inside.x - inside.y - inside.z;
#else
    vec4 inside = vec4(greaterThanEqual(vec4(z), _LightSplitsNear)) * vec4(lessThan(vec4(z), _LightSplitsFar));
#endif
    float covered = dot(inside, vec4(1.0));
    vec4 s = nimbo_WorldToShadow0 * world * inside.x + nimbo_WorldToShadow1 * world * inside.y +
             nimbo_WorldToShadow2 * world * inside.z + nimbo_WorldToShadow3 * world * inside.w;
    vec3 coord = s.xyz / s.w;
#if defined(NIMBO_PCF_5X5)
    float attenuation = NimboShadowPCF5x5(coord, dFdx(coord), dFdy(coord));
#else
    float attenuation = texture(_ShadowMapTexture, coord);
#endif
    float shadow = covered > 0.0 ? mix(attenuation, 1.0, _LightShadowData.x) : 1.0;
    fragColor = vec4(shadow);
}
#endif
)GLSL";

// A light's halo (the graphics settings' kind 6): the halo falloff "_HaloFalloff" (alpha) at the
// quad's texture coordinate times the vertex colour, added to the target.
const char* const kLightHaloGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec4 v_color;
out vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_color = in_COLOR0;
    v_uv = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _HaloFalloff;
in vec4 v_color;
in vec2 v_uv;
out vec4 fragColor;
void main()
{
    fragColor = vec4(v_color.rgb * texture(_HaloFalloff, v_uv).a, 1.0);
}
#endif
)GLSL";

// The lens flares (the graphics settings' kind 7): the flare's texture "_FlareTexture" at each
// element's texture coordinate times the element's vertex colour, added to the target.
const char* const kLensFlareGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#ifdef VERTEX
in vec4 in_POSITION0;
in vec4 in_COLOR0;
in vec4 in_TEXCOORD0;
out vec4 v_color;
out vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_color = in_COLOR0;
    v_uv = in_TEXCOORD0.xy;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _FlareTexture;
in vec4 v_color;
in vec2 v_uv;
out vec4 fragColor;
void main()
{
    fragColor = vec4(texture(_FlareTexture, v_uv).rgb * v_color.rgb, 1.0);
}
#endif
)GLSL";
} // namespace ShaderBuilder

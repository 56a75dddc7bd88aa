#pragma once
// Our shader writer: builds serialized shaders in code, the way every test shader and built-in
// shader of the project is made. It assembles the parsed form (properties, subshaders, passes,
// program slots and sub-program records), writes the programs' blob entries, packs each
// platform's entries into one decompressed blob (every entry at a multiple of 4), compresses
// each blob as one raw LZ4HC block into the container, and writes the Shader record with that
// container filled, which the engine's own writing transfer never does.
//
// Pure functions of their arguments apart from the keyword map and tag registry (tags are
// registered by name); any thread that owns its arguments.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Shaders/ShaderRecord.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace ShaderBuilder
{
// One parameter record of a blob entry.
struct EntryParam
{
    core::string name;
    int32_t type = 0;
    int32_t rowCount = 0;
    int32_t columnCount = 0;
    bool isMatrix = false;
    int32_t arraySize = 0;
    int32_t index = 0;
};

// Record 0 of an entry's list is the block of loose parameters.
struct EntryConstantBuffer
{
    core::string name;
    int32_t size = 0;
    std::vector<EntryParam> params;
};

enum EntryResourceKind
{
    kResourceTexture = 0,
    kResourceConstantBufferBinding = 1,
    kResourceBuffer = 2,
    kResourceUAV = 3,
};

struct EntryResource
{
    core::string name;
    uint32_t kind = kResourceTexture;
    int32_t index = 0;
    uint32_t extra = 0;
};
// The extra word of a texture resource; sampler -1 means none.
uint32_t TextureResourceExtra(int32_t samplerIndex, int32_t dimension);

struct BlobEntry
{
    int32_t programType = 0;
    std::vector<core::string> keywords;
    std::vector<uint8_t> code;
    uint32_t sourceMap = 0;
    std::vector<std::pair<int32_t, int32_t>> channels; // (source, target)
    std::vector<EntryConstantBuffer> constantBuffers;
    std::vector<EntryResource> resources;
};

// The entry's bytes: tag, type, 16 reserved zero bytes, then the lists, each string and the
// code padded to 4.
std::vector<uint8_t> WriteBlobEntry(const BlobEntry& entry);
// The decompressed blob: N, the offset and length pairs, then the entries at multiples of 4.
std::vector<uint8_t> BuildProgramBlob(const std::vector<std::vector<uint8_t>>& entries);

struct PlatformBlob
{
    uint32_t platform = 0;
    std::vector<uint8_t> blob;
};
// Each blob compressed as one raw block with LZ4_compress_HC, in order; compressedBlob is
// padded to a multiple of 4.
ShaderProgramContainer CompressProgramBlobs(const std::vector<PlatformBlob>& blobs);

// GLSL text with the two stages in "#ifdef VERTEX" and "#ifdef FRAGMENT" blocks.
core::string MakeGLSLProgram(const core::string& vertexBody, const core::string& fragmentBody);
std::vector<uint8_t> TextBytes(const core::string& text);

// Tree helpers. Tags are registered with the tag registry by name.
void AddTag(SerializedTagMap& tags, const char* key, const char* value);
SerializedProperty MakeProperty(const char* name, const char* description, SerializedPropertyType type,
                                float x, float y = 0, float z = 0, float w = 0);
SerializedProperty MakeTextureProperty(const char* name, const char* description, const char* defaultTexture,
                                       int32_t dimension);
// A sub-program record naming blob entry blobIndex.
SerializedSubProgram MakeSubProgram(uint32_t blobIndex, int32_t programType);
// Puts the sub-program into the pass's slot and sets the slot's mask bit.
void AddSubProgram(SerializedPass& pass, ShaderProgramSlot slot, SerializedSubProgram program);
// A pass named name for tests: one vertex and one fragment sub-program record of type 0 (no
// code), stencil tests that always pass, and the light mode tag when lightMode is not null.
SerializedPass MakeTestPass(const char* name, const char* lightMode = nullptr);
// A GL pass as the OpenGL device reads it: a type-6 vertex sub-program on vertexEntry (the whole
// text) and a type-6 fragment sub-program on fragmentEntry (empty code).
SerializedPass MakeGLPass(const char* name, uint32_t vertexEntry, uint32_t fragmentEntry);

// The GPU program type of GLSL text.
inline constexpr int32_t kGLSLProgramType = 6;
inline constexpr uint32_t kOpenGLCorePlatform = 15;

// The two entries of a GL pass: the vertex entry holds the text and reads the vertex channels of
// sourceMap (0: the sub-program's default, position alone), the fragment entry none.
std::vector<std::vector<uint8_t>> MakeGLPassEntries(const core::string& glsl,
                                                    const std::vector<core::string>& keywords = {},
                                                    uint32_t sourceMap = 0);

// One variant of a pass: its text and the keywords it is chosen for. The variants of one program
// differ in their first lines alone; such a variant's text is glsl followed by sharedBody, which
// its entry copies without the two being joined first.
struct GLVariant
{
    core::string glsl;
    std::vector<const char*> keywords;
    const core::string* sharedBody = nullptr;
};
// Appends the variants' entries to entries and their vertex and fragment records (each with the
// variant's keyword set) to the pass; the vertex entries read the vertex channels of sourceMap.
void AddGLVariants(SerializedPass& pass, std::vector<std::vector<uint8_t>>& entries,
                   const std::vector<GLVariant>& variants, uint32_t sourceMap);

// Writes the Shader record with the filled container: the name, the parsed form through its
// own Transfer, the five arrays, the dependencies and the baked flag, in the engine's order and
// types. The type tree of the same layout comes from TransferShaderRecord's type-tree transfer.
template <typename ShaderPPtrArray>
void WriteShaderRecord(StreamWriteTransfer& transfer, core::string& name, SerializedShader& parsedForm,
                       ShaderProgramContainer& container, ShaderPPtrArray& dependencies, bool isBaked)
{
    transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
    transfer.Transfer(parsedForm, "m_ParsedForm");
    TransferShaderProgramContainer(transfer, container);
    transfer.Transfer(dependencies, "m_Dependencies");
    transfer.Transfer(isBaked, "m_ShaderIsBaked", kMetaFlagAlignBytes);
}

// The record's stream bytes without dependencies.
std::vector<uint8_t> WriteShaderRecordBytes(core::string name, SerializedShader parsedForm,
                                            ShaderProgramContainer container, bool isBaked = true);

// A complete one-pass GL shader: parsed form named name with one subshader holding one GL
// pass, its entries compressed into the slice of platform 15, and optionally further dummy
// slices (for platform choice tests) each holding the same entries. The vertex entry reads the
// vertex channels of sourceMap (0: position alone).
struct BuiltShader
{
    SerializedShader parsedForm;
    ShaderProgramContainer container;
    // A baked record finds its fallback only among its stored dependencies; an unbaked one by
    // name through the script mapper.
    bool isBaked = true;
};
BuiltShader BuildGLShader(const char* name, const core::string& glsl,
                          const std::vector<uint32_t>& platforms = {kOpenGLCorePlatform}, uint32_t sourceMap = 0);

// The parsed form with the entries packed into one blob, in slices for platforms 15 and 4.
BuiltShader PackBuiltinEntries(SerializedShader parsedForm, const std::vector<std::vector<uint8_t>>& entries);

// The built-in shaders of the built-in resource file, with hand-written GLSL for the OpenGL core
// device in slices for platforms 15 and 4 (the null device takes the first). The error shader
// draws one flat colour. The clear shader has eight passes over a quad on the far plane: pass i
// writes colour when i has bit 1, depth (always passing) when it has bit 2 and stencil reference
// 0 when it has bit 4, and nothing else.
inline constexpr const char* kErrorShaderName = "Hidden/InternalErrorShader";
inline constexpr const char* kClearShaderName = "Hidden/InternalClear";
BuiltShader BuildErrorShader();
BuiltShader BuildClearShader();
// Their GLSL texts, both stages in one text after its #version line.
core::string ErrorShaderGLSL();
core::string ClearShaderGLSL();

// The built-in copy shader: one pass that tests nothing and writes "_MainTex" sampled at the
// quad's first texture coordinates. Material-less copies and the screen blit use it by name.
inline constexpr const char* kBlitCopyShaderName = "Hidden/BlitCopy";
BuiltShader BuildBlitCopyShader();
core::string BlitCopyShaderGLSL();
// The depth copy: a depth texture's value written as the target's depth (tested against
// nothing) and into every colour channel; blits from a depth texture use it by name.
inline constexpr const char* kBlitCopyDepthShaderName = "Hidden/BlitCopyDepth";
BuiltShader BuildBlitCopyDepthShader();
core::string BlitCopyDepthShaderGLSL();
// The default material's shader, "Standard", is the first of the shader library
// (ShaderLibrary.h).
inline constexpr const char* kStandardShaderName = "Standard";
BuiltShader BuildStandardShader();
// The stencil-write material's shader: one pass that writes reference 1 into the stencil where
// it draws and touches neither colour nor depth.
inline constexpr const char* kStencilWriteShaderName = "Hidden/Internal-StencilWrite";
BuiltShader BuildStencilWriteShader();
// The GUI's textured quad, which the start-up splash draws with: "_MainTex" at the first
// texture coordinates times twice the vertex colour (its callers pass half the colour), blended
// over the target by its alpha; one pass that tests nothing.
inline constexpr const char* kGUITextureShaderName = "Hidden/Internal-GUITexture";
BuiltShader BuildGUITextureShader();
core::string GUITextureShaderGLSL();
// The immediate-mode GUI's three: the blit ("_MainTex" times the vertex colour), the clip shader
// (the same, times the alpha of "_GUIClipTexture" at the GUI clip texture matrix times the
// eye-space position, so drawing stops at the visible rectangle) for backgrounds, images, cursors
// and selections, and the clip-text shader (the vertex colour with its alpha times the texture's
// alpha only, clipped the same way) for text meshes. Each is one pass blended over the target by
// its alpha, testing nothing.
inline constexpr const char* kGUITextureBlitShaderName = "Hidden/Internal-GUITextureBlit";
inline constexpr const char* kGUITextureClipShaderName = "Hidden/Internal-GUITextureClip";
inline constexpr const char* kGUITextureClipTextShaderName = "Hidden/Internal-GUITextureClipText";
BuiltShader BuildGUITextureBlitShader();
BuiltShader BuildGUITextureClipShader();
BuiltShader BuildGUITextureClipTextShader();
core::string GUITextureClipShaderGLSL(bool text);
// The canvas UI's default material's shader "UI/Default": "_MainTex" at the first texture
// coordinates plus "_TextureSampleAdd", times the vertex colour, blended over the target by its
// alpha, no depth test; with "_UseClipRect" 1, pixels outside "_ClipRect" (x min, y min, x max,
// y max in canvas space) are discarded.
inline constexpr const char* kUIDefaultShaderName = "UI/Default";
BuiltShader BuildUIDefaultShader();
core::string UIDefaultShaderGLSL();
// The built-in fonts' material shader "Font.shader": the vertex colour times the alpha of
// "_MainTex" at the first texture coordinates, blended over the target by that alpha; one pass
// that tests nothing.
inline constexpr const char* kFontShaderName = "Font.shader";
BuiltShader BuildFontShader();
// The cubemap filters' shaders. Each has one pass that tests nothing, drawn over a face quad
// whose first texture coordinates are the face's corner directions. The blend writes "_TexA"
// and "_TexB" mixed by "_value"; the copy writes "_MainTex" sampled at level "_Level"; the blur
// writes a Gaussian average of "_MainTex" at level "_Level" over "_Radius" steps each side,
// a step being "_Texel" x "_Scale" across the face.
inline constexpr const char* kCubeBlendShaderName = "Hidden/CubeBlend";
inline constexpr const char* kCubeBlurShaderName = "Hidden/CubeBlur";
inline constexpr const char* kCubeCopyShaderName = "Hidden/CubeCopy";
BuiltShader BuildCubeBlendShader();
BuiltShader BuildCubeBlurShader();
BuiltShader BuildCubeCopyShader();

// The deferred shading path's shaders. Light values are those the deferred light pass sets:
// "_LightPos" (position, 1 / range squared), "_LightDir", "_LightColor", "_LightAsQuad",
// "_LightTextureB0" (the attenuation lookup, read at the squared distance over the squared range
// as the forward add pass reads it), "_LightTexture0" with "nimbo_WorldToLight" (a spot light's
// cookie), and the G-buffer ("_CameraGBufferTexture0..2") with "_CameraDepthTexture". The light
// buffer holds light as it adds up in HDR and as exp2(-light) in LDR, where each light multiplies
// the buffer ("_DstBlend" 0 tells that case) and the final pass takes -log2 of it back out.
//   Pass 0, the light: the "Standard" direct light of the G-buffer's diffuse colour (target 0),
//   specular colour and smoothness (target 1, "NimboBRDF.glsl") x "_LightColor" x attenuation
//   into the light buffer (a G-buffer without specular colour gets albedo x max(0, N.L)),
//   blended by "_SrcBlend" and "_DstBlend", without depth writes and with no stencil test of its
//   own (the light pass sets the stencil on the device);
//   variants for the "POINT" (also the default), "POINT_COOKIE", "SPOT", "DIRECTIONAL" and
//   "DIRECTIONAL_COOKIE" keywords, each with the fog keywords, which scale the light by the fog
//   factor at the pixel's view depth, and with the light type's shadow ("SHADOWS_SCREEN" for
//   directional lights, "SHADOWS_DEPTH" for spot lights, "SHADOWS_CUBE" for point lights, read as
//   the library's lit shaders read them, "NimboLighting.glsl"). The position comes from the depth along the ray to the pixel:
//   the volume's camera-space position, or, drawn as a quad, the quad's normals.
//   Pass 1, the final pass: -log2 of "_LightBuffer" where the stencil holds
//   "_StencilNonBackground".
inline constexpr const char* kDeferredShadingShaderName = "Hidden/Internal-DeferredShading";
BuiltShader BuildDeferredShadingShader();
// The deferred reflections (the graphics settings' kind 1), both passes drawn over the probe box
// or a quad with the light pass's ray, blended by "_SrcBlend" and "_DstBlend", with no stencil
// test of their own:
//   Pass 0, a probe (or the default reflection): "nimbo_SpecCube0" in the reflected view
//   direction x "nimbo_SpecCube0_HDR".x x the specular colour of "_CameraGBufferTexture1", alpha
//   fading out over the blend distance ("nimbo_SpecCube1_ProbePosition".w) beyond the box.
//   Pass 1, the composite: "_CameraReflectionsTexture" into the light buffer as the light pass
//   writes it.
inline constexpr const char* kDeferredReflectionsShaderName = "Hidden/Internal-DeferredReflections";
BuiltShader BuildDeferredReflectionsShader();
// The legacy deferred lighting (the graphics settings' kind 2): a light over its volume or a quad
// with the deferred light pass's ray, reading the normals of "_CameraNormalsTexture" and the depth
// of "_CameraDepthTexture", writing "_LightColor" x max(0, N.L) x attenuation x the light's
// shadow (as the deferred light pass reads it) without albedo.
//   Pass 0 (LDR): exp2(-light), multiplied into the light buffer (destination colour, zero).
//   Pass 1 (HDR): light, added (one, one).
// Both with the light variants of the deferred light pass and no stencil test of their own.
inline constexpr const char* kPrePassLightingShaderName = "Hidden/Internal-PrePassLighting";
BuiltShader BuildPrePassLightingShader();
// One pass drawn over the target: the view-space normal of "_CameraGBufferTexture2" encoded into
// xy and the linear depth of "_CameraDepthTexture" into zw, (0.5, 0.5, 1, 1) on the far plane.
inline constexpr const char* kCombineDepthNormalsShaderName = "Hidden/Internal-CombineDepthNormals";
BuiltShader BuildCombineDepthNormalsShader();
// The camera depth-normals texture's replacement shader (the graphics settings' built-in kind 4):
// one sub-shader tagged "RenderType" "Opaque" whose pass writes what the combine shader writes, the
// view-space normal (z towards the viewer) stereographically into xy and the linear depth in two
// 8-bit parts into zw; depth tested and written, both faces drawn.
inline constexpr const char* kDepthNormalsShaderName = "Hidden/Internal-DepthNormalsTexture";
BuiltShader BuildDepthNormalsShader();
// Tags every sub-shader of a built shader (a material's "RenderType", which replacement shaders
// select by).
void AddSubShaderTag(BuiltShader& shader, const char* key, const char* value);
// A diffuse test material's shader, drawn the same on both paths: "ForwardBase" writes
// "_Color" x ("nimbo_AmbientSky" + "_LightColor0" x max(0, N."_WorldSpaceLightPos0")), which a
// main directional light lights; "ForwardAdd" adds "_Color" x "_LightColor0" x max(0, N.L) x the
// attenuation "_LightTexture0" gives at the squared light-space distance (a point light); and
// "Deferred" writes the G-buffer: "_Color" into target 0, no specular into 1, the world normal
// x 0.5 + 0.5 into 2 and the ambient "_Color" x "nimbo_AmbientSky" into 3 (exp2(-ambient)
// unless "NIMBO_HDR_ON"). On the light pre-pass, "PrepassBase" writes the world normal x 0.5 + 0.5
// (specular power 0) and "PrepassFinal" writes "_Color" x ("nimbo_AmbientSky" + the light of
// "_LightBuffer" at the pixel: as it is with "NIMBO_HDR_ON", else -log2 of it). Depth tested and
// written, back faces culled.
inline constexpr const char* kDiffuseTestShaderName = "Test/Diffuse";
BuiltShader BuildDiffuseTestShader();
// The camera motion vectors' shader (the graphics settings' built-in kind 5), writing motion as
// the difference of this frame's and the previous frame's screen positions in uv units into two
// channels. Pass 0 ("MotionVectors") draws an object without a pass of its own: its vertices
// through "nimbo_ObjectToWorld" and "_NonJitteredVP" against "_PreviousM" and "_PreviousVP",
// zero with "_ForceNoMotion", depth tested (less or equal, pulled by "_MotionVectorDepthBias")
// and not written. Passes 1 and 2 are the camera's own motion over a full-target quad whose
// normals are the camera-space corners: the world position from "_CameraDepthTexture" along the
// ray, through both view-projections; pass 1 against the target's depth (not written), pass 2
// into the texture's own depth, which it writes from the depth texture.
inline constexpr const char* kMotionVectorsShaderName = "Hidden/Internal-MotionVectors";
BuiltShader BuildMotionVectorsShader();

// A lightmapped test material's shader: one "ForwardBase" pass that writes "_Color", and with
// "LIGHTMAP_ON" "_Color" x the lightmap decoded as "nimbo_Lightmap_HDR".x x the texel of
// "nimbo_Lightmap" at the first texture coordinates through "nimbo_LightmapST". Depth tested and
// written, both faces drawn.
inline constexpr const char* kLightmapTestShaderName = "Test/Lightmapped";
BuiltShader BuildLightmapTestShader();

// A light-probe-lit test material's shader: one "ForwardBase" pass that writes "_Color" x the
// constant terms of the object's probe lighting ("nimbo_SHAr".w, "nimbo_SHAg".w, "nimbo_SHAb".w).
// Depth tested and written, both faces drawn.
inline constexpr const char* kLightProbeTestShaderName = "Test/LightProbeLit";
BuiltShader BuildLightProbeTestShader();

// A proxy-volume-lit test material's shader: one "ForwardBase" pass that writes "_Color" x the
// constant terms its pixel reads from the volume's 3D SH texture "nimbo_ProbeVolumeSH" (the
// first component of the red, green and blue blocks, each a quarter of the texture's width: the
// texels' layout in texture format 20, which the volumes use where format 6 is missing),
// at the pixel's position in the volume ("nimbo_ProbeVolumeWorldToObject" for a local volume,
// "nimbo_ProbeVolumeMin", "nimbo_ProbeVolumeSizeInv"); with the volume disabled
// ("nimbo_ProbeVolumeParams".x 0) the probe constants "nimbo_SHAr/g/b".w instead. Depth tested
// and written, both faces drawn.
inline constexpr const char* kProxyVolumeTestShaderName = "Test/ProxyVolumeLit";
BuiltShader BuildProxyVolumeTestShader();
} // namespace ShaderBuilder

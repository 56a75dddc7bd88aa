/*
 * Builds the shaders that the tool supplies itself: the lit, unlit, sky, sprite and hidden ones,
 * and aliases for further names. Each builder fills a parsed form, makes passes from LibraryPass,
 * and hands keyword variants to AddGLVariants, which gathers the programs in one entries list per
 * shader; PackBuiltinEntries then turns form and entries into the result. The variants of a
 * program share one expanded body through LibraryProgram and differ in a short head of defines.
 * BuildShaderLibrary runs the builders in order, with the aliases after the shaders they refer to.
 */
#include "Tools/ShaderBuilder/ShaderLibrary.h"

#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Textures/Formats/TextureFormat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace ShaderBuilder
{
namespace
{
// Render state is stored in a pass as float values, so these compare, cull and blend codes are
// floats too.
constexpr float kLibraryCompareAlways = 8.0f;
constexpr float kLibraryCompareLessEqual = 4.0f;
constexpr float kLibraryCullBack = 2.0f;
constexpr float kLibraryBlendOne = 1.0f;
constexpr float kLibraryBlendSrcAlpha = 5.0f;
constexpr float kLibraryBlendOneMinusSrcAlpha = 10.0f;

// Position, normal, first texture coordinates; the tangent where normal-mapped.
constexpr uint32_t kSurfaceChannels = (1u << 0) | (1u << 1) | (1u << 3);
// In numbers the plain mask is 1 + 2 + 8 = 11, and with the tangent it is 11 + 128 = 139.
constexpr uint32_t kSurfaceTangentChannels = kSurfaceChannels | (1u << 7);

// The nullptr is the choice of no keyword, so this group multiplies a pass's variants by four, one
// of the four being without fog.
const std::vector<const char*> kFogGroup = {nullptr, "FOG_LINEAR", "FOG_EXP", "FOG_EXP2"};

// The mode decides the tags, an extra define and the set of passes. A cutout shader gets the same
// passes as an opaque one, while a transparent shader has no prepass and no shadow caster passes.
enum class SurfaceBlend
{
    kOpaque,
    kCutout,
    kTransparent,
};

// A lit shader of the library: its name, defines (model and surface), properties and blending.
struct LitShader
{
    // The descriptions below fill this struct by position, so moving or inserting a field changes
    // what their trailing flags mean. The name and the defines are bare pointers, so their strings
    // have to outlive the build.
    const char* name;
    std::vector<const char*> defines;
    std::vector<SerializedProperty> properties;
    SurfaceBlend blend = SurfaceBlend::kOpaque;
    // Normal-mapped only with the material's "_NORMALMAP" keyword ("Standard").
    bool normalMapKeyword = false;
    // Always normal-mapped.
    bool bumped = false;
    // A "Vertex" pass for the vertex-lit loop beside the forward passes.
    bool vertexLit = false;
    // A "Deferred" G-buffer pass for the deferred shading loop ("Standard").
    bool deferred = false;
};

// Gives the state that the library's passes start from: back faces culled, depth tested and
// written. Builders then override what differs, so a change here reaches each pass that does not
// set the same field itself.
SerializedPass LibraryPass(const char* lightMode)
{
    SerializedPass pass;
    SerializedShaderState& state = pass.m_State;
    state.culling = SerializedShaderFloatValue(kLibraryCullBack);
    state.zTest = SerializedShaderFloatValue(kLibraryCompareLessEqual);
    state.zWrite = SerializedShaderFloatValue(1.0f);
    // With a comparison that passes in each of the three stencil settings, the stencil buffer does
    // not reject pixels.
    for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        op->comp = SerializedShaderFloatValue(kLibraryCompareAlways);
    state.stencilReadMask = SerializedShaderFloatValue(255.0f);
    // A null light mode leaves the pass without the tag; the unlit, sky, sprite and hidden passes
    // are built that way.
    if (lightMode != nullptr)
        AddTag(state.m_Tags, "LightMode", lightMode);
    return pass;
}

void SetBlend(SerializedPass& pass, float source, float destination)
{
    // Sets the first render target alone, and uses the same factors for colour and alpha.
    SerializedShaderRTBlendState& blend = pass.m_State.rtBlend[0];
    blend.srcBlend = blend.srcBlendAlpha = SerializedShaderFloatValue(source);
    blend.destBlend = blend.destBlendAlpha = SerializedShaderFloatValue(destination);
}

// A program of the library with its includes expanded once: only the defines differ between its
// variants, and the lit shaders have hundreds each.
class LibraryProgram
{
public:
    explicit LibraryProgram(const char* text)
    {
        core::string error;
        // A failed expansion does not stop the build. The partly filled body is replaced by an
        // #error line, so the message shows up when the GLSL is compiled.
        if (!ExpandShaderIncludes(text, ShaderLibraryIncludes(), m_Body, &error))
            m_Body = "#error " + error + "\n";
    }

    // LibraryProgramText(text, defines): the head of the defines, then the body.
    core::string Variant(const std::vector<const char*>& defines) const { return Head(defines, m_Body.size()) + m_Body; }
    // A variant whose entry joins the head to the shared body itself.
    GLVariant SharedVariant(const std::vector<const char*>& defines, std::vector<const char*> keywords) const
    {
        // The variant points at m_Body and does not copy it, so this object has to stay alive and
        // in place until AddGLVariants has taken the variant. The head is an own string, so the
        // defines may go away once this returns.
        return {Head(defines), std::move(keywords), &m_Body};
    }

private:
    // "#version 330" and the defines' lines, with room for reserve more bytes.
    static core::string Head(const std::vector<const char*>& defines, size_t reserve = 0)
    {
        static constexpr std::string_view kVersion = "#version 330\n";
        static constexpr std::string_view kDefine = "#define ";
        static constexpr std::string_view kOn = " 1\n";
        // Reserving the full length first spares the appends a reallocation. For {"FOG_EXP"} and
        // no reserve it is 13 + 8 + 7 + 3 = 31 bytes; a define that carries its own value needs
        // two bytes less than counted.
        size_t size = kVersion.size() + reserve;
        for (const char* define : defines)
            size += kDefine.size() + std::strlen(define) + kOn.size();
        core::string text;
        text.reserve(size);
        text.append(kVersion.data(), kVersion.size());
        for (const char* define : defines)
        {
            text.append(kDefine.data(), kDefine.size());
            text.append(define);
            // A space means that the define brings its value along: "SKY_FACE _UpTex" is written
            // as it stands, while "FOG_EXP" becomes "#define FOG_EXP 1".
            if (std::strchr(define, ' ') != nullptr)
                text.push_back('\n');
            else
                text.append(kOn.data(), kOn.size());
        }
        return text;
    }

    // The expanded text, or the "#error" line naming the fault.
    core::string m_Body;
};

// One variant per keyword combination: the text with the shader's and the pass's defines and the
// combination's keywords defined, chosen for those keywords.
std::vector<GLVariant> SurfaceVariants(const LibraryProgram& surface, const std::vector<const char*>& defines,
                                       const std::vector<std::vector<const char*>>& groups)
{
    std::vector<GLVariant> variants;
    // The temporary list lives until the loop ends, and its elements are not const, so the
    // keywords can be moved out of it below.
    for (std::vector<const char*>& keywords : KeywordCombinations(groups))
    {
        // The keywords are needed twice: as defines they change the compiled text, and as the
        // variant's keyword list they let it be chosen.
        std::vector<const char*> all = defines;
        all.insert(all.end(), keywords.begin(), keywords.end());
        variants.push_back(surface.SharedVariant(all, std::move(keywords)));
    }
    return variants;
}

bool HasKeyword(const std::vector<const char*>& keywords, std::string_view wanted)
{
    // The comparison with a string_view goes by characters and not by pointer. A null entry would
    // not be allowed here; KeywordCombinations leaves those out.
    return std::any_of(keywords.begin(), keywords.end(), [wanted](const char* keyword) { return keyword == wanted; });
}

// Adds the variants to the pass: those of "LIGHTMAP_ON" read the mesh's second texture
// coordinates too (the lightmap's), the others only the surface's channels. Each lightmapped
// variant also comes directional ("DIRLIGHTMAP_COMBINED"); a separate directional lightmap reads
// as non-directional.
void AddSurfaceVariants(const LibraryProgram& surface, SerializedPass& pass, std::vector<std::vector<uint8_t>>& entries,
                        std::vector<GLVariant> variants, uint32_t channels, const std::vector<const char*>& defines)
{
    // Added to the plain surface mask of 11 this gives 27, and 155 with the tangent.
    constexpr uint32_t kLightmapChannel = 1u << 4;
    std::vector<GLVariant> lightmapped;
    // Splits the list in two because the channel mask is given per AddGLVariants call. Erasing
    // returns the next position, so the iterator moves on by itself only for the variants that
    // stay.
    for (auto it = variants.begin(); it != variants.end();)
        if (HasKeyword(it->keywords, "LIGHTMAP_ON"))
        {
            // Copied before the variant is moved away two steps later, which would leave its
            // keyword list empty.
            std::vector<const char*> directional = it->keywords;
            directional.push_back("DIRLIGHTMAP_COMBINED");
            // The directional head is built anew from defines, so the caller has to pass the same
            // list, pass define included, that the given variants were made with.
            std::vector<const char*> all = defines;
            all.insert(all.end(), directional.begin(), directional.end());
            lightmapped.push_back(std::move(*it));
            lightmapped.push_back(surface.SharedVariant(all, std::move(directional)));
            it = variants.erase(it);
        }
        else
            ++it;
    AddGLVariants(pass, entries, variants, channels);
    AddGLVariants(pass, entries, lightmapped, channels | kLightmapChannel);
}

// The additive pass's light keywords, each with the shadow keyword its light type takes.
std::vector<std::vector<const char*>> AdditiveLightCombinations()
{
    // Written out as a list because crossing light and shadow groups would also give pairs that
    // are not wanted, such as POINT with SHADOWS_SCREEN. The fifteen entries are later multiplied
    // by the fog and normal map choices.
    return {{"POINT"},
            {"POINT", "SHADOWS_CUBE"},
            {"POINT_COOKIE"},
            {"POINT_COOKIE", "SHADOWS_CUBE"},
            {"SPOT"},
            {"SPOT", "SHADOWS_DEPTH"},
            {"SPOT", "SHADOWS_DEPTH", "SHADOWS_SOFT"},
            {"DIRECTIONAL"},
            {"DIRECTIONAL", "SHADOWS_DEPTH"},
            {"DIRECTIONAL", "SHADOWS_DEPTH", "SHADOWS_SOFT"},
            {"DIRECTIONAL", "SHADOWS_SCREEN"},
            {"DIRECTIONAL_COOKIE"},
            {"DIRECTIONAL_COOKIE", "SHADOWS_DEPTH"},
            {"DIRECTIONAL_COOKIE", "SHADOWS_DEPTH", "SHADOWS_SOFT"},
            {"DIRECTIONAL_COOKIE", "SHADOWS_SCREEN"}};
}

// Beside each variant that reads a shadow map ("SHADOWS_DEPTH"), the same with "SHADOWS_SOFT":
// the filtered comparison of soft lights. (A screen-space collection was filtered already.)
std::vector<GLVariant> WithSoftShadowVariants(const LibraryProgram& surface, const std::vector<const char*>& defines,
                                              const std::vector<std::vector<const char*>>& groups)
{
    // The combinations are computed a second time below, since SurfaceVariants has moved its own
    // into the variants. A set such as SHADOWS_DEPTH, FOG_EXP gains a twin SHADOWS_DEPTH, FOG_EXP,
    // SHADOWS_SOFT at the end of the list.
    std::vector<GLVariant> variants = SurfaceVariants(surface, defines, groups);
    for (const std::vector<const char*>& keywords : KeywordCombinations(groups))
        if (HasKeyword(keywords, "SHADOWS_DEPTH"))
        {
            std::vector<const char*> soft = keywords;
            soft.push_back("SHADOWS_SOFT");
            std::vector<const char*> all = defines;
            all.insert(all.end(), soft.begin(), soft.end());
            variants.push_back(surface.SharedVariant(all, std::move(soft)));
        }
    return variants;
}

// Turns a description into a shader with one sub-shader. The passes go in as ForwardBase,
// ForwardAdd, Deferred, PrepassBase, PrepassFinal, Vertex, ShadowCaster, with those left out that
// the description does not call for.
BuiltShader BuildLitShader(const LitShader& description)
{
    SerializedShader parsedForm;
    parsedForm.m_Name = description.name;
    parsedForm.m_PropInfo.m_Props = description.properties;
    // Has to outlive the AddGLVariants calls below, because their variants point into its body.
    const LibraryProgram surface(kSurfaceGLSL);
    SerializedSubShader subShader;
    const bool transparent = description.blend == SurfaceBlend::kTransparent;
    AddTag(subShader.m_Tags, "Queue",
           transparent ? "Transparent" : description.blend == SurfaceBlend::kCutout ? "AlphaTest" : "Geometry");
    AddTag(subShader.m_Tags, "RenderType",
           transparent ? "Transparent" : description.blend == SurfaceBlend::kCutout ? "TransparentCutout" : "Opaque");
    // These defines are copied into each pass that uses the surface text, ahead of the pass's own
    // define.
    std::vector<const char*> defines = description.defines;
    if (description.bumped)
        defines.push_back("NIMBO_BUMPED");
    if (description.blend == SurfaceBlend::kCutout)
        defines.push_back("NIMBO_ALPHA_TEST");
    if (transparent)
        defines.push_back("NIMBO_ALPHA_BLEND");
    // One mask serves the variants with and without "_NORMALMAP", so the tangent is requested as
    // soon as the keyword exists.
    const uint32_t channels =
        description.bumped || description.normalMapKeyword ? kSurfaceTangentChannels : kSurfaceChannels;
    // A group holding just nullptr multiplies the combinations by one, so the calls below can pass
    // it unconditionally. An empty group would leave no variants at all.
    const std::vector<const char*> normalMapGroup =
        description.normalMapKeyword ? std::vector<const char*>{nullptr, "_NORMALMAP"} : std::vector<const char*>{nullptr};
    // Shared by all passes of the shader, so that one call at the end can pack the programs
    // together.
    std::vector<std::vector<uint8_t>> entries;

    SerializedPass base = LibraryPass("ForwardBase");
    // The colour is mixed by its alpha: at 0.25 the result is a quarter of the surface and three
    // quarters of what lies behind. Without depth writes, the surface does not hide what is drawn
    // behind it later.
    if (transparent)
    {
        base.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        SetBlend(base, kLibraryBlendSrcAlpha, kLibraryBlendOneMinusSrcAlpha);
    }
    // For "Standard" the groups give 3 x 3 x 4 x 2 x 2 = 144 variants and soft shadows add 48. Of
    // these 192, 64 are lightmapped and gain a directional twin, which makes 256; without the
    // normal map keyword it is 128.
    std::vector<const char*> baseDefines = defines;
    baseDefines.push_back("PASS_FORWARD_BASE");
    // The loop gives a lightmapped object no vertex lights.
    AddSurfaceVariants(surface, base, entries,
                       WithSoftShadowVariants(surface, baseDefines, {{nullptr, "VERTEXLIGHT_ON", "LIGHTMAP_ON"},
                                                     {nullptr, "SHADOWS_DEPTH", "SHADOWS_SCREEN"}, kFogGroup,
                                                     normalMapGroup, {nullptr, "DIRECTIONAL_COOKIE"}}),
                       channels, baseDefines);
    subShader.m_Passes.push_back(std::move(base));

    SerializedPass add = LibraryPass("ForwardAdd");
    // Each light is added onto what the target already holds, so depth stays as it is. The
    // less-equal test from LibraryPass lets the same surface through again at equal depth.
    add.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    // A transparent surface scales the added light by its alpha, so a faint surface also receives
    // faint light.
    SetBlend(add, transparent ? kLibraryBlendSrcAlpha : kLibraryBlendOne, kLibraryBlendOne);
    std::vector<const char*> addDefines = defines;
    addDefines.push_back("PASS_FORWARD_ADD");
    std::vector<GLVariant> additive;
    for (const std::vector<const char*>& light : AdditiveLightCombinations())
    {
        // Passed as defines, the light's keywords reach the text, but SurfaceVariants lists just
        // the fog and normal map choices as keywords.
        std::vector<const char*> lightDefines = addDefines;
        lightDefines.insert(lightDefines.end(), light.begin(), light.end());
        for (GLVariant& variant : SurfaceVariants(surface, lightDefines, {kFogGroup, normalMapGroup}))
        {
            // Completes the keyword list with the light. Without it, the variants of all fifteen
            // entries would carry the same keyword sets and could not be told apart. A spot
            // light's may then read SPOT, SHADOWS_DEPTH, FOG_EXP.
            variant.keywords.insert(variant.keywords.begin(), light.begin(), light.end());
            additive.push_back(std::move(variant));
        }
    }
    // That makes 15 x 4 = 60 variants, or 120 with the normal map keyword.
    AddGLVariants(add, entries, additive, channels);
    subShader.m_Passes.push_back(std::move(add));

    if (description.deferred)
    {
        SerializedPass deferred = LibraryPass("Deferred");
        std::vector<const char*> deferredDefines = defines;
        deferredDefines.push_back("PASS_DEFERRED");
        // With the normal map keyword there are 2 x 2 x 2 x 4 = 32 variants; the 16 lightmapped
        // ones gain a directional twin, so the pass ends up with 48.
        AddSurfaceVariants(surface, deferred, entries,
                           SurfaceVariants(surface, deferredDefines,
                                           {{nullptr, "NIMBO_HDR_ON"}, normalMapGroup, {nullptr, "LIGHTMAP_ON"}, kFogGroup}),
                           channels, deferredDefines);
        subShader.m_Passes.push_back(std::move(deferred));
    }
    if (!transparent)
    {
        // The legacy deferred loop's two passes: normals, then the gathered light x the surface.
        SerializedPass prePassBase = LibraryPass("PrepassBase");
        std::vector<const char*> prePassDefines = defines;
        prePassDefines.push_back("PASS_PREPASS_BASE");
        AddGLVariants(prePassBase, entries, SurfaceVariants(surface, prePassDefines, {normalMapGroup}), channels);
        subShader.m_Passes.push_back(std::move(prePassBase));
        SerializedPass prePassFinal = LibraryPass("PrepassFinal");
        // The last define is the pass's own, so replacing it reuses the rest of the list. The
        // variants of the pass before are already built and keep their heads.
        prePassDefines.back() = "PASS_PREPASS_FINAL";
        AddGLVariants(prePassFinal, entries,
                      SurfaceVariants(surface, prePassDefines, {kFogGroup, normalMapGroup, {nullptr, "NIMBO_HDR_ON"}}), channels);
        subShader.m_Passes.push_back(std::move(prePassFinal));
    }
    if (description.vertexLit)
    {
        SerializedPass vertex = LibraryPass("Vertex");
        // A single variant without keywords, made from a text of its own. The shader's defines are
        // not passed on to it.
        AddGLVariants(vertex, entries, {{LibraryProgramText(kVertexLitGLSL, {}), {}}}, kSurfaceChannels);
        subShader.m_Passes.push_back(std::move(vertex));
    }
    if (!transparent)
    {
        // Transparent shaders have no such pass. The two variants differ in SHADOWS_CUBE, and no
        // tangent is requested even for normal-mapped shaders.
        SerializedPass caster = LibraryPass("ShadowCaster");
        std::vector<const char*> casterDefines = defines;
        casterDefines.push_back("PASS_SHADOW_CASTER");
        AddGLVariants(caster, entries, SurfaceVariants(surface, casterDefines, {{nullptr, "SHADOWS_CUBE"}}), kSurfaceChannels);
        subShader.m_Passes.push_back(std::move(caster));
    }
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    // Packing comes last because entries has to hold the programs of all passes by then. The form
    // is moved out and must not be used afterwards.
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

SerializedProperty ColorProperty(const char* name, const char* description, float r, float g, float b, float a = 1.0f)
{
    return MakeProperty(name, description, kSerializedPropertyColor, r, g, b, a);
}

SerializedProperty RangeProperty(const char* name, const char* description, float value, float low, float high)
{
    return MakeProperty(name, description, kSerializedPropertyRange, value, low, high);
}

LitShader StandardDescription()
{
    // The flags after the blend mode are, in order: normal map by keyword, not always bumped, no
    // "Vertex" pass, a "Deferred" pass.
    return {kStandardShaderName,
            {"NIMBO_STANDARD"},
            {ColorProperty("_Color", "Color", 1, 1, 1), MakeTextureProperty("_MainTex", "Albedo", "white", 2),
             RangeProperty("_Cutoff", "Alpha Cutoff", 0.5f, 0.0f, 1.0f),
             RangeProperty("_Glossiness", "Smoothness", 0.5f, 0.0f, 1.0f),
             RangeProperty("_Metallic", "Metallic", 0.0f, 0.0f, 1.0f),
             MakeTextureProperty("_MetallicGlossMap", "Metallic", "white", 2),
             MakeProperty("_BumpScale", "Scale", kSerializedPropertyFloat, 1.0f),
             MakeTextureProperty("_BumpMap", "Normal Map", "bump", 2),
             RangeProperty("_OcclusionStrength", "Strength", 1.0f, 0.0f, 1.0f),
             MakeTextureProperty("_OcclusionMap", "Occlusion", "white", 2),
             ColorProperty("_EmissionColor", "Color", 0, 0, 0),
             MakeTextureProperty("_EmissionMap", "Emission", "white", 2)},
            SurfaceBlend::kOpaque,
            true,
            false,
            false,
            true};
}

std::vector<SerializedProperty> DiffuseProperties()
{
    // The base list of the legacy shaders, returned by value so that each caller can extend its
    // own copy.
    return {ColorProperty("_Color", "Main Color", 1, 1, 1), MakeTextureProperty("_MainTex", "Base (RGB)", "white", 2)};
}

std::vector<LitShader> LegacyDescriptions()
{
    // The four lists each start from a fresh diffuse pair, so a property added to one does not
    // show up in the others.
    std::vector<SerializedProperty> specular = DiffuseProperties();
    specular.push_back(ColorProperty("_SpecColor", "Specular Color", 0.5f, 0.5f, 0.5f));
    specular.push_back(RangeProperty("_Shininess", "Shininess", 0.078125f, 0.01f, 1.0f));
    std::vector<SerializedProperty> bumped = DiffuseProperties();
    bumped.push_back(MakeTextureProperty("_BumpMap", "Normalmap", "bump", 2));
    std::vector<SerializedProperty> cutout = DiffuseProperties();
    cutout.push_back(RangeProperty("_Cutoff", "Alpha cutoff", 0.5f, 0.0f, 1.0f));
    std::vector<SerializedProperty> illumin = DiffuseProperties();
    illumin.push_back(MakeTextureProperty("_Illum", "Illumin (A)", "white", 2));
    // Fields left out at the end take the defaults of LitShader. To reach a later flag, those
    // before it are spelled out: "Bumped Diffuse" sets bumped and "VertexLit" sets vertexLit that
    // way. The alias table refers to these names, so renaming one means changing its entries there
    // too.
    return {{"Legacy Shaders/Diffuse", {"NIMBO_LAMBERT"}, DiffuseProperties()},
            {"Legacy Shaders/Specular", {"NIMBO_BLINN_PHONG"}, specular},
            {"Legacy Shaders/Bumped Diffuse", {"NIMBO_LAMBERT"}, bumped, SurfaceBlend::kOpaque, false, true},
            {"Legacy Shaders/Transparent/Diffuse", {"NIMBO_LAMBERT"}, DiffuseProperties(), SurfaceBlend::kTransparent},
            {"Legacy Shaders/Transparent/Cutout/Diffuse", {"NIMBO_LAMBERT"}, cutout, SurfaceBlend::kCutout},
            {"Legacy Shaders/Self-Illumin/Diffuse", {"NIMBO_LAMBERT", "NIMBO_SELF_ILLUMIN"}, illumin},
            {"Legacy Shaders/VertexLit", {"NIMBO_LAMBERT"}, DiffuseProperties(), SurfaceBlend::kOpaque, false, false,
             true}};
}

// The unlit shaders: "_Color", or "_MainTex" (at its scale and offset "_MainTex_ST") x "_Color",
// fogged; one pass of every loop.
const char* const kUnlitGLSL = R"GLSL(
#include "NimboBuiltins.glsl"
#include "NimboLighting.glsl"
#ifdef VERTEX
uniform vec4 _MainTex_ST;
in vec4 in_POSITION0;
in vec4 in_TEXCOORD0;
out vec3 v_world;
out vec2 v_uv;
void main()
{
    gl_Position = glstate_matrix_mvp * in_POSITION0;
    v_world = (nimbo_ObjectToWorld * in_POSITION0).xyz;
    v_uv = in_TEXCOORD0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
uniform sampler2D _MainTex;
in vec3 v_world;
in vec2 v_uv;
out vec4 fragColor;
void main()
{
#ifdef NIMBO_TEXTURED
    vec4 color = texture(_MainTex, v_uv) * _Color;
#else
    vec4 color = _Color;
#endif
    fragColor = vec4(NimboApplyFog(color.rgb, NimboViewDepth(v_world), nimbo_FogColor.rgb), color.a);
}
#endif
)GLSL";

// Builds the plain colour and the textured shader from the same text. The difference is compiled
// in by a define and is not a keyword, so a material cannot switch between them.
BuiltShader BuildUnlitShader(const char* name, bool textured)
{
    SerializedShader parsedForm;
    parsedForm.m_Name = name;
    parsedForm.m_PropInfo.m_Props = {ColorProperty("_Color", "Main Color", 1, 1, 1)};
    if (textured)
        parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Base (RGB)", "white", 2));
    SerializedSubShader subShader;
    AddTag(subShader.m_Tags, "RenderType", "Opaque");
    std::vector<std::vector<uint8_t>> entries;
    SerializedPass pass = LibraryPass(nullptr);
    std::vector<GLVariant> variants;
    const LibraryProgram program(kUnlitGLSL);
    // One group of four fog choices gives four variants.
    for (const std::vector<const char*>& keywords : KeywordCombinations({kFogGroup}))
    {
        // A copy, so that NIMBO_TEXTURED goes into the head but not into the keyword list; listed
        // there, it would become part of what the variant is chosen by.
        std::vector<const char*> defines = keywords;
        if (textured)
            defines.push_back("NIMBO_TEXTURED");
        variants.push_back(program.SharedVariant(defines, keywords));
    }
    // Texture coordinates are requested for the plain colour shader too, since the vertex stage
    // reads them in both cases.
    AddGLVariants(pass, entries, variants, (1u << 0) | (1u << 3));
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

// A sky: background queue, no depth writes, both faces drawn; one pass per face for the six-sided
// sky, one pass of every loop for the others.
BuiltShader BuildSkyShader(const char* name, const char* kind, std::vector<SerializedProperty> properties)
{
    SerializedShader parsedForm;
    parsedForm.m_Name = name;
    parsedForm.m_PropInfo.m_Props = std::move(properties);
    SerializedSubShader subShader;
    AddTag(subShader.m_Tags, "Queue", "Background");
    AddTag(subShader.m_Tags, "RenderType", "Background");
    std::vector<std::vector<uint8_t>> entries;
    // Viewed as string_view, the kind is compared by its characters and not by its address.
    const bool sixSided = std::string_view(kind) == "SKY_SIX_SIDED";
    const LibraryProgram program(kSkyGLSL);
    for (int face = 0; face < (sixSided ? 6 : 1); ++face)
    {
        SerializedPass pass = LibraryPass(nullptr);
        pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
        // The 0 turns off the back-face culling set by LibraryPass, so the faces are drawn from
        // inside the sky as well.
        pass.m_State.culling = SerializedShaderFloatValue(0.0f);
        std::vector<const char*> defines = {kind};
        // Built for each face as a named string because defines holds a bare pointer to it, which
        // has to stay valid until the head is made. For face 4 it reads "SKY_FACE _UpTex".
        const core::string faceDefine = core::string("SKY_FACE ") + kSixSidedSkyFaces[face];
        // For the other kinds the string is built but not used, and their single pass gets the
        // kind as its one define.
        if (sixSided)
            defines.push_back(faceDefine.c_str());
        AddGLVariants(pass, entries, {program.SharedVariant(defines, {})}, (1u << 0) | (1u << 3));
        subShader.m_Passes.push_back(std::move(pass));
    }
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

std::vector<BuiltShader> BuildSkyShaders()
{
    std::vector<SerializedProperty> sixSided = {ColorProperty("_Tint", "Tint Color", 0.5f, 0.5f, 0.5f, 0.5f),
                                                RangeProperty("_Exposure", "Exposure", 1.0f, 0.0f, 8.0f)};
    // The face names become the texture properties, and the same table supplies the SKY_FACE
    // values, so the two cannot drift apart.
    for (const char* face : kSixSidedSkyFaces)
        sixSided.push_back(MakeTextureProperty(face, face, "grey", 2));
    // The kind strings are defines that the sky text is compiled with. "SKY_SIX_SIDED" also has to
    // match the comparison in BuildSkyShader, or that sky would get one pass instead of six.
    return {BuildSkyShader("Skybox/6 Sided", "SKY_SIX_SIDED", sixSided),
            BuildSkyShader("Skybox/Cubemap", "SKY_CUBEMAP",
                           {ColorProperty("_Tint", "Tint Color", 0.5f, 0.5f, 0.5f, 0.5f),
                            RangeProperty("_Exposure", "Exposure", 1.0f, 0.0f, 8.0f),
                            MakeTextureProperty("_Tex", "Cubemap", "grey", kTexDimCube)}),
            BuildSkyShader("Skybox/Procedural", "SKY_PROCEDURAL",
                           {RangeProperty("_SunSize", "Sun Size", 0.04f, 0.0f, 1.0f),
                            ColorProperty("_SkyTint", "Sky Tint", 0.5f, 0.5f, 0.5f),
                            ColorProperty("_GroundColor", "Ground", 0.369f, 0.349f, 0.341f),
                            RangeProperty("_Exposure", "Exposure", 1.3f, 0.0f, 8.0f)})};
}

BuiltShader BuildSpritesDefaultShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kSpritesDefaultShaderName;
    parsedForm.m_PropInfo.m_Props = {MakeTextureProperty("_MainTex", "Sprite Texture", "white", 2),
                                     ColorProperty("_Color", "Tint", 1, 1, 1)};
    SerializedSubShader subShader;
    AddTag(subShader.m_Tags, "Queue", "Transparent");
    AddTag(subShader.m_Tags, "RenderType", "Transparent");
    std::vector<std::vector<uint8_t>> entries;
    SerializedPass pass = LibraryPass(nullptr);
    // Sprites are mixed by alpha without depth writes, so what shows on top follows from the
    // drawing order. Drawing both faces keeps a mirrored sprite visible.
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    SetBlend(pass, kLibraryBlendSrcAlpha, kLibraryBlendOneMinusSrcAlpha);
    // One variant without keywords. The mask has the colour bit besides position and texture
    // coordinates, 1 + 4 + 8 = 13, and no normal.
    AddGLVariants(pass, entries, {{LibraryProgramText(kSpriteGLSL, {}), {}}}, (1u << 0) | (1u << 2) | (1u << 3));
    subShader.m_Passes.push_back(std::move(pass));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

// A pass of a hidden shader for the engine's own draws: no depth writes, both faces; the
// collector draws over the whole target (depth test off), halos and flares add to it (flares
// over everything, halos behind what is nearer). The program's own define (or nullptr) is set in
// every variant without being one of its keywords.
SerializedPass HiddenPass(std::vector<std::vector<uint8_t>>& entries, const char* text,
                          const std::vector<const char*>& keywordGroup, const char* programDefine, uint32_t channels,
                          bool additive, float depthTest)
{
    SerializedPass pass = LibraryPass(nullptr);
    pass.m_State.zWrite = SerializedShaderFloatValue(0.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    // Replaces the less-equal test of LibraryPass by the caller's choice, which is how flares come
    // to be drawn over everything.
    pass.m_State.zTest = SerializedShaderFloatValue(depthTest);
    if (additive)
        SetBlend(pass, kLibraryBlendOne, kLibraryBlendOne);
    std::vector<GLVariant> variants;
    // Local to this call, so the variants that point at its body have to be handed to
    // AddGLVariants before the function returns.
    const LibraryProgram program(text);
    for (const std::vector<const char*>& keywords : KeywordCombinations({keywordGroup}))
    {
        // Works on a copy: the program's define goes into the text but stays out of the keywords,
        // so the choice between two such passes is left to the pass and not to a keyword.
        std::vector<const char*> defines = keywords;
        if (programDefine != nullptr)
            defines.push_back(programDefine);
        variants.push_back(program.SharedVariant(defines, keywords));
    }
    AddGLVariants(pass, entries, variants, channels);
    return pass;
}

BuiltShader BuildHiddenShader(const char* name, const char* text, const std::vector<const char*>& keywordGroup,
                              uint32_t channels, bool additive, float depthTest)
{
    SerializedShader parsedForm;
    parsedForm.m_Name = name;
    SerializedSubShader subShader;
    AddTag(subShader.m_Tags, "RenderType", "Overlay");
    std::vector<std::vector<uint8_t>> entries;
    // The nullptr means that the shader has no define of its own beyond the keyword group.
    // HiddenPass adds its programs to entries, which are packed below.
    subShader.m_Passes.push_back(HiddenPass(entries, text, keywordGroup, nullptr, channels, additive, depthTest));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

// The screen-space shadow collector: pass 0 hard, pass 1 the 5 x 5 filter the loop picks for soft
// lights by its "ShadowmapFilter" tag. Both rebuild the point through the camera's inverse
// projection, so neither needs a pass of its own for an explicit projection.
BuiltShader BuildScreenSpaceShadowsShader()
{
    SerializedShader parsedForm;
    parsedForm.m_Name = kScreenSpaceShadowsShaderName;
    SerializedSubShader subShader;
    AddTag(subShader.m_Tags, "RenderType", "Overlay");
    std::vector<std::vector<uint8_t>> entries;
    constexpr uint32_t kQuadChannels = (1u << 0) | (1u << 3);
    // Both passes come with and without this keyword, so the shader holds 2 x 2 = 4 variants.
    const std::vector<const char*> splits = {nullptr, "SHADOWS_SPLIT_SPHERES"};
    subShader.m_Passes.push_back(HiddenPass(entries, kScreenSpaceShadowsGLSL, splits, nullptr, kQuadChannels, false,
                                            kLibraryCompareAlways));
    // The same text as in the first pass, with the filter define added. It has to be pushed
    // second, since the passes are told apart by position as well as by tag.
    SerializedPass soft = HiddenPass(entries, kScreenSpaceShadowsGLSL, splits, "NIMBO_PCF_5X5", kQuadChannels, false,
                                     kLibraryCompareAlways);
    AddTag(soft.m_State.m_Tags, "ShadowmapFilter", "PCF_5x5");
    subShader.m_Passes.push_back(std::move(soft));
    parsedForm.m_SubShaders.push_back(std::move(subShader));
    return PackBuiltinEntries(std::move(parsedForm), entries);
}

std::vector<BuiltShader> BuildHiddenShaders()
{
    // Position, colour and one texture coordinate: the halo and flare vertices.
    constexpr uint32_t kGlareChannels = (1u << 0) | (1u << 2) | (1u << 3);
    // The halo and the flare differ in their text and depth test: halos use less-equal and can be
    // hidden by nearer things, flares pass everywhere. The group {nullptr} gives each of them one
    // variant.
    return {BuildScreenSpaceShadowsShader(),
            BuildHiddenShader(kLightHaloShaderName, kLightHaloGLSL, {nullptr}, kGlareChannels, true,
                              kLibraryCompareLessEqual),
            BuildHiddenShader(kLensFlareShaderName, kLensFlareGLSL, {nullptr}, kGlareChannels, true,
                              kLibraryCompareAlways)};
}

// A name served by the nearest built shader: no sub-shaders of its own, the nearest as fallback
// (found by name: the record is not baked), the nearest's properties.
BuiltShader BuildAliasShader(const char* name, const BuiltShader& nearest)
{
    BuiltShader alias;
    alias.parsedForm.m_Name = name;
    // Copied, so that a material on the alias sees the same properties and defaults as on the
    // shader it falls back to.
    alias.parsedForm.m_PropInfo = nearest.parsedForm.m_PropInfo;
    alias.parsedForm.m_FallbackName = nearest.parsedForm.m_Name;
    // The container still lists both platforms, each with a program blob that has no entries.
    alias.container = CompressProgramBlobs({{kOpenGLCorePlatform, BuildProgramBlob({})}, {4, BuildProgramBlob({})}});
    alias.isBaked = false;
    return alias;
}
} // namespace

// The order is the order of the six passes in the sky shader. Each name serves both as a texture
// property and as the value of SKY_FACE, so renaming one changes the shader's property as well.
const char* const kSixSidedSkyFaces[6] = {"_FrontTex", "_BackTex", "_LeftTex", "_RightTex", "_UpTex", "_DownTex"};

// The second name of a pair has to match a shader that BuildShaderLibrary has added before the
// aliases; a pair that matches none adds nothing and reports nothing. Nearest means that features
// can be dropped: "Bumped Specular" falls back to "Specular", which has no normal map.
const std::vector<ShaderLibraryAlias> kShaderLibraryAliases = {
    {"Legacy Shaders/Bumped Specular", "Legacy Shaders/Specular"},
    {"Legacy Shaders/Parallax Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"Legacy Shaders/Parallax Specular", "Legacy Shaders/Specular"},
    {"Legacy Shaders/Diffuse Detail", "Legacy Shaders/Diffuse"},
    {"Legacy Shaders/Diffuse Fast", "Legacy Shaders/Diffuse"},
    {"Legacy Shaders/Decal", "Legacy Shaders/Diffuse"},
    {"Legacy Shaders/Transparent/Specular", "Legacy Shaders/Transparent/Diffuse"},
    {"Legacy Shaders/Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Legacy Shaders/Transparent/Bumped Specular", "Legacy Shaders/Transparent/Diffuse"},
    {"Legacy Shaders/Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Legacy Shaders/Transparent/Parallax Specular", "Legacy Shaders/Transparent/Diffuse"},
    {"Legacy Shaders/Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Legacy Shaders/Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Legacy Shaders/Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Legacy Shaders/Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Legacy Shaders/Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Legacy Shaders/Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Legacy Shaders/Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Legacy Shaders/Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Legacy Shaders/Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Legacy Shaders/Reflective/Diffuse", "Legacy Shaders/Diffuse"},
    {"Legacy Shaders/Reflective/Specular", "Legacy Shaders/Specular"},
    {"Legacy Shaders/Reflective/Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"Legacy Shaders/Reflective/Bumped Specular", "Legacy Shaders/Specular"},
    {"Legacy Shaders/Reflective/Parallax Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"Legacy Shaders/Reflective/Parallax Specular", "Legacy Shaders/Specular"},
    {"Legacy Shaders/Lightmapped/Diffuse", "Legacy Shaders/Diffuse"},
    {"Legacy Shaders/Lightmapped/Specular", "Legacy Shaders/Specular"},
    {"Legacy Shaders/Lightmapped/Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"Legacy Shaders/Lightmapped/Bumped Specular", "Legacy Shaders/Specular"},
};

const std::vector<ShaderInclude>& ShaderLibraryIncludes()
{
    // Built on the first call and kept for the rest of the run, so the uniform text is generated
    // once and the returned reference stays valid.
    static const std::vector<ShaderInclude> files = {{kBuiltinUniformsIncludeName, BuiltinUniformsGLSL()},
                                                     {kLightingIncludeName, kLightingGLSL},
                                                     {kBRDFIncludeName, kBRDFGLSL}};
    return files;
}

core::string LibraryProgramText(const char* text, const std::vector<const char*>& defines)
{
    // Expands the includes anew at each call and returns a complete copy of the text. For many
    // variants of one text, keeping a LibraryProgram avoids both.
    return LibraryProgram(text).Variant(defines);
}

std::vector<std::vector<const char*>> KeywordCombinations(const std::vector<std::vector<const char*>>& groups)
{
    // Starting from one empty combination makes the product work: with no groups the result is a
    // single variant without keywords, and starting from an empty list would give none.
    std::vector<std::vector<const char*>> combinations{{}};
    for (const std::vector<const char*>& group : groups)
    {
        // Each group multiplies the list, and the last group changes fastest. {nullptr, "A"} and
        // {nullptr, "B"} give the empty set, then B, then A, then A with B.
        std::vector<std::vector<const char*>> next;
        for (const std::vector<const char*>& combination : combinations)
            for (const char* option : group)
            {
                std::vector<const char*> extended = combination;
                // The nullptr option still yields a combination, just without a keyword added, so
                // later code does not meet null names.
                if (option != nullptr)
                    extended.push_back(option);
                next.push_back(std::move(extended));
            }
        combinations = std::move(next);
    }
    return combinations;
}

BuiltShader BuildStandardShader()
{
    return BuildLitShader(StandardDescription());
}

std::vector<BuiltShader> BuildShaderLibrary()
{
    std::vector<BuiltShader> library;
    library.push_back(BuildStandardShader());
    // The legacy shaders have to be in the list before the aliases are resolved, because those
    // search it by name.
    for (const LitShader& legacy : LegacyDescriptions())
        library.push_back(BuildLitShader(legacy));
    for (const ShaderLibraryAlias& alias : kShaderLibraryAliases)
        for (size_t i = 0; i < library.size(); ++i)
            if (library[i].parsedForm.m_Name == alias.nearest)
            {
                // The alias is complete, with its own copy of the properties, before push_back can
                // move the vector's contents, so the reference to library[i] is no longer needed
                // then.
                library.push_back(BuildAliasShader(alias.name, library[i]));
                // Stops at the first match. The loop's bound grows with the vector, so leaving
                // here also keeps the new alias out of this search.
                break;
            }
    library.push_back(BuildUnlitShader("Unlit/Color", false));
    library.push_back(BuildUnlitShader("Unlit/Texture", true));
    // The temporary vector lives as long as the loop, so its shaders can be moved into the library
    // without copying their program data.
    for (BuiltShader& sky : BuildSkyShaders())
        library.push_back(std::move(sky));
    library.push_back(BuildSpritesDefaultShader());
    for (BuiltShader& hidden : BuildHiddenShaders())
        library.push_back(std::move(hidden));
    return library;
}
} // namespace ShaderBuilder

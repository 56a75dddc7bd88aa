#include "Tools/DataFolderBuilder/LitShaderBuilder.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// World normal and the shadow-map position from the vertex; the fragment adds the flat ambient
// to the light's N.L, which the map's depth comparison (faded by the shadow strength) scales.
const char* const kLitGLSL =
    "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
    "uniform mat4 nimbo_WorldToShadow0;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 n;\nout vec4 s;\n"
    "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=(nimbo_ObjectToWorld*vec4(in_NORMAL0,0.0)).xyz;"
    "s=nimbo_WorldToShadow0*(nimbo_ObjectToWorld*in_POSITION0);}\n#endif\n"
    "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 _LightColor0;\nuniform vec4 _WorldSpaceLightPos0;\n"
    "uniform vec4 _LightShadowData;\nuniform vec4 nimbo_AmbientSky;\nuniform sampler2DShadow _ShadowMapTexture;\n"
    "in vec3 n;\nin vec4 s;\nout vec4 o;\n"
    "void main(){float t=mix(texture(_ShadowMapTexture,s.xyz/s.w),1.0,_LightShadowData.x);"
    "vec3 direct=_LightColor0.rgb*max(0.0,dot(normalize(n),_WorldSpaceLightPos0.xyz))*t;"
    "o=vec4(_Color.rgb*(nimbo_AmbientSky.rgb+direct),1.0);}\n#endif\n";

// The caster applies the light's shadow bias as the map's casters must: each vertex moves inward
// along its normal by the normal bias (scaled by the sine of the angle to the light, so faces at a
// grazing angle move most), and its depth moves away from the light by the depth bias. The scene's
// objects are not scaled, so the object-space normal offsets by world units.
const char* const kLitCasterGLSL =
    "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
    "uniform vec4 _WorldSpaceLightPos0;\nuniform vec4 nimbo_LightShadowBias;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "void main(){vec3 wn=normalize((nimbo_ObjectToWorld*vec4(in_NORMAL0,0.0)).xyz);"
    "float c=dot(wn,normalize(_WorldSpaceLightPos0.xyz));float s=sqrt(max(0.0,1.0-c*c));"
    "vec4 p=vec4(in_POSITION0.xyz-in_NORMAL0*(nimbo_LightShadowBias.z*s),in_POSITION0.w);"
    "vec4 clip=glstate_matrix_mvp*p;clip.z+=nimbo_LightShadowBias.x*clip.w;gl_Position=clip;}\n#endif\n"
    "#ifdef FRAGMENT\nout vec4 o;\nvoid main(){o=vec4(0.0);}\n#endif\n";

// The deferred shading path's G-buffer pass: albedo, no specular, the world normal x 0.5 + 0.5 and
// the ambient as the LDR light buffer holds light (exp2(-light)); the light pass adds the
// directional light's N.L as the forward pass does, so a lit pixel comes out the same.
const char* const kLitDeferredGLSL =
    "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 n;\n"
    "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=(nimbo_ObjectToWorld*vec4(in_NORMAL0,0.0)).xyz;}\n#endif\n"
    "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 nimbo_AmbientSky;\nin vec3 n;\n"
    "layout(location=0) out vec4 albedo;\nlayout(location=1) out vec4 specular;\n"
    "layout(location=2) out vec4 normal;\nlayout(location=3) out vec4 emission;\n"
    "void main(){albedo=vec4(_Color.rgb,1.0);specular=vec4(0.0);normal=vec4(normalize(n)*0.5+0.5,1.0);"
    "emission=vec4(exp2(-_Color.rgb*nimbo_AmbientSky.rgb),1.0);}\n#endif\n";

// The legacy deferred path's base pass (the world normal x 0.5 + 0.5, no specular) and final pass:
// the ambient plus the light the LDR light buffer holds as exp2(-light) at the pixel, so a lit
// pixel comes out as on the forward path.
const char* const kLitPrePassBaseGLSL =
    "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nuniform mat4 nimbo_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\nin vec3 in_NORMAL0;\nout vec3 n;\n"
    "void main(){gl_Position=glstate_matrix_mvp*in_POSITION0;n=(nimbo_ObjectToWorld*vec4(in_NORMAL0,0.0)).xyz;}\n#endif\n"
    "#ifdef FRAGMENT\nin vec3 n;\nout vec4 o;\nvoid main(){o=vec4(normalize(n)*0.5+0.5,0.0);}\n#endif\n";
const char* const kLitPrePassFinalGLSL =
    "#version 330\n#ifdef VERTEX\nuniform mat4 glstate_matrix_mvp;\nin vec4 in_POSITION0;\nin vec3 in_NORMAL0;\n"
    "out vec4 c;\nvoid main(){c=glstate_matrix_mvp*in_POSITION0;gl_Position=c;}\n#endif\n"
    "#ifdef FRAGMENT\nuniform vec4 _Color;\nuniform vec4 nimbo_AmbientSky;\nuniform sampler2D _LightBuffer;\n"
    "in vec4 c;\nout vec4 o;\nvoid main(){vec3 b=texture(_LightBuffer,c.xy/c.w*0.5+0.5).rgb;"
    "o=vec4(_Color.rgb*(nimbo_AmbientSky.rgb-log2(b)),1.0);}\n#endif\n";

// Position and normal channels.
constexpr uint32_t kLitVertexChannels = (1u << 0) | (1u << 1);
} // namespace

ShaderBuilder::BuiltShader BuildBuilderLitShader()
{
    ShaderBuilder::BuiltShader built =
        ShaderBuilder::BuildGLShader(kBuilderLitShaderName, kLitGLSL, {ShaderBuilder::kOpenGLCorePlatform, 4}, kLitVertexChannels);
    built.parsedForm.m_PropInfo.m_Props = {
        ShaderBuilder::MakeProperty("_Color", "Albedo", kSerializedPropertyColor, 1, 1, 1, 1)};
    SerializedPass& pass = built.parsedForm.m_SubShaders[0].m_Passes[0];
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.culling = SerializedShaderFloatValue(0.0f);
    ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", "ForwardBase");
    std::vector<std::vector<uint8_t>> entries = ShaderBuilder::MakeGLPassEntries(kLitGLSL, {}, kLitVertexChannels);
    for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(kLitCasterGLSL, {}, kLitVertexChannels))
        entries.push_back(std::move(entry));
    for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(kLitDeferredGLSL, {}, kLitVertexChannels))
        entries.push_back(std::move(entry));
    for (const char* glsl : {kLitPrePassBaseGLSL, kLitPrePassFinalGLSL})
        for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(glsl, {}, kLitVertexChannels))
            entries.push_back(std::move(entry));
    const std::vector<uint8_t> blob = ShaderBuilder::BuildProgramBlob(entries);
    built.container = ShaderBuilder::CompressProgramBlobs({{ShaderBuilder::kOpenGLCorePlatform, blob}, {4, blob}});
    SerializedPass caster = ShaderBuilder::MakeGLPass("", 2, 3);
    caster.m_State = pass.m_State;
    caster.m_State.m_Tags = SerializedTagMap();
    ShaderBuilder::AddTag(caster.m_State.m_Tags, "LightMode", "ShadowCaster");
    SerializedPass deferred = ShaderBuilder::MakeGLPass("", 4, 5);
    deferred.m_State = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
    deferred.m_State.m_Tags = SerializedTagMap();
    ShaderBuilder::AddTag(deferred.m_State.m_Tags, "LightMode", "Deferred");
    built.parsedForm.m_SubShaders[0].m_Passes.push_back(std::move(caster));
    built.parsedForm.m_SubShaders[0].m_Passes.push_back(std::move(deferred));
    const char* prePassModes[2] = {"PrepassBase", "PrepassFinal"};
    for (uint32_t p = 0; p < 2; ++p)
    {
        SerializedPass prePass = ShaderBuilder::MakeGLPass("", 6 + 2 * p, 7 + 2 * p);
        prePass.m_State = built.parsedForm.m_SubShaders[0].m_Passes[0].m_State;
        prePass.m_State.m_Tags = SerializedTagMap();
        ShaderBuilder::AddTag(prePass.m_State.m_Tags, "LightMode", prePassModes[p]);
        built.parsedForm.m_SubShaders[0].m_Passes.push_back(std::move(prePass));
    }
    return built;
}

#pragma once
// What the shader tests on the real OpenGL device (llvmpipe through EGL) share: the texture
// fixture with the shader globals, a current camera over a 32 x 32 target, the built-in error and
// clear shaders made by the shader builder and loaded as files are, and GLSL passes built from text
// as the builder writes them, drawn with one full-target triangle.
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Rendering/CameraTestSupport.h"
#include "Runtime/Rendering/RenderNodes/RenderNode.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Textures/TexturesGLESTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <list>
#include <optional>
#include <string>
#include <vector>

// Listed at static initialization: whichever test of the executable starts the object model
// first, the shader classes are among those it registers.
inline const bool s_ShaderGLESClassesListed = AddClassListRegistrar(&RegisterShaderClasses);

// The vertex stage of one triangle covering the whole target from three vertex ids, handing on
// the material's _Color; `fragment` is the rest of the text.
inline std::string FullTargetGLSL(const std::string& fragment)
{
    return "#version 330\n#ifdef VERTEX\nuniform vec4 _Color;\nout vec4 v;\n"
           "void main(){vec2 p=vec2((gl_VertexID<<1)&2,gl_VertexID&2);"
           "gl_Position=vec4(p*2.0-1.0,0.0,1.0);v=_Color;}\n#endif\n"
           "#ifdef FRAGMENT\nin vec4 v;\n" +
           fragment + "\n#endif\n";
}

class ShaderGLESFixture : public TexturesGLESFixture
{
protected:
    class Builtins : public BuiltinResourceManager
    {
    public:
        Object* GetResource(const TypeRecord&, const char* name) override
        {
            const std::string text(name);
            return text == "Internal-Clear.shader" ? clearShader
                   : text == "Internal-ErrorShader.shader" ? errorShader
                                                           : nullptr;
        }
        Object* clearShader = nullptr;
        Object* errorShader = nullptr;
    };

    void SetUp() override
    {
        InitShaderTestGlobals();
        ResetGrabTextures();
        TexturesGLESFixture::SetUp();
        // Begun once the object model is up: the render manager's creation there installs these
        // hooks for good, and a scope begun before it would clear them at its end, leaving every
        // later test of the process without them.
        m_CameraHooks.emplace();
        if (m_Device == nullptr)
            return;
        // The shared vertex formats outlive devices, and a recording device of an earlier test
        // does not make them forget its handles: this context must be asked afresh.
        ForgetVertexFormatDeclarations();
        SetMainGfxDevice(m_Device);
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        InitShaderGlobals();
        m_Builtins.errorShader = Load(ShaderBuilder::BuildErrorShader(), "Hidden/InternalErrorShader");
        SetCurrentCameraSlot(&m_Camera);
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            ReleaseGrabTextures();
            RenderTexture::SetActive(nullptr);
            GetTempBufferManager()->ReleaseAll();
        }
        SetCurrentCameraSlot(nullptr);
        for (ShaderPass* pass : m_Passes)
            pass->Release();
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        if (m_Device != nullptr)
        {
            SetBuiltinResourceManager(m_Previous);
            SetMainGfxDevice(nullptr);
        }
        TexturesGLESFixture::TearDown();
        DestroyGlobalShaderState();
    }
    // The shader record written by the builder, read and awoken as a loaded file is.
    Shader* Load(const ShaderBuilder::BuiltShader& built, const char* name)
    {
        Shader* shader = LoadShaderRecordForTests(
            ShaderBuilder::WriteShaderRecordBytes(name, built.parsedForm, built.container));
        m_Shaders.push_back(shader);
        return shader;
    }
    // A pass of one variant per GLSL text, each under its keyword (none for null). It tests and
    // writes no depth and culls nothing, so the full-target triangle covers every pixel.
    ShaderPass* Pass(const std::vector<std::pair<std::string, const char*>>& variants)
    {
        std::vector<std::vector<uint8_t>> entries;
        SerializedPass serialized;
        serialized.m_State.m_Name = "Test";
        for (const auto& [glsl, keyword] : variants)
        {
            std::vector<core::string> keywords;
            if (keyword != nullptr)
                keywords.push_back(keyword);
            for (std::vector<uint8_t>& entry : ShaderBuilder::MakeGLPassEntries(glsl.c_str(), keywords))
                entries.push_back(std::move(entry));
            for (int stage = 0; stage < 2; ++stage)
            {
                SerializedSubProgram record = ShaderBuilder::MakeSubProgram(
                    static_cast<uint32_t>(entries.size() - 2 + stage), ShaderBuilder::kGLSLProgramType);
                if (keyword != nullptr)
                    record.m_KeywordSet.Enable(GetShaderKeywordMap()->Create(keyword));
                ShaderBuilder::AddSubProgram(
                    serialized, stage == 0 ? kShaderProgramSlotVertex : kShaderProgramSlotFragment, record);
            }
        }
        SerializedShaderState& state = serialized.m_State;
        state.culling = SerializedShaderFloatValue(0.0f);
        state.zTest = SerializedShaderFloatValue(8.0f);
        state.zWrite = SerializedShaderFloatValue(0.0f);
        for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            op->comp = SerializedShaderFloatValue(8.0f);
        const std::vector<uint8_t> built = ShaderBuilder::BuildProgramBlob(entries);
        m_Blobs.emplace_back(kMemTempAlloc);
        m_Blobs.back().assign(built.data(), built.data() + built.size());
        ShaderBuildSource source{"Custom/GLTest", &m_Blobs.back()};
        ShaderPass* pass = ShaderPass::CreateFromSerialized(serialized, source);
        if (pass != nullptr)
            m_Passes.push_back(pass);
        return pass;
    }
    // Applies the pass with the material and the context, then draws the full-target triangle.
    void Draw(ShaderPass& pass, const ShaderPropertySheet* material, ShaderStateContext& context)
    {
        SubProgram* chosen[6] = {};
        EXPECT_NE(pass.ApplyPass(0, material, context, nullptr, nullptr, chosen), nullptr);
        m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    }

    ScopedCameraTestScreen m_Screen{32, 32};
    std::optional<ScopedCurrentCameraHooks> m_CameraHooks;
    TestCamera m_Camera;
    Builtins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    std::list<dynamic_array<uint8_t>> m_Blobs;
    std::vector<ShaderPass*> m_Passes;
};

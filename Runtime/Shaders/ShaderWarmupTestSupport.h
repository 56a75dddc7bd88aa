#pragma once
// What the warm-up and variant collection tests share: a recording device that hands out usable
// programs, notes every vertex declaration asked for and every draw, shaders made and awoken in
// the test with a mapper to find them by name, and stage programs of a chosen number of variants.
#include "Runtime/Meshes/VertexData/VertexFormat.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderClassRegistration.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/Shaders/ShaderWarmupDeviceTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// A pass of the given stages (bit 0 vertex, bit 1 fragment) under an optional light mode.
inline SerializedPass MakeWarmupPass(const char* name, const char* lightMode, int stages = 3)
{
    SerializedPass pass;
    pass.m_State.m_Name = name;
    for (SerializedStencilOp* op :
         {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    if (lightMode != nullptr)
        ShaderBuilder::AddTag(pass.m_State.m_Tags, "LightMode", lightMode);
    SerializedSubProgram record;
    record.m_GpuProgramType = 0;
    if ((stages & 1) != 0)
        ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotVertex, record);
    if ((stages & 2) != 0)
        ShaderBuilder::AddSubProgram(pass, kShaderProgramSlotFragment, record);
    return pass;
}

// Listed at static initialization: whichever test of the executable starts the object model
// first, the shader classes are among those it registers.
inline const bool s_ShaderWarmupClassesListed = AddClassListRegistrar(&RegisterShaderClasses);

class ShaderWarmupFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitShaderTestGlobals();
        ReleaseScheduledShaderLists();
        Use(kGfxRendererOpenGLCore);
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(TypeOf<ScriptMapper>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        GetManagerContext().SetManager(kManagerScriptMapper, m_Mapper);
        InitShaderGlobals();
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        m_Builtins.errorShader = MakeShader("Hidden/InternalErrorShader", {MakeWarmupPass("Error", nullptr)});
        Shader::GetErrorShader();
        s_Declarations = &m_Declarations;
        m_SavedHooks = GetVertexFormatDeviceHooks();
        GetVertexFormatDeviceHooks().getVertexDeclaration = &RecordDeclaration;
        // The shared formats outlive tests: a real device's handles cached earlier would hide
        // requests from the recorder.
        ForgetVertexFormatDeclarations();
    }
    void TearDown() override
    {
        GetVertexFormatDeviceHooks() = m_SavedHooks;
        // Nor may the recorder's placeholder handles reach a real device in a later test.
        ForgetVertexFormatDeclarations();
        s_Declarations = nullptr;
        for (auto it = m_Shaders.rbegin(); it != m_Shaders.rend(); ++it)
            DeleteObjectImmediate(*it);
        GetManagerContext().SetManager(kManagerScriptMapper, nullptr);
        DeleteObjectImmediate(m_Mapper);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        ReleaseScheduledShaderLists();
        m_Scope.reset();
        m_Device.reset();
        DestroyGlobalShaderState();
    }
    void Use(GfxDeviceRenderer renderer)
    {
        m_Scope.reset();
        m_Device.reset();
        GraphicsCaps caps;
        caps.maxTexImageUnits = 16;
        caps.npotSupport = 2;
        m_Device = std::make_unique<WarmupTestDevice>(renderer, caps);
        m_Device->onDraw = [this]
        {
            if (m_OnDraw)
                m_OnDraw();
        };
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
    }
    // Awoken as a loaded shader is, in one subshader of the given LOD, and found by its name.
    Shader* MakeShader(const char* name, std::vector<SerializedPass> passes, int lod = 0)
    {
        Shader* shader = MakeParsedShader(name, std::move(passes));
        if (!shader->GetParsedForm()->m_SubShaders.empty())
            shader->GetParsedForm()->m_SubShaders[0].m_LOD = lod;
        shader->PostLoadThreaded();
        shader->AwakeFromLoad(kDefaultAwakeFromLoad);
        m_Mapper->AddShader(shader, name);
        m_Shaders.push_back(shader);
        return shader;
    }
    static ShaderPass& FirstPass(Shader& shader)
    {
        return *shader.GetRuntimeShader()->GetSubShader(0).GetPass(0);
    }
    // count variants of keyword bits (stage * 16 + i); the vertex ones answer channelMask.
    static ShaderProgram* SetVariants(ShaderPass& pass, int stage, int count, uint32_t channelMask)
    {
        auto* program = new ShaderProgram();
        for (int i = 0; i < count; ++i)
        {
            ShaderKeywordSet keywords;
            keywords.Enable(stage * 16 + i);
            auto* sub = new SubProgram("T", 0, dynamic_array<uint8_t>(kMemTempAlloc),
                                       &pass.GetProgramPropertyIds(), keywords);
            sub->SetChannelMask(channelMask);
            program->AddSubProgram(sub);
        }
        pass.SetProgram(stage, program);
        program->Release(); // the pass holds it
        return program;
    }

    // Formats cache their declarations, so the device is asked once per format and channels.
    static VertexDeclaration* RecordDeclaration(const ChannelInfo (&channels)[kShaderChannelCount], bool)
    {
        uint32_t channelMask = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
            if (channels[c].dimension != 0)
                channelMask |= 1u << c;
        if (s_Declarations != nullptr)
            s_Declarations->push_back(channelMask);
        static int s_Declaration;
        return reinterpret_cast<VertexDeclaration*>(&s_Declaration);
    }

    std::unique_ptr<WarmupTestDevice> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ScriptMapper* m_Mapper = nullptr;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<uint32_t> m_Declarations;
    VertexFormatDeviceHooks m_SavedHooks;
    std::function<void()> m_OnDraw;
    static inline std::vector<uint32_t>* s_Declarations = nullptr;
};

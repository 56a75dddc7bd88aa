#pragma once
// A stand-in for the built-in "Hidden/Internal-GUITexture" shader (or another GUI shader by
// name) on the recording devices: one pass with "_MainTex", whose vertex program reads position,
// colour and uv0, awoken as a loaded shader and added to the mapper. The caller destroys it.
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderPass.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Runtime/UI/DrawGUITexture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

inline Shader* MakeGUITextureTestShader(ScriptMapper& mapper, const char* name = "Hidden/Internal-GUITexture")
{
    SerializedPass serialized;
    serialized.m_State.m_Name = "P0";
    for (SerializedStencilOp* op :
         {&serialized.m_State.stencilOp, &serialized.m_State.stencilOpFront, &serialized.m_State.stencilOpBack})
        op->comp = SerializedShaderFloatValue(8);
    SerializedSubProgram record;
    record.m_GpuProgramType = 0;
    ShaderBuilder::AddSubProgram(serialized, kShaderProgramSlotVertex, record);
    ShaderBuilder::AddSubProgram(serialized, kShaderProgramSlotFragment, record);
    Shader* shader = MakeParsedShader(name, {serialized});
    shader->GetParsedForm()->m_PropInfo.m_Props.push_back(
        ShaderBuilder::MakeTextureProperty("_MainTex", "Texture", "white", 2));
    shader->PostLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    mapper.AddShader(shader, name);
    ShaderPass& pass = *shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    for (int stage : {int(kShaderProgramSlotVertex), int(kShaderProgramSlotFragment)})
    {
        auto* program = new ShaderProgram();
        auto* sub = new SubProgram("T", 0, dynamic_array<uint8_t>(kMemTempAlloc), &pass.GetProgramPropertyIds(),
                                   ShaderKeywordSet());
        sub->SetChannelMask(stage == kShaderProgramSlotVertex ? kGUITextureChannelMask : 0);
        program->AddSubProgram(sub);
        pass.SetProgram(stage, program);
        program->Release(); // the pass holds it
    }
    return shader;
}

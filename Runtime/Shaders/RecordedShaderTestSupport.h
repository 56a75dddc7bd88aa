#pragma once
// Shaders made by the shader builder and loaded as files are, on a recording device that plays
// the OpenGL core device (its program kind is GLSL): the fixture makes the device current and
// main, loads the built-in error shader and deletes every shader and material it made.
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline GraphicsCaps RecordedGLCaps()
{
    GraphicsCaps caps;
    caps.maxTexImageUnits = 16;
    caps.npotSupport = 2;
    caps.gpuProgramKinds[0] = ShaderBuilder::kGLSLProgramType;
    caps.gpuProgramKindCount = 1;
    return caps;
}

template <typename Device = RecordingGfxDevice>
class RecordedShaderFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InitShaderTestGlobals();
        MakeDevice(RecordedGLCaps());
        m_Previous = SetBuiltinResourceManager(&m_Builtins);
        InitShaderGlobals();
        m_Builtins.errorShader = Load(ShaderBuilder::BuildErrorShader(), "Hidden/InternalErrorShader");
    }
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DeleteObjectImmediate(material);
        for (Shader* shader : m_Shaders)
            DeleteObjectImmediate(shader);
        ReleaseErrorShaderRuntime();
        SetBuiltinResourceManager(m_Previous);
        SetMainGfxDevice(nullptr);
        m_Scope.reset();
        m_Device.reset();
    }
    // Replaces the device with one of these capabilities.
    void MakeDevice(const GraphicsCaps& caps)
    {
        SetMainGfxDevice(nullptr);
        m_Scope.reset();
        m_Device.reset();
        m_Device = std::make_unique<Device>(kGfxRendererOpenGLCore, caps);
        m_Scope = std::make_unique<ScopedCurrentGfxDevice>(*m_Device);
        SetMainGfxDevice(m_Device.get());
    }
    Shader* Load(const ShaderBuilder::BuiltShader& built, const char* name)
    {
        Shader* shader = LoadShaderRecordForTests(
            ShaderBuilder::WriteShaderRecordBytes(name, built.parsedForm, built.container));
        m_Shaders.push_back(shader);
        return shader;
    }
    Material* MakeMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        m_Materials.push_back(material);
        return material;
    }

    std::unique_ptr<Device> m_Device;
    std::unique_ptr<ScopedCurrentGfxDevice> m_Scope;
    ErrorShaderBuiltins m_Builtins;
    BuiltinResourceManager* m_Previous = nullptr;
    std::vector<Shader*> m_Shaders;
    std::vector<Material*> m_Materials;
};

#pragma once
// Least stand-in of shader lookup by name until serialized shaders and the ScriptMapper manager
// land. A shader here is only its name: FindShader answers one shader per name, kept for the
// process, and records the call ("ScriptMapper::FindShader <name>"); a test flips that answer
// to make the shader missing. Main thread only.
#include "Platform/Host/StandInCalls.h"
#include "Runtime/Core/Containers/String.h"

#include <map>
#include <memory>
#include <string>

class Shader
{
public:
    explicit Shader(const char* name) : m_Name(name) {}
    const char* GetName() const { return m_Name.c_str(); }

private:
    core::string m_Name;
};

class ScriptMapper
{
public:
    // The shader of that name, or null.
    Shader* FindShader(const char* name)
    {
        if (!host::StandInAnswer("ScriptMapper::FindShader", true, name))
            return nullptr;
        std::unique_ptr<Shader>& shader = m_Shaders[name];
        if (shader == nullptr)
            shader = std::make_unique<Shader>(name);
        return shader.get();
    }

private:
    std::map<std::string, std::unique_ptr<Shader>> m_Shaders;
};

inline ScriptMapper& GetScriptMapper()
{
    static ScriptMapper s_ScriptMapper;
    return s_ScriptMapper;
}

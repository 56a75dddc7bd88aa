#pragma once
// What shader tests and benchmarks share: the process state every shader test brings up first,
// and a built-in resource manager that answers the error shader a test made.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <string>
#include <utility>
#include <vector>

// The object model, runtime statics, built-in parameter names, tags and keywords, then a fresh
// global shader state (the caller destroys it).
inline void InitShaderTestGlobals()
{
    EnsureObjectModelInitialized();
    ExecutePendingRuntimeStaticInitializers();
    InitBuiltinShaderParamNames();
    if (ShaderTagRegistry::Get() == nullptr)
        ShaderTagRegistry::RegisterBuiltinTags();
    if (GetShaderKeywordMap() == nullptr)
        RegisterBuiltinKeywords();
    CreateGlobalShaderState();
}

// Answers the error shader the test made.
class ErrorShaderBuiltins : public BuiltinResourceManager
{
public:
    Object* GetResource(const TypeRecord&, const char* name) override
    {
        return std::string(name) == "Internal-ErrorShader.shader" ? errorShader : nullptr;
    }
    Object* errorShader = nullptr;
};

// A shader as a read leaves it, before AwakeFromLoad: named name, its parsed form holding one
// subshader of the passes (none when passes is empty). The caller destroys it.
inline Shader* MakeParsedShader(const char* name, std::vector<SerializedPass> passes)
{
    Shader* shader = static_cast<Shader*>(
        Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    shader->GetParsedForm()->m_Name = name;
    shader->SetName(name);
    if (!passes.empty())
    {
        SerializedSubShader subShader;
        subShader.m_Passes = std::move(passes);
        shader->GetParsedForm()->m_SubShaders.push_back(std::move(subShader));
    }
    return shader;
}

// A shader read from record bytes and awoken as a loaded file is. The caller destroys it.
inline Shader* LoadShaderRecordForTests(const std::vector<uint8_t>& bytes)
{
    auto* shader =
        static_cast<Shader*>(Object::Produce(TypeOf<Shader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ReadRecord<StreamReadTransfer>(bytes, *shader);
    shader->PostLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    return shader;
}

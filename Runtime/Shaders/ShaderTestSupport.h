#pragma once
// What shader tests and benchmarks share: the process state every shader test brings up first,
// and a built-in resource manager that answers the error shader a test made.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Loading/BuiltinResourceManager.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Shaders/Properties/ShaderKeywords.h"
#include "Runtime/Shaders/Properties/ShaderTags.h"
#include "Runtime/Shaders/ShaderStateContext.h"

#include <string>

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

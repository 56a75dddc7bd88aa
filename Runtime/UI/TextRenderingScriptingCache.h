#pragma once
// The managed classes and method the text bindings need, looked up once per scripting domain in
// the engine assembly: built on first use, built again when a domain starts and freed when it is
// torn down (the pair of domain callbacks registered with the first build). Callers ask on every
// use and keep no handle; a null entry means "not available". Main thread only.
#include "Runtime/Mono/ScriptingAPI.h"

struct TextRenderingScriptingCache
{
    ScriptingClassHandle characterInfo = nullptr;
    ScriptingClassHandle textGenerator = nullptr;
    ScriptingClassHandle uiCharInfo = nullptr;
    ScriptingClassHandle uiLineInfo = nullptr;
    ScriptingClassHandle uiVertex = nullptr;
    ScriptingMethodHandle invokeTextureRebuilt{};
};

// Null only when the cache cannot be allocated.
const TextRenderingScriptingCache* GetTextRenderingScriptingCache();

/*
 * One heap record holds the handles, and a null s_Cache means that it must be built. Domain
 * callbacks and the getter share that pointer, so whichever comes first after a teardown rebuilds
 * it.
 */
#include "Runtime/UI/TextRenderingScriptingCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

namespace
{
TextRenderingScriptingCache* s_Cache = nullptr;

void FreeCache()
{
    if (s_Cache != nullptr)
        NIMBO_DELETE(s_Cache, kMemScriptManager);
    s_Cache = nullptr;
}

void BuildCache()
{
    // A domain start can find a record still in place; freeing it first avoids a leak and handles
    // from the previous domain.
    FreeCache();
    s_Cache = NIMBO_NEW(TextRenderingScriptingCache, kMemScriptManager);
    if (s_Cache == nullptr)
        return;
    s_Cache->characterInfo = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "CharacterInfo");
    s_Cache->textGenerator = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "TextGenerator");
    s_Cache->uiCharInfo = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "UICharInfo");
    s_Cache->uiLineInfo = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "UILineInfo");
    s_Cache->uiVertex = GetScriptingClass(kEngineAssemblyName, kEngineNamespace, "UIVertex");
    s_Cache->invokeTextureRebuilt =
        RequireScriptingMethod(kEngineAssemblyName, kEngineNamespace, "Font", "InvokeTextureRebuilt_Internal");
}
} // namespace

const TextRenderingScriptingCache* GetTextRenderingScriptingCache()
{
    if (s_Cache == nullptr)
    {
        BuildCache();
        // The getter builds again whenever the pointer is null, so this check keeps the callbacks
        // from being registered twice.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildCache))
            RegisterScriptingDomainCallbacks(&BuildCache, &FreeCache);
    }
    return s_Cache;
}

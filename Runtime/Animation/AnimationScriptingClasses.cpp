/*
 * Keeps one shared table of managed class handles and hands it out on demand. The first request
 * builds the table and registers the build and free functions as scripting domain callbacks, so
 * later domain starts replace the handles and teardowns drop them. A pointer from the getter
 * therefore holds only until the next build or teardown.
 */
#include "Runtime/Animation/AnimationScriptingClasses.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

#include <new>

namespace
{
AnimationScriptingClasses* s_AnimationScriptingClasses = nullptr;
int s_AnimationScriptingClassesBuilds = 0;

void FreeAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses == nullptr)
        return;
    s_AnimationScriptingClasses->~AnimationScriptingClasses();
    NIMBO_FREE(kMemScriptManager, s_AnimationScriptingClasses);
    s_AnimationScriptingClasses = nullptr;
}

void BuildAnimationScriptingClasses()
{
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(AnimationScriptingClasses), 16);
    if (memory == nullptr)
        return;
    AnimationScriptingClasses* table = new (memory) AnimationScriptingClasses();
#define ANIMATION_SCRIPTING_CLASS(member, ns, name, required)                                                \
    table->member = (required) ? RequireScriptingClass(kEngineAssemblyName, ns, name)                       \
                               : GetScriptingClass(kEngineAssemblyName, ns, name);
#include "Runtime/Animation/AnimationScriptingClasses.inc"
#undef ANIMATION_SCRIPTING_CLASS
    // The old table goes only after the new one is filled, so a failed allocation returns above
    // with the old one still in place.
    FreeAnimationScriptingClasses();
    s_AnimationScriptingClasses = table;
    ++s_AnimationScriptingClassesBuilds;
}
} // namespace

const AnimationScriptingClasses* GetAnimationScriptingClasses()
{
    if (s_AnimationScriptingClasses == nullptr)
    {
        BuildAnimationScriptingClasses();
        // A request after a teardown finds the table null again; this check keeps the callbacks
        // from being registered twice.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildAnimationScriptingClasses))
            RegisterScriptingDomainCallbacks(&BuildAnimationScriptingClasses, &FreeAnimationScriptingClasses);
    }
    return s_AnimationScriptingClasses;
}

int GetAnimationScriptingClassesBuildCount()
{
    return s_AnimationScriptingClassesBuilds;
}

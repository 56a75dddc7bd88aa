#pragma once
// The animation module's table of managed classes: built on the first request, then again at
// every scripting domain start, freed at every domain teardown (memory label "ScriptManager").
// Main thread.
#include "Runtime/Mono/ScriptingAPI.h"

struct AnimationScriptingClasses
{
#define ANIMATION_SCRIPTING_CLASS(member, ns, name, required) ScriptingClassHandle member = nullptr;
#include "Runtime/Animation/AnimationScriptingClasses.inc"
#undef ANIMATION_SCRIPTING_CLASS
};

// Null only when the table cannot be allocated.
const AnimationScriptingClasses* GetAnimationScriptingClasses();
// How often the table was built (tests).
int GetAnimationScriptingClassesBuildCount();

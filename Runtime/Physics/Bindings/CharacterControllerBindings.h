#pragma once
// The script calls of CharacterController.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

#include <cstddef>

const ScriptingInternalCall* GetCharacterControllerInternalCalls(size_t& count);
void RegisterCharacterControllerInternalCalls();

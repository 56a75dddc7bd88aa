#pragma once
// The Motion internal calls. No registration routine walks this table: the managed Motion
// queries find no internal call, as scripts of this player expect.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"

extern const ScriptingInternalCall kMotionInternalCalls[];

#pragma once
// The download behind a managed WWW: its native pointer field holds one reference to it.
#include "Runtime/Mono/ScriptingAPI.h"

class WWW;

// The download behind the managed object; null for null or an object without one.
WWW* GetNativeWWW(ScriptingObjectPtr managed);
// Installs the coroutine's wait for a yielded managed WWW.
void InstallWWWCoroutineWait();

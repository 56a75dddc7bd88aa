#pragma once
// Points the playables' class services at the managed runtime. The services reach the runtime
// only when a playable with a managed instance is made, so installing them before the runtime
// has started is safe.
void InstallPlayableScriptingRuntime();

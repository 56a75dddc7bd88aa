#pragma once
// Binds the internal-call tables of the bindings over the player's managers, in their fixed
// order. The player executable adds it with AddInternalCallRegistrar before start-up.
void RegisterScriptingAPIManagersInternalCalls();

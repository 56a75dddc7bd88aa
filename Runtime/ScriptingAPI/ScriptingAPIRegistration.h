#pragma once
// Binds every internal-call table of the core scripting API; the player adds it to the
// registrars that run when the root domain starts.
void RegisterScriptingAPIInternalCalls();

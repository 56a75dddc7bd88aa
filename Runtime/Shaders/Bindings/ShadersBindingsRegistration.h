#pragma once
// The script bindings of the shaders and materials: one registration for every table of this folder,
// added to the player's registrars beside the class lists. Main thread, before the root domain
// binds its internal calls.
void RegisterShadersBindingsInternalCalls();

#pragma once
// The script bindings of the cameras, lights and the render loops (the GL table registers with Graphics): one registration for every table of this folder,
// added to the player's registrars beside the class lists. Main thread, before the root domain
// binds its internal calls.
void RegisterRenderingBindingsInternalCalls();

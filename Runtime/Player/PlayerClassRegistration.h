#pragma once
// The player's class list (PlayerClasses.inc): whatever starts the engine adds it with
// AddClassListRegistrar(&RegisterPlayerClasses) before RegisterAllClasses.
void RegisterPlayerClasses();

#pragma once
// The director's class list: whatever starts the engine adds it with
// AddClassListRegistrar(&RegisterDirectorClasses) before RegisterAllClasses.
void RegisterDirectorClasses();

#pragma once
// The canvas UI's classes: whatever starts the engine adds them with
// AddClassListRegistrar(&RegisterUIClasses) before RegisterAllClasses.
void RegisterUIClasses();

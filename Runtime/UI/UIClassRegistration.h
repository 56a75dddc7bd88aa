#pragma once
// The canvas UI's and the text module's classes: whatever starts the engine adds them with
// AddClassListRegistrar(&RegisterUIClasses) before RegisterAllClasses.
void RegisterUIClasses();

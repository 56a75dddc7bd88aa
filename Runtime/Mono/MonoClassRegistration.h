#pragma once
// The scripting host's class list (MonoClasses.inc): whatever starts the engine adds it with
// AddClassListRegistrar(&RegisterMonoClasses) before RegisterAllClasses.
void RegisterMonoClasses();

#pragma once
// The loader's class list (LoadingClasses.inc): whatever starts the engine adds it with
// AddClassListRegistrar(&RegisterLoadingClasses) before RegisterAllClasses.
void RegisterLoadingClasses();

#pragma once
// The rendering classes (RenderingClasses.inc): whatever starts the engine adds them with
// AddClassListRegistrar(&RegisterRenderingClasses) before RegisterAllClasses.
void RegisterRenderingClasses();

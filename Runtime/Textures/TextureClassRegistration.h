#pragma once
// The texture classes (TextureClasses.inc): whatever starts the engine adds them with
// AddClassListRegistrar(&RegisterTextureClasses) before RegisterAllClasses.
void RegisterTextureClasses();

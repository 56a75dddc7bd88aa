#pragma once
// The shader classes (ShaderClasses.inc): whatever starts the engine adds them with
// AddClassListRegistrar before the object model registers its classes.
void RegisterShaderClasses();

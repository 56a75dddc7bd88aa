#pragma once
// The animation module's interface object: created and published in the module interface slot
// at module initialization, destroyed and unpublished at module clean-up. Other modules register
// their custom binding handlers through it (forwarded to the binding registry).
void CreateAnimationModuleInterface();
void DestroyAnimationModuleInterface();

// The particle module's registration, called by the module registry at start-up. The systems
// and their classes are not registered yet: until they are, the module only links the
// library's value types into the player.
#include "Runtime/Core/Utilities/ModuleRegistry.h"

void RegisterModule_ParticleSystem()
{
}

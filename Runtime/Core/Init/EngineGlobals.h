#pragma once
// Facts the core records before the entry point: the id of the thread that runs the static
// initializers (the main thread; runtime initialization records it again) and the engine's
// version record, parsed from kEngineVersionText. Both are final once static initialization is
// over and may then be read from any thread.
#include "Runtime/Core/Utilities/VersionUtilities.h"

#include <cstdint>

const EngineVersion& GetEngineVersionRecord();
uint32_t GetStaticInitializationThreadID();

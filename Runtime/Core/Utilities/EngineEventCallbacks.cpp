#include "Runtime/Core/Utilities/EngineEventCallbacks.h"

#include "Runtime/Core/Math/Matrix4x4.h"

#include <cstddef>

namespace
{
// Constant initialisation: the arrays are usable from any static initializer, whatever the
// order of translation units.
constinit EngineEventCallbacks s_EngineEventCallbacks;
} // namespace

EngineEventCallbacks& GetEngineEventCallbacks()
{
    return s_EngineEventCallbacks;
}

// Every array has the same layout, so a member's position is its offset in arrays.
#define ENGINE_EVENT(name, type)                                                                             \
    static_assert(sizeof(type) == sizeof(CallbackArray<>) &&                                                 \
                  offsetof(EngineEventCallbacks, name) == kEngineEvent_##name * sizeof(CallbackArray<>));
#define ENGINE_EVENT_RUN(name, type, count) ENGINE_EVENT(name, type)
#include "Runtime/Core/Utilities/EngineEventCallbacks.inc"
#undef ENGINE_EVENT_RUN
#undef ENGINE_EVENT
static_assert(sizeof(EngineEventCallbacks) == kEngineEventCount * sizeof(CallbackArray<>));

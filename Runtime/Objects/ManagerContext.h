#pragma once
// The one table of game managers: 28 fixed slots, each holding the live manager of its class
// or null. Slots 0-23 hold the project's global managers, 24-27 those of the active scene. A
// manager clears its own slot when it is deleted. Main thread only.
#include "Runtime/Objects/TypeRegistry.h"

#include <cstdint>

class Object;

enum ManagerSlot : int32_t
{
#define MANAGER_SLOT(identifier, name) kManager##identifier,
#include "Runtime/Objects/ManagerContextSlots.inc"
#undef MANAGER_SLOT
    kManagerCount
};
static_assert(kManagerCount == 28);
// Slots below this one hold global managers; the rest belong to the active scene.
constexpr int32_t kGlobalManagerCount = kManagerOcclusionCullingSettings;
static_assert(kGlobalManagerCount == 24);

struct ManagerContext
{
    Object* managers[kManagerCount] = {};
    const TypeRecord* slotTypes[kManagerCount] = {};

    // The class name expected in a slot; null outside 0-27.
    static const char* GetSlotClassName(int32_t slot);

    bool HasManager(int32_t slot) const;
    // Ignored outside 0-27.
    void SetManager(int32_t slot, Object* manager);
    // Nulls every slot that holds this manager.
    void ClearSlotOf(const Object* manager);
    // Looks every slot's class up by its exact name; unregistered classes leave null.
    void InitializeTypes();
};

ManagerContext& GetManagerContext();

// The manager in a slot, or null (also for a slot outside 0-27).
Object* GetManagerFromContext(int32_t slot);
inline Object* GetManagerPtrFromContext(int32_t slot)
{
    return GetManagerFromContext(slot);
}

// The player never runs in edit mode.
inline bool IsApplicationPlaying()
{
    return true;
}

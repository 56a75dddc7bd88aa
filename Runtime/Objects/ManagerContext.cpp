/*
 * Keeps one process-wide table of managers and guards slot access by number with one range check,
 * so a bad slot reads as null or false and a write to it is dropped. Slot names come from the same
 * include list as the enum, so a slot number indexes its own name.
 */
#include "Runtime/Objects/ManagerContext.h"

namespace
{
constexpr const char* kSlotClassNames[] = {
#define MANAGER_SLOT(identifier, name) name,
#include "Runtime/Objects/ManagerContextSlots.inc"
#undef MANAGER_SLOT
};
static_assert(sizeof(kSlotClassNames) / sizeof(kSlotClassNames[0]) == kManagerCount);

bool IsValidSlot(int32_t slot)
{
    return slot >= 0 && slot < kManagerCount;
}

ManagerContext s_ManagerContext;
} // namespace

const char* ManagerContext::GetSlotClassName(int32_t slot)
{
    return IsValidSlot(slot) ? kSlotClassNames[slot] : nullptr;
}

bool ManagerContext::HasManager(int32_t slot) const
{
    return IsValidSlot(slot) && managers[slot] != nullptr;
}

void ManagerContext::SetManager(int32_t slot, Object* manager)
{
    if (IsValidSlot(slot))
        managers[slot] = manager;
}

void ManagerContext::ClearSlotOf(const Object* manager)
{
    // Goes through the whole table because SetManager lets one manager sit in several slots.
    for (Object*& slot : managers)
        if (slot == manager)
            slot = nullptr;
}

void ManagerContext::InitializeTypes()
{
    for (int32_t i = 0; i < kManagerCount; ++i)
        slotTypes[i] = FindTypeByName(kSlotClassNames[i], false);
}

ManagerContext& GetManagerContext()
{
    return s_ManagerContext;
}

Object* GetManagerFromContext(int32_t slot)
{
    return IsValidSlot(slot) ? s_ManagerContext.managers[slot] : nullptr;
}

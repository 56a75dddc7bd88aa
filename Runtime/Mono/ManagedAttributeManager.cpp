/*
 * Keeps a single attribute manager behind a file-local pointer: creating again keeps the existing
 * one, and destroying resets the pointer so a later create starts afresh.
 */
#include "Runtime/Mono/ManagedAttributeManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace
{
ManagedAttributeManager* s_Manager = nullptr;
}

void CreateManagedAttributeManager()
{
    if (s_Manager == nullptr)
        s_Manager = NIMBO_NEW(ManagedAttributeManager, kMemManagedAttributeManager);
}

void DestroyManagedAttributeManager()
{
    NIMBO_DELETE(s_Manager, kMemManagedAttributeManager);
    s_Manager = nullptr;
}

ManagedAttributeManager* GetManagedAttributeManager()
{
    return s_Manager;
}

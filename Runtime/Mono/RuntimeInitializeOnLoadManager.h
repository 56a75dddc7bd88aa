#pragma once
// The manager (slot 19) of the script methods to run when the runtime starts or a scene loads.
// Start-up needs it among the early managers; its method lists come with the script cache, and
// until then it stores nothing. Main thread only.
#include "Runtime/Objects/GameManager.h"

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    static TypeRecord s_TypeRecord;
};

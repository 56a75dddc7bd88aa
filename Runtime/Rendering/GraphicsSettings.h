#pragma once
// The graphics settings manager (slot 6), as far as start-up needs it: it must load with the
// early managers, and graphics start-up asks it to preload its always-included shaders. Its
// stored fields come with the lighting subsystem; until then it stores nothing. Main thread only.
#include "Runtime/Objects/GameManager.h"

class GraphicsSettings : public GlobalGameManager
{
public:
    GraphicsSettings(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // No shader list is stored yet, so there is nothing to preload.
    void PreloadAlwaysIncludedShaders() {}

    static TypeRecord s_TypeRecord;
};

// The manager of slot 6, or null before the early managers are loaded.
inline GraphicsSettings* GetGraphicsSettings()
{
    Object* manager = GetManagerFromContext(kManagerGraphicsSettings);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<GraphicsSettings>())
               ? static_cast<GraphicsSettings*>(manager)
               : nullptr;
}

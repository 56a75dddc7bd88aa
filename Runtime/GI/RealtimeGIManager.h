#pragma once
// What other subsystems reach of the realtime global illumination runtime, until it exists: its
// manager, null while there is none. The renderer's animation bindings tell it when an animated
// emission colour changes. Main thread only.
#include "Runtime/Core/Math/Color.h"

class Object;

class RealtimeGIManager
{
public:
    virtual ~RealtimeGIManager() = default;
    // The renderer's realtime emission follows the colour.
    virtual void UpdateRendererEmission(Object& renderer, const ColorRGBAf& color) = 0;
};

inline RealtimeGIManager*& RealtimeGIManagerSlot()
{
    static RealtimeGIManager* s_Manager = nullptr;
    return s_Manager;
}
inline RealtimeGIManager* GetRealtimeGIManager()
{
    return RealtimeGIManagerSlot();
}
inline void SetRealtimeGIManager(RealtimeGIManager* manager)
{
    RealtimeGIManagerSlot() = manager;
}

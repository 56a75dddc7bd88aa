#pragma once
// What camera rendering asks of the GUI layer component of the GUI subsystem: whether a camera's
// game object has an enabled GUI layer, and drawing its GUI elements in a viewport rectangle for
// the layers of a culling mask. The subsystem installs its interface at start-up; null means the
// module is absent and no camera draws a GUI layer. Main thread only.
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

class GameObject;
struct ShaderStateContext;

class GUILayerInterface
{
public:
    virtual ~GUILayerInterface() = default;
    virtual bool HasEnabledGUILayer(GameObject& gameObject) const = 0;
    virtual void RenderGUILayer(GameObject& gameObject, const Rectf& viewport, uint32_t cullingMask,
                                ShaderStateContext& state) = 0;
};

inline GUILayerInterface*& GUILayerInterfaceSlot()
{
    static GUILayerInterface* s_Interface = nullptr;
    return s_Interface;
}
inline GUILayerInterface* GetGUILayerInterface()
{
    return GUILayerInterfaceSlot();
}
inline void SetGUILayerInterface(GUILayerInterface* value)
{
    GUILayerInterfaceSlot() = value;
}

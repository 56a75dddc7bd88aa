#pragma once
// A test double: an element whose screen rectangle the test sets, which keeps the camera rectangle it was
// last asked for and counts its draws.
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/UI/GUIElement.h"

#include <vector>

inline constexpr int32_t kFixedRectGUIElementClassID = 5330;

class FixedRectGUIElement final : public GUIElement
{
public:
    FixedRectGUIElement(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    Rectf GetScreenRect(const Rectf& cameraRect) const override
    {
        lastCameraRect = cameraRect;
        return screenRect;
    }

    void RenderGUIElement(const Rectf& cameraRect, ShaderStateContext&) override
    {
        lastCameraRect = cameraRect;
        ++drawCount;
        if (drawLog != nullptr)
            drawLog->push_back(GetInstanceID());
    }

    Rectf screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    int drawCount = 0;
    std::vector<InstanceID>* drawLog = nullptr;
    mutable Rectf lastCameraRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);

    static inline TypeRecord s_TypeRecord{};
};

inline void RegisterGUIElementTestClasses()
{
    RegisterClassOfType<FixedRectGUIElement>(&GUIElement::s_TypeRecord, "", kFixedRectGUIElementClassID, false, 0,
                                             "FixedRectGUIElement");
}

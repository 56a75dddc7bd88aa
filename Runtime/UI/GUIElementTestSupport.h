#pragma once
// The GUI element classes registered for tests while the GUI subsystem is not built, with their
// own names and persistent ids, and a test double: an element whose screen rectangle the test
// sets, which keeps the camera rectangle it was last asked for.
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/UI/GUIElement.h"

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

    Rectf screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    mutable Rectf lastCameraRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);

    static inline TypeRecord s_TypeRecord{};
};

inline void RegisterGUIElementTestClasses()
{
    RegisterClassOfType<GUIElement>(&Behaviour::s_TypeRecord, "", GUIElement::kPersistentID, true, 0, "GUIElement");
    RegisterClassOfType<GUITexture>(&GUIElement::s_TypeRecord, "", GUITexture::kPersistentID, false, 0, "GUITexture");
    RegisterClassOfType<GUILayer>(&Behaviour::s_TypeRecord, "", GUILayer::kPersistentID, false, 0, "GUILayer");
    RegisterClassOfType<FixedRectGUIElement>(&GUIElement::s_TypeRecord, "", kFixedRectGUIElementClassID, false, 0,
                                             "FixedRectGUIElement");
}

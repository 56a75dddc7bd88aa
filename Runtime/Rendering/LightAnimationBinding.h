#pragma once
// The light's animatable properties for the animation module: thirteen paths bound by the CRC-32
// of the path, "m_DrawHalo" as a boolean and every other one as a float; the bound path's table
// index is kept in the bound record's handler word. Registered for the light class under custom
// type 25 at class initialisation when the module is present; freed at the class clean-up. Main
// thread only.
#include "Runtime/Rendering/RenderingClassIDs.h"
#include "Runtime/Objects/AnimationModuleInterface.h"

#include <cstdint>

inline constexpr int32_t kLightClassID = RenderingClassPersistentID("Light");
inline constexpr int kLightBindingKind = 25;
inline constexpr int kLightAnimatedPropertyCount = 13;

// The animated paths in table order.
extern const char* const kLightAnimatedPaths[kLightAnimatedPropertyCount];

class LightAnimationBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    // A boolean for "m_DrawHalo", a float for the other paths, not bound for references and
    // unknown paths.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char*) const override { return core::string(); }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return core::string(); }
};

// The one place the light's binding meets the animation module's interface.
void RegisterLightAnimationBinding();
void CleanupLightAnimationBinding();

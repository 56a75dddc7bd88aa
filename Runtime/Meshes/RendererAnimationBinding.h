#pragma once
// The renderer's curves for the animation module: material references ("m_Materials.Array.data[n]",
// kind 21), shader properties written into the renderer's custom properties ("material.<name>"
// with an optional ".r"/".x"-style component, kind 22) and the receive-shadows flag (kind 26).
// Registered for class 25 at class initialization when the module is present; freed at cleanup.
// A bound material index or property word is kept in the bound record's handler word.
// Main thread only.
#include "Runtime/Objects/AnimationModuleInterface.h"

#include <cstdint>

enum RendererBindingKind : int
{
    kRendererMaterialReferenceBinding = 21,
    kRendererMaterialPropertyBinding = 22,
    kRendererReceiveShadowsBinding = 26,
};

inline constexpr int kMaterialClassID = 21;

// The attribute word of a material property curve: bits 0-27 the property name's 28-bit hash
// (after resolution its id), bits 28-29 the component, bits 30-31 the kind.
enum MaterialPropertyKind : uint32_t
{
    kMaterialPropertyVector = 0,
    kMaterialPropertyColor = 1,
    kMaterialPropertyFloat = 2,
};

class RendererMaterialReferenceBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, InstanceID value) const override;
    InstanceID GetPPtrValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char* path) const override { return path; }
    core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const override;
};

class RendererMaterialPropertyBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char* path) const override { return path; }
    core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const override;
};

class RendererReceiveShadowsBinding final : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char* path) const override { return path; }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return "m_ReceiveShadows"; }
};

void RegisterRendererAnimationBindings();
void CleanupRendererAnimationBindings();

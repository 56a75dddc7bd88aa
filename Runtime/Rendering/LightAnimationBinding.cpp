/*
 * Lets animation curves read and write a light's properties by path. GenerateBinding accepts a
 * path if its CRC32 matches one in the table and keeps only the hash. BindValue turns the hash
 * into a table index and stores it in the curve's handler word, which GetFloatValue and
 * SetFloatValue then switch on. Registration hands one shared handler to the animation module.
 */
#include "Runtime/Rendering/LightAnimationBinding.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Rendering/Light.h"

// The position in this table is the index used by the switches below and by kDrawHaloIndex.
// Inserting or reordering a path means changing those with it.
const char* const kLightAnimatedPaths[kLightAnimatedPropertyCount] = {
    "m_Color.r",           "m_Color.g",           "m_Color.b",
    "m_Color.a",           "m_CookieSize",        "m_DrawHalo",
    "m_Intensity",         "m_Range",             "m_Shadows.m_Strength",
    "m_Shadows.m_Bias",    "m_Shadows.m_NormalBias", "m_Shadows.m_NearPlane",
    "m_SpotAngle"};

namespace
{
constexpr int kDrawHaloIndex = 5;
LightAnimationBinding* s_Binding = nullptr;

// Hashes the table's paths until one matches; -1 means the hash belongs to none of them.
int IndexOfPath(uint32_t crc)
{
    for (int i = 0; i < kLightAnimatedPropertyCount; ++i)
        if (ComputeCRC32OfString(kLightAnimatedPaths[i]) == crc)
            return i;
    return -1;
}

// Gives null when the target no longer resolves or is not a Light, so reads then return 0 and
// writes do nothing.
Light* BoundLight(const BoundCurve& bound)
{
    Object* target = bound.targetObject;
    return target != nullptr && target->IsDerivedFrom(*TypeOf<Light>()) ? static_cast<Light*>(target) : nullptr;
}
} // namespace

bool LightAnimationBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                            GenericBinding& outBinding) const
{
    const uint32_t crc = ComputeCRC32OfString(attribute.c_str());
    if (pptrCurve || IndexOfPath(crc) < 0)
        return false;
    outBinding.attribute = crc;
    outBinding.isPPtrCurve = 0;
    return true;
}

int32_t LightAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    // Reference curves are refused here as well as in GenerateBinding, because the binding may
    // come from elsewhere.
    const int index = binding.isPPtrCurve != 0 ? -1 : IndexOfPath(binding.attribute);
    if (index < 0)
        return kNotBound;
    bound.targetObject = &target;
    SetBoundCurveHandlerWord(bound, static_cast<uint32_t>(index));
    // The halo switch is the one property reported as a bool; its value still travels as a float,
    // 0 or 1.
    return index == kDrawHaloIndex ? kBindingValueBool : kBindingValueFloat;
}

float LightAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    const Light* light = BoundLight(bound);
    if (light == nullptr)
        return 0.0f;
    const ShadowSettings& shadows = light->GetShadowSettings();
    switch (GetBoundCurveHandlerWord(bound))
    {
        case 0: return light->GetColor().r;
        case 1: return light->GetColor().g;
        case 2: return light->GetColor().b;
        case 3: return light->GetColor().a;
        case 4: return light->GetCookieSize();
        case 5: return light->GetDrawHalo() ? 1.0f : 0.0f;
        case 6: return light->GetIntensity();
        // For an area light this is the range derived from intensity and area size, not the stored
        // one.
        case 7: return light->GetRange();
        case 8: return shadows.m_Strength;
        case 9: return shadows.m_Bias;
        case 10: return shadows.m_NormalBias;
        case 11: return shadows.m_NearPlane;
        case 12: return light->GetSpotAngle();
        default: return 0.0f;
    }
}

void LightAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Light* light = BoundLight(bound);
    if (light == nullptr)
        return;
    const uint32_t index = GetBoundCurveHandlerWord(bound);
    // A curve drives one channel, so the current colour is read, one component replaced and the
    // whole written back. Index 2 with value 0.5 changes only blue. SetColor also reruns Precalc.
    if (index <= 3)
    {
        ColorRGBAf color = light->GetColor();
        float* channels[4] = {&color.r, &color.g, &color.b, &color.a};
        *channels[index] = value;
        light->SetColor(color);
        return;
    }
    switch (index)
    {
        case 4: light->SetCookieSize(value); break;
        // Any value other than 0 turns the halo on, negative ones included.
        case 5: light->SetDrawHalo(value != 0.0f); break;
        // Goes through the setter, so a curve value of 12 is stored as 8 and the derived colours
        // are updated.
        case 6: light->SetIntensity(value); break;
        case 7: light->SetRange(value); break;
        // The shadow settings are stored as the curve gives them.
        case 8: light->UnshareLightData().shadows.m_Strength = value; break;
        case 9: light->SetShadowBias(value); break;
        case 10: light->SetShadowNormalBias(value); break;
        case 11: light->SetShadowNearPlane(value); break;
        case 12: light->SetSpotAngle(value); break;
        default: break;
    }
}

void RegisterLightAnimationBinding()
{
    // The class hook may run again on a later start-up of the same process: one handler is enough.
    AnimationModuleInterface* animation = GetAnimationInterface();
    // Without an animation module nothing is created, so a later call can still register.
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = NIMBO_NEW(LightAnimationBinding, kMemAnimation);
    animation->RegisterCustomBinding(kLightClassID, kLightBindingKind, s_Binding);
}

void CleanupLightAnimationBinding()
{
    NIMBO_DELETE(s_Binding, kMemAnimation);
    // Cleared so that the next RegisterLightAnimationBinding creates a new handler.
    s_Binding = nullptr;
}

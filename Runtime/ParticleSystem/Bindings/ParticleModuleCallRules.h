// The rules every module-struct script call follows, one helper per kind of setting: a setter
// refuses a script-made module struct (null system), waits for the particle jobs, writes and marks
// the system script-modified (also when the value is unchanged); a plain getter answers 0 for a
// null system and does not wait; curve and gradient getters refuse a null system. A row of the
// call table names only its module, setting and kind.
#pragma once

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <cstdint>
#include <type_traits>

namespace ParticleModuleRules
{
inline constexpr const char* kOwnModuleInstanceMessage =
    "Do not create your own module instances, get them from a ParticleSystem instance";

// One emission burst in its script form: time, then the two counts.
struct ScriptBurst
{
    float time;
    uint16_t minCount;
    uint16_t maxCount;
};
static_assert(sizeof(ScriptBurst) == 8);

// The record a module call reads: one of the system's modules or its main settings.
template <typename Module>
Module& RecordOf(ParticleSystem& system)
{
    if constexpr (std::is_same_v<Module, ParticleSystemMainSettings>)
        return system.GetModuleSettings();
#define PARTICLE_MODULE(Class, member, storage, defaultEnabled, checked, renderTime)                         \
    else if constexpr (std::is_same_v<Module, Class>) return system.Get##Class();
#include "Runtime/ParticleSystem/ParticleSystemModules.inc"
#undef PARTICLE_MODULE
}

// The module and value type of a member pointer.
template <typename>
struct MemberOf;
template <typename M, typename T>
struct MemberOf<T M::*>
{
    using Module = M;
    using Value = T;
};

// The system a setter writes: jobs completed and the system marked; refuses a null one.
inline ParticleSystem& SetterSystem(ScriptingObjectPtr self)
{
    ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
    if (system == nullptr)
        RaiseNullReferenceExceptionFormat("%s", kOwnModuleInstanceMessage);
    ParticleSystem::SyncJobs(true);
    system->GetState().externallyModified = true;
    return *system;
}
// The system a curve or gradient getter reads; refuses a null one.
inline ParticleSystem& ConvertingGetterSystem(ScriptingObjectPtr self)
{
    ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
    if (system == nullptr)
        RaiseNullReferenceExceptionFormat("%s", kOwnModuleInstanceMessage);
    return *system;
}

template <auto Member>
auto& Setting(ParticleSystem& system)
{
    return RecordOf<typename MemberOf<decltype(Member)>::Module>(system).*Member;
}

// bool, int and float settings (bools cross as one byte).
template <auto Member>
struct PlainRule
{
    using Value = typename MemberOf<decltype(Member)>::Value;
    using Crossing = std::conditional_t<std::is_same_v<Value, bool>, uint8_t, Value>;
    static void Set(ScriptingObjectPtr self, Crossing value)
    {
        Setting<Member>(SetterSystem(self)) = static_cast<Value>(value);
    }
    static Crossing Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system == nullptr ? Crossing{} : static_cast<Crossing>(Setting<Member>(*system));
    }
};

// The module's own enable flag.
template <typename Module>
struct EnabledRule
{
    static void Set(ScriptingObjectPtr self, uint8_t value) { RecordOf<Module>(SetterSystem(self)).SetEnabled(value != 0); }
    static uint8_t Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system != nullptr && RecordOf<Module>(*system).GetEnabled() ? 1 : 0;
    }
};

// A min-max curve in its script form, and its scalar as the multiplier.
template <auto Member>
struct CurveRule
{
    static void Set(ScriptingObjectPtr self, const MonoMinMaxCurve* value)
    {
        Setting<Member>(SetterSystem(self)).SetFromScript(*value);
    }
    static void Get(ScriptingObjectPtr self, MonoMinMaxCurve* value)
    {
        Setting<Member>(ConvertingGetterSystem(self)).GetForScript(*value);
    }
    static void SetMultiplier(ScriptingObjectPtr self, float value) { Setting<Member>(SetterSystem(self)).SetScalar(value); }
    static float GetMultiplier(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system == nullptr ? 0.0f : Setting<Member>(*system).GetScalar();
    }
};

// A min-max gradient in its script form.
template <auto Member>
struct GradientRule
{
    static void Set(ScriptingObjectPtr self, const MonoMinMaxGradient* value)
    {
        Setting<Member>(SetterSystem(self)).SetFromScript(*value);
    }
    static void Get(ScriptingObjectPtr self, MonoMinMaxGradient* value)
    {
        Setting<Member>(ConvertingGetterSystem(self)).GetForScript(*value);
    }
};

// Three float fields read and written as one vector.
template <auto X, auto Y, auto Z>
struct VectorRule
{
    static void Set(ScriptingObjectPtr self, const Vector3f* value)
    {
        ParticleSystem& system = SetterSystem(self);
        Setting<X>(system) = value->x;
        Setting<Y>(system) = value->y;
        Setting<Z>(system) = value->z;
    }
    static void Get(ScriptingObjectPtr self, Vector3f* value)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        *value = system == nullptr ? Vector3f(0.0f, 0.0f, 0.0f)
                                   : Vector3f(Setting<X>(*system), Setting<Y>(*system), Setting<Z>(*system));
    }
};

// A Vector2f setting copied as two floats (the by-speed modules' speed ranges), stored unchanged.
template <auto Member>
struct RangeRule
{
    static void Set(ScriptingObjectPtr self, const Vector2f* value) { Setting<Member>(SetterSystem(self)) = *value; }
    static void Get(ScriptingObjectPtr self, Vector2f* value)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        *value = system == nullptr ? Vector2f(0.0f, 0.0f) : Setting<Member>(*system);
    }
};

// A bool setting whose getter answers an int, 0 or 1.
template <auto Member>
struct IntFlagRule
{
    static void Set(ScriptingObjectPtr self, uint8_t value) { Setting<Member>(SetterSystem(self)) = value != 0; }
    static int32_t Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system != nullptr && Setting<Member>(*system) ? 1 : 0;
    }
};
} // namespace ParticleModuleRules

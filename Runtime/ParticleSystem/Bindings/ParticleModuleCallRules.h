// The rules every module-struct script call follows, one helper per kind of setting: a setter
// refuses a script-made module struct (null system), waits for the particle jobs, writes and marks
// the system script-modified (also when the value is unchanged); a plain getter answers 0 for a
// null system and does not wait; curve and gradient getters refuse a null system. A row of the
// call table names only its module, setting and kind.
#pragma once

#include "Runtime/Core/Math/BitField.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/MinMaxGradient.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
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
// SetterSystem's common case, with no call: the host's wrapper reader, a live system and no
// particle job or fence pending, so there is nothing to refuse and nothing to wait for. The system
// is marked as SetterSystem marks it; null when the case does not apply (SetterSystem then runs).
[[gnu::always_inline]] inline ParticleSystem* ReadySetterSystem(ScriptingObjectPtr self)
{
    // The tests are combined without a branch each (bitwise, not short-circuit): two branches in
    // all, none of them taken on this path. Pending work is the manager's one word, not its three
    // fields behind its pointer.
    const ScriptingWrapperRuntime& runtime = GetScriptingWrapperRuntime();
    if ((runtime.getWrapperNativeObject != &ScriptingWrapperNativeAtOffset) | (self == nullptr))
        return nullptr;
    Object* native = nullptr;
    std::memcpy(&native, reinterpret_cast<const char*>(self) + runtime.nativeFieldOffset, sizeof(native));
    if ((native == nullptr) | ParticleSystemDetail::s_WorkPending)
        return nullptr;
    ParticleSystem* system = static_cast<ParticleSystem*>(native);
    system->GetState().externallyModified = true;
    return system;
}
// The system a curve or gradient getter reads; refuses a null one.
inline ParticleSystem& ConvertingGetterSystem(ScriptingObjectPtr self)
{
    ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
    if (system == nullptr)
        RaiseNullReferenceExceptionFormat("%s", kOwnModuleInstanceMessage);
    return *system;
}

// bools cross the managed boundary as one byte.
template <typename Value>
using CrossingOf = std::conditional_t<std::is_same_v<Value, bool>, uint8_t, Value>;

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
    using Crossing = CrossingOf<Value>;
    // The common case stores without a frame; the checked path is a call of its own.
    static void Set(ScriptingObjectPtr self, Crossing value)
    {
        if (ParticleSystem* system = ReadySetterSystem(self)) [[likely]]
        {
            Setting<Member>(*system) = static_cast<Value>(value);
            return;
        }
        SetChecked(self, value);
    }
    static Crossing Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system == nullptr ? Crossing{} : static_cast<Crossing>(Setting<Member>(*system));
    }

private:
    [[gnu::noinline]] static void SetChecked(ScriptingObjectPtr self, Crossing value)
    {
        Setting<Member>(SetterSystem(self)) = static_cast<Value>(value);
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

// What a script value becomes before a system setter stores it (given the stored value). A script
// is outside data: a duration the frame divides by and a limit the particle buffer grows to are
// clamped to the bounds the load-time validation uses, and an enum outside its list is refused
// (the stored value stays).
template <typename Value>
Value AsGiven(Value value, Value)
{
    return value;
}
inline float DurationBound(float seconds, float)
{
    return ParticleClampSafe(seconds, 0.1f, 100000.0f);
}
inline int32_t NotNegative(int32_t value, int32_t)
{
    return std::max(value, 0);
}
template <int32_t Last>
int32_t InList(int32_t value, int32_t stored)
{
    return value >= 0 && value <= Last ? value : stored;
}

// A main setting written through the system's own setter in its module form.
template <auto Getter, auto Setter, auto Bound>
struct AccessorRule
{
    using Value = std::remove_cvref_t<std::invoke_result_t<decltype(Getter), const ParticleSystem&>>;
    using Crossing = CrossingOf<Value>;
    static void Set(ScriptingObjectPtr self, Crossing value)
    {
        ParticleSystem& system = SetterSystem(self);
        (system.*Setter)(Bound(static_cast<Value>(value), (system.*Getter)()), kParticleModuleSetter);
    }
    static Crossing Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system == nullptr ? Crossing{} : static_cast<Crossing>((system->*Getter)());
    }
};

template <typename>
struct ReferencedType;
template <typename T>
struct ReferencedType<PPtr<T>>
{
    using Type = T;
};

// An object reference kept as the instance id of the given object (0 for null or destroyed);
// Changed (a member function of the record, or nullptr) runs when the id differs from the stored
// one. The getter answers the object's wrapper, null when it does not resolve or for a script-made
// module struct.
template <auto Member, auto Changed>
struct ObjectRule
{
    using Referenced = typename ReferencedType<typename MemberOf<decltype(Member)>::Value>::Type;
    using Module = typename MemberOf<decltype(Member)>::Module;
    static void Set(ScriptingObjectPtr self, ScriptingObjectPtr value)
    {
        Module& record = RecordOf<Module>(SetterSystem(self));
        const Object* object = ScriptingObjectToNative<Object>(value);
        const InstanceID id = object != nullptr ? object->GetInstanceID() : 0;
        if ((record.*Member).GetInstanceID() == id)
            return;
        (record.*Member).SetInstanceID(id);
        if constexpr (Changed != nullptr)
            (record.*Changed)();
    }
    static ScriptingObjectPtr Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system == nullptr ? nullptr : ScriptingWrapperFor(static_cast<Referenced*>(Setting<Member>(*system)));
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
// Truncated toward zero; past the int range the nearest end, and not a number 0 (a script value
// or a stored float the script set may be anything).
inline int32_t TruncatedToInt(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A value converted between the form it crosses in and the form it is stored in: a float into an
// int truncated, a layer mask's bits as an int.
template <typename To, typename From>
To ConvertedSetting(From value)
{
    if constexpr (std::is_same_v<To, BitField>)
        return BitField(static_cast<uint32_t>(value));
    else if constexpr (std::is_same_v<From, BitField>)
        return static_cast<To>(value.m_Bits);
    else if constexpr (std::is_integral_v<To> && std::is_floating_point_v<From>)
        return static_cast<To>(TruncatedToInt(value));
    else
        return static_cast<To>(value);
}

// A setting that crosses in another type than it is stored in (a cycle count stored as a float,
// a texture mode given as a float and read as an int, a layer mask).
template <auto Member, typename Crossing, typename Read = Crossing>
struct ConvertedRule
{
    using Value = typename MemberOf<decltype(Member)>::Value;
    static void Set(ScriptingObjectPtr self, Crossing value)
    {
        Setting<Member>(SetterSystem(self)) = ConvertedSetting<Value>(value);
    }
    static Read Get(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        return system == nullptr ? Read{} : ConvertedSetting<Read>(Setting<Member>(*system));
    }
};

// A fixed list of object references (collision planes, trigger colliders): the index is clamped
// into the list, not checked. A script-made module struct raises the plain null-reference error.
// MarksModified is false where a change does not alter how the particles evolve on its own.
template <auto Member, bool MarksModified>
struct SlotRule
{
    using List = typename MemberOf<decltype(Member)>::Value;
    using Referenced = typename ReferencedType<std::remove_extent_t<List>>::Type;
    static constexpr int32_t kCount = static_cast<int32_t>(std::extent_v<List>);

    static ParticleSystem& SystemOf(ScriptingObjectPtr self)
    {
        ParticleSystem* system = ScriptingObjectToNative<ParticleSystem>(self);
        if (system == nullptr)
            RaiseNullReferenceException();
        return *system;
    }
    static void Set(ScriptingObjectPtr self, int32_t index, ScriptingObjectPtr value)
    {
        ParticleSystem& system = SystemOf(self);
        ParticleSystem::SyncJobs(true);
        if constexpr (MarksModified)
            system.GetState().externallyModified = true;
        const Object* object = ScriptingObjectToNative<Object>(value);
        Setting<Member>(system)[std::clamp(index, 0, kCount - 1)].SetInstanceID(
            object != nullptr ? object->GetInstanceID() : 0);
    }
    static ScriptingObjectPtr Get(ScriptingObjectPtr self, int32_t index)
    {
        ParticleSystem& system = SystemOf(self);
        return ScriptingWrapperFor(static_cast<Referenced*>(Setting<Member>(system)[std::clamp(index, 0, kCount - 1)]));
    }
    static int32_t GetMaxCount() { return kCount; }
};
} // namespace ParticleModuleRules

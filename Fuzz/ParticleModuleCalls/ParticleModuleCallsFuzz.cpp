// The particle module-struct script calls with values a script chooses: every setter row of the
// call table can be reached, each taking its value (a plain value, a vector, or a curve or
// gradient script form with any mode, constants and colours, its object references null) from the
// input, and so can the fixed lists (any index, the system's transform or null) and the
// sub-emitter list's writes (any index, kind and properties; the system itself, a second system or
// null as the emitter); refused calls raise and the next record follows; then the system simulates. What the setters stored must leave the frame working: the
// duration within the load bounds, the simulation space and scaling mode in their lists, a
// particle count within the limit.
// Input: byte 0 the simulated time in sixteenths of a second (bits 0-5), then records of a row
// number (two bytes, the setter modulo their count) and the value's bytes.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzInputReader.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using Self = ScriptingObjectPtr;

// The wrapper double the calls receive: its first word is the system.
struct SystemBox
{
    Object* native = nullptr;
};

// The objects a list write may name, chosen by a byte: null, the system, a second system, the
// system's transform.
struct Objects
{
    SystemBox system, other, transform;
    Self Pick(uint8_t choice)
    {
        switch (choice % 4)
        {
        case 1: return reinterpret_cast<Self>(&system);
        case 2: return reinterpret_cast<Self>(&other);
        case 3: return reinterpret_cast<Self>(&transform);
        default: return nullptr;
        }
    }
};
Objects* s_Objects = nullptr;

using Input = FuzzInputReader;

template <typename>
struct ValueArgument;
template <typename Value>
struct ValueArgument<void (*)(Self, Value)>
{
    using Type = Value;
};

// One setter of the table, fed from the input.
using Setter = std::function<void(Self, Input&)>;

template <typename Fn>
void AddSetter(std::vector<Setter>& setters, Fn set)
{
    setters.push_back([set](Self self, Input& input) {
        using Argument = typename ValueArgument<Fn>::Type;
        if constexpr (std::is_same_v<Argument, const MonoMinMaxCurve*>)
        {
            MonoMinMaxCurve curve{};
            curve.mode = input.Next<int32_t>();
            curve.multiplier = input.Next<float>();
            curve.minConstant = input.Next<float>();
            curve.maxConstant = input.Next<float>();
            set(self, &curve);
        }
        else if constexpr (std::is_same_v<Argument, const MonoMinMaxGradient*>)
        {
            MonoMinMaxGradient gradient{};
            gradient.mode = input.Next<int32_t>();
            gradient.minColor = input.Next<ColorRGBAf>();
            gradient.maxColor = input.Next<ColorRGBAf>();
            set(self, &gradient);
        }
        else if constexpr (std::is_same_v<Argument, const Vector3f*>)
        {
            const Vector3f value = input.Next<Vector3f>();
            set(self, &value);
        }
        else if constexpr (std::is_same_v<Argument, const Vector2f*>)
        {
            const Vector2f value = input.Next<Vector2f>();
            set(self, &value);
        }
        else if constexpr (std::is_same_v<Argument, ScriptingObjectPtr>)
            set(self, nullptr);
        else
            set(self, input.Next<Argument>());
    });
}

// A list write: an index, then a value or an object choice.
template <typename Value>
void AddListSetter(std::vector<Setter>& setters, void (*set)(Self, int32_t, Value))
{
    setters.push_back([set](Self self, Input& input) {
        const int32_t index = input.Next<int32_t>();
        if constexpr (std::is_same_v<Value, ScriptingObjectPtr>)
            set(self, index, s_Objects->Pick(input.Next<uint8_t>()));
        else
            set(self, index, input.Next<Value>());
    });
}

template <typename Function>
Function Named(const char* name)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(calls[i].name, name) == 0)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    __builtin_trap();
}

// The row each setter came from ("Struct::Setting", a list call by its name), for the seeds.
std::vector<std::string> s_Names;
void NameAdded(const std::vector<Setter>& setters, const std::string& name)
{
    s_Names.resize(setters.size(), name);
}

void AddSubEmitterSetters(std::vector<Setter>& setters)
{
    const std::string prefix = "NimboEngine.ParticleSystem/SubEmittersModule::";
    using SetInt = void (*)(Self, int32_t, int32_t);
    using SetObject = void (*)(Self, int32_t, Self);
    for (const char* call : {"SetSubEmitterType", "SetSubEmitterProperties"})
    {
        AddListSetter(setters, Named<SetInt>((prefix + call).c_str()));
        NameAdded(setters, call);
    }
    for (const char* call : {"SetSubEmitterSystem", "SetBirth", "SetCollision", "SetDeath"})
    {
        AddListSetter(setters, Named<SetObject>((prefix + call).c_str()));
        NameAdded(setters, call);
    }
    const auto remove = Named<void (*)(Self, int32_t)>((prefix + "RemoveSubEmitter").c_str());
    setters.push_back([remove](Self self, Input& input) { remove(self, input.Next<int32_t>()); });
    NameAdded(setters, "RemoveSubEmitter");
    const auto add = Named<void (*)(Self, Self, int32_t, int32_t)>((prefix + "AddSubEmitter").c_str());
    setters.push_back([add](Self self, Input& input) {
        const Self emitter = s_Objects->Pick(input.Next<uint8_t>());
        const int32_t type = input.Next<int32_t>();
        add(self, emitter, type, input.Next<int32_t>());
    });
    NameAdded(setters, "AddSubEmitter");
}

std::vector<Setter> MakeSetters()
{
    using namespace ParticleModuleRules;
    std::vector<Setter> setters;
#define PARTICLE_SCRIPT_CALL(Name, Function)
#define PARTICLE_MODULE_ROW(Struct, Setting, Kind, ...)                                                    \
    PARTICLE_MODULE_FUZZ_##Kind(__VA_ARGS__);                                                              \
    NameAdded(setters, #Struct "::" #Setting);
#define PARTICLE_MODULE_FUZZ_Enabled(Module) AddSetter(setters, &EnabledRule<Module>::Set)
#define PARTICLE_MODULE_FUZZ_Plain(Member) AddSetter(setters, &PlainRule<Member>::Set)
#define PARTICLE_MODULE_FUZZ_Gradient(Member) AddSetter(setters, &GradientRule<Member>::Set)
#define PARTICLE_MODULE_FUZZ_Vector(...) AddSetter(setters, &VectorRule<__VA_ARGS__>::Set)
#define PARTICLE_MODULE_FUZZ_Range(Member) AddSetter(setters, &RangeRule<Member>::Set)
#define PARTICLE_MODULE_FUZZ_IntFlag(Member) AddSetter(setters, &IntFlagRule<Member>::Set)
#define PARTICLE_MODULE_FUZZ_Accessor(...) AddSetter(setters, &AccessorRule<__VA_ARGS__>::Set)
#define PARTICLE_MODULE_FUZZ_Object(...) AddSetter(setters, &ObjectRule<__VA_ARGS__>::Set)
#define PARTICLE_MODULE_FUZZ_As(...) AddSetter(setters, &ConvertedRule<__VA_ARGS__>::Set)
#define PARTICLE_MODULE_FUZZ_Slot(...) AddListSetter(setters, &SlotRule<__VA_ARGS__>::Set)
#define PARTICLE_MODULE_FUZZ_Curve(Member)                                                                 \
    AddSetter(setters, &CurveRule<Member>::Set);                                                           \
    AddSetter(setters, &CurveRule<Member>::SetMultiplier)
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.inc"
#undef PARTICLE_MODULE_FUZZ_Curve
#undef PARTICLE_MODULE_FUZZ_Slot
#undef PARTICLE_MODULE_FUZZ_As
#undef PARTICLE_MODULE_FUZZ_Object
#undef PARTICLE_MODULE_FUZZ_Accessor
#undef PARTICLE_MODULE_FUZZ_IntFlag
#undef PARTICLE_MODULE_FUZZ_Range
#undef PARTICLE_MODULE_FUZZ_Vector
#undef PARTICLE_MODULE_FUZZ_Gradient
#undef PARTICLE_MODULE_FUZZ_Plain
#undef PARTICLE_MODULE_FUZZ_Enabled
#undef PARTICLE_MODULE_ROW
#undef PARTICLE_SCRIPT_CALL
    AddSubEmitterSetters(setters);
    return setters;
}

const std::vector<Setter>& Setters()
{
    static const std::vector<Setter> setters = MakeSetters();
    return setters;
}

std::vector<uint8_t> Record(uint16_t row, const std::vector<uint8_t>& value)
{
    std::vector<uint8_t> bytes{uint8_t(row & 0xFF), uint8_t(row >> 8)};
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}
template <typename... T>
std::vector<uint8_t> Bytes(T... values)
{
    std::vector<uint8_t> bytes((sizeof(T) + ... + 0));
    size_t at = 0;
    (..., (std::memcpy(bytes.data() + at, &values, sizeof(values)), at += sizeof(values)));
    return bytes;
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    Setters();
    // Every setter once with zeros, then each with a value outside what it accepts: negative,
    // NaN, huge, an unknown mode.
    const uint16_t count = static_cast<uint16_t>(Setters().size());
    const std::vector<std::vector<uint8_t>> values = {
        Bytes(int32_t(0), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f),
        Bytes(int32_t(-1), -1.0f, -1e30f, 1e30f, -2.0f, 2.0f, -3.0f, 3.0f, 4.0f),
        Bytes(int32_t(0x7FFFFFFF), __builtin_nanf(""), __builtin_inff(), -__builtin_inff(), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f),
        Bytes(int32_t(3), -2.0f, -2.0f, 1.0f, 0.5f, 0.5f, 0.5f, 2.0f, 0.5f),
    };
    for (size_t v = 0; v < values.size(); ++v)
    {
        std::vector<uint8_t> seed{uint8_t(16 + v)};
        for (uint16_t row = 0; row < count; ++row)
        {
            const std::vector<uint8_t> record = Record(row, values[v]);
            seed.insert(seed.end(), record.begin(), record.end());
        }
        WriteSeedFile(folder, "every-setter-" + std::to_string(v), seed);
    }

    // The system as its own birth and death emitter and a second system's collision entry, with
    // the sub-emitter module on, emitting, then entries removed past and before the list.
    const auto row = [](const char* name) {
        const auto at = std::find(s_Names.begin(), s_Names.end(), name);
        if (at == s_Names.end())
            __builtin_trap(); // a renamed row: the seed would reach another setter
        return static_cast<uint16_t>(at - s_Names.begin());
    };
    std::vector<uint8_t> lists{uint8_t(40)};
    for (const std::vector<uint8_t>& record :
         {Record(row("SubEmittersModule::Enabled"), Bytes(uint8_t(1))),
          Record(uint16_t(row("EmissionModule::RateOverTime") + 1), Bytes(50.0f)), // the multiplier
          Record(row("AddSubEmitter"), Bytes(uint8_t(1), int32_t(0), int32_t(7))),
          Record(row("SetDeath"), Bytes(int32_t(0), uint8_t(1))),
          Record(row("SetCollision"), Bytes(int32_t(-4), uint8_t(2))),
          Record(row("SetSubEmitterType"), Bytes(int32_t(2), int32_t(9))),
          Record(row("CollisionModule::Enabled"), Bytes(uint8_t(1))),
          Record(row("CollisionModule::Plane"), Bytes(int32_t(99), uint8_t(3))),
          Record(row("TriggerModule::Enabled"), Bytes(uint8_t(1))),
          Record(row("TriggerModule::Collider"), Bytes(int32_t(-7), uint8_t(3))),
          Record(row("TextureSheetAnimationModule::Enabled"), Bytes(uint8_t(1))),
          Record(row("TextureSheetAnimationModule::NumTilesY"), Bytes(int32_t(-2147483647 - 1))),
          Record(row("TextureSheetAnimationModule::AnimationType"), Bytes(int32_t(1))),
          Record(row("TrailModule::Enabled"), Bytes(uint8_t(1))),
          Record(row("TrailModule::TextureMode"), Bytes(1e30f)),
          Record(row("CollisionModule::MaxCollisionShapes"), Bytes(int32_t(0x7FFFFFFF))),
          Record(row("RemoveSubEmitter"), Bytes(int32_t(5))), Record(row("RemoveSubEmitter"), Bytes(int32_t(-1)))})
        lists.insert(lists.end(), record.begin(), record.end());
    WriteSeedFile(folder, "lists-and-sub-emitters", lists);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitializeObjectModelForFuzzing();
    if (size == 0)
        return 0;
    ScriptingWrapperRuntime& wrappers = GetScriptingWrapperRuntime();
    const ScriptingWrapperRuntime previous = wrappers;
    wrappers.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) { return reinterpret_cast<SystemBox*>(wrapper)->native; };
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", nullptr);
    GameObject* second = CreateGameObject("Second", true, 0, "Transform", nullptr);
    auto* system = static_cast<ParticleSystem*>(AddComponentByName(*owner, "ParticleSystem", nullptr));
    auto* other = static_cast<ParticleSystem*>(AddComponentByName(*second, "ParticleSystem", nullptr));
    if (system != nullptr && other != nullptr)
    {
        Objects objects{{system}, {other}, {owner->QueryComponentByType(*TypeOf<Transform>())}};
        s_Objects = &objects;
        const Self self = objects.Pick(1);
        Input input{data + 1, data + size};
        const std::vector<Setter>& setters = Setters();
        while (input.at < input.end)
        {
            const Setter& setter = setters[input.Next<uint16_t>() % setters.size()];
            try
            {
                setter(self, input);
            }
            catch (const ScriptingExceptionRaised&)
            {
            }
        }

        const ParticleSystemMainSettings& main = system->GetMainSettings();
        if (!(main.lengthInSec >= 0.1f && main.lengthInSec <= 100000.0f) || main.moveWithTransform < 0 ||
            main.moveWithTransform > kParticleSimulationSpaceCustom || main.scalingMode < 0 || main.scalingMode > 2 ||
            system->GetMaxParticles() < 0)
            __builtin_trap();
        // The harness's memory budget, not a bound of the calls.
        system->SetMaxParticles(std::min(system->GetMaxParticles(), 4096), kParticlePropertySetter);
        system->Simulate(float(data[0] & 63) / 16.0f, kParticleSimulateRestart);
        if (system->GetParticleCount() > size_t(system->GetMaxParticles()))
            __builtin_trap();
    }
    s_Objects = nullptr;
    DestroyObjectChecked(owner, false);
    DestroyObjectChecked(second, false);
    wrappers = previous;
    return 0;
}

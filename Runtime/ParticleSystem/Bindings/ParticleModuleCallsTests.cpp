// The module-struct script calls entered natively through the one call table, with wrappers of a
// test double (a box holding its native system): the probes are generated from the table's own
// rows, so every module setter is checked to wait for the frame's jobs and mark the system, and
// every getter not to wait; a script-made module struct (null system) is refused by setters and
// converting getters and reads as 0 elsewhere; curve and gradient script forms reach the records;
// the lifetime and speed modules' rows are matched, through the records' own transfers, against
// the serialized setting each call is listed with.
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using Self = ScriptingObjectPtr;

struct ModuleBox
{
    Object* native = nullptr;
};

template <typename Function>
Function ModuleCall(const std::string& structName, const std::string& call)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    const std::string full = "NimboEngine.ParticleSystem/" + structName + "::" + call;
    for (size_t i = 0; i < count; ++i)
        if (full == calls[i].name)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    ADD_FAILURE() << "no call " << full;
    return nullptr;
}

// One call of a row: its name, whether it writes, whether it refuses a null system, and a call
// with a neutral argument.
struct Probe
{
    std::string name;
    bool setter;
    bool refusesNull;
    std::function<void(Self)> call;
};

MonoMinMaxCurve s_Curve{3, 1.0f, nullptr, nullptr, 0.5f, 1.0f};
MonoMinMaxGradient s_Gradient{0, nullptr, nullptr, {}, {1.0f, 1.0f, 1.0f, 1.0f}};
Vector3f s_Vector(1.0f, 2.0f, 3.0f);
Vector2f s_Range(1.0f, 2.0f);

template <typename Rule>
void AddPair(std::vector<Probe>& probes, const std::string& s, const std::string& set, const std::string& get,
             bool getterRefuses)
{
    using SetFn = decltype(&Rule::Set);
    using GetFn = decltype(&Rule::Get);
    probes.push_back({s + "::" + set, true, true, [s, set](Self self) {
                          if constexpr (std::is_same_v<SetFn, void (*)(Self, const MonoMinMaxCurve*)>)
                              ModuleCall<SetFn>(s, set)(self, &s_Curve);
                          else if constexpr (std::is_same_v<SetFn, void (*)(Self, const MonoMinMaxGradient*)>)
                              ModuleCall<SetFn>(s, set)(self, &s_Gradient);
                          else if constexpr (std::is_same_v<SetFn, void (*)(Self, const Vector3f*)>)
                              ModuleCall<SetFn>(s, set)(self, &s_Vector);
                          else if constexpr (std::is_same_v<SetFn, void (*)(Self, const Vector2f*)>)
                              ModuleCall<SetFn>(s, set)(self, &s_Range);
                          else
                              ModuleCall<SetFn>(s, set)(self, {});
                      }});
    probes.push_back({s + "::" + get, false, getterRefuses, [s, get](Self self) {
                          if constexpr (std::is_same_v<GetFn, void (*)(Self, MonoMinMaxCurve*)>)
                          {
                              MonoMinMaxCurve out{};
                              ModuleCall<GetFn>(s, get)(self, &out);
                          }
                          else if constexpr (std::is_same_v<GetFn, void (*)(Self, MonoMinMaxGradient*)>)
                          {
                              MonoMinMaxGradient out{};
                              ModuleCall<GetFn>(s, get)(self, &out);
                          }
                          else if constexpr (std::is_same_v<GetFn, void (*)(Self, Vector3f*)>)
                          {
                              Vector3f out(9.0f, 9.0f, 9.0f);
                              ModuleCall<GetFn>(s, get)(self, &out);
                              if (self == nullptr) {
                                  EXPECT_EQ(out, Vector3f(0.0f, 0.0f, 0.0f)) << get; }
                          }
                          else if constexpr (std::is_same_v<GetFn, void (*)(Self, Vector2f*)>)
                          {
                              Vector2f out(9.0f, 9.0f);
                              ModuleCall<GetFn>(s, get)(self, &out);
                              if (self == nullptr) {
                                  EXPECT_EQ(out, Vector2f(0.0f, 0.0f)) << get; }
                          }
                          else
                          {
                              const auto value = ModuleCall<GetFn>(s, get)(self);
                              if (self == nullptr) {
                                  EXPECT_EQ(value, decltype(value){}) << get; }
                          }
                      }});
}

template <typename Member>
struct MultiplierRule
{
    static void Set(Self self, float value) { Member::SetMultiplier(self, value); }
    static float Get(Self self) { return Member::GetMultiplier(self); }
};

// The probes of every module row of the table.
std::vector<Probe> ModuleProbes()
{
    std::vector<Probe> probes;
#define PARTICLE_SCRIPT_CALL(Name, Function)
#define PARTICLE_MODULE_ROW(Struct, Setting, Kind, ...) PARTICLE_MODULE_PROBE_##Kind(#Struct, #Setting, __VA_ARGS__);
#define PARTICLE_MODULE_PROBE_Enabled(S, N, Module) AddPair<ParticleModuleRules::EnabledRule<Module>>(probes, S, "SetEnabled", "GetEnabled", false)
#define PARTICLE_MODULE_PROBE_Plain(S, N, Member) AddPair<ParticleModuleRules::PlainRule<Member>>(probes, S, "Set" N, "Get" N, false)
#define PARTICLE_MODULE_PROBE_Gradient(S, N, Member) AddPair<ParticleModuleRules::GradientRule<Member>>(probes, S, "Set" N, "Get" N, true)
#define PARTICLE_MODULE_PROBE_Vector(S, N, ...)                                                            \
    AddPair<ParticleModuleRules::VectorRule<__VA_ARGS__>>(probes, S, "INTERNAL_CALL_Set" N, "INTERNAL_CALL_Get" N, false)
#define PARTICLE_MODULE_PROBE_Range(S, N, Member)                                                          \
    AddPair<ParticleModuleRules::RangeRule<Member>>(probes, S, "INTERNAL_CALL_Set" N, "INTERNAL_CALL_Get" N, false)
#define PARTICLE_MODULE_PROBE_IntFlag(S, N, Member) AddPair<ParticleModuleRules::IntFlagRule<Member>>(probes, S, "Set" N, "Get" N, false)
#define PARTICLE_MODULE_PROBE_Curve(S, N, Member)                                                          \
    AddPair<ParticleModuleRules::CurveRule<Member>>(probes, S, "Set" N, "Get" N, true);                                             \
    AddPair<MultiplierRule<ParticleModuleRules::CurveRule<Member>>>(probes, S, "Set" N "Multiplier", "Get" N "Multiplier", false)
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.inc"
#undef PARTICLE_MODULE_PROBE_Curve
#undef PARTICLE_MODULE_PROBE_IntFlag
#undef PARTICLE_MODULE_PROBE_Range
#undef PARTICLE_MODULE_PROBE_Vector
#undef PARTICLE_MODULE_PROBE_Gradient
#undef PARTICLE_MODULE_PROBE_Plain
#undef PARTICLE_MODULE_PROBE_Enabled
#undef PARTICLE_MODULE_ROW
#undef PARTICLE_SCRIPT_CALL
    return probes;
}
// The serialized name of each setting a record transfers, by the setting's address.
struct SettingNameRecorder
{
    std::map<const void*, std::string> names;
    std::string first;
    template <typename T>
    void Transfer(T& value, const char* name)
    {
        names.emplace(&value, name);
        if (first.empty())
            first = name;
    }
    void Align() {}
};

template <typename Module>
constexpr bool kShapesOverLifetimeOrSpeed =
    std::is_same_v<Module, VelocityModule> || std::is_same_v<Module, ClampVelocityModule> ||
    std::is_same_v<Module, InheritVelocityModule> || std::is_same_v<Module, ForceModule> ||
    std::is_same_v<Module, ExternalForcesModule> || std::is_same_v<Module, NoiseModule> ||
    std::is_same_v<Module, SizeModule> || std::is_same_v<Module, SizeBySpeedModule> ||
    std::is_same_v<Module, RotationModule> || std::is_same_v<Module, RotationBySpeedModule> ||
    std::is_same_v<Module, ColorModule> || std::is_same_v<Module, ColorBySpeedModule>;

// The serialized name a row writes: a member's, or for an enable row (which names its record)
// the record's first setting. Rows of other records, or of other kinds of argument, give none.
template <typename Module>
std::string SerializedNameOfRow(ParticleSystem& system)
{
    if constexpr (kShapesOverLifetimeOrSpeed<Module>)
    {
        SettingNameRecorder recorder;
        ParticleModuleRules::RecordOf<Module>(system).Transfer(recorder);
        return recorder.first;
    }
    else
        return {};
}
template <auto Member>
    requires std::is_member_object_pointer_v<decltype(Member)>
std::string SerializedNameOfRow(ParticleSystem& system)
{
    using Module = typename ParticleModuleRules::MemberOf<decltype(Member)>::Module;
    if constexpr (kShapesOverLifetimeOrSpeed<Module>)
    {
        Module& record = ParticleModuleRules::RecordOf<Module>(system);
        SettingNameRecorder recorder;
        record.Transfer(recorder);
        const auto it = recorder.names.find(&(record.*Member));
        return it == recorder.names.end() ? "(not transferred)" : it->second;
    }
    else
        return {};
}
template <auto... Arguments>
std::string SerializedNameOfRow(ParticleSystem&)
{
    return {};
}

// Struct and setting of every module row, with the serialized name it writes (empty for the
// records of other modules).
std::map<std::string, std::string> SerializedNamesOfRows(ParticleSystem& system)
{
    std::map<std::string, std::string> rows;
#define PARTICLE_SCRIPT_CALL(Name, Function)
#define PARTICLE_MODULE_ROW(Struct, Setting, Kind, ...) rows[#Struct "::" #Setting] = SerializedNameOfRow<__VA_ARGS__>(system);
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.inc"
#undef PARTICLE_MODULE_ROW
#undef PARTICLE_SCRIPT_CALL
    return rows;
}
} // namespace

class ParticleModuleCallsTest : public ParticleLiveFrameTest
{
protected:
    void SetUp() override
    {
        ParticleLiveFrameTest::SetUp();
        m_Previous = GetScriptingWrapperRuntime();
        GetScriptingWrapperRuntime().getWrapperNativeObject = [](ScriptingObjectPtr wrapper)
        { return reinterpret_cast<ModuleBox*>(wrapper)->native; };
    }
    void TearDown() override
    {
        GetScriptingWrapperRuntime() = m_Previous;
        ParticleLiveFrameTest::TearDown();
    }
    Self Wrap(ParticleSystem* system)
    {
        m_Boxes.push_back(ModuleBox{system});
        return reinterpret_cast<Self>(&m_Boxes.back());
    }

    ScriptingWrapperRuntime m_Previous;
    std::deque<ModuleBox> m_Boxes;
};

TEST_F(ParticleModuleCallsTest, SettersWaitAndMarkTheSystemEvenForTheStoredValueAndGettersDoNotWait)
{
    ParticleSystem* system = MakeQuiet("Modules");
    const Self self = Wrap(system);
    const std::vector<Probe> probes = ModuleProbes();
    ASSERT_GT(probes.size(), 100u);
    for (const Probe& probe : probes)
    {
        // Twice, so the second write stores the value already held.
        for (int pass = 0; pass < (probe.setter ? 2 : 1); ++pass)
        {
            GetTimeManager()->Update();
            ParticleSystem::BeginUpdateAll();
            ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight) << probe.name;
            system->GetState().externallyModified = false;
            probe.call(self);
            EXPECT_EQ(GetParticleSystemManager()->jobsInFlight, !probe.setter) << probe.name;
            EXPECT_EQ(system->GetState().externallyModified, probe.setter) << probe.name << " pass " << pass;
            ParticleSystem::EndUpdateAll();
        }
    }
}

TEST_F(ParticleModuleCallsTest, AScriptMadeModuleStructIsRefusedBySettersAndConvertingGettersAndReadsZeroElsewhere)
{
    for (const Probe& probe : ModuleProbes())
    {
        if (probe.refusesNull)
        {
            try
            {
                probe.call(nullptr);
                ADD_FAILURE() << probe.name << " raises";
            }
            catch (const ScriptingExceptionRaised& raised)
            {
                EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << probe.name;
                EXPECT_STREQ(raised.GetMessage().c_str(), ParticleModuleRules::kOwnModuleInstanceMessage) << probe.name;
            }
        }
        else
            EXPECT_NO_THROW(probe.call(nullptr)) << probe.name;
    }
    EXPECT_EQ(ModuleCall<int32_t (*)(Self)>("EmissionModule", "GetBurstCount")(nullptr), 0);
    EXPECT_EQ(ModuleCall<int32_t (*)(Self, ScriptingArrayPtr)>("EmissionModule", "GetBursts")(nullptr, nullptr), 0);
    EXPECT_NO_THROW(
        ModuleCall<void (*)(Self, ScriptingArrayPtr, int32_t)>("EmissionModule", "SetBursts")(nullptr, nullptr, 3));
}

TEST_F(ParticleModuleCallsTest, CurveAndGradientFormsReachTheRecordsThroughTheTable)
{
    ParticleSystem* system = MakeQuiet("Forms");
    const Self self = Wrap(system);
    using SetCurve = void (*)(Self, const MonoMinMaxCurve*);
    using GetCurve = void (*)(Self, MonoMinMaxCurve*);

    // Two constants −2 and 1: scalar 1, one-key curves −2 and 1, read back as −2 and 1.
    const MonoMinMaxCurve twoConstants{3, 7.0f, nullptr, nullptr, -2.0f, 1.0f};
    ModuleCall<SetCurve>("MainModule", "SetStartLifetime")(self, &twoConstants);
    const MinMaxCurve& lifetime = system->GetInitialModule().startLifetime;
    EXPECT_EQ(lifetime.GetScalar(), 1.0f);
    EXPECT_EQ(lifetime.GetRawMode(), 3);
    MonoMinMaxCurve read{};
    ModuleCall<GetCurve>("MainModule", "GetStartLifetime")(self, &read);
    EXPECT_EQ(read.mode, 3);
    EXPECT_FLOAT_EQ(read.minConstant, -2.0f);
    EXPECT_FLOAT_EQ(read.maxConstant, 1.0f);
    EXPECT_EQ(ModuleCall<float (*)(Self)>("MainModule", "GetStartLifetimeMultiplier")(self), 1.0f);

    // A multiplier on two constants scales both.
    ModuleCall<void (*)(Self, float)>("MainModule", "SetStartLifetimeMultiplier")(self, 3.0f);
    ModuleCall<GetCurve>("MainModule", "GetStartLifetime")(self, &read);
    EXPECT_FLOAT_EQ(read.minConstant, -6.0f);
    EXPECT_FLOAT_EQ(read.maxConstant, 3.0f);

    // Mode 1 with a null curve: constant 1 times the multiplier; size-over-lifetime's x multiplier
    // keeps the keys.
    const MonoMinMaxCurve nullCurve{1, 4.0f, nullptr, nullptr, 0.0f, 0.0f};
    ModuleCall<SetCurve>("SizeOverLifetimeModule", "SetX")(self, &nullCurve);
    ModuleCall<void (*)(Self, float)>("SizeOverLifetimeModule", "SetXMultiplier")(self, 3.0f);
    const MinMaxCurve& size = system->GetSizeModule().curve;
    EXPECT_EQ(size.GetRawMode(), 1);
    EXPECT_EQ(size.GetScalar(), 3.0f);
    EXPECT_FLOAT_EQ(size.Evaluate(0.5f, 0.5f), 3.0f);

    // Rotation over lifetime's z is its "curve" setting.
    const MonoMinMaxCurve spin{0, 0.0f, nullptr, nullptr, 0.0f, 2.0f};
    ModuleCall<SetCurve>("RotationOverLifetimeModule", "SetZ")(self, &spin);
    EXPECT_EQ(system->GetRotationModule().curve.GetScalar(), 2.0f);

    // Mode 0 read leaves the caller's curve fields and sets constantMin 0.
    const MonoMinMaxCurve constant{0, 0.0f, nullptr, nullptr, 5.0f, 2.5f};
    ModuleCall<SetCurve>("EmissionModule", "SetRateOverTime")(self, &constant);
    MonoMinMaxCurve caller{9, 8.0f, reinterpret_cast<ScriptingObjectPtr>(0x10), nullptr, 7.0f, 7.0f};
    ModuleCall<GetCurve>("EmissionModule", "GetRateOverTime")(self, &caller);
    EXPECT_EQ(caller.mode, 0);
    EXPECT_EQ(caller.multiplier, 8.0f);
    EXPECT_EQ(caller.minCurve, reinterpret_cast<ScriptingObjectPtr>(0x10));
    EXPECT_EQ(caller.minConstant, 0.0f);
    EXPECT_EQ(caller.maxConstant, 2.5f);

    // Start colour mode 0 (1, 0.5, 0, 2) stores 255, 128, 0, 255.
    const MonoMinMaxGradient colour{0, nullptr, nullptr, {}, {1.0f, 0.5f, 0.0f, 2.0f}};
    ModuleCall<void (*)(Self, const MonoMinMaxGradient*)>("MainModule", "SetStartColor")(self, &colour);
    const ColorRGBA32 stored = system->GetInitialModule().startColor.maxColor;
    EXPECT_EQ(stored.r, 255);
    EXPECT_EQ(stored.g, 128);
    EXPECT_EQ(stored.b, 0);
    EXPECT_EQ(stored.a, 255);

    // Plain values are stored unchanged; the box crosses as one vector.
    ModuleCall<void (*)(Self, float)>("ShapeModule", "SetRadius")(self, -4.0f);
    EXPECT_EQ(system->GetShapeModule().radius, -4.0f);
    const Vector3f box(1.0f, -2.0f, 3.0f);
    ModuleCall<void (*)(Self, const Vector3f*)>("ShapeModule", "INTERNAL_CALL_SetBox")(self, &box);
    Vector3f readBox;
    ModuleCall<void (*)(Self, Vector3f*)>("ShapeModule", "INTERNAL_CALL_GetBox")(self, &readBox);
    EXPECT_EQ(readBox, box);
}

TEST_F(ParticleModuleCallsTest, TheLifetimeAndSpeedModulesHaveEveryCallOnTheSettingItNames)
{
    // Each module's calls as listed for scripts, with the serialized setting each one writes.
    const std::map<std::string, std::string> expected = {
        {"VelocityOverLifetimeModule::Enabled", "enabled"}, {"VelocityOverLifetimeModule::X", "x"},
        {"VelocityOverLifetimeModule::Y", "y"}, {"VelocityOverLifetimeModule::Z", "z"},
        {"VelocityOverLifetimeModule::WorldSpace", "inWorldSpace"},
        {"LimitVelocityOverLifetimeModule::Enabled", "enabled"}, {"LimitVelocityOverLifetimeModule::X", "x"},
        {"LimitVelocityOverLifetimeModule::Y", "y"}, {"LimitVelocityOverLifetimeModule::Z", "z"},
        {"LimitVelocityOverLifetimeModule::Magnitude", "magnitude"},
        {"LimitVelocityOverLifetimeModule::Dampen", "dampen"},
        {"LimitVelocityOverLifetimeModule::SeparateAxes", "separateAxis"},
        {"LimitVelocityOverLifetimeModule::WorldSpace", "inWorldSpace"},
        {"InheritVelocityModule::Enabled", "enabled"}, {"InheritVelocityModule::Mode", "m_Mode"},
        {"InheritVelocityModule::Curve", "m_Curve"},
        {"ForceOverLifetimeModule::Enabled", "enabled"}, {"ForceOverLifetimeModule::X", "x"},
        {"ForceOverLifetimeModule::Y", "y"}, {"ForceOverLifetimeModule::Z", "z"},
        {"ForceOverLifetimeModule::WorldSpace", "inWorldSpace"},
        {"ForceOverLifetimeModule::Randomized", "randomizePerFrame"},
        {"ExternalForcesModule::Enabled", "enabled"}, {"ExternalForcesModule::Multiplier", "multiplier"},
        {"NoiseModule::Enabled", "enabled"}, {"NoiseModule::SeparateAxes", "separateAxes"},
        {"NoiseModule::StrengthX", "strength"}, {"NoiseModule::StrengthY", "strengthY"},
        {"NoiseModule::StrengthZ", "strengthZ"}, {"NoiseModule::Frequency", "frequency"},
        {"NoiseModule::Damping", "damping"}, {"NoiseModule::OctaveCount", "octaves"},
        {"NoiseModule::OctaveMultiplier", "octaveMultiplier"}, {"NoiseModule::OctaveScale", "octaveScale"},
        {"NoiseModule::Quality", "quality"}, {"NoiseModule::ScrollSpeed", "scrollSpeed"},
        {"NoiseModule::RemapEnabled", "remapEnabled"}, {"NoiseModule::RemapX", "remap"},
        {"NoiseModule::RemapY", "remapY"}, {"NoiseModule::RemapZ", "remapZ"},
        {"SizeOverLifetimeModule::Enabled", "enabled"}, {"SizeOverLifetimeModule::X", "curve"},
        {"SizeOverLifetimeModule::Y", "y"}, {"SizeOverLifetimeModule::Z", "z"},
        {"SizeOverLifetimeModule::SeparateAxes", "separateAxes"},
        {"SizeBySpeedModule::Enabled", "enabled"}, {"SizeBySpeedModule::X", "curve"},
        {"SizeBySpeedModule::Y", "y"}, {"SizeBySpeedModule::Z", "z"},
        {"SizeBySpeedModule::SeparateAxes", "separateAxes"}, {"SizeBySpeedModule::Range", "range"},
        {"RotationOverLifetimeModule::Enabled", "enabled"}, {"RotationOverLifetimeModule::X", "x"},
        {"RotationOverLifetimeModule::Y", "y"}, {"RotationOverLifetimeModule::Z", "curve"},
        {"RotationOverLifetimeModule::SeparateAxes", "separateAxes"},
        {"RotationBySpeedModule::Enabled", "enabled"}, {"RotationBySpeedModule::X", "x"},
        {"RotationBySpeedModule::Y", "y"}, {"RotationBySpeedModule::Z", "curve"},
        {"RotationBySpeedModule::SeparateAxes", "separateAxes"}, {"RotationBySpeedModule::Range", "range"},
        {"ColorOverLifetimeModule::Enabled", "enabled"}, {"ColorOverLifetimeModule::Color", "gradient"},
        {"ColorBySpeedModule::Enabled", "enabled"}, {"ColorBySpeedModule::Color", "gradient"},
        {"ColorBySpeedModule::Range", "range"},
    };
    ParticleSystem* system = MakeQuiet("Names");
    std::map<std::string, std::string> rows = SerializedNamesOfRows(*system);
    std::erase_if(rows, [](const auto& row) { return row.second.empty(); });
    EXPECT_EQ(rows, expected);
}

TEST_F(ParticleModuleCallsTest, RangesAreStoredUnchangedDampingReadsAsAnIntAndMultipliersScaleBothConstants)
{
    ParticleSystem* system = MakeQuiet("Exceptions");
    const Self self = Wrap(system);

    // A reversed speed range is stored as given (the check after loading is not applied).
    const Vector2f reversed(5.0f, 1.0f);
    ModuleCall<void (*)(Self, const Vector2f*)>("ColorBySpeedModule", "INTERNAL_CALL_SetRange")(self, &reversed);
    EXPECT_EQ(system->GetColorBySpeedModule().range, reversed);
    Vector2f read(0.0f, 0.0f);
    ModuleCall<void (*)(Self, Vector2f*)>("ColorBySpeedModule", "INTERNAL_CALL_GetRange")(self, &read);
    EXPECT_EQ(read, reversed);

    // Damping crosses in as a byte and out as an int 0 or 1.
    const auto setDamping = ModuleCall<void (*)(Self, uint8_t)>("NoiseModule", "SetDamping");
    const auto getDamping = ModuleCall<int32_t (*)(Self)>("NoiseModule", "GetDamping");
    for (const auto& [byte, want] : {std::pair<uint8_t, int32_t>{7, 1}, {0, 0}, {255, 1}})
    {
        setDamping(self, byte);
        EXPECT_EQ(getDamping(self), want) << int(byte);
        EXPECT_EQ(system->GetNoiseModule().damping, want == 1);
    }

    // Two constants -2 and 4 hold the scalar 4; a multiplier of 2 halves both constants read back.
    using GetCurve = void (*)(Self, MonoMinMaxCurve*);
    const MonoMinMaxCurve twoConstants{3, 1.0f, nullptr, nullptr, -2.0f, 4.0f};
    ModuleCall<void (*)(Self, const MonoMinMaxCurve*)>("ForceOverLifetimeModule", "SetX")(self, &twoConstants);
    EXPECT_EQ(ModuleCall<float (*)(Self)>("ForceOverLifetimeModule", "GetXMultiplier")(self), 4.0f);
    ModuleCall<void (*)(Self, float)>("ForceOverLifetimeModule", "SetXMultiplier")(self, 2.0f);
    MonoMinMaxCurve curve{};
    ModuleCall<GetCurve>("ForceOverLifetimeModule", "GetX")(self, &curve);
    EXPECT_EQ(curve.mode, 3);
    EXPECT_FLOAT_EQ(curve.minConstant, -1.0f);
    EXPECT_FLOAT_EQ(curve.maxConstant, 2.0f);
    EXPECT_EQ(system->GetForceModule().x.GetRawMode(), 3);

    // An inheritance mode outside the two is stored as given (the module reads it safely).
    ModuleCall<void (*)(Self, int32_t)>("InheritVelocityModule", "SetMode")(self, 7);
    EXPECT_EQ(ModuleCall<int32_t (*)(Self)>("InheritVelocityModule", "GetMode")(self), 7);
}

// The module-struct script calls entered natively through the one call table, with wrappers of a
// test double (a box holding its native system): the probes are generated from the table's own
// rows, so every module setter is checked to wait for the frame's jobs and mark the system, and
// every getter not to wait; a script-made module struct (null system) is refused by setters and
// converting getters and reads as 0 elsewhere; curve and gradient script forms reach the records;
// the lifetime and speed modules' rows are matched, through the records' own transfers, against
// the serialized setting each call is listed with.
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Bindings/ParticleModuleCallRules.h"
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
using Self = ScriptingObjectPtr;

// The native field is the only member the readers need: Wrap hands out the address of a box as a
// ScriptingObjectPtr, and the setters' common path copies a pointer from that address plus the
// installed offset. The two agree because SetUp passes offsetof(ModuleBox, native).
struct ModuleBox
{
    // Held as an Object pointer because ReadySetterSystem copies these bytes into an Object
    // pointer and casts down from there. Null stands for a wrapper whose object is gone.
    Object* native = nullptr;
};

// Finds a call the way a script binding would, by its full name in the table, so a probe also
// proves that the row is registered under that name. The table stores untyped pointers, so
// Function must be the exact signature of the registered function; nothing checks it here.
template <typename Function>
Function ModuleCall(const std::string& structName, const std::string& call)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetParticleSystemInternalCalls(count);
    // For example, ShapeModule and SetRadius give a name that ends in
    // ParticleSystem/ShapeModule::SetRadius.
    const std::string full = "NimboEngine.ParticleSystem/" + structName + "::" + call;
    // A linear search in which the first equal name wins. The stored pointer is const void, and
    // reinterpret_cast cannot drop const, hence the const_cast before it.
    for (size_t i = 0; i < count; ++i)
        if (full == calls[i].name)
            return reinterpret_cast<Function>(const_cast<void*>(calls[i].function));
    // ADD_FAILURE records the failure under the name that was looked up and does not leave the
    // function, so a null pointer is still returned.
    ADD_FAILURE() << "no call " << full;
    return nullptr;
}

// One call of a row: its name, whether it writes, whether it refuses a null system, and a call
// with a neutral argument; whether a write marks the system and the message a null system raises.
// The call is a plain function of the probe's struct and call names: one std::function per row's
// two calls made this file take half its test program's compile time.
struct Probe
{
    // Struct and call joined by two colons, used to tell the probes apart in failure messages; the
    // lookup itself uses s, set and get.
    std::string name;
    // Also decides what the job test expects after the call: jobs no longer in flight for a
    // setter, still in flight for a getter.
    bool setter;
    // When false, the call must return normally for a null system, and for a null self the lambdas
    // that read a value also compare it with zero.
    bool refusesNull;
    // A captureless lambda converts to this plain pointer. It receives the probe itself because it
    // can capture nothing, and reads the names it needs from there.
    void (*run)(const Probe&, Self);
    // The default reads setter, which works only because setter is declared, and so initialized,
    // before this member. Rows that write without marking the system pass false explicitly.
    bool marks = setter;
    // The slot and sub-emitter probes replace this with an empty text, since their calls raise the
    // plain null-reference error, which carries no message.
    std::string nullMessage = ParticleModuleRules::kOwnModuleInstanceMessage;
    // The names handed to ModuleCall. A probe leaves out the ones its lambda does not use: a slot
    // getter has no set, and the sub-emitter count spells its call name itself.
    std::string s{}, set{}, get{};

    void call(Self self) const { run(*this, self); }
};

// Arguments for the setters that take a pointer. They are at namespace scope so that the
// captureless lambdas can reach them. This one is mode 3, two constants 0.5 and 1, with no curve
// objects to resolve.
MonoMinMaxCurve s_Curve{3, 1.0f, nullptr, nullptr, 0.5f, 1.0f};
// Mode 0, one constant colour, so both gradient references can stay null.
MonoMinMaxGradient s_Gradient{0, nullptr, nullptr, {}, {1.0f, 1.0f, 1.0f, 1.0f}};
Vector3f s_Vector(1.0f, 2.0f, 3.0f);
Vector2f s_Range(1.0f, 2.0f);

// Adds the setter probe and the getter probe of one rule. Rule serves only for its signatures:
// they choose the argument to pass and the type to cast the table entry to, while the function
// that runs is the one the table holds under that name.
template <typename Rule>
void AddPair(std::vector<Probe>& probes, const std::string& s, const std::string& set, const std::string& get,
             bool getterRefuses)
{
    using SetFn = decltype(&Rule::Set);
    using GetFn = decltype(&Rule::Get);
    // The setters of these rows all refuse a null system, so refusesNull is fixed here, while the
    // getter's answer comes from the caller.
    probes.push_back({.name = s + "::" + set,
                      .setter = true,
                      .refusesNull = true,
                      .run =
                          [](const Probe& p, Self self)
                      {
                          // The branch is chosen at compile time from the setter's signature.
                          // Pointer arguments get one of the shared samples; a setter that takes
                          // its argument by value falls through to the last branch.
                          if constexpr (std::is_same_v<SetFn, void (*)(Self, const MonoMinMaxCurve*)>)
                              ModuleCall<SetFn>(p.s, p.set)(self, &s_Curve);
                          else if constexpr (std::is_same_v<SetFn, void (*)(Self, const MonoMinMaxGradient*)>)
                              ModuleCall<SetFn>(p.s, p.set)(self, &s_Gradient);
                          else if constexpr (std::is_same_v<SetFn, void (*)(Self, const Vector3f*)>)
                              ModuleCall<SetFn>(p.s, p.set)(self, &s_Vector);
                          else if constexpr (std::is_same_v<SetFn, void (*)(Self, const Vector2f*)>)
                              ModuleCall<SetFn>(p.s, p.set)(self, &s_Range);
                          else
                          {
                              // The value read back, so the system keeps playing as set up.
                              using Value = std::invoke_result_t<GetFn, Self>;
                              // A null self skips the read, so the setter is handed a zero value
                              // and is itself what must refuse. A wrapper with a cleared native
                              // field does reach the getter, which answers zero without raising,
                              // and the setter then raises.
                              const Value value =
                                  self != nullptr ? ModuleCall<GetFn>(p.s, p.get)(self) : Value{};
                              // Value is the getter's type, which may differ from the setter's
                              // parameter and is converted here. Noise damping, for example, reads
                              // as an int 0 or 1 and is written as a byte.
                              ModuleCall<SetFn>(p.s, p.set)(self, value);
                          }
                      },
                      .s = s,
                      .set = set,
                      .get = get});
    // getterRefuses is true for the curve and gradient forms, whose getters go through
    // ConvertingGetterSystem, and false for getters that answer zero.
    probes.push_back({.name = s + "::" + get,
                      .setter = false,
                      .refusesNull = getterRefuses,
                      .run =
                          [](const Probe& p, Self self)
                      {
                          if constexpr (std::is_same_v<GetFn, void (*)(Self, MonoMinMaxCurve*)>)
                          {
                              // Only a destination for the call: what matters here is whether the
                              // getter waits, marks or raises. The values that come back are
                              // checked in the tests of the curve forms.
                              MonoMinMaxCurve out{};
                              ModuleCall<GetFn>(p.s, p.get)(self, &out);
                          }
                          else if constexpr (std::is_same_v<GetFn, void (*)(Self, MonoMinMaxGradient*)>)
                          {
                              MonoMinMaxGradient out{};
                              ModuleCall<GetFn>(p.s, p.get)(self, &out);
                          }
                          else if constexpr (std::is_same_v<GetFn, void (*)(Self, Vector3f*)>)
                          {
                              // Filled with nines first, so that zeros after a call with a null
                              // self can only have been written by the getter and not left over
                              // from the declaration.
                              Vector3f out(9.0f, 9.0f, 9.0f);
                              ModuleCall<GetFn>(p.s, p.get)(self, &out);
                              if (self == nullptr)
                              {
                                  EXPECT_EQ(out, Vector3f(0.0f, 0.0f, 0.0f)) << p.get;
                              }
                          }
                          else if constexpr (std::is_same_v<GetFn, void (*)(Self, Vector2f*)>)
                          {
                              // Preset to nines for the same reason as the vector above.
                              Vector2f out(9.0f, 9.0f);
                              ModuleCall<GetFn>(p.s, p.get)(self, &out);
                              if (self == nullptr)
                              {
                                  EXPECT_EQ(out, Vector2f(0.0f, 0.0f)) << p.get;
                              }
                          }
                          else
                          {
                              // The zero of the returned type is expected for a null self: 0, 0.0
                              // or a null wrapper, according to the row.
                              const auto value = ModuleCall<GetFn>(p.s, p.get)(self);
                              if (self == nullptr)
                              {
                                  EXPECT_EQ(value, decltype(value){}) << p.get;
                              }
                          }
                      },
                      .s = s,
                      .set = set,
                      .get = get});
}

// A fixed list's pair: written past its end and read before its start; both refuse a null system
// with the plain error.
template <typename Rule, bool Marks>
void AddSlotPair(std::vector<Probe>& probes, const std::string& s, const std::string& setting)
{
    using SetFn = decltype(&Rule::Set);
    using GetFn = decltype(&Rule::Get);
    // The table row gives one word, so Plane becomes SetPlane and GetPlane.
    const std::string set = "Set" + setting, get = "Get" + setting;
    // For a wrapper whose native field is cleared, the read inside the lambda raises before the
    // write is reached. SlotRule resolves the system the same way in both, so the error is the
    // plain one either way.
    probes.push_back({.name = s + "::" + set,
                      .setter = true,
                      .refusesNull = true,
                      .run =
                          [](const Probe& p, Self self)
                      {
                          // The reference read back, so the system keeps what it was set up with.
                          const Self held =
                              self != nullptr ? ModuleCall<GetFn>(p.s, p.get)(self, 9) : nullptr;
                          // Index 9 is clamped to the last slot in the read and in the write, so
                          // with six slots both act on slot 5 and the list ends up as it was.
                          ModuleCall<SetFn>(p.s, p.set)(self, 9, held);
                      },
                      .marks = Marks,
                      .nullMessage = "",
                      .s = s,
                      .set = set,
                      .get = get});
    // Index -3 is clamped to slot 0, so the read must neither raise nor wait on account of its
    // index.
    probes.push_back({.name = s + "::" + get,
                      .setter = false,
                      .refusesNull = true,
                      .run = [](const Probe& p, Self self) { ModuleCall<GetFn>(p.s, p.get)(self, -3); },
                      .marks = false,
                      .nullMessage = "",
                      .s = s,
                      .get = get});
}

// Gives a curve rule's multiplier calls the Set and Get names that AddPair takes its signatures
// from. The argument, though called Member, is a CurveRule. With a float by value on both sides,
// the probe takes the branch that reads the multiplier and writes it back.
template <typename Member>
struct MultiplierRule
{
    static void Set(Self self, float value) { Member::SetMultiplier(self, value); }
    static float Get(Self self) { return Member::GetMultiplier(self); }
};

// The sub-emitter list's calls: writes wait without marking the system, reads do not wait, and a
// null system raises the plain error (the count reads 0). They act on the first entry, which the
// system under test holds.
void AddSubEmitterProbes(std::vector<Probe>& probes)
{
    // These calls are probed by hand because their signatures carry a list index, which AddPair
    // does not handle.
    const std::string s = "SubEmittersModule";
    using SetInt = void (*)(Self, int32_t, int32_t);
    using GetInt = int32_t (*)(Self, int32_t);
    using SetSystem = void (*)(Self, int32_t, Self);
    using GetSystem = Self (*)(Self, int32_t);
    // Type and Properties share one signature, an int at an index, so one loop covers four calls,
    // from SetSubEmitterType to GetSubEmitterProperties.
    for (const char* field : {"Type", "Properties"})
    {
        const std::string set = std::string("SetSubEmitter") + field, get = std::string("GetSubEmitter") + field;
        probes.push_back({.name = s + "::" + set,
                          .setter = true,
                          .refusesNull = true,
                          .run =
                              [](const Probe& p, Self self)
                          {
                              // Reads entry 0 and writes the same value back, so repeated probes
                              // leave the entry as it is. With a null self the read is skipped,
                              // because it would raise before the setter was tried.
                              const int32_t held =
                                  self != nullptr ? ModuleCall<GetInt>(p.s, p.get)(self, 0) : 0;
                              ModuleCall<SetInt>(p.s, p.set)(self, 0, held);
                          },
                          .marks = false,
                          .nullMessage = "",
                          .s = s,
                          .set = set,
                          .get = get});
        probes.push_back({.name = s + "::" + get,
                          .setter = false,
                          .refusesNull = true,
                          .run = [](const Probe& p, Self self) { ModuleCall<GetInt>(p.s, p.get)(self, 0); },
                          .marks = false,
                          .nullMessage = "",
                          .s = s,
                          .get = get});
    }
    // The indexed form and the three typed forms all take an index and a system, so they share one
    // probe shape.
    for (const char* kind : {"SubEmitterSystem", "Birth", "Collision", "Death"})
    {
        const std::string set = std::string("Set") + kind, get = std::string("Get") + kind;
        probes.push_back({.name = s + "::" + set,
                          .setter = true,
                          .refusesNull = true,
                          .run =
                              [](const Probe& p, Self self)
                          {
                              // The emitter is read through the plain index, not through the
                              // getter of the same kind. A kind with no entry reads as null, and
                              // the setter would then be given null in place of a system.
                              const Self held =
                                  self != nullptr ? ModuleCall<GetSystem>(p.s, "GetSubEmitterSystem")(self, 0)
                                                  : nullptr;
                              ModuleCall<SetSystem>(p.s, p.set)(self, 0, held);
                          },
                          .marks = false,
                          .nullMessage = "",
                          .s = s,
                          .set = set,
                          .get = get});
        probes.push_back(
            {.name = s + "::" + get,
             .setter = false,
             .refusesNull = true,
             .run = [](const Probe& p, Self self) { ModuleCall<GetSystem>(p.s, p.get)(self, 0); },
             .marks = false,
             .nullMessage = "",
             .s = s,
             .get = get});
    }
    // The one call of this group that accepts a null system. Its lambda expects 0 for a null self,
    // and no exception may leave it.
    probes.push_back({.name = s + "::GetSubEmittersCount",
                      .setter = false,
                      .refusesNull = false,
                      .run =
                          [](const Probe& p, Self self)
                      {
                          const int32_t count =
                              ModuleCall<int32_t (*)(Self)>(p.s, "GetSubEmittersCount")(self);
                          if (self == nullptr)
                          {
                              EXPECT_EQ(count, 0);
                          }
                      },
                      .marks = false,
                      .nullMessage = "",
                      .s = s});
}

// The probes of every module row of the table.
std::vector<Probe> ModuleProbes()
{
    // The table file is included with its macros defined to emit AddPair and AddSlotPair
    // statements, so a row added to the table gets its probes without a change here.
    std::vector<Probe> probes;
// Entries that are not module rows expand to nothing and get no probe.
#define PARTICLE_SCRIPT_CALL(Name, Function)
// Kind is pasted into a macro name, so a row of a kind with no probe macro below does not compile.
// Struct and Setting become string literals, which lets the macros build names by placing literals
// side by side: "Set" N with N "Radius" is "SetRadius".
#define PARTICLE_MODULE_ROW(Struct, Setting, Kind, ...) PARTICLE_MODULE_PROBE_##Kind(#Struct, #Setting, __VA_ARGS__);
// An enable row names a record type, not a member, and its calls have fixed names, so N is not
// used.
#define PARTICLE_MODULE_PROBE_Enabled(S, N, Module) AddPair<ParticleModuleRules::EnabledRule<Module>>(probes, S, "SetEnabled", "GetEnabled", false)
#define PARTICLE_MODULE_PROBE_Plain(S, N, Member) AddPair<ParticleModuleRules::PlainRule<Member>>(probes, S, "Set" N, "Get" N, false)
#define PARTICLE_MODULE_PROBE_Gradient(S, N, Member) AddPair<ParticleModuleRules::GradientRule<Member>>(probes, S, "Set" N, "Get" N, true)
// Three member pointers arrive as separate macro arguments, hence the variadic form. Vector and
// range calls pass their value by pointer and are registered with the INTERNAL_CALL_ prefix.
#define PARTICLE_MODULE_PROBE_Vector(S, N, ...)                                                            \
    AddPair<ParticleModuleRules::VectorRule<__VA_ARGS__>>(probes, S, "INTERNAL_CALL_Set" N, "INTERNAL_CALL_Get" N, false)
#define PARTICLE_MODULE_PROBE_Range(S, N, Member)                                                          \
    AddPair<ParticleModuleRules::RangeRule<Member>>(probes, S, "INTERNAL_CALL_Set" N, "INTERNAL_CALL_Get" N, false)
#define PARTICLE_MODULE_PROBE_IntFlag(S, N, Member) AddPair<ParticleModuleRules::IntFlagRule<Member>>(probes, S, "Set" N, "Get" N, false)
// One curve row yields four probes. For StartLifetime they are the Set and Get of the curve and
// the Set and Get of StartLifetimeMultiplier. The two getters differ on a null system: the curve
// getter refuses, the multiplier getter answers 0.
#define PARTICLE_MODULE_PROBE_Curve(S, N, Member)                                                          \
    AddPair<ParticleModuleRules::CurveRule<Member>>(probes, S, "Set" N, "Get" N, true);                                             \
    AddPair<MultiplierRule<ParticleModuleRules::CurveRule<Member>>>(probes, S, "Set" N "Multiplier", "Get" N "Multiplier", false)
// The arguments are the system's getter, its setter and the bound function, passed on unchanged to
// AccessorRule.
#define PARTICLE_MODULE_PROBE_Accessor(S, N, ...)                                                          \
    AddPair<ParticleModuleRules::AccessorRule<__VA_ARGS__>>(probes, S, "Set" N, "Get" N, false)
#define PARTICLE_MODULE_PROBE_Object(S, N, ...)                                                            \
    AddPair<ParticleModuleRules::ObjectRule<__VA_ARGS__>>(probes, S, "Set" N, "Get" N, false)
// The arguments are the member, the type it is written in and, where it differs, the type it is
// read in.
#define PARTICLE_MODULE_PROBE_As(S, N, ...)                                                                \
    AddPair<ParticleModuleRules::ConvertedRule<__VA_ARGS__>>(probes, S, "Set" N, "Get" N, false)
// Marks goes both to the rule and to the probe, so the probe expects exactly what the row declares
// about marking the system.
#define PARTICLE_MODULE_PROBE_Slot(S, N, Member, Marks)                                                    \
    AddSlotPair<ParticleModuleRules::SlotRule<Member, Marks>, Marks>(probes, S, N)
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.inc"
#undef PARTICLE_MODULE_PROBE_Slot
#undef PARTICLE_MODULE_PROBE_As
#undef PARTICLE_MODULE_PROBE_Object
#undef PARTICLE_MODULE_PROBE_Accessor
#undef PARTICLE_MODULE_PROBE_Curve
#undef PARTICLE_MODULE_PROBE_IntFlag
#undef PARTICLE_MODULE_PROBE_Range
#undef PARTICLE_MODULE_PROBE_Vector
#undef PARTICLE_MODULE_PROBE_Gradient
#undef PARTICLE_MODULE_PROBE_Plain
#undef PARTICLE_MODULE_PROBE_Enabled
#undef PARTICLE_MODULE_ROW
#undef PARTICLE_SCRIPT_CALL
    // Appended after the rows. They need a system whose sub-emitter list has an entry 0, which the
    // job test adds before it runs the probes.
    AddSubEmitterProbes(probes);
    return probes;
}
// The records whose rows are matched against their serialized settings, in two groups: the
// lifetime and speed modules (1) and the collision, trigger, sub-emitter, sheet, light and trail
// modules (2).
template <typename Module>
constexpr int kRecordGroup =
    std::is_same_v<Module, VelocityModule> || std::is_same_v<Module, ClampVelocityModule> ||
            std::is_same_v<Module, InheritVelocityModule> || std::is_same_v<Module, ForceModule> ||
            std::is_same_v<Module, ExternalForcesModule> || std::is_same_v<Module, NoiseModule> ||
            std::is_same_v<Module, SizeModule> || std::is_same_v<Module, SizeBySpeedModule> ||
            std::is_same_v<Module, RotationModule> || std::is_same_v<Module, RotationBySpeedModule> ||
            std::is_same_v<Module, ColorModule> || std::is_same_v<Module, ColorBySpeedModule>
        ? 1
    : std::is_same_v<Module, CollisionModule> || std::is_same_v<Module, TriggerModule> ||
            std::is_same_v<Module, SubModule> || std::is_same_v<Module, UVModule> ||
            std::is_same_v<Module, LightsModule> || std::is_same_v<Module, TrailModule>
        ? 2
        : 0;

// The serialized name of each top-level setting a record transfers, by its byte offset in the
// record (the type tree of the record's own transfer).
template <typename Module>
std::map<int32_t, std::string> SettingNamesByOffset(Module& record)
{
    // Runs the record's own transfer in a mode that builds a type tree instead of moving data. The
    // names are thus the ones the record really serializes under, and a renamed setting shows up
    // without a second list to maintain.
    TypeTree tree;
    // The address and size of the record are passed so that the nodes carry byte offsets within
    // it, which is what the map is keyed by.
    TypeTreeTransfer transfer(tree, 0, &record, sizeof(Module));
    transfer.Transfer(record, "Base");
    std::map<int32_t, std::string> names;
    TypeTreeIterator node = tree.Root();
    // The root may be the node named Base or a node above it. Stepping down in the second case
    // makes the loop below see the record's settings either way.
    if (std::string(node.Name()) != "Base")
        node = node.Children();
    // Only direct children are visited, so the fields inside a curve do not appear as settings of
    // their own. If two children share an offset, emplace keeps the first.
    for (TypeTreeIterator child = node.Children(); child; child = child.Next())
        names.emplace(child.ByteOffset(), child.Name());
    // Ordered by offset, which the enable overload relies on when it takes the first element.
    return names;
}

// The serialized name a row writes: a member's (a list's first slot), or for an enable row (which
// names its record) the record's first setting. Rows of other records, or of other kinds of
// argument, give none.
template <typename Module>
std::string SerializedNameOfRow(ParticleSystem& system, int group)
{
    // Group 0 is settled at compile time, so no transfer code is instantiated for records that
    // neither group covers.
    if constexpr (kRecordGroup<Module> != 0)
    {
        // An empty name means that the row is not part of this comparison; the tests erase such
        // rows before comparing.
        if (kRecordGroup<Module> != group)
            return {};
        // An enable row gives no member to look up, so the setting at the lowest offset is taken.
        // The expected tables list it as "enabled", and a record whose first setting is another
        // one would fail there.
        const std::map<int32_t, std::string> names = SettingNamesByOffset(ParticleModuleRules::RecordOf<Module>(system));
        return names.empty() ? "(none)" : names.begin()->second;
    }
    else
        return {};
}
// Chosen when a row's first argument points to a data member. A pointer to a member function, as
// an accessor row has, fails the constraint and is taken by the overload with the argument pack
// below.
template <auto Member>
    requires std::is_member_object_pointer_v<decltype(Member)>
std::string SerializedNameOfRow(ParticleSystem& system, int group)
{
    using Module = typename ParticleModuleRules::MemberOf<decltype(Member)>::Module;
    // Module is deduced from the member pointer, so the row needs no separate mention of its
    // record.
    if constexpr (kRecordGroup<Module> != 0)
    {
        if (kRecordGroup<Module> != group)
            return {};
        // The record inside the live system is used, since the offset is measured between two real
        // addresses.
        Module& record = ParticleModuleRules::RecordOf<Module>(system);
        const std::map<int32_t, std::string> names = SettingNamesByOffset(record);
        // The distance in bytes from the record to the member. For an array member this is the
        // address of element 0, which is why a plane list is matched to plane0.
        const auto offset = static_cast<int32_t>(reinterpret_cast<const char*>(&(record.*Member)) -
                                                 reinterpret_cast<const char*>(&record));
        const auto it = names.find(offset);
        // A member the transfer does not mention gives a text that is not empty, so the row
        // survives the erase in the tests and shows up as a difference.
        return it == names.end() ? "(not transferred)" : it->second;
    }
    else
        return {};
}
// Takes rows whose first argument is a value other than a data member pointer. The empty name
// drops them from the comparison.
template <auto... Arguments>
std::string SerializedNameOfRow(ParticleSystem&, int)
{
    return {};
}

// Struct and setting of every module row, with the serialized name it writes (empty for the
// records of other modules).
std::map<std::string, std::string> SerializedNamesOfRows(ParticleSystem& system, int group)
{
    // Keyed by struct and setting, such as NoiseModule::Damping, without Set or Get, because both
    // calls of a row act on the same member.
    std::map<std::string, std::string> rows;
#define PARTICLE_SCRIPT_CALL(Name, Function)
// Picks the first of a row's arguments, the one that names the member or the record. The extra 0
// at the use below gives the variadic part something to bind to when a row has a single argument.
#define PARTICLE_MODULE_FIRST(First, ...) First
// The first argument may be a type, a data member pointer or some other value, and overload
// resolution on SerializedNameOfRow sorts the three cases out.
#define PARTICLE_MODULE_ROW(Struct, Setting, Kind, ...)                                                    \
    rows[#Struct "::" #Setting] = SerializedNameOfRow<PARTICLE_MODULE_FIRST(__VA_ARGS__, 0)>(system, group);
#include "Runtime/ParticleSystem/Bindings/ParticleSystemBindings.inc"
#undef PARTICLE_MODULE_ROW
#undef PARTICLE_MODULE_FIRST
#undef PARTICLE_SCRIPT_CALL
    return rows;
}

} // namespace

// Puts a wrapper reader for ModuleBox in place around each test. With the host's reader installed,
// plain setters may take their common path; InstallOwnReader makes the same calls go through the
// checked path.
class ParticleModuleCallsTest : public ParticleLiveFrameTest
{
protected:
    void SetUp() override
    {
        ParticleLiveFrameTest::SetUp();
        // Copied before the box reader is installed. Taken afterwards, the copy would hold the
        // test's own reader, and TearDown would leave that behind for whatever runs next.
        m_Previous = GetScriptingWrapperRuntime();
        // The host's reader, as the player installs it (the setters' common case reads it inline).
        InstallScriptingWrapperNativeOffset(GetScriptingWrapperRuntime(), offsetof(ModuleBox, native));
    }
    // A reader of a test double's own, which the setters must also ask.
    static void InstallOwnReader()
    {
        // ReadySetterSystem compares this function pointer with the host's reader. Any other
        // function makes it answer null, so a plain setter falls back to SetChecked and resolves
        // the wrapper through this lambda. The change lasts until TearDown.
        GetScriptingWrapperRuntime().getWrapperNativeObject = [](ScriptingObjectPtr wrapper)
        { return reinterpret_cast<ModuleBox*>(wrapper)->native; };
    }
    void TearDown() override
    {
        // Puts back the whole structure, which undoes both the reader and the field offset.
        GetScriptingWrapperRuntime() = m_Previous;
        ParticleLiveFrameTest::TearDown();
    }
    // Makes a wrapper for the object; a null object gives the wrapper of a destroyed one. The
    // object does not learn of its wrapper here, so a test that expects a getter to answer this
    // wrapper also calls SetCachedScriptingObject.
    Self Wrap(Object* object)
    {
        // A deque keeps its elements in place when it grows at the end. Wrappers handed out
        // earlier are addresses of these boxes and would dangle after a reallocation if this were
        // a vector.
        m_Boxes.push_back(ModuleBox{object});
        return reinterpret_cast<Self>(&m_Boxes.back());
    }

    // The process-wide runtime as it was before the test.
    ScriptingWrapperRuntime m_Previous;
    // Owns the boxes, so a wrapper is valid only as long as the fixture.
    std::deque<ModuleBox> m_Boxes;
};

TEST_F(ParticleModuleCallsTest, SettersWaitAndMarkTheSystemEvenForTheStoredValueAndGettersDoNotWait)
{
    ParticleSystem* system = MakeQuiet("Modules");
    const Self self = Wrap(system);
    // One sub-emitter, so the list's calls have an entry to act on.
    ParticleSystem* sub = MakeQuiet("Sub");
    // The probes read the emitter and write it back. The cached wrapper is what the read can
    // answer, so that the write returns the same system to the list.
    sub->SetCachedScriptingObject(Wrap(sub));
    system->GetSubModule().AddSubEmitter(sub, kSubEmitterBirth, 0);
    const std::vector<Probe> probes = ModuleProbes();
    // Guards against a table that expands to few or no rows, with which the loops below would pass
    // without checking much.
    ASSERT_GT(probes.size(), 100u);
    // Through the host's reader and through a double's own: jobs in flight, then none pending.
    for (const bool ownReader : {false, true})
    {
        // The host's reader comes first and is not reinstalled afterwards, so the order of the two
        // rounds matters.
        if (ownReader)
            InstallOwnReader();
        for (const Probe& probe : probes)
        {
            // Twice, so the second write stores the value already held.
            for (int pass = 0; pass < (probe.setter ? 2 : 1); ++pass)
            {
                // Starts a real frame update for every pass, because a setter in the pass before
                // has already waited for the earlier jobs.
                GetTimeManager()->Update();
                ParticleSystem::BeginUpdateAll();
                // Without jobs in flight the check after the call could not tell a setter that
                // waits from one that does not.
                ASSERT_TRUE(GetParticleSystemManager()->jobsInFlight) << probe.name;
                // Cleared after the update has begun, so that a mark seen below comes from the
                // probe.
                system->GetState().externallyModified = false;
                probe.call(self);
                // A setter has completed the jobs and cleared the flag; a getter must leave it
                // set.
                EXPECT_EQ(GetParticleSystemManager()->jobsInFlight, !probe.setter) << probe.name;
                // In pass 1 a by-value setter writes back what it has just stored, and the mark is
                // still expected.
                EXPECT_EQ(system->GetState().externallyModified, probe.marks)
                    << probe.name << " pass " << pass << " own reader " << ownReader;
                // Ends the frame, which also completes the jobs that a getter left running.
                ParticleSystem::EndUpdateAll();
                ASSERT_FALSE(GetParticleSystemManager()->jobsInFlight);
                // The same call again with no jobs pending. Under the host's reader this is where
                // a plain setter stores without calling SetterSystem, so that path's own marking
                // is checked too.
                system->GetState().externallyModified = false;
                probe.call(self);
                EXPECT_EQ(system->GetState().externallyModified, probe.marks)
                    << probe.name << " with nothing pending, own reader " << ownReader;
            }
        }
    }
}

// The device may still read the frame's particle geometry behind a fence: a plain setter waits for
// it as for jobs in flight, and once nothing is pending stores without waiting.
TEST_F(ParticleModuleCallsTest, PlainSettersWaitForAPendingGeometryFence)
{
    ParticleSystem* system = MakeQuiet("Fenced");
    const Self self = Wrap(system);
    auto setRadius = ModuleCall<void (*)(Self, float)>("ShapeModule", "SetRadius");
    ParticleSystemManager& manager = *GetParticleSystemManager();
    // Two rounds, so that a fence set after an earlier one was cleared is seen as pending again.
    for (const float radius : {2.0f, 3.0f})
    {
        // Any value but 0 counts as a pending fence, and no job is started, so the fence alone
        // must send the setter to its checked path.
        manager.SetGeometryFence(7);
        system->GetState().externallyModified = false;
        setRadius(self, radius);
        // Back to 0 shows that the setter waited through SyncJobs before it returned.
        EXPECT_EQ(manager.geometryFence, 0u) << radius;
        EXPECT_EQ(system->GetShapeModule().radius, radius);
        EXPECT_TRUE(system->GetState().externallyModified);
        system->GetState().externallyModified = false;
        // Nothing is pending now, so this write can take the common path. Another value, 2.5 after
        // 2 or 3.5 after 3, proves that it stored.
        setRadius(self, radius + 0.5f);
        EXPECT_EQ(system->GetShapeModule().radius, radius + 0.5f);
        EXPECT_TRUE(system->GetState().externallyModified);
    }
}

TEST_F(ParticleModuleCallsTest, AScriptMadeModuleStructIsRefusedBySettersAndConvertingGettersAndReadsZeroElsewhere)
{
    // No system is created: each call has to settle the null self before it touches a record.
    for (const Probe& probe : ModuleProbes())
    {
        if (probe.refusesNull)
        {
            try
            {
                // A call that returns falls through to the failure on the next line. An exception
                // of another type is not caught here and fails the test on its own.
                probe.call(nullptr);
                ADD_FAILURE() << probe.name << " raises";
            }
            catch (const ScriptingExceptionRaised& raised)
            {
                EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << probe.name;
                // Tells the two refusals apart: the message about creating module instances for
                // most rows, an empty text for slots and sub-emitters.
                EXPECT_STREQ(raised.GetMessage().c_str(), probe.nullMessage.c_str()) << probe.name;
            }
        }
        else
            EXPECT_NO_THROW(probe.call(nullptr)) << probe.name;
    }
    // The burst calls are listed separately because they have a rule of their own for a null
    // system: the reads answer 0, and SetBursts returns without raising, unlike the setters of the
    // module rows.
    EXPECT_EQ(ModuleCall<int32_t (*)(Self)>("EmissionModule", "GetBurstCount")(nullptr), 0);
    EXPECT_EQ(ModuleCall<int32_t (*)(Self, ScriptingArrayPtr)>("EmissionModule", "GetBursts")(nullptr, nullptr), 0);
    EXPECT_NO_THROW(
        ModuleCall<void (*)(Self, ScriptingArrayPtr, int32_t)>("EmissionModule", "SetBursts")(nullptr, nullptr, 3));
}

// A destroyed system's wrapper (its native field cleared) is refused as a script-made struct is, on
// the setters' common path (host reader, nothing pending) and on their checked one.
TEST_F(ParticleModuleCallsTest, TheWrapperOfADestroyedSystemIsRefusedAsAScriptMadeStructIs)
{
    // This wrapper itself is not null, so the calls get past the test of self and must notice the
    // null native field.
    const Self gone = Wrap(nullptr);
    ParticleSystemManager& manager = *GetParticleSystemManager();
    for (const bool ownReader : {false, true})
    {
        if (ownReader)
            InstallOwnReader();
        // Without a fence the null native field alone turns the common path away; with one, the
        // pending work does so as well. Both ways lead to SetterSystem, which raises.
        for (const uint32_t fence : {0u, 7u})
        {
            manager.SetGeometryFence(fence);
            for (const Probe& probe : ModuleProbes())
            {
                const std::string where =
                    probe.name + (ownReader ? ", own reader" : "") + (fence != 0 ? ", fenced" : "");
                if (!probe.refusesNull)
                {
                    EXPECT_NO_THROW(probe.call(gone)) << where;
                    continue;
                }
                try
                {
                    // Setters that first read the value back call their getter with this wrapper
                    // too, so a refusal may come from either call; the expected error is the same.
                    probe.call(gone);
                    ADD_FAILURE() << where << " raises";
                }
                catch (const ScriptingExceptionRaised& raised)
                {
                    EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << where;
                    EXPECT_STREQ(raised.GetMessage().c_str(), probe.nullMessage.c_str()) << where;
                }
            }
            // SetterSystem refuses before it waits, so a refused call does not clear the fence. It
            // is reset here to keep it out of the next round.
            manager.SetGeometryFence(0);
        }
    }
}

TEST_F(ParticleModuleCallsTest, CurveAndGradientFormsReachTheRecordsThroughTheTable)
{
    ParticleSystem* system = MakeQuiet("Forms");
    const Self self = Wrap(system);
    using SetCurve = void (*)(Self, const MonoMinMaxCurve*);
    using GetCurve = void (*)(Self, MonoMinMaxCurve*);

    // Two constants −2 and 1: scalar 1, one-key curves −2 and 1, read back as −2 and 1.
    const MonoMinMaxCurve twoConstants{3, 7.0f, nullptr, nullptr, -2.0f, 1.0f};
    // The script multiplier 7 has no effect in mode 3: the scalar is taken from the max constant,
    // so it becomes 1 and not 7.
    ModuleCall<SetCurve>("MainModule", "SetStartLifetime")(self, &twoConstants);
    const MinMaxCurve& lifetime = system->GetInitialModule().startLifetime;
    EXPECT_EQ(lifetime.GetScalar(), 1.0f);
    EXPECT_EQ(lifetime.GetRawMode(), 3);
    MonoMinMaxCurve read{};
    // Reading multiplies the stored keys by the scalar again: -2 times 1 and 1 times 1.
    ModuleCall<GetCurve>("MainModule", "GetStartLifetime")(self, &read);
    EXPECT_EQ(read.mode, 3);
    EXPECT_FLOAT_EQ(read.minConstant, -2.0f);
    EXPECT_FLOAT_EQ(read.maxConstant, 1.0f);
    EXPECT_EQ(ModuleCall<float (*)(Self)>("MainModule", "GetStartLifetimeMultiplier")(self), 1.0f);

    // A multiplier on two constants scales both.
    ModuleCall<void (*)(Self, float)>("MainModule", "SetStartLifetimeMultiplier")(self, 3.0f);
    // The multiplier replaced the scalar 1 with 3 and left the keys alone, so the constants read
    // back as -2 times 3 and 1 times 3.
    ModuleCall<GetCurve>("MainModule", "GetStartLifetime")(self, &read);
    EXPECT_FLOAT_EQ(read.minConstant, -6.0f);
    EXPECT_FLOAT_EQ(read.maxConstant, 3.0f);

    // Mode 1 with a null curve: constant 1 times the multiplier; size-over-lifetime's x multiplier
    // keeps the keys.
    const MonoMinMaxCurve nullCurve{1, 4.0f, nullptr, nullptr, 0.0f, 0.0f};
    ModuleCall<SetCurve>("SizeOverLifetimeModule", "SetX")(self, &nullCurve);
    ModuleCall<void (*)(Self, float)>("SizeOverLifetimeModule", "SetXMultiplier")(self, 3.0f);
    // The size module keeps its x axis in the member named curve, so this is where SetX must have
    // written.
    const MinMaxCurve& size = system->GetSizeModule().curve;
    EXPECT_EQ(size.GetRawMode(), 1);
    EXPECT_EQ(size.GetScalar(), 3.0f);
    // The null curve counts as a constant 1, so any time and any random factor give 1 times 3.
    EXPECT_FLOAT_EQ(size.Evaluate(0.5f, 0.5f), 3.0f);

    // Rotation over lifetime's z is its "curve" setting.
    const MonoMinMaxCurve spin{0, 0.0f, nullptr, nullptr, 0.0f, 2.0f};
    ModuleCall<SetCurve>("RotationOverLifetimeModule", "SetZ")(self, &spin);
    // Mode 0 takes its scalar from the last field, the max constant 2; the script multiplier 0 is
    // not used.
    EXPECT_EQ(system->GetRotationModule().curve.GetScalar(), 2.0f);

    // Mode 0 read leaves the caller's curve fields and sets constantMin 0.
    const MonoMinMaxCurve constant{0, 0.0f, nullptr, nullptr, 5.0f, 2.5f};
    ModuleCall<SetCurve>("EmissionModule", "SetRateOverTime")(self, &constant);
    // Filled with values the getter would not produce, so that untouched fields can be told from
    // written ones. The curve pointer 0x10 is only compared, not followed.
    MonoMinMaxCurve caller{9, 8.0f, reinterpret_cast<ScriptingObjectPtr>(0x10), nullptr, 7.0f, 7.0f};
    ModuleCall<GetCurve>("EmissionModule", "GetRateOverTime")(self, &caller);
    EXPECT_EQ(caller.mode, 0);
    EXPECT_EQ(caller.multiplier, 8.0f);
    EXPECT_EQ(caller.minCurve, reinterpret_cast<ScriptingObjectPtr>(0x10));
    // Neither the 5 that was set nor the caller's 7: in mode 0 the min constant is written as 0.
    EXPECT_EQ(caller.minConstant, 0.0f);
    EXPECT_EQ(caller.maxConstant, 2.5f);

    // Start colour mode 0 (1, 0.5, 0, 2) stores 255, 128, 0, 255.
    const MonoMinMaxGradient colour{0, nullptr, nullptr, {}, {1.0f, 0.5f, 0.0f, 2.0f}};
    ModuleCall<void (*)(Self, const MonoMinMaxGradient*)>("MainModule", "SetStartColor")(self, &colour);
    // Channels are clamped to the range 0 to 1, scaled by 255 and rounded: 0.5 gives 127.5 and so
    // 128, and an alpha of 2 is cut to 1 and so 255.
    const ColorRGBA32 stored = system->GetInitialModule().startColor.maxColor;
    EXPECT_EQ(stored.r, 255);
    EXPECT_EQ(stored.g, 128);
    EXPECT_EQ(stored.b, 0);
    EXPECT_EQ(stored.a, 255);

    // Plain values are stored unchanged; the box crosses as one vector.
    ModuleCall<void (*)(Self, float)>("ShapeModule", "SetRadius")(self, -4.0f);
    EXPECT_EQ(system->GetShapeModule().radius, -4.0f);
    // Three different components, so that a field used twice in the row would show when the vector
    // is read back.
    const Vector3f box(1.0f, -2.0f, 3.0f);
    ModuleCall<void (*)(Self, const Vector3f*)>("ShapeModule", "INTERNAL_CALL_SetBox")(self, &box);
    Vector3f readBox;
    ModuleCall<void (*)(Self, Vector3f*)>("ShapeModule", "INTERNAL_CALL_GetBox")(self, &readBox);
    EXPECT_EQ(readBox, box);
}

TEST_F(ParticleModuleCallsTest, MainSettingsWrittenThroughTheSystemBoundTheScriptValue)
{
    ParticleSystem* system = MakeQuiet("Bounds");
    const Self self = Wrap(system);
    auto setFloat = ModuleCall<void (*)(Self, float)>("MainModule", "SetDuration");
    auto getFloat = ModuleCall<float (*)(Self)>("MainModule", "GetDuration");
    // The frame divides by the duration: below 0.1 (NaN included) it is 0.1, as a load makes it.
    const struct
    {
        // The expected value is compared exactly, because the bound returns either the given float
        // or one of its own two limits.
        float given, stored;
    } durations[] = {{3.0f, 3.0f}, {-2.0f, 0.1f}, {0.0f, 0.1f}, {std::nanf(""), 0.1f}, {1e9f, 100000.0f}};
    for (const auto& row : durations)
    {
        setFloat(self, row.given);
        EXPECT_EQ(getFloat(self), row.stored) << row.given;
    }

    // A negative particle limit is 0; a simulation space or scaling mode outside its list leaves
    // the stored one.
    const struct
    {
        const char* setting;
        int32_t given, stored;
    } ints[] = {{"MaxParticles", 200, 200},  {"MaxParticles", -5, 0},    {"SimulationSpace", 1, 1},
                {"SimulationSpace", 7, 1},   {"SimulationSpace", -1, 1}, {"SimulationSpace", 2, 2},
                {"ScalingMode", 0, 0},       {"ScalingMode", 3, 0},      {"ScalingMode", 2, 2}};
    // The rows run in order on one system, and a refused value expects what the row before it
    // left. SimulationSpace 7 and -1 read 1 because 1 was stored just before, and ScalingMode 3
    // reads 0 for the same reason. Reordering the rows changes what they expect.
    for (const auto& row : ints)
    {
        ModuleCall<void (*)(Self, int32_t)>("MainModule", std::string("Set") + row.setting)(self, row.given);
        EXPECT_EQ(ModuleCall<int32_t (*)(Self)>("MainModule", std::string("Get") + row.setting)(self), row.stored)
            << row.setting << " " << row.given;
    }
    // Asked of the system directly, so that the getter calls are not the only witness. 0 is what
    // the last limit, -5, became.
    EXPECT_EQ(system->GetMaxParticles(), 0);
    EXPECT_EQ(system->GetScalingMode(), 2);

    ModuleCall<void (*)(Self, uint8_t)>("MainModule", "SetLoop")(self, 0);
    EXPECT_FALSE(system->GetLoop());
    EXPECT_EQ(ModuleCall<uint8_t (*)(Self)>("MainModule", "GetLoop")(self), 0);
}

TEST_F(ParticleModuleCallsTest, ObjectReferencesKeepInstanceIdsAndOnlyAnotherMeshDropsTheCachedMesh)
{
    ParticleSystem* system = MakeQuiet("References");
    const Self self = Wrap(system);
    auto* meshA = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    auto* meshB = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // One triangle each, so the shape can emit from them.
    for (Mesh* mesh : {meshA, meshB})
        FillTestMesh(*mesh, 3, 1u << kShaderChannelVertex, {{{0, 1, 2}}});
    const Self wrapperA = Wrap(meshA);
    const Self wrapperB = Wrap(meshB);
    // Only the first mesh gets a cached wrapper, because only that one is compared with what
    // GetMesh answers.
    meshA->SetCachedScriptingObject(wrapperA);
    auto setMesh = ModuleCall<void (*)(Self, Self)>("ShapeModule", "SetMesh");
    auto getMesh = ModuleCall<Self (*)(Self)>("ShapeModule", "GetMesh");

    ShapeModule& shape = system->GetShapeModule();
    shape.type = kShapeMesh;
    setMesh(self, wrapperA);
    EXPECT_EQ(shape.mesh.GetInstanceID(), meshA->GetInstanceID());
    EXPECT_EQ(getMesh(self), wrapperA);
    // Fills the cache that the setter is expected to keep or drop. The assertion stops the test if
    // it stays empty, since the checks below would then mean nothing.
    shape.UpdateMeshCache();
    ASSERT_EQ(shape.GetCachedMesh(), meshA);

    // The mesh already held keeps the cache; another drops it; a wrapper whose object is gone
    // stores 0.
    setMesh(self, wrapperA);
    // The id equals the stored one, so ObjectRule returns before it runs the record's change
    // function.
    EXPECT_EQ(shape.GetCachedMesh(), meshA);
    setMesh(self, wrapperB);
    EXPECT_EQ(shape.mesh.GetInstanceID(), meshB->GetInstanceID());
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    shape.UpdateMeshCache();
    ASSERT_EQ(shape.GetCachedMesh(), meshB);
    // Clears the wrapper only; the mesh itself still exists. The setter sees a null object and
    // stores id 0, which differs from the second mesh's id, so the cache is dropped as well.
    reinterpret_cast<ModuleBox*>(wrapperB)->native = nullptr;
    setMesh(self, wrapperB);
    EXPECT_EQ(shape.mesh.GetInstanceID(), 0);
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);
    EXPECT_EQ(getMesh(self), nullptr);

    // The renderer references drop the cache the same way.
    shape.mesh = meshA;
    shape.UpdateMeshCache();
    // Null is id 0, which the reference already holds, so nothing changes and the cache stays.
    ModuleCall<void (*)(Self, Self)>("ShapeModule", "SetMeshRenderer")(self, nullptr);
    EXPECT_EQ(shape.GetCachedMesh(), meshA);
    // A mesh wrapper serves here in place of a renderer: the setter takes the instance id of
    // whatever object it is given, and a differing id is all that is needed to drop the cache.
    ModuleCall<void (*)(Self, Self)>("ShapeModule", "SetSkinnedMeshRenderer")(self, wrapperA);
    EXPECT_EQ(shape.GetCachedMesh(), nullptr);

    // The custom simulation space is the transform's id; a script-made struct reads null.
    Transform& transform = *static_cast<Transform*>(system->GetGameObject().QueryComponentByType(*TypeOf<Transform>()));
    const Self transformWrapper = Wrap(&transform);
    transform.SetCachedScriptingObject(transformWrapper);
    ModuleCall<void (*)(Self, Self)>("MainModule", "SetCustomSimulationSpace")(self, transformWrapper);
    EXPECT_EQ(system->GetCustomSimulationSpace().GetInstanceID(), transform.GetInstanceID());
    EXPECT_EQ(ModuleCall<Self (*)(Self)>("MainModule", "GetCustomSimulationSpace")(self), transformWrapper);
    EXPECT_EQ(ModuleCall<Self (*)(Self)>("MainModule", "GetCustomSimulationSpace")(nullptr), nullptr);

    // The cached wrappers are addresses of boxes that the fixture owns, so the objects let go of
    // them while the boxes still exist.
    transform.SetCachedScriptingObject(nullptr);
    meshA->SetCachedScriptingObject(nullptr);
    shape.type = 0;
    // The shape gives up its cached mesh before the meshes are deleted, so it keeps no pointer to
    // a deleted one.
    shape.Cleanup();
    DeleteObjectImmediate(meshA);
    DeleteObjectImmediate(meshB);
}

// Reads no call's result: it compares the byte offset of each row's member with the offsets the
// record serializes. A row bound to the wrong axis, such as Y on z, fails here although its own
// Set and Get would still agree with each other.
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
    std::map<std::string, std::string> rows = SerializedNamesOfRows(*system, 1);
    // Rows of the other group, and rows without a data member, came back empty. A member that is
    // not serialized has a text of its own and stays in.
    std::erase_if(rows, [](const auto& row) { return row.second.empty(); });
    // The maps are compared whole, so a missing row and an unexpected extra one fail just as a
    // wrong name does.
    EXPECT_EQ(rows, expected);
}

TEST_F(ParticleModuleCallsTest, RangesAreStoredUnchangedDampingReadsAsAnIntAndMultipliersScaleBothConstants)
{
    ParticleSystem* system = MakeQuiet("Exceptions");
    const Self self = Wrap(system);

    // A reversed speed range is stored as given (the check after loading is not applied).
    const Vector2f reversed(5.0f, 1.0f);
    ModuleCall<void (*)(Self, const Vector2f*)>("ColorBySpeedModule", "INTERNAL_CALL_SetRange")(self, &reversed);
    // The minimum 5 stays above the maximum 1: the setter assigns the vector as it is and does not
    // swap or clamp.
    EXPECT_EQ(system->GetColorBySpeedModule().range, reversed);
    Vector2f read(0.0f, 0.0f);
    ModuleCall<void (*)(Self, Vector2f*)>("ColorBySpeedModule", "INTERNAL_CALL_GetRange")(self, &read);
    EXPECT_EQ(read, reversed);

    // Damping crosses in as a byte and out as an int 0 or 1.
    const auto setDamping = ModuleCall<void (*)(Self, uint8_t)>("NoiseModule", "SetDamping");
    const auto getDamping = ModuleCall<int32_t (*)(Self)>("NoiseModule", "GetDamping");
    // The setter stores whether the byte differs from 0, so 7 and 255 both read back as 1 and not
    // as the byte given.
    for (const auto& [byte, want] : {std::pair<uint8_t, int32_t>{7, 1}, {0, 0}, {255, 1}})
    {
        setDamping(self, byte);
        EXPECT_EQ(getDamping(self), want) << int(byte);
        EXPECT_EQ(system->GetNoiseModule().damping, want == 1);
    }

    // Two constants -2 and 4 hold the scalar 4; a multiplier of 2 halves both constants read back.
    using GetCurve = void (*)(Self, MonoMinMaxCurve*);
    const MonoMinMaxCurve twoConstants{3, 1.0f, nullptr, nullptr, -2.0f, 4.0f};
    // The keys are the constants divided by the scalar: -2 / 4 is -0.5 and 4 / 4 is 1. With the
    // scalar 2 set below, they read back as -1 and 2.
    ModuleCall<void (*)(Self, const MonoMinMaxCurve*)>("ForceOverLifetimeModule", "SetX")(self, &twoConstants);
    EXPECT_EQ(ModuleCall<float (*)(Self)>("ForceOverLifetimeModule", "GetXMultiplier")(self), 4.0f);
    ModuleCall<void (*)(Self, float)>("ForceOverLifetimeModule", "SetXMultiplier")(self, 2.0f);
    MonoMinMaxCurve curve{};
    ModuleCall<GetCurve>("ForceOverLifetimeModule", "GetX")(self, &curve);
    EXPECT_EQ(curve.mode, 3);
    EXPECT_FLOAT_EQ(curve.minConstant, -1.0f);
    EXPECT_FLOAT_EQ(curve.maxConstant, 2.0f);
    // Changing the multiplier does not turn the curve into another mode.
    EXPECT_EQ(system->GetForceModule().x.GetRawMode(), 3);

    // An inheritance mode outside the two is stored as given (the module reads it safely).
    ModuleCall<void (*)(Self, int32_t)>("InheritVelocityModule", "SetMode")(self, 7);
    // The row applies no list check, in contrast to the simulation space of the main settings,
    // where a value outside the list leaves the stored one.
    EXPECT_EQ(ModuleCall<int32_t (*)(Self)>("InheritVelocityModule", "GetMode")(self), 7);
}

// The same comparison for the second group of records. Lists appear under the name of their first
// slot, so Plane expects plane0 and Collider expects collisionShape0; the remaining slots have no
// row of their own.
TEST_F(ParticleModuleCallsTest, TheCollisionTriggerSheetLightAndTrailModulesHaveEveryCallOnTheSettingItNames)
{
    const std::map<std::string, std::string> expected = {
        {"CollisionModule::Enabled", "enabled"}, {"CollisionModule::Type", "type"},
        {"CollisionModule::Mode", "collisionMode"}, {"CollisionModule::Dampen", "m_Dampen"},
        {"CollisionModule::Bounce", "m_Bounce"}, {"CollisionModule::LifetimeLoss", "m_EnergyLossOnCollision"},
        {"CollisionModule::MinKillSpeed", "minKillSpeed"}, {"CollisionModule::MaxKillSpeed", "maxKillSpeed"},
        {"CollisionModule::CollidesWith", "collidesWith"},
        {"CollisionModule::EnableDynamicColliders", "collidesWithDynamic"},
        {"CollisionModule::EnableInteriorCollisions", "interiorCollisions"},
        {"CollisionModule::MaxCollisionShapes", "maxCollisionShapes"}, {"CollisionModule::Quality", "quality"},
        {"CollisionModule::VoxelSize", "voxelSize"}, {"CollisionModule::RadiusScale", "radiusScale"},
        {"CollisionModule::UsesCollisionMessages", "collisionMessages"}, {"CollisionModule::Plane", "plane0"},
        {"TriggerModule::Enabled", "enabled"}, {"TriggerModule::Inside", "inside"},
        {"TriggerModule::Outside", "outside"}, {"TriggerModule::Enter", "enter"}, {"TriggerModule::Exit", "exit"},
        {"TriggerModule::RadiusScale", "radiusScale"}, {"TriggerModule::Collider", "collisionShape0"},
        {"SubEmittersModule::Enabled", "enabled"},
        {"TextureSheetAnimationModule::Enabled", "enabled"}, {"TextureSheetAnimationModule::NumTilesX", "tilesX"},
        {"TextureSheetAnimationModule::NumTilesY", "tilesY"},
        {"TextureSheetAnimationModule::AnimationType", "animationType"},
        {"TextureSheetAnimationModule::UseRandomRow", "randomRow"},
        {"TextureSheetAnimationModule::FrameOverTime", "frameOverTime"},
        {"TextureSheetAnimationModule::StartFrame", "startFrame"},
        {"TextureSheetAnimationModule::CycleCount", "cycles"},
        {"TextureSheetAnimationModule::RowIndex", "rowIndex"},
        {"TextureSheetAnimationModule::UVChannelMask", "uvChannelMask"},
        {"TextureSheetAnimationModule::FlipU", "flipU"}, {"TextureSheetAnimationModule::FlipV", "flipV"},
        {"LightsModule::Enabled", "enabled"}, {"LightsModule::Ratio", "ratio"},
        {"LightsModule::UseRandomDistribution", "randomDistribution"}, {"LightsModule::LightPrefab", "light"},
        {"LightsModule::UseParticleColor", "color"}, {"LightsModule::SizeAffectsRange", "range"},
        {"LightsModule::AlphaAffectsIntensity", "intensity"}, {"LightsModule::Range", "rangeCurve"},
        {"LightsModule::Intensity", "intensityCurve"}, {"LightsModule::MaxLights", "maxLights"},
        {"TrailModule::Enabled", "enabled"}, {"TrailModule::Ratio", "ratio"}, {"TrailModule::Lifetime", "lifetime"},
        {"TrailModule::MinVertexDistance", "minVertexDistance"}, {"TrailModule::TextureMode", "textureMode"},
        {"TrailModule::WorldSpace", "worldSpace"}, {"TrailModule::DieWithParticles", "dieWithParticles"},
        {"TrailModule::SizeAffectsWidth", "sizeAffectsWidth"},
        {"TrailModule::SizeAffectsLifetime", "sizeAffectsLifetime"},
        {"TrailModule::InheritParticleColor", "inheritParticleColor"},
        {"TrailModule::ColorOverLifetime", "colorOverLifetime"}, {"TrailModule::WidthOverTrail", "widthOverTrail"},
        {"TrailModule::ColorOverTrail", "colorOverTrail"},
    };
    ParticleSystem* system = MakeQuiet("Names");
    // Group 2 selects these records; rows of the first group come back empty and are erased.
    std::map<std::string, std::string> rows = SerializedNamesOfRows(*system, 2);
    std::erase_if(rows, [](const auto& row) { return row.second.empty(); });
    EXPECT_EQ(rows, expected);
}

TEST_F(ParticleModuleCallsTest, PlaneAndTriggerColliderIndicesAreClampedIntoTheSixSlots)
{
    ParticleSystem* system = MakeQuiet("Slots");
    const Self self = Wrap(system);
    Transform& transform = *static_cast<Transform*>(system->GetGameObject().QueryComponentByType(*TypeOf<Transform>()));
    const Self wrapper = Wrap(&transform);
    transform.SetCachedScriptingObject(wrapper);
    using SetSlot = void (*)(Self, int32_t, Self);
    using GetSlot = Self (*)(Self, int32_t);
    CollisionModule& collision = system->GetCollisionModule();
    TriggerModule& trigger = system->GetTriggerModule();

    // Past the end writes the last slot; before the start reads the first.
    system->GetState().externallyModified = false;
    // Index 9 is clamped to 5, the last of six. The loop below makes sure that no other slot was
    // touched.
    ModuleCall<SetSlot>("CollisionModule", "SetPlane")(self, 9, wrapper);
    EXPECT_EQ(collision.planes[5].GetInstanceID(), transform.GetInstanceID());
    EXPECT_TRUE(system->GetState().externallyModified);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(collision.planes[i].GetInstanceID(), 0) << i;
    // Slot 0 is still empty, so the clamped read answers null and does not raise.
    EXPECT_EQ(ModuleCall<GetSlot>("CollisionModule", "GetPlane")(self, -3), nullptr);
    // Assigned directly, so that the next read can show that -3 really reaches slot 0.
    collision.planes[0] = &transform;
    EXPECT_EQ(ModuleCall<GetSlot>("CollisionModule", "GetPlane")(self, -3), wrapper);
    EXPECT_EQ(ModuleCall<GetSlot>("CollisionModule", "GetPlane")(self, 2), nullptr);

    // A trigger collider changes without marking the system; null clears the slot.
    system->GetState().externallyModified = false;
    // Index -1 is clamped to slot 0, the slot read back two lines further on.
    ModuleCall<SetSlot>("TriggerModule", "SetCollider")(self, -1, wrapper);
    EXPECT_EQ(trigger.collisionShapes[0].GetInstanceID(), transform.GetInstanceID());
    EXPECT_EQ(ModuleCall<GetSlot>("TriggerModule", "GetCollider")(self, 0), wrapper);
    ModuleCall<SetSlot>("TriggerModule", "SetCollider")(self, 0, nullptr);
    EXPECT_EQ(trigger.collisionShapes[0].GetInstanceID(), 0);
    // Covers both writes above: the trigger row passes false for MarksModified, so neither storing
    // nor clearing sets the flag.
    EXPECT_FALSE(system->GetState().externallyModified);

    // The counts need no system.
    EXPECT_EQ(ModuleCall<int32_t (*)()>("CollisionModule", "GetMaxPlaneCount")(), 6);
    EXPECT_EQ(ModuleCall<int32_t (*)()>("TriggerModule", "GetMaxColliderCount")(), 6);
    transform.SetCachedScriptingObject(nullptr);
}

TEST_F(ParticleModuleCallsTest, SubEmitterIndicesAreCheckedAgainstTheCountTheListReports)
{
    ParticleSystem* system = MakeQuiet("Parent");
    const Self self = Wrap(system);
    ParticleSystem* a = MakeQuiet("A");
    ParticleSystem* b = MakeQuiet("B");
    const Self wrapperA = Wrap(a);
    const Self wrapperB = Wrap(b);
    a->SetCachedScriptingObject(wrapperA);
    b->SetCachedScriptingObject(wrapperB);
    SubModule& module = system->GetSubModule();
    const auto count = ModuleCall<int32_t (*)(Self)>("SubEmittersModule", "GetSubEmittersCount");
    const auto add = ModuleCall<void (*)(Self, Self, int32_t, int32_t)>("SubEmittersModule", "AddSubEmitter");
    const auto remove = ModuleCall<void (*)(Self, int32_t)>("SubEmittersModule", "RemoveSubEmitter");
    const auto getType = ModuleCall<int32_t (*)(Self, int32_t)>("SubEmittersModule", "GetSubEmitterType");
    const auto getSystem = ModuleCall<Self (*)(Self, int32_t)>("SubEmittersModule", "GetSubEmitterSystem");
    // The message serves both as the expected text and as the label of a failure, so an empty one
    // also means that the error must carry no text.
    const auto expectRaised = [](const std::function<void()>& call, ScriptingExceptionKind kind, const char* message) {
        try
        {
            call();
            ADD_FAILURE() << message << " raised";
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            EXPECT_EQ(raised.GetKind(), kind) << message;
            EXPECT_STREQ(raised.GetMessage().c_str(), message);
        }
    };

    // One entry whose emitter is gone: counts 0 and every index is out of bounds.
    module.subEmitters.clear();
    SubEmitterData lost;
    // An id far from those just created, meant to resolve to no object, like a reference to an
    // emitter that has been destroyed.
    lost.emitter.SetInstanceID(a->GetInstanceID() + 100000);
    module.subEmitters.push_back(lost);
    // The list holds one element, yet the count is 0, and the index checks below go by that count.
    EXPECT_EQ(count(self), 0);
    // The upper bound in the message is the count minus 1, so with a count of 0 the range prints
    // as 0 to -1.
    expectRaised([&] { getType(self, 0); }, ScriptingExceptionKind::kIndexOutOfRange, "index (0) is out of bounds (0--1)");
    expectRaised([&] { remove(self, 0); }, ScriptingExceptionKind::kIndexOutOfRange, "index (0) is out of bounds (0--1)");
    // The refused removal must not have touched the list.
    ASSERT_EQ(module.subEmitters.size(), 1u);

    // Adding drops it and leaves exactly the new entry; a missing emitter is refused.
    add(self, wrapperA, kSubEmitterDeath, 3);
    // One element and not two: the entry with the lost emitter went when the new one was added.
    ASSERT_EQ(module.subEmitters.size(), 1u);
    EXPECT_EQ(module.subEmitters[0].emitter.GetInstanceID(), a->GetInstanceID());
    EXPECT_EQ(module.subEmitters[0].type, kSubEmitterDeath);
    EXPECT_EQ(module.subEmitters[0].properties, 3);
    expectRaised([&] { add(self, nullptr, 0, 0); }, ScriptingExceptionKind::kNullReference, "subEmitter is null");
    // The wrapper of a destroyed emitter. It is refused with the same message as a null argument.
    ModuleBox gone{nullptr};
    expectRaised([&] { add(self, reinterpret_cast<Self>(&gone), 0, 0); }, ScriptingExceptionKind::kNullReference,
                 "subEmitter is null");
    // The system is checked here with a valid emitter, and the error is the plain one, without
    // text.
    expectRaised([&] { add(nullptr, wrapperA, 0, 0); }, ScriptingExceptionKind::kNullReference, "");
    EXPECT_EQ(count(self), 1);

    // [death A, birth B]: indices 2 and −1 are out of bounds, reads and writes reach their entry.
    add(self, wrapperB, kSubEmitterBirth, 0);
    expectRaised([&] { remove(self, 2); }, ScriptingExceptionKind::kIndexOutOfRange, "index (2) is out of bounds (0-1)");
    expectRaised([&] { getSystem(self, -1); }, ScriptingExceptionKind::kIndexOutOfRange, "index (-1) is out of bounds (0-1)");
    EXPECT_EQ(getSystem(self, 1), wrapperB);
    EXPECT_EQ(getType(self, 1), kSubEmitterBirth);
    ModuleCall<void (*)(Self, int32_t, int32_t)>("SubEmittersModule", "SetSubEmitterProperties")(self, 1, 6);
    EXPECT_EQ(ModuleCall<int32_t (*)(Self, int32_t)>("SubEmittersModule", "GetSubEmitterProperties")(self, 1), 6);
    // Clearing the reference keeps the entry: index 1 still reads, now as null, and is given its
    // emitter again two steps later.
    ModuleCall<void (*)(Self, int32_t, Self)>("SubEmittersModule", "SetSubEmitterSystem")(self, 1, nullptr);
    EXPECT_EQ(module.subEmitters[1].emitter.GetInstanceID(), 0);
    EXPECT_EQ(getSystem(self, 1), nullptr);
    ModuleCall<void (*)(Self, int32_t, Self)>("SubEmittersModule", "SetSubEmitterSystem")(self, 1, wrapperB);

    // Removing moves the later entries up; removing the last empties the list.
    remove(self, 0);
    // The birth entry has moved from index 1 to index 0, so the same index removes it in turn.
    ASSERT_EQ(module.subEmitters.size(), 1u);
    EXPECT_EQ(getSystem(self, 0), wrapperB);
    remove(self, 0);
    EXPECT_TRUE(module.subEmitters.empty());
    EXPECT_EQ(count(nullptr), 0);
    a->SetCachedScriptingObject(nullptr);
    b->SetCachedScriptingObject(nullptr);
}

TEST_F(ParticleModuleCallsTest, TheTypedFormFindsTheEntryOfItsKindOrAppendsOne)
{
    ParticleSystem* system = MakeQuiet("Parent");
    const Self self = Wrap(system);
    std::vector<ParticleSystem*> systems;
    std::vector<Self> wrappers;
    for (const char* name : {"D", "B", "X", "Y"})
    {
        systems.push_back(MakeQuiet(name));
        wrappers.push_back(Wrap(systems.back()));
        systems.back()->SetCachedScriptingObject(wrappers.back());
    }
    ParticleSystem *d = systems[0], *b = systems[1], *x = systems[2], *y = systems[3];
    SubModule& module = system->GetSubModule();
    module.subEmitters.clear();
    // The list starts as a death entry with properties 1 and then a birth entry with properties 2.
    // Birth number 0 is therefore list element 1, which shows whether an index counts within its
    // kind or over the whole list.
    module.AddSubEmitter(d, kSubEmitterDeath, 1);
    module.AddSubEmitter(b, kSubEmitterBirth, 2);
    using SetKind = void (*)(Self, int32_t, Self);
    using GetKind = Self (*)(Self, int32_t);

    system->GetState().externallyModified = false;
    // Replaces the emitter of the existing birth entry; the size, the entry's place and its
    // properties 2 stay.
    ModuleCall<SetKind>("SubEmittersModule", "SetBirth")(self, 0, wrappers[2]);
    ASSERT_EQ(module.subEmitters.size(), 2u);
    EXPECT_EQ(module.subEmitters[1].emitter.GetInstanceID(), x->GetInstanceID());
    EXPECT_EQ(module.subEmitters[1].properties, 2);
    // There is no second birth entry, so one is appended with properties 0.
    ModuleCall<SetKind>("SubEmittersModule", "SetBirth")(self, 1, wrappers[3]);
    ASSERT_EQ(module.subEmitters.size(), 3u);
    EXPECT_EQ(module.subEmitters[2].emitter.GetInstanceID(), y->GetInstanceID());
    EXPECT_EQ(module.subEmitters[2].type, kSubEmitterBirth);
    EXPECT_EQ(module.subEmitters[2].properties, 0);
    EXPECT_FALSE(system->GetState().externallyModified);

    EXPECT_EQ(ModuleCall<GetKind>("SubEmittersModule", "GetBirth")(self, 1), wrappers[3]);
    // The typed getters answer null past the last entry of their kind, where the indexed getters
    // raise an out-of-range error.
    EXPECT_EQ(ModuleCall<GetKind>("SubEmittersModule", "GetBirth")(self, 2), nullptr);
    EXPECT_EQ(ModuleCall<GetKind>("SubEmittersModule", "GetDeath")(self, 0), wrappers[0]);
    EXPECT_EQ(ModuleCall<GetKind>("SubEmittersModule", "GetCollision")(self, 0), nullptr);
    // A death entry whose emitter is cleared no longer counts as the first death.
    ModuleCall<SetKind>("SubEmittersModule", "SetDeath")(self, 0, nullptr);
    EXPECT_EQ(ModuleCall<GetKind>("SubEmittersModule", "GetDeath")(self, 0), nullptr);
    for (ParticleSystem* s : systems)
        s->SetCachedScriptingObject(nullptr);
    (void)d;
    (void)b;
}

TEST_F(ParticleModuleCallsTest, CountsAndModesCrossAsOtherTypesTruncatedTowardZero)
{
    ParticleSystem* system = MakeQuiet("Conversions");
    const Self self = Wrap(system);
    UVModule& sheet = system->GetUVModule();
    const auto setCycles = ModuleCall<void (*)(Self, int32_t)>("TextureSheetAnimationModule", "SetCycleCount");
    const auto getCycles = ModuleCall<int32_t (*)(Self)>("TextureSheetAnimationModule", "GetCycleCount");
    // The int is stored as a float, and 3 is represented exactly.
    setCycles(self, 3);
    EXPECT_EQ(sheet.cycles, 3.0f);
    // Stored floats read back truncated; past the int range the nearest end, not a number 0.
    const struct
    {
        float stored;
        int32_t read;
    } cycles[] = {{2.9f, 2}, {-2.9f, -2}, {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}, {std::nanf(""), 0}};
    for (const auto& row : cycles)
    {
        // Written straight into the record: the setter takes an int, so fractions, huge values and
        // a NaN cannot get in through it.
        sheet.cycles = row.stored;
        // Truncation, not rounding or flooring: 2.9 reads 2 and -2.9 reads -2. TruncatedToInt
        // handles values past the int range and NaN before the cast, because casting them would be
        // undefined behaviour.
        EXPECT_EQ(getCycles(self), row.read) << row.stored;
    }

    const auto setMode = ModuleCall<void (*)(Self, float)>("TrailModule", "SetTextureMode");
    const auto getMode = ModuleCall<int32_t (*)(Self)>("TrailModule", "GetTextureMode");
    const struct
    {
        // Here the float is what the script passes in, and the conversion happens on the write.
        // 3e9 is above 2147483647, so the largest int is stored.
        float given;
        int32_t stored;
    } modes[] = {{1.7f, 1}, {-1.7f, -1}, {0.4f, 0}, {3e9f, INT32_MAX}, {std::nanf(""), 0}};
    for (const auto& row : modes)
    {
        setMode(self, row.given);
        EXPECT_EQ(system->GetTrailModule().textureMode, row.stored) << row.given;
        // The stored int is returned without a second conversion, so the getter gives exactly what
        // the record holds.
        EXPECT_EQ(getMode(self), row.stored) << row.given;
    }

    // The layer mask keeps all 32 bits.
    ModuleCall<void (*)(Self, int32_t)>("CollisionModule", "SetCollidesWith")(self, -1);
    // -1 converts to the unsigned pattern with all bits set, and the read turns it back into -1,
    // so a mask that uses the top bit survives the round trip.
    EXPECT_EQ(system->GetCollisionModule().collidesWith.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(ModuleCall<int32_t (*)(Self)>("CollisionModule", "GetCollidesWith")(self), -1);
}

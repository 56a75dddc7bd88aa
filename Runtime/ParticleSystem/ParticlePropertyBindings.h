#pragma once
// The animated property bindings of the particle system: one process-wide registry that turns a
// clip's property path ("EmissionModule.rateOverTime.scalar") into a binding and reads or writes
// the bound value as a float. ParticlePropertyBindings.inc is the one list of the 137 paths; each
// module's binding table (register, get, set) and the registry's entries come from it.
//
// The registry exists from the particle class initialization to its cleanup, only when the
// animation module is present, and never changes once built: paths are hashed (CRC-32) at binding
// time and each frame's value operation costs one binary search and one switch. Every write waits
// for the particle jobs first; writes store what the clip gives unclamped, as the module's own
// binding setters do (the next consistency step clamps). Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/AnimationModuleInterface.h"

#include <cstdint>

class ParticleSystem;
class ParticlePropertyBindings;

// The module binding tables, in registration order.
enum ParticleBindingTableID : int32_t
{
    kParticleBindingClampVelocity,
    kParticleBindingCollision,
    kParticleBindingColorBySpeed,
    kParticleBindingColor,
    kParticleBindingExternalForces,
    kParticleBindingEmission,
    kParticleBindingForce,
    kParticleBindingInheritVelocity,
    kParticleBindingInitial,
    kParticleBindingLights,
    kParticleBindingNoise,
    kParticleBindingRotationBySpeed,
    kParticleBindingRotation,
    kParticleBindingShape,
    kParticleBindingSizeBySpeed,
    kParticleBindingSize,
    kParticleBindingTrail,
    kParticleBindingTrigger,
    kParticleBindingUV,
    kParticleBindingVelocity,
    kParticleBindingTableCount
};

// A module's three binding operations. An index beyond the module's list reads 0 and writes
// nothing; SetValue waits for the particle jobs before it writes.
struct ParticleModuleBindingTable
{
    void (*Register)(const ParticleModuleBindingTable& table, ParticlePropertyBindings& registry);
    float (*GetValue)(ParticleSystem& system, int32_t index);
    void (*SetValue)(ParticleSystem& system, int32_t index, float value);
};

const ParticleModuleBindingTable& GetParticleModuleBindingTable(ParticleBindingTableID id);

struct ParticlePropertyBindingEntry
{
    uint32_t hash;
    const ParticleModuleBindingTable* table;
    int32_t valueType; // kBindingValueFloat or kBindingValueBool
    int32_t index;
};

// One row of the list, for tests and tools: the table, the index in it, the path and value type.
struct ParticlePropertyBindingRow
{
    ParticleBindingTableID table;
    int32_t index;
    const char* path;
    int32_t valueType;
};
inline constexpr int kParticlePropertyBindingCount = 137;
const ParticlePropertyBindingRow* GetParticlePropertyBindingRows();

// The integer store of a binding write: truncated toward zero, the lowest int outside the 32-bit
// range (NaN included).
int32_t ParticleBindingValueToInt(float value);

class alignas(16) ParticlePropertyBindings final : public CustomBindingHandler
{
public:
    // The custom binding kind the registry serves for class 198.
    static constexpr int32_t kCustomBindingKind = 27;

    // Runs the 20 tables' Register in order, then sorts the entries by signed hash.
    ParticlePropertyBindings();

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, InstanceID) const override {}
    InstanceID GetPPtrValue(const BoundCurve&) const override { return 0; }
    // Stores the path's CRC-32 as the attribute whether or not the registry holds it.
    bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& outBinding) const override;
    // -1 for object-reference bindings and unknown hashes; the entry's value type otherwise.
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
    core::string SerializedPropertyPathToCurveAttribute(const char*) const override { return {}; }
    core::string CurveAttributeToSerializedPath(const GenericBinding&) const override { return {}; }

    // Called by the tables' Register while the registry is built.
    void AddEntry(uint32_t hash, const ParticleModuleBindingTable& table, int32_t valueType, int32_t index);
    // Lower-bound search by hash compared as signed 32-bit integers; null when absent.
    const ParticlePropertyBindingEntry* FindBindingEntry(uint32_t hash) const;
    const dynamic_array<ParticlePropertyBindingEntry>& GetEntries() const { return m_Entries; }

private:
    dynamic_array<ParticlePropertyBindingEntry> m_Entries{kMemParticles};
    const ParticleModuleBindingTable* m_Tables[kParticleBindingTableCount];
};

// Null without the animation module.
ParticlePropertyBindings* GetParticlePropertyBindings();
// Class initialization: with the animation module, builds the registry (label "Particles") and
// registers it as custom binding kind 27 of class 198; otherwise nothing.
void RegisterParticlePropertyBindings();
// Class cleanup: withdraws the handler from the animation module, frees the registry.
void CleanupParticlePropertyBindings();

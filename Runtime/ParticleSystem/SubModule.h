#pragma once
// `SubModule`: the list of systems that a system's particles start while they live, when they
// collide and when they die, with what each inherits from its parent particle. The emission
// itself (collecting, the queue and delivery) lives in ParticleSystemSubEmission.cpp.
//
// Threads: the list is read and changed on the main thread while no update job of the system
// runs (resolving an entry may load it).
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ParticleSystem/ParticleSystemModule.h"

#include <cstdint>

class ParticleSystem;

enum SubEmitterKind : int32_t
{
    kSubEmitterBirth = 0,
    kSubEmitterCollision = 1,
    kSubEmitterDeath = 2,
};

// One entry of the list.
struct SubEmitterData
{
    static const char* GetTypeString() { return "SubEmitterData"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(emitter, "emitter");
        transfer.Transfer(type, "type");
        transfer.Transfer(properties, "properties");
    }

    PPtr<ParticleSystem> emitter;
    int32_t type = kSubEmitterBirth;
    int32_t properties = 0; // 1 colour, 2 size, 4 rotation
};

class SubModule : public ParticleSystemModule
{
public:
    SubModule();
    // "enabled" off; the list cut to its first entry ({null, birth, 0} when it was empty).
    void Reset();
    // An empty list gets one entry {null, birth, 0}.
    void CheckConsistency();

    static constexpr const char* GetTypeString() { return "SubModule"; }
    // Version 2; version 1's six references become entries. Defined for the six transfer
    // classes in SubModule.cpp.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The usable sub-emitters (non-null, on an active game object) sorted by kind, then instance
    // id, each system once per kind, into systems (and properties when given), which hold room
    // for every entry; the counts per kind. 0, arrays untouched, when the module is disabled.
    int32_t CollectSubEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birthCount,
                               int32_t& collisionCount, int32_t& deathCount) const;

    // The number of entries, 0 for a lone entry that does not resolve.
    int32_t GetSubEmittersCount() const;
    // The emitter id of the index-th entry of the kind with an emitter set, or 0.
    int32_t GetSubEmitter(int32_t kind, int32_t index) const;
    // Sets that entry's emitter, or appends {system, kind, 0} when there is none.
    void SetSubEmitter(int32_t kind, int32_t index, ParticleSystem* system);
    // Appends the entry; a lone entry that does not resolve is dropped first.
    void AddSubEmitter(ParticleSystem* system, int32_t kind, int32_t properties);
    // Removes the entry at index (checked by the callers; out of range does nothing).
    void RemoveSubEmitter(int32_t index);

    dynamic_array<SubEmitterData> subEmitters{kMemDynamicArray};

private:
    bool IsLoneUnresolvedEntry() const;
    SubEmitterData* FindOfKind(int32_t kind, int32_t index);
};

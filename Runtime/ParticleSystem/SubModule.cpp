/*
 * Edits and serializes a list of sub-emitter entries, each holding a reference to another system,
 * a kind and the properties it inherits. An empty slot is stored as one default entry rather than
 * an empty list: reset, loading of old data and the consistency check put it in, and counting and
 * adding see through it. Lookups by kind share one search, while removal works on raw list
 * positions.
 */
#include "Runtime/ParticleSystem/SubModule.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

SubModule::SubModule() : ParticleSystemModule(false)
{
    Reset();
}

void SubModule::Reset()
{
    m_Enabled = false;
    if (subEmitters.empty())
        subEmitters.push_back(SubEmitterData());
    else
        subEmitters.resize_initialized(1, SubEmitterData());
}

void SubModule::CheckConsistency()
{
    if (subEmitters.empty())
        subEmitters.push_back(SubEmitterData());
}

template <typename TransferFunction>
void SubModule::Transfer(TransferFunction& transfer)
{
    ParticleSystemModule::Transfer(transfer);
    transfer.SetVersion(2);
    constexpr bool kTolerant = requires { transfer.IsFileVersionAtMost(1); };
    bool older = false;
    // Transfers without a version query skip the old layout at compile time, so they use the
    // current list.
    if constexpr (kTolerant)
        older = transfer.IsFileVersionAtMost(1);
    if (older)
    {
        if constexpr (kTolerant)
        {
            // The former six references, in pairs per kind.
            static const char* const kOldNames[6] = {"subEmitterBirth", "subEmitterBirth1", "subEmitterCollision",
                                                     "subEmitterCollision1", "subEmitterDeath", "subEmitterDeath1"};
            subEmitters.clear();
            for (int i = 0; i < 6; ++i)
            {
                PPtr<ParticleSystem> emitter;
                transfer.Transfer(emitter, kOldNames[i]);
                // Absent or null references are dropped, so a file with only subEmitterBirth1 set
                // yields a single entry, found at birth index 0.
                if (transfer.DidReadLastField() && !emitter.IsNull())
                {
                    SubEmitterData entry;
                    entry.emitter = emitter;
                    // Each pair of names shares a kind: 0 and 1 give 0, 2 and 3 give 1, 4 and 5
                    // give 2.
                    entry.type = i / 2;
                    subEmitters.push_back(entry);
                }
            }
            if (subEmitters.empty())
                subEmitters.push_back(SubEmitterData());
        }
    }
    else
        transfer.Transfer(subEmitters, "subEmitters");
}

// The template body lives here, so other source files can link only against the transfer types
// instantiated below.
template void SubModule::Transfer(SafeReadTransfer&);
template void SubModule::Transfer(SwappedStreamReadTransfer&);
template void SubModule::Transfer(TypeTreeTransfer&);
template void SubModule::Transfer(RemapTransfer&);
template void SubModule::Transfer(StreamReadTransfer&);
template void SubModule::Transfer(StreamWriteTransfer&);

bool SubModule::IsLoneUnresolvedEntry() const
{
    // Tests the resolved object, so a non-null reference whose object cannot be found also counts
    // as unresolved.
    return subEmitters.size() == 1 && static_cast<ParticleSystem*>(subEmitters[0].emitter) == nullptr;
}

int32_t SubModule::GetSubEmittersCount() const
{
    return IsLoneUnresolvedEntry() ? 0 : static_cast<int32_t>(subEmitters.size());
}

SubEmitterData* SubModule::FindOfKind(int32_t kind, int32_t index)
{
    int32_t seen = 0;
    for (SubEmitterData& entry : subEmitters)
    {
        // Skipped entries do not advance the index: with kinds 0, 2, 0, all referenced, kind 0
        // index 1 is the third entry.
        if (entry.type != kind || entry.emitter.IsNull())
            continue;
        if (seen++ == index)
            return &entry;
    }
    return nullptr;
}

int32_t SubModule::GetSubEmitter(int32_t kind, int32_t index) const
{
    const SubEmitterData* entry = const_cast<SubModule*>(this)->FindOfKind(kind, index);
    return entry != nullptr ? entry->emitter.GetInstanceID() : 0;
}

void SubModule::SetSubEmitter(int32_t kind, int32_t index, ParticleSystem* system)
{
    if (SubEmitterData* entry = FindOfKind(kind, index))
    {
        // Storing null hides this entry from later searches, so later entries of its kind move
        // down one index.
        entry->emitter = PPtr<ParticleSystem>(system);
        return;
    }
    SubEmitterData added;
    added.emitter = PPtr<ParticleSystem>(system);
    added.type = kind;
    subEmitters.push_back(added);
}

void SubModule::AddSubEmitter(ParticleSystem* system, int32_t kind, int32_t properties)
{
    if (IsLoneUnresolvedEntry())
        subEmitters.clear();
    SubEmitterData added;
    added.emitter = PPtr<ParticleSystem>(system);
    added.type = kind;
    added.properties = properties;
    subEmitters.push_back(added);
}

void SubModule::RemoveSubEmitter(int32_t index)
{
    // The negative test comes first because the cast would turn -1 into a huge value.
    if (index < 0 || size_t(index) >= subEmitters.size())
        return;
    subEmitters.erase(subEmitters.begin() + index);
}

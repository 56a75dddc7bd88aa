#pragma once
// The transfer that runs a class's Transfer only to reach its object references. Every PPtr
// field, and every direct object pointer a class transfers in place of one, is handed with its
// instance id and the meta flags gathered along its path (OR of every enclosing field's flags)
// to an IdRemapFunctor; with write-back the answer replaces the reference. Scalars and strings
// are not visited. Under kSkipOwnerReferences a field marked as an owner reference (meta flags
// 0x41, a component's game object) is skipped whole.
//
// CollectPPtrsRecursive gathers every object reachable from a root through references marked
// kMetaFlagStrongReference, loading on demand.
//
// A transfer object lives on its caller's stack and belongs to one thread: the main thread, or
// a thread holding the persistent manager's lock.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <set>
#include <type_traits>

// A reference that keeps its target: collection follows it.
inline constexpr uint32_t kMetaFlagStrongReference = 0x40;
// How a component marks the reference to its owner.
inline constexpr uint32_t kOwnerReferenceMetaFlags = kMetaFlagStrongReference | kMetaFlagHideInEditor;

class IdRemapFunctor
{
public:
    virtual ~IdRemapFunctor() = default;
    // The id to store for a reference to oldID seen with the given meta flags.
    virtual InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) = 0;
};

namespace RemapTransferTraits
{
template <typename T>
inline constexpr bool kIsPPtr = false;
template <typename T>
inline constexpr bool kIsPPtr<PPtr<T>> = true;
template <typename T>
inline constexpr bool kIsObjectPointer = false;
template <typename T>
inline constexpr bool kIsObjectPointer<T*> = std::is_base_of_v<Object, T>;
} // namespace RemapTransferTraits

class RemapTransfer final : public TransferBase
{
public:
    RemapTransfer(uint32_t flags, bool writeBack);

    void SetFunctor(IdRemapFunctor* functor) { m_Functor = functor; }
    IdRemapFunctor* GetFunctor() const { return m_Functor; }
    bool GetWriteBack() const { return m_WriteBack; }

    void PushMetaFlag(uint32_t flags);
    // The base entry stays: an unbalanced pop is ignored.
    void PopMetaFlag();
    uint32_t GetMetaFlags() const { return m_CurrentMetaFlags; }
    size_t GetMetaFlagDepth() const { return m_MetaFlagStack.size(); }

    template <typename T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = kNoTransferMetaFlags);

    // Nothing of these reaches a reference.
    template <typename T>
    void TransferBasicData(T&)
    {
    }
    void Align() {}
    void TransferTypelessDataHeader(uint32_t&) {}
    void TransferTypelessData(uint32_t, void*) {}

    // The functor's answer for one id; the id itself when no functor is set.
    InstanceID Remap(InstanceID id) const
    {
        return m_Functor != nullptr ? m_Functor->RemapInstanceID(id, m_CurrentMetaFlags) : id;
    }

private:
    template <typename U>
    void TransferObjectPointer(U*& pointer)
    {
        const InstanceID newID = Remap(GetInstanceIDSafe(pointer));
        if (m_WriteBack)
            pointer = newID != 0 ? static_cast<U*>(PPtr<U>::FromInstanceID(newID)) : nullptr;
    }

    IdRemapFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlagStack;
    uint32_t m_CurrentMetaFlags;
    bool m_WriteBack;
};

template <typename T>
void RemapTransfer::Transfer(T& data, const char*, uint32_t metaFlags)
{
    if constexpr (SerializeTraits::kIsScalar<T> || SerializeTraits::k32BitFieldCount<T> != 0 ||
                  SerializeTraits::kIsString<T>)
        return;
    else
    {
        if ((m_Flags & kSkipOwnerReferences) != 0 && metaFlags == kOwnerReferenceMetaFlags)
            return;
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        if constexpr (RemapTransferTraits::kIsPPtr<T>)
        {
            const InstanceID newID = Remap(data.GetInstanceID());
            if (m_WriteBack)
                data.SetInstanceID(newID);
        }
        else if constexpr (RemapTransferTraits::kIsObjectPointer<T>)
            TransferObjectPointer(data);
        else if constexpr (SerializeTraits::kIsArray<T>)
        {
            for (auto& element : data)
                Transfer(element, "data");
        }
        else
            data.Transfer(*this);
        if (metaFlags != 0)
            PopMetaFlag();
    }
}

// Remembers every id it is shown; follows strong references into objects not seen yet.
class CollectPPtrsFunctor final : public IdRemapFunctor
{
public:
    explicit CollectPPtrsFunctor(std::set<InstanceID>& ids) : m_IDs(ids), m_Pending(kMemSerialization) {}

    InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) override;
    // Visits the pending objects, and those they reach, until none is left.
    void VisitPending();

private:
    std::set<InstanceID>& m_IDs;
    dynamic_array<InstanceID> m_Pending;
};

// Inserts the object's id and the ids of everything it reaches through strong references.
void CollectPPtrsRecursive(Object* object, std::set<InstanceID>& ids);

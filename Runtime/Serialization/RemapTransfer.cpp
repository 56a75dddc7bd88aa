#include "Runtime/Serialization/RemapTransfer.h"

RemapTransfer::RemapTransfer(uint32_t flags, bool writeBack)
    : TransferBase(flags), m_Functor(nullptr), m_MetaFlagStack(kMemSerialization), m_CurrentMetaFlags(0),
      m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void RemapTransfer::PushMetaFlag(uint32_t flags)
{
    m_CurrentMetaFlags |= flags;
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void RemapTransfer::PopMetaFlag()
{
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

InstanceID CollectPPtrsFunctor::RemapInstanceID(InstanceID oldID, uint32_t metaFlags)
{
    if ((metaFlags & kMetaFlagStrongReference) == 0)
        return oldID;
    if (InstanceIDToObject(oldID) == nullptr)
        return oldID;
    // Visited from a work list rather than by recursion: a long chain of references (a deep
    // hierarchy) must not exhaust the stack.
    if (m_IDs.insert(oldID).second)
        m_Pending.push_back(oldID);
    return oldID;
}

void CollectPPtrsFunctor::VisitPending()
{
    while (!m_Pending.empty())
    {
        const InstanceID id = m_Pending.back();
        m_Pending.pop_back();
        // Found again by id: an earlier visit may have loaded or replaced it.
        Object* object = InstanceIDToObject(id);
        if (object == nullptr)
            continue;
        RemapTransfer transfer(kNoTransferFlags, false);
        transfer.SetFunctor(this);
        object->VirtualTransfer(transfer);
    }
}

void CollectPPtrsRecursive(Object* object, std::set<InstanceID>& ids)
{
    if (object == nullptr)
        return;
    const InstanceID id = object->GetInstanceID();
    if (!ids.insert(id).second)
        return;
    CollectPPtrsFunctor functor(ids);
    RemapTransfer transfer(kNoTransferFlags, false);
    transfer.SetFunctor(&functor);
    object->VirtualTransfer(transfer);
    functor.VisitPending();
}

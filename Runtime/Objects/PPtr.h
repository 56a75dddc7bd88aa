#pragma once
// A persistent pointer: the instance id of an object at run time, dereferenced through the id
// map and, for objects not loaded yet, the persistent manager. In streams it is "m_FileID"
// (32-bit) then "m_PathID" (64-bit): under kReadWriteFromSerializedFile the (file, local
// identifier) pair of the persistent manager, otherwise the bare instance id and 0.
//
// Dereferencing may load from disk; like every plain id lookup it belongs to the main thread.
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <type_traits>

template <typename T>
class PPtr
{
public:
    PPtr() = default;
    PPtr(const T* object) : m_InstanceID(GetInstanceIDSafe(object)) {}
    static PPtr FromInstanceID(InstanceID id)
    {
        PPtr pointer;
        pointer.m_InstanceID = id;
        return pointer;
    }

    InstanceID GetInstanceID() const { return m_InstanceID; }
    void SetInstanceID(InstanceID id) { m_InstanceID = id; }
    bool IsNull() const { return m_InstanceID == 0; }

    // Null for id 0, a missing object, or an object of another class.
    operator T*() const
    {
        Object* object = InstanceIDToObject(m_InstanceID);
        if constexpr (std::is_same_v<T, Object>)
            return object;
        else
            return object != nullptr && object->IsDerivedFrom(*TypeOf<T>()) ? static_cast<T*>(object)
                                                                            : nullptr;
    }
    T* operator->() const { return static_cast<T*>(*this); }
    T& operator*() const { return *static_cast<T*>(*this); }

    bool operator==(const PPtr& other) const { return m_InstanceID == other.m_InstanceID; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        const bool fromFile = (transfer.GetFlags() & kReadWriteFromSerializedFile) != 0;
        int32_t fileID = 0;
        int64_t pathID = 0;
        if constexpr (TransferFunction::IsWriting())
        {
            if (fromFile)
            {
                const SerializedObjectIdentifier identifier = InstanceIDToLocalIdentifier(m_InstanceID);
                fileID = identifier.serializedFileIndex;
                pathID = identifier.localIdentifierInFile;
            }
            else
                fileID = m_InstanceID;
        }
        transfer.Transfer(fileID, "m_FileID", kMetaFlagHideInEditor);
        transfer.Transfer(pathID, "m_PathID", kMetaFlagHideInEditor);
        if constexpr (TransferFunction::IsReading())
            m_InstanceID = fromFile ? LocalIdentifierToInstanceID(fileID, pathID) : fileID;
    }

private:
    InstanceID m_InstanceID = 0;
};

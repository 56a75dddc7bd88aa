#pragma once
// A small loadable class for the persistent manager's tests: a value and one reference, with
// counters of what the loader did to it. Registered through the test module seam of this test
// binary (RegisterLoadTestAsset), before the classes are numbered.
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <vector>

inline constexpr int32_t kLoadTestAssetClassID = 1001;

class LoadTestAsset : public Object
{
public:
    LoadTestAsset(MemoryLabel label, ObjectCreationMode mode) : Object(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void PostLoadThreaded() override { ++postLoads; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { awakes.push_back(mode); }

    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Ref, "m_Ref");
        if constexpr (T::IsReading())
        {
            ++reads;
            // What a Transfer that dereferences its reference while loading would see.
            if (s_DereferenceWhileReading)
                dereferenced = InstanceIDToObject(m_Ref.GetInstanceID());
            if (s_ThreadedDereference)
                dereferenced = InstanceIDToObjectThreadSafe(m_Ref.GetInstanceID(), true);
        }
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "LoadTestAsset"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, "LoadTestAsset");
    }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "LoadTestAsset"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "LoadTestAsset"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "LoadTestAsset"); }

    int32_t m_Value = 0;
    PPtr<Object> m_Ref;
    int reads = 0;
    int postLoads = 0;
    std::vector<AwakeFromLoadMode> awakes;
    Object* dereferenced = nullptr;

    static inline bool s_DereferenceWhileReading = false;
    static inline bool s_ThreadedDereference = false; // as a read on the loading thread does
    static inline TypeRecord s_TypeRecord{};
};

inline void RegisterLoadTestAsset()
{
    TypeRegistrationDesc desc{};
    desc.init.baseType = &Object::s_TypeRecord;
    desc.init.factory = &ProduceObjectOfClass<LoadTestAsset>;
    desc.init.className = "LoadTestAsset";
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = kLoadTestAssetClassID;
    desc.init.size = sizeof(LoadTestAsset);
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.typeRecordStorage = &LoadTestAsset::s_TypeRecord;
    GetTypeRegistry()->RegisterType(desc);
}

#include "Runtime/Objects/ComponentStubsTestSupport.h"

#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Meshes/MeshClassRegistration.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <array>
#include <new>
#include <utility>

namespace
{
struct StubClass
{
    const char* name;
    int32_t id;
    int32_t baseID; // 2 Component, 8 Behaviour, 130 NamedObject, or an earlier stub
    bool isAbstract;
};

// Bases before their descendants.
constexpr StubClass kStubs[] = {
    {"Renderer", 25, 2, true},
    {"MeshRenderer", 23, 25, false},
    {"SkinnedMeshRenderer", 137, 25, false},
    {"SpriteRenderer", 212, 25, false},
    {"MeshFilter", 33, 2, false},
    {"TextMesh", 102, 2, false},
    {"Rigidbody", 54, 2, false},
    {"Rigidbody2D", 50, 2, false},
    {"Collider", 56, 2, true},
    {"BoxCollider", 65, 56, false},
    {"SphereCollider", 135, 56, false},
    {"CapsuleCollider", 136, 56, false},
    {"MeshCollider", 64, 56, false},
    {"Joint", 57, 2, true},
    {"HingeJoint", 59, 57, false},
    {"ConstantForce", 75, 8, false},
    {"Collider2D", 53, 8, true},
    {"BoxCollider2D", 61, 53, false},
    {"Joint2D", 230, 8, true},
    {"AnchoredJoint2D", 229, 230, true},
    {"HingeJoint2D", 233, 229, false},
    {"AudioBehaviour", 180, 8, true},
    {"AudioSource", 82, 180, false},
    {"AudioListener", 81, 180, false},
    {"AudioFilter", 181, 8, true},
    {"AudioLowPassFilter", 169, 181, false},
    {"AudioHighPassFilter", 165, 181, false},
    {"AudioEchoFilter", 168, 181, false},
    {"AudioDistortionFilter", 170, 181, false},
    {"AudioReverbFilter", 164, 181, false},
    {"AudioChorusFilter", 166, 181, false},
    {"PhysicsUpdateBehaviour2D", 246, 8, true},
    {"ConstantForce2D", 247, 246, false},
    {"Effector2D", 248, 8, true},
    {"AreaEffector2D", 249, 248, false},
    {"PointEffector2D", 250, 248, false},
    {"Camera", 20, 8, false},
    {"FlareLayer", 124, 8, false},
    {"Canvas", 223, 8, false},
    {"Material", 21, 130, false},
    {"Texture", 27, 130, true},
    {"Texture2D", 28, 27, false},
};
constexpr size_t kStubCount = sizeof(kStubs) / sizeof(kStubs[0]);
constexpr int32_t kMeshFilterID = 33;
constexpr int32_t kMeshRendererID = 23;
constexpr int32_t kMaterialID = 21;

// Static storage gives each record a fixed address, which factories, base links and lookups can
// use.
TypeRecord s_StubRecords[kStubCount];

// One C++ class serves many registered classes, so the type record is supplied per instance and
// not through a static member.
class StubComponent : public Component
{
public:
    StubComponent(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
        : Component(label, mode), m_Type(type)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    void Reset() override
    {
        // The base reset runs first, then the count goes up; GetStubResetCount reads it.
        Component::Reset();
        ++m_ResetCount;
    }

    int m_ResetCount = 0;

private:
    const TypeRecord* m_Type;
};

// The same per-instance type scheme for classes rooted at Behaviour. The manager hooks are empty,
// so enabling a stub has no effect on a manager list.
class StubBehaviour : public Behaviour
{
public:
    StubBehaviour(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
        : Behaviour(label, mode), m_Type(type)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

private:
    const TypeRecord* m_Type;
};

class StubNamedObject : public NamedObject
{
public:
    StubNamedObject(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
        : NamedObject(label, mode), m_Type(type)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }

private:
    const TypeRecord* m_Type;
};

// The first of the stub bases (2, 8, 130) that the class derives from.
int32_t StubRootBase(size_t index)
{
    // Climbs the table one base at a time: from HingeJoint2D (233) it goes to 229, then 230, then
    // 8, and returns 8. Every row's chain must reach 2, 8 or 130, because nothing else ends this
    // loop.
    for (int32_t base = kStubs[index].baseID;;)
    {
        if (base == 2 || base == 8 || base == 130)
            return base;
        for (const StubClass& stub : kStubs)
            if (stub.id == base)
            {
                base = stub.baseID;
                // Leaves only the inner search; the outer loop then tests the new base.
                break;
            }
    }
}

// Builds a T in memory taken from the given label and hands it the record it will report as its
// type. Returns null when the allocation fails.
template <typename T>
Object* ProduceAs(MemoryLabel label, ObjectCreationMode mode, const TypeRecord* type)
{
    void* memory = AllocateWithLabel(sizeof(T), label, kDefaultMemoryAlignment, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T(label, mode, type) : nullptr;
}

// The row is a template argument because an ObjectFactory receives only a label and a mode; each
// instantiation is a separate function that already knows its record.
template <size_t I>
Object* ProduceStub(MemoryLabel label, ObjectCreationMode mode)
{
    // The dedicated stubs are tested before the root base. Otherwise Material, whose root is 130,
    // would become a StubNamedObject without its shader and texture fields.
    if constexpr (kStubs[I].id == kMeshFilterID)
        return ProduceAs<MeshFilterStub>(label, mode, &s_StubRecords[I]);
    if constexpr (kStubs[I].id == kMeshRendererID)
        return ProduceAs<MeshRendererStub>(label, mode, &s_StubRecords[I]);
    if constexpr (kStubs[I].id == kMaterialID)
        return ProduceAs<MaterialStub>(label, mode, &s_StubRecords[I]);
    if (StubRootBase(I) == 130)
        return ProduceAs<StubNamedObject>(label, mode, &s_StubRecords[I]);
    if (StubRootBase(I) == 8)
        return ProduceAs<StubBehaviour>(label, mode, &s_StubRecords[I]);
    // What remains has root 2 and becomes a plain component that counts its resets.
    return ProduceAs<StubComponent>(label, mode, &s_StubRecords[I]);
}

template <size_t... I>
constexpr auto MakeFactories(std::index_sequence<I...>)
{
    return std::array<ObjectFactory, sizeof...(I)>{&ProduceStub<I>...};
}
const auto kFactories = MakeFactories(std::make_index_sequence<kStubCount>());

// Finds the record to link as a base: the real record for the three root classes, otherwise the
// stub's own slot. An id in neither group gives null.
TypeRecord* BaseRecord(int32_t id)
{
    if (id == 2)
        return &Component::s_TypeRecord;
    if (id == 8)
        return &Behaviour::s_TypeRecord;
    if (id == 130)
        return &NamedObject::s_TypeRecord;
    for (size_t i = 0; i < kStubCount; ++i)
        if (kStubs[i].id == id)
            return &s_StubRecords[i];
    return nullptr;
}

// Registers rows in table order, so a base such as 25 is in the registry before 23, 137 and 212
// name it.
void RegisterFirstModuleAndStubs()
{
    for (size_t i = 0; i < kStubCount; ++i)
    {
        const int32_t root = StubRootBase(i);
        TypeRegistrationDesc desc{};
        desc.init.baseType = BaseRecord(kStubs[i].baseID);
        // Abstract rows get the shared abstract factory, so the ProduceStub instantiation made for
        // their index is not registered.
        desc.init.factory = kStubs[i].isAbstract ? &ProduceAbstractObject : kFactories[i];
        desc.init.className = kStubs[i].name;
        desc.init.classNamespace = "";
        desc.init.persistentTypeID = kStubs[i].id;
        // The size must be that of the class ProduceStub creates, so the choices follow the same
        // order: the three dedicated ids first, then the root. Camera, for example, has root 8 and
        // gets sizeof(StubBehaviour).
        desc.init.size = static_cast<int32_t>(kStubs[i].id == kMeshFilterID     ? sizeof(MeshFilterStub)
                                              : kStubs[i].id == kMeshRendererID ? sizeof(MeshRendererStub)
                                              : kStubs[i].id == kMaterialID     ? sizeof(MaterialStub)
                                              : root == 8                       ? sizeof(StubBehaviour)
                                              : root == 130                     ? sizeof(StubNamedObject)
                                                                                : sizeof(StubComponent));
        desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
        desc.init.isAbstract = kStubs[i].isAbstract ? 1 : 0;
        // This is the same address that the factories pass to their instances and that BaseRecord
        // returns for derived rows.
        desc.typeRecordStorage = &s_StubRecords[i];
        GetTypeRegistry()->RegisterType(desc);
    }
}

// The table is a function-local static, so the returned pointer stays valid and the array is ready
// even when called during static initialization. Slots other than the first stay null.
ModuleRegistrationFunction* StubModuleTable()
{
    // No module is added (the 2D stand-ins take the 2D module's place): the first slot
    // registers the test classes.
    static ModuleRegistrationFunction table[kModuleCount] = {};
    table[0] = &RegisterFirstModuleAndStubs;
    return table;
}

// Before main: whichever test brings the object model up first registers the stubs.
// The real Mesh stands beside the stubs.
const bool s_StubsInstalled =
    (SetModuleRegistrationFunctionsForTests(StubModuleTable()), AddClassListRegistrar(&RegisterMeshClasses), true);
} // namespace

template <typename TransferFunction>
void MeshFilterStub::Transfer(TransferFunction& transfer)
{
    // The base fields go first and the stub's own field follows. m_Type is not transferred,
    // because the constructor sets it from the factory's record.
    Component::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MeshFilterStub, "MeshFilter")

template <typename TransferFunction>
void MeshRendererStub::Transfer(TransferFunction& transfer)
{
    // Same order as the mesh filter: base data, then the material references.
    Component::Transfer(transfer);
    transfer.Transfer(m_Materials, "m_Materials");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MeshRendererStub, "MeshRenderer")

template <typename TransferFunction>
void MaterialStub::Transfer(TransferFunction& transfer)
{
    // The named-object data precedes the shader and the textures, so references to both are
    // visible to whatever transfer visits the material.
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    transfer.Transfer(m_Textures, "m_Textures");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MaterialStub, "Material")

const TypeRecord* GetStubComponentType(int32_t persistentTypeID)
{
    // This search uses only the constant table, so it finds a stub's record address even before
    // registration has run. Other ids, such as 2, go on to the registry.
    for (size_t i = 0; i < kStubCount; ++i)
        if (kStubs[i].id == persistentTypeID)
            return &s_StubRecords[i];
    // A class that has landed (AssetBundle, from the loader's list) is no stub any more.
    return GetTypeRegistry()->FindTypeByPersistentID(persistentTypeID);
}

// The cast succeeds only for the generic StubComponent. A Rigidbody stub reset twice returns 2,
// while a MeshFilterStub or any StubBehaviour returns -1.
int GetStubResetCount(const Component& component)
{
    const StubComponent* stub = dynamic_cast<const StubComponent*>(&component);
    return stub != nullptr ? stub->m_ResetCount : -1;
}

/*
 * Keeps the mesh id of a game object's renderer in step with the filter's own reference. Each way
 * the reference can change or first take effect (a setter, the first request for the instance,
 * loading, an added component, destruction) looks the renderer up again, hands it the id and then
 * sends the change message, so no renderer pointer is held between calls. A free function decides
 * whether an owner gets its present mesh, a copy or an emptied one. Class setup connects the
 * component-added callback and a setter through which other code reaches the filter.
 */
#include "Runtime/Meshes/MeshFilter.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/SerializeUtility.h"

TypeRecord MeshFilter::s_TypeRecord;

MeshFilter::MeshFilter(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}

MeshFilter::~MeshFilter() = default;

template <typename TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The string is the key of the field in serialized data; InitializeClass maps an older key to
    // it, so renaming it needs another such mapping.
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MeshFilter, "MeshFilter")

MeshRenderer* MeshFilter::FindMeshRenderer() const
{
    // Without a game object there are no sibling components to ask. Callers also have to handle
    // null when the object simply has no renderer.
    if (m_GameObject == nullptr)
        return nullptr;
    return static_cast<MeshRenderer*>(m_GameObject->QueryComponentByType(*TypeOf<MeshRenderer>()));
}

void MeshFilter::SendMeshFilterChanged()
{
    MessageData data;
    SendMessageAny(kOnMeshFilterChanged, data);
}

// After a script or engine code set the mesh: the renderer is told even when the id is the same.
void MeshFilter::NotifyMeshChanged()
{
    // The reference is already stored at this point. A filter not yet on a game object passes it
    // on later, through AssignMeshToRenderer.
    if (m_GameObject == nullptr)
        return;
    if (MeshRenderer* renderer = FindMeshRenderer())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    SendMeshFilterChanged();
}

void MeshFilter::SetSharedMesh(InstanceID mesh)
{
    m_Mesh = PPtr<Mesh>::FromInstanceID(mesh);
    NotifyMeshChanged();
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    m_Mesh = PPtr<Mesh>(mesh);
    NotifyMeshChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* mesh = InstantiateMeshForOwner(m_Mesh, this);
    const InstanceID id = GetInstanceIDSafe(mesh);
    // A second request finds the mesh already owned by this filter, the id is unchanged, and
    // neither the renderer nor the listeners are disturbed.
    if (id != m_Mesh.GetInstanceID())
    {
        m_Mesh = PPtr<Mesh>::FromInstanceID(id);
        if (MeshRenderer* renderer = FindMeshRenderer())
            renderer->SetSharedMesh(id);
        SendMeshFilterChanged();
    }
    return mesh;
}

void MeshFilter::AssignMeshToRenderer()
{
    if (m_GameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer();
    // The renderer is left alone when it already has this id, but the message below is sent in
    // either case, even without a renderer.
    if (renderer != nullptr && renderer->GetSharedMesh() != m_Mesh.GetInstanceID())
        renderer->SetSharedMesh(m_Mesh.GetInstanceID());
    SendMeshFilterChanged();
}

void MeshFilter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    AssignMeshToRenderer();
}

void MeshFilter::WillDestroyComponent()
{
    Component::WillDestroyComponent();
    if (m_GameObject == nullptr)
        return;
    MeshRenderer* renderer = FindMeshRenderer();
    // Id 0 means no mesh. It is set so that the renderer does not go on drawing the mesh of a
    // filter that is gone.
    if (renderer != nullptr && renderer->GetSharedMesh() != 0)
        renderer->SetSharedMesh(0);
    SendMeshFilterChanged();
}

Mesh* InstantiateMeshForOwner(Mesh* shared, Object* owner)
{
    const InstanceID ownerID = GetInstanceIDSafe(owner);
    // Ownership is compared by instance id, so one mesh shared by two filters is copied for the
    // second even if the first already owns it.
    if (shared != nullptr && shared->GetOwner() == ownerID)
        return shared;
    // The error is only reported; the instance is still made below.
    if (!IsApplicationPlaying())
        ReportLogMessage("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. "
                         "Please use MeshFilter.sharedMesh instead.",
                         0, __FILE__, __LINE__, kLogModeError, ownerID, 0, 0);
    const bool hasVertexData = shared != nullptr && shared->GetVertexData().GetDataPtr() != nullptr;
    if (hasVertexData)
    {
        Mesh* copy = static_cast<Mesh*>(
            Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        CopySerialized(*shared, *copy);
        // Name and owner are set after the copy, so that the source's serialized values cannot
        // overwrite them.
        const core::string name = core::string(shared->GetName()) + " Instance";
        copy->SetName(name.c_str());
        copy->SetOwner(ownerID);
        return copy;
    }
    // A mesh without CPU vertex data cannot be copied: it becomes the owner's own, so every other
    // user of that asset loses it (as intended).
    Mesh* mesh = shared != nullptr ? shared
                                   : static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), 0, kMemBaseObject,
                                                                        ObjectCreationMode::RegisterLocked));
    mesh->Reset();
    mesh->SetName(owner != nullptr ? owner->GetName() : "");
    mesh->SetOwner(ownerID);
    // Runs last, so that the mesh is set up from its emptied state with the new name and owner in
    // place.
    mesh->AwakeFromLoad(kDidLoadFromCode);
    return mesh;
}

namespace
{
void OnDidAddComponentCallback(Object* receiver, int, MessageData&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}

void SetSharedMeshOfFilter(Component& filter, Object* mesh)
{
    // Other component types are ignored without a message.
    if (filter.IsDerivedFrom(*TypeOf<MeshFilter>()))
        static_cast<MeshFilter&>(filter).SetSharedMesh(GetInstanceIDSafe(mesh));
}
} // namespace

void MeshFilter::InitializeClass()
{
    RegisterRenamedField("MeshFilter", "m_LodMesh", "m_Mesh");
    GetMessageHandler().RegisterMessageCallback(s_TypeRecord, kOnDidAddComponent, &OnDidAddComponentCallback,
                                                kOnDidAddComponent.parameterType);
    GetMeshFilterAndRendererRuntime().setSharedMesh = &SetSharedMeshOfFilter;
}

void MeshFilter::CleanupClass()
{
    // The entry is cleared only while it still points at this file's function, so a setter
    // installed by someone else is kept.
    if (GetMeshFilterAndRendererRuntime().setSharedMesh == &SetSharedMeshOfFilter)
        GetMeshFilterAndRendererRuntime().setSharedMesh = nullptr;
}

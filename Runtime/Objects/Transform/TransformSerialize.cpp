// The stored form of a Transform: Component's fields, the serialized local values, then the
// child list and the father as persistent pointers.
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <type_traits>

namespace
{
// The child list is a strong owner reference; the father only hides in the editor.
constexpr uint32_t kChildrenMetaFlags = kOwnerReferenceMetaFlags;
constexpr uint32_t kFatherMetaFlags = kMetaFlagHideInEditor;

// A loader thread resolves through the persistent manager, the main thread through the id map.
Transform* ResolveTransform(InstanceID id, uint32_t transferFlags)
{
    if (id == 0)
        return nullptr;
    Object* object = InstanceIDToObjectThreadSafe(id, (transferFlags & kLoadedByPersistentManager) != 0);
    return object != nullptr && object->IsDerivedFrom(*TypeOf<Transform>()) ? static_cast<Transform*>(object)
                                                                            : nullptr;
}
} // namespace

template <typename TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);

    if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
        if (m_Hierarchy != nullptr)
        {
            m_LocalPosition = GetLocalPosition();
            m_LocalRotation = GetLocalRotation();
            m_LocalScale = GetLocalScale();
        }

    transfer.Transfer(m_LocalRotation, "m_LocalRotation");
    transfer.Transfer(m_LocalPosition, "m_LocalPosition");
    transfer.Transfer(m_LocalScale, "m_LocalScale");

    if (transfer.GetFlags() & kSkipOwnerReferences)
        return;

    // Starting from the current links lets a tolerant read that lacks a field keep them.
    dynamic_array<PPtr<Transform>> children(GetMemoryLabel());
    children.resize(m_Children.size());
    for (size_t i = 0; i < m_Children.size(); ++i)
        children[i] = PPtr<Transform>(m_Children[i]);
    PPtr<Transform> father(m_Father);

    transfer.Transfer(children, "m_Children", kChildrenMetaFlags);
    transfer.Transfer(father, "m_Father", kFatherMetaFlags);

    if (!TransferResolvesPointers(transfer))
        return;
    m_Children.resize(children.size());
    for (size_t i = 0; i < children.size(); ++i)
        m_Children[i] = ResolveTransform(children[i].GetInstanceID(), transfer.GetFlags());
    m_Father = ResolveTransform(father.GetInstanceID(), transfer.GetFlags());
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Transform, "Transform")

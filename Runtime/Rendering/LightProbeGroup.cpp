/*
 * Keeps enabled groups in an intrusive list whose links live inside the components, so listing a
 * group allocates nothing. Adding and removing relink the group's own node, and the two walk
 * functions turn a neighbouring node back into its group until they reach the head.
 */
#include "Runtime/Rendering/LightProbeGroup.h"

#include "Runtime/Objects/ObjectTransfer.h"

#include <cstddef>

TypeRecord LightProbeGroup::s_TypeRecord{};

namespace
{
IntrusiveListNode& EnabledLightProbeGroups()
{
    // Never destroyed: groups still listed at exit must not be touched by a head's destructor.
    static IntrusiveListNode* head = [] {
        IntrusiveListNode* list = new IntrusiveListNode();
        list->InitializeAsListHead();
        return list;
    }();
    return *head;
}

LightProbeGroup* LightProbeGroupOfNode(const IntrusiveListNode* node)
{
    // The head belongs to no group, so meeting it means the end of the walk.
    if (node == nullptr || node == &EnabledLightProbeGroups())
        return nullptr;
    static_assert(offsetof(LightProbeGroupLink, node) == 0);
    return reinterpret_cast<const LightProbeGroupLink*>(node)->owner;
}
} // namespace

LightProbeGroup::LightProbeGroup(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    m_Link.owner = this;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(LightProbeGroup, "LightProbeGroup")

void LightProbeGroup::AddToManager()
{
    IntrusiveListNode& head = EnabledLightProbeGroups();
    if (&m_Link.node == &head)
        return;
    // Unlinking first makes a repeated add move the group to the front.
    m_Link.node.Unlink();
    m_Link.node.InsertBefore(*head.GetNext());
}

void LightProbeGroup::RemoveFromManager()
{
    m_Link.node.Unlink();
}

LightProbeGroup* GetFirstEnabledLightProbeGroup()
{
    return LightProbeGroupOfNode(EnabledLightProbeGroups().GetNext());
}

LightProbeGroup* GetNextEnabledLightProbeGroup(const LightProbeGroup& group)
{
    return group.IsInEnabledList() ? LightProbeGroupOfNode(group.GetEnabledListLink().node.GetNext()) : nullptr;
}

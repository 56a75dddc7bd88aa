/*
 * Stores the alpha and flags of a group and tells the transforms below it when something changes.
 * Setters go through NotifyChanged, which needs an enabled group on an active game object; load,
 * manager and transform-move paths do their own checks and call BroadcastChanged directly. The
 * broadcast carries no values: receivers read the group again or walk upwards with GetGroupAlpha.
 */
#include "Runtime/UI/CanvasGroup.h"

#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/Transform.h"

#include <algorithm>
#include <cmath>

TypeRecord CanvasGroup::s_TypeRecord{};

namespace
{
// NaN becomes 0, like a value below the range.
float ClampGroupAlpha(float alpha)
{
    // The NaN test comes first because std::clamp compares with less-than, which is false for NaN
    // and would let it through.
    return std::isnan(alpha) ? 0.0f : std::clamp(alpha, 0.0f, 1.0f);
}

void OnCanvasGroupTransformMoved(Object* receiver, int, MessageData&)
{
    // The cast holds because both callbacks are registered under CanvasGroup's own type record.
    auto* group = static_cast<CanvasGroup*>(receiver);
    GameObject* owner = group->GetGameObjectPtr();
    if (group->GetEnabled() && owner != nullptr && owner->IsActive())
        group->BroadcastChanged();
}
} // namespace

CanvasGroup::CanvasGroup(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Alpha(1.0f), m_Interactable(true), m_BlocksRaycasts(true), m_IgnoreParentGroups(false)
{
}

template <typename TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    // The align flag sits on the last of the three bools, so padding follows the whole run and not
    // each bool.
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(CanvasGroup, "CanvasGroup")

void CanvasGroup::InitializeClass()
{
    RegisterMessageCallbacks(GetMessageHandler());
}

void CanvasGroup::RegisterMessageCallbacks(MessageHandler& handler)
{
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformParentChanged, &OnCanvasGroupTransformMoved,
                                    kOnTransformParentChanged.parameterType);
    handler.RegisterMessageCallback(s_TypeRecord, kOnTransformChildrenChanged, &OnCanvasGroupTransformMoved,
                                    kOnTransformChildrenChanged.parameterType);
}

void CanvasGroup::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Behaviour::AwakeFromLoad(mode);
    const int bits = static_cast<int>(mode);
    // With both bits set the load stays silent; either bit alone still broadcasts.
    if ((bits & 1) != 0 && (bits & 4) != 0)
        return;
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        BroadcastChanged();
}

void CanvasGroup::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Alpha = ClampGroupAlpha(m_Alpha);
}

void CanvasGroup::AddToManager()
{
    if (GetGameObject().IsActive())
        BroadcastChanged();
}

void CanvasGroup::RemoveFromManager()
{
    // Tests only the active state, not GetEnabled as NotifyChanged does, so a group whose enabled
    // flag is already off still tells the subtree.
    if (GetGameObject().IsActive())
        BroadcastChanged();
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = ClampGroupAlpha(alpha);
    NotifyChanged();
}

#define CANVAS_GROUP_FLAG_SETTER(Name, field)                                                                \
    void CanvasGroup::Name(bool value)                                                                       \
    {                                                                                                        \
        if (value == field)                                                                                  \
            return;                                                                                          \
        field = value;                                                                                       \
        NotifyChanged();                                                                                     \
    }
CANVAS_GROUP_FLAG_SETTER(SetInteractable, m_Interactable)
CANVAS_GROUP_FLAG_SETTER(SetBlocksRaycasts, m_BlocksRaycasts)
CANVAS_GROUP_FLAG_SETTER(SetIgnoreParentGroups, m_IgnoreParentGroups)
#undef CANVAS_GROUP_FLAG_SETTER

void CanvasGroup::NotifyChanged()
{
    if (GetEnabled() && GetGameObjectPtr() != nullptr && GetGameObject().IsActive())
        BroadcastChanged();
}

void CanvasGroup::BroadcastChanged()
{
    // The message travels along the transform hierarchy, so an object without a Transform has no
    // subtree to tell.
    auto* transform = static_cast<Transform*>(GetGameObject().QueryComponentByType(Transform::s_TypeRecord));
    if (transform == nullptr)
        return;
    MessageData data;
    transform->SendMessageToSubtree(kOnCanvasGroupChanged, data);
}

float GetGroupAlpha(Transform* from, Transform* stop, float inherited)
{
    float alpha = 1.0f;
    // A null stop walks up to the root, and from equal to stop runs no step and returns inherited
    // unchanged.
    for (Transform* t = from; t != nullptr && t != stop; t = t->GetParent())
    {
        auto* group = static_cast<CanvasGroup*>(t->GetGameObject().QueryComponentByType(CanvasGroup::s_TypeRecord));
        // A disabled group is passed over entirely, its ignore-parents flag included.
        if (group == nullptr || !group->GetEnabled())
            continue;
        alpha *= group->GetAlpha();
        // The group's own alpha is already multiplied in. Two groups of 0.5 with 0.8 inherited
        // give 0.2, but 0.25 when the upper one ignores its parents.
        if (group->GetIgnoreParentGroups())
            return alpha;
    }
    return alpha * inherited;
}

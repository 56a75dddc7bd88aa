#pragma once
// Fades and gates a subtree of canvas UI at once: its alpha multiplies into every canvas renderer
// and nested canvas below it, and its interactable and blocks-raycasts flags are read by the
// managed UI code. Every change tells the subtree with "OnCanvasGroupChanged". Main thread only.
#include "Runtime/UI/UIClassIDs.h"
#include "Runtime/Objects/Behaviour.h"

#include <cstdint>

class MessageHandler;
class Transform;

class CanvasGroup : public Behaviour
{
public:
    static constexpr int32_t kPersistentTypeID = UIClassPersistentID("CanvasGroup");

    CanvasGroup(MemoryLabel label, ObjectCreationMode mode);

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Keeps the alpha in [0, 1] (NaN becomes 0).
    void CheckConsistency() override;
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    static void InitializeClass();
    static void RegisterMessageCallbacks(MessageHandler& handler);

    float GetAlpha() const { return m_Alpha; }
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }
    void SetAlpha(float alpha);
    void SetInteractable(bool value);
    void SetBlocksRaycasts(bool value);
    void SetIgnoreParentGroups(bool value);

    // "OnCanvasGroupChanged" to the subtree, when enabled and active.
    void NotifyChanged();
    void BroadcastChanged();

    static TypeRecord s_TypeRecord;

private:
    float m_Alpha;
    bool m_Interactable;
    bool m_BlocksRaycasts;
    bool m_IgnoreParentGroups;
};

// The alpha the enabled groups from `from` up to (not including) `stop` give, times inherited
// unless a group that ignores its parents ends the walk first.
float GetGroupAlpha(Transform* from, Transform* stop, float inherited);

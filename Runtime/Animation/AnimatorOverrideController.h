#pragma once
// A controller asset that plays another controller's state machines with some of its clips
// replaced: "AnimatorOverrideController" (persistent id 221) over RuntimeAnimatorController. It
// holds the overridden controller ("m_Controller") and clip pairs {original, override}
// ("m_Clips"), answers the controller queries through the overridden one with its overrides
// applied, builds its animation set lazily and drops it on every change, and tells its users
// ("OnDidModifyAnimatorController"). Nesting override controllers is refused. Main thread.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"

class AnimationClip;

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;

    static constexpr const char* GetTypeString() { return "AnimationClipOverride"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OriginalClip, "m_OriginalClip");
        transfer.Transfer(m_OverrideClip, "m_OverrideClip");
    }
};

class AnimatorOverrideController : public RuntimeAnimatorController
{
public:
    static constexpr int32_t kClassID = AnimationClassPersistentID("AnimatorOverrideController");

    AnimatorOverrideController(MemoryLabel label, ObjectCreationMode mode);
    ~AnimatorOverrideController() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};
    // The one handler of the three messages: the set is dropped and the users told.
    static void InitializeClass();

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;

    const ControllerConstant* GetControllerConstant(bool build) override;
    const AnimationSetBindings* GetAnimationSetBindings() override;
    // Per clip of the overridden controller, the override of its first pair when that exists,
    // else the clip; empty without a controller.
    dynamic_array<InstanceID> GetAnimationClips() override;
    // Per clip of the overridden controller, its pair's stored override (0 when empty) or the
    // clip when it has no pair.
    void CollectAnimationClips(dynamic_array<InstanceID>& clips) override;
    // The names, behaviours and threading of the overridden controller (none without one).
    core::string LookupName(uint32_t id) override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviourList() override;
    const StateMachineBehaviourTable& GetBehaviourTable() override;
    bool IsMultiThreaded() override;
    const dynamic_array<AnimationClipOverride>& GetClipOverrides() const { return m_Clips; }

    // Builds the set over the overridden controller's constant. Without a constant the pairs are
    // kept and no set is built, so an override loaded before its controller keeps its clips.
    virtual void BuildAnimationSet();
    virtual void ClearAnimationSet();
    bool HasAnimationSet() const { return m_AnimationSet != nullptr; }

    // Refuses an override controller (logged); the same id does nothing.
    void SetController(InstanceID controller);
    InstanceID GetControllerID() const { return m_Controller.GetInstanceID(); }
    void SetClipByName(const core::string& name, InstanceID overrideClip, bool notify);
    void SetClip(InstanceID originalClip, InstanceID overrideClip, bool notify);
    InstanceID GetClipByName(const core::string& name, bool effective);
    InstanceID GetClip(InstanceID originalClip, bool effective);
    void SetDirty();

    static RuntimeAnimatorController* GetEffectiveController(RuntimeAnimatorController* controller);
    // A pair as a file stores it, without the name look-up of SetClipByName.
    void AppendPair(InstanceID original, InstanceID overrideClip)
    {
        m_Clips.push_back({PPtr<AnimationClip>::FromInstanceID(original),
                           PPtr<AnimationClip>::FromInstanceID(overrideClip)});
    }
    // Stores the reference as a read from a file would, without SetController's checks.
    void SetStoredController(InstanceID controller) { m_Controller.SetInstanceID(controller); }

private:
    // Whether following "m_Controller" through override controllers comes back here (or goes
    // on past any chain a file can sensibly hold).
    bool ControllerChainLeadsBackToSelf() const;
    class LabelAllocator final : public RuntimeAllocator
    {
    public:
        explicit LabelAllocator(MemoryLabel label) : m_Label(label) {}
        void* Allocate(size_t size, size_t alignment) override;
        void Deallocate(void* block) override;

    private:
        MemoryLabel m_Label;
    };

    // The overridden controller's clip of that name (the first), or null.
    AnimationClip* FindOriginalClip(const core::string& name);
    AnimationClipOverride* FindPair(InstanceID original);
    void LinkController();
    void NotifyUsers();
    static void OnControllerOrClipChanged(Object* receiver, int messageID, MessageData& data);

    PPtr<RuntimeAnimatorController> m_Controller;
    dynamic_array<AnimationClipOverride> m_Clips{kMemDynamicArray};
    AnimationSetBindings* m_AnimationSet = nullptr;
    LabelAllocator m_Allocator;
    UserList m_ControllerLink;
    dynamic_array<InstanceID> m_EffectiveClips{kMemDynamicArray};
};

template <typename TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}

#pragma once
// The least controller base the animation module registers until the animator's controllers
// land: "RuntimeAnimatorController" (persistent id 93, abstract) with its users (the objects that
// get its messages) and the list of clips it uses (it is a user of each), and
// "AnimatorController" (persistent id 91), whose clip list ("m_AnimationClips", in controller
// order) is all the module's callers read of it yet; it compiles no constant. Main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

class AnimationClip;

struct ControllerConstant;
struct AnimationSetBindings;

class RuntimeAnimatorController : public NamedObject
{
public:
    static constexpr int32_t kClassID = 93;
    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_UserList(this), m_ClipsUsed(this)
    {
    }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};

    // The compiled constant (built first when build is set), null without one.
    virtual const ControllerConstant* GetControllerConstant(bool build) { return (void)build, nullptr; }
    virtual const AnimationSetBindings* GetAnimationSetBindings() { return nullptr; }
    // The clips the controller's states play, as instance ids.
    virtual dynamic_array<InstanceID> GetAnimationClips()
    {
        return dynamic_array<InstanceID>(kMemDynamicArray);
    }
    // The clips the controller is a user of.
    virtual void CollectAnimationClips(dynamic_array<InstanceID>& clips) { clips = GetAnimationClips(); }
    // Relinks the clips-used list to every non-zero id of CollectAnimationClips.
    void RegisterClipUsers();

    UserList& GetUserList() { return m_UserList; }
    UserList& GetClipsUsed() { return m_ClipsUsed; }

protected:
    UserList m_UserList;
    UserList m_ClipsUsed;
};

class AnimatorController : public RuntimeAnimatorController
{
public:
    static constexpr int32_t kClassID = 91;
    AnimatorController(MemoryLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    }
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    dynamic_array<InstanceID> GetAnimationClips() override;
    void SetAnimationClips(const dynamic_array<InstanceID>& clips);

private:
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
};

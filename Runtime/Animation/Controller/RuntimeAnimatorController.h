#pragma once
// "RuntimeAnimatorController" (persistent id 93, abstract): what an Animator or a controller
// playable can play. It holds no animation data; its subclasses answer the controller queries
// (constant, animation set, clips, names, behaviours). It keeps the objects that use it (users,
// told "OnDidModifyAnimatorController" when it or one of its clips changes) and its links into
// the user lists of the clips it depends on. Main thread.
//
// Beside it: the fixed value names and their ids, the controller built at run time for a single
// clip, and the damper of damped float parameters.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Serialization/RuntimeAllocator.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/UserList.h"

#include <vector>

class AnimationClip;
class MonoBehaviour;
struct MessageIdentifier;

struct ControllerConstant;
struct AnimationSetBindings;

// The behaviours of state m_StateID in layer m_LayerIndex: a run of the behaviour index table.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    static const char* GetTypeString() { return "StateKey"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StateID, "m_StateID");
        transfer.Transfer(m_LayerIndex, "m_LayerIndex");
    }
    bool operator==(const StateKey&) const = default;
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    static const char* GetTypeString() { return "StateRange"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_StartIndex, "m_StartIndex");
        transfer.Transfer(m_Count, "m_Count");
    }
    bool operator==(const StateRange&) const = default;
};

// One stored entry of the range table; the smallest is four 32-bit values.
struct StateBehaviourRange
{
    StateKey first;
    StateRange second;
    static constexpr size_t kStoredBytesAtLeast = 16;
    static const char* GetTypeString() { return "pair"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

struct StateMachineBehaviourTable
{
    std::vector<StateBehaviourRange> m_StateMachineBehaviourRanges;
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};
};

class RuntimeAnimatorController : public NamedObject
{
public:
    static constexpr int32_t kClassID = AnimationClassPersistentID("RuntimeAnimatorController");
    RuntimeAnimatorController(MemoryLabel label, ObjectCreationMode mode)
        : NamedObject(label, mode), m_UserList(this), m_ClipsUsed(this), m_AnimationSetVersion(NextAnimationSetVersion())
    {
    }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};

    // The compiled constant (built first when build is set), null without one.
    virtual const ControllerConstant* GetControllerConstant(bool build) = 0;
    // The clip bindings Animators bind to; null before they are built.
    virtual const AnimationSetBindings* GetAnimationSetBindings() = 0;
    // Changes whenever the bindings above are built or dropped, and differs between controllers,
    // so a user may keep what it read from them while the controller and its version stay.
    uint32_t GetAnimationSetVersion() const { return m_AnimationSetVersion; }
    // The clips the controller's states play, as instance ids.
    virtual dynamic_array<InstanceID> GetAnimationClips() = 0;
    // The text behind a name id of the constant; empty when it has none.
    virtual core::string LookupName(uint32_t id) = 0;
    virtual const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviourList() = 0;
    virtual const StateMachineBehaviourTable& GetBehaviourTable() = 0;
    virtual bool IsMultiThreaded() = 0;
    // The clips the controller is a user of.
    virtual void CollectAnimationClips(dynamic_array<InstanceID>& clips) = 0;
    // Relinks the clips-used list to every clip of CollectAnimationClips that resolves (loading
    // it when needed).
    void RegisterClipUsers();

    // Sends message, without data, to every user.
    void NotifyControllerUsers(const MessageIdentifier& message);
    // Tells the users, then drops both lists.
    void CleanupOnMainThread() override;

    UserList& GetUserList() { return m_UserList; }
    UserList& GetClipsUsed() { return m_ClipsUsed; }

protected:
    // Subclasses call it where their animation set bindings are built or dropped.
    void AnimationSetChanged() { m_AnimationSetVersion = NextAnimationSetVersion(); }

    UserList m_UserList;
    UserList m_ClipsUsed;

private:
    static uint32_t NextAnimationSetVersion();
    uint32_t m_AnimationSetVersion;
};

// The id of fixed value name index (0..102): the CRC-32 of its text. Any thread once built; the
// first call builds the table.
uint32_t GetValueNameId(uint32_t index);
inline constexpr uint32_t kValueNameCount = 103;
const char* GetValueName(uint32_t index);

// A one-layer controller whose one looping state plays clip 0 of a single-clip tree; its state
// ids are the CRC-32 of the clip's name and its parameters a copy of source's.
ControllerConstant* BuildSingleClipController(const AnimationClip& clip, const ControllerConstant& source,
                                              RuntimeAllocator& allocator);
void DestroySingleClipController(ControllerConstant* constant, RuntimeAllocator& allocator);

// Moves the value toward the target by the share of the step in the damp time (at once for no
// damp time); in double precision.
struct Damper
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;
    void SetValue(float target, float deltaTime);
};

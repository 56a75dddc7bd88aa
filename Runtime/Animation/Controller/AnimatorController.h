#pragma once
// "AnimatorController" (persistent id 91): the controller asset an Animator plays. It owns, in
// an arena of its own, the compiled controller constant ("m_ControllerSize", "m_Controller") and,
// once awoken, the animation set built over it; beside them the names behind the constant's ids
// ("m_TOS"), the clips its blend tree leaves index ("m_AnimationClips"), the tables that attach
// behaviour scripts to states and whether its state machines may run on a worker
// ("m_MultiThreadedStateMachine"). A read refuses a constant whose indices leave their tables.
// Main thread.
#include "Runtime/Animation/AnimationClassIDs.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Serialization/TransferStdVector.h"

#include <map>
#include <type_traits>
#include <utility>

class AnimatorController : public RuntimeAnimatorController
{
public:
    static constexpr int32_t kClassID = AnimationClassPersistentID("AnimatorController");
    static constexpr size_t kArenaChunkSize = 4096;
    using NameTable = std::map<uint32_t, core::string>;

    AnimatorController(MemoryLabel label, ObjectCreationMode mode);
    ~AnimatorController() override;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};
    // A change or deletion of a clip the controller uses is passed on to its users.
    static void InitializeClass();

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    // Builds the animation set once (registering as a user of the clips first); nothing without
    // a constant.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Back to empty, except for the recorded constant size.
    void CleanupOnMainThread() override;

    const ControllerConstant* GetControllerConstant(bool build) override;
    // Built again, without it, at the first ask after a clip it uses was destroyed.
    const AnimationSetBindings* GetAnimationSetBindings() override;
    dynamic_array<InstanceID> GetAnimationClips() override;
    core::string LookupName(uint32_t id) override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetBehaviourList() override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourTable& GetBehaviourTable() override { return m_BehaviourTable; }
    bool IsMultiThreaded() override { return m_MultiThreadedStateMachine; }
    void CollectAnimationClips(dynamic_array<InstanceID>& clips) override { clips = GetAnimationClips(); }

    // What a writer (the data-folder builder, tests) fills before writing.
    void SetAnimationClips(const dynamic_array<InstanceID>& clips);
    // For a writer: the arena emptied for a new constant, which build (given the arena) makes
    // there; the bytes it took become the recorded size.
    template <typename Build>
    void BuildConstant(Build&& build)
    {
        ReleaseArena();
        m_Controller = build(m_Arena);
        m_ControllerSize = m_Controller != nullptr ? static_cast<uint32_t>(m_Arena.GetUsedBytes()) : 0;
    }
    NameTable& GetNameTable() { return m_TOS; }
    dynamic_array<PPtr<MonoBehaviour>>& GetBehaviours() { return m_StateMachineBehaviours; }
    StateMachineBehaviourTable& GetMutableBehaviourTable() { return m_BehaviourTable; }
    void SetMultiThreaded(bool multiThreaded) { m_MultiThreadedStateMachine = multiThreaded; }
    uint32_t GetControllerSize() const { return m_ControllerSize; }
    const BlobAllocator& GetArena() const { return m_Arena; }

private:
    struct NamePair
    {
        uint32_t first = 0;
        core::string second;
        static constexpr size_t kStoredBytesAtLeast = 4 + 4;
        static const char* GetTypeString() { return "pair"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(first, "first");
            transfer.Transfer(second, "second", kMetaFlagAlignBytes);
        }
    };
    struct BehaviourDescription
    {
        StateMachineBehaviourTable* table;
        static const char* GetTypeString() { return "StateMachineBehaviourVectorDescription"; }
        template <typename TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            TransferStdVector<StateBehaviourRange::kStoredBytesAtLeast>(
                transfer, table->m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
            transfer.Transfer(table->m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
        }
    };

    void ReleaseArena();

    BlobAllocator m_Arena;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    AnimationSetBindings* m_AnimationSet = nullptr;
    // Set when a destroyed clip took the set away: the next ask builds it again.
    bool m_RebuildAnimationSet = false;
    NameTable m_TOS;
    dynamic_array<PPtr<AnimationClip>> m_AnimationClips{kMemDynamicArray};
    StateMachineBehaviourTable m_BehaviourTable;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
    bool m_MultiThreadedStateMachine = true;
};

template <typename TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(5);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        // Nothing inside the blob refers to another object.
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    }
    else
    {
        TransferControllerConstant(transfer, m_Arena, m_Controller, m_ControllerSize, GetName());
        std::vector<NamePair> pairs;
        if constexpr (TransferFunction::IsWriting())
            for (const auto& [id, name] : m_TOS)
                pairs.push_back({id, name});
        const bool stored = TransferStdVector<NamePair::kStoredBytesAtLeast>(transfer, pairs, "m_TOS", "map");
        if constexpr (TransferFunction::IsReading())
            if (stored)
            {
                m_TOS.clear();
                for (NamePair& pair : pairs)
                    m_TOS.emplace(pair.first, std::move(pair.second));
            }
        transfer.Transfer(m_AnimationClips, "m_AnimationClips");
        BehaviourDescription description{&m_BehaviourTable};
        transfer.Transfer(description, "m_StateMachineBehaviourVectorDescription");
        transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
        transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine",
                          kMetaFlagHideInEditor | kMetaFlagAlignBytes);
        if constexpr (TransferFunction::IsReading())
            RefuseInvalidControllerConstant(m_Arena, m_Controller, static_cast<uint32_t>(m_AnimationClips.size()),
                                            GetName());
    }
}

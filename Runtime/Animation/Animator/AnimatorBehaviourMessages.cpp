// The state machine behaviour messages an Animator delivers on the main thread: per controller
// playable of its graph, per state machine, the messages its last evaluation left pending for the
// state it left or plays (A) and the state it goes to (B), once for every layer that runs that
// state machine, each with its own layer index. Behaviours may destroy or rebind the Animator or
// its graph: every step checks again before touching a playable.
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Controller/StateMachineRecords.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"

#include <algorithm>
#include <vector>

namespace
{
// The message bits in ascending order; each one is a separate delivery.
bool DeliverStateMessages(AnimatorControllerPlayable& playable, int32_t layer, int32_t which, int32_t bits)
{
    AnimatorStateInfo info;
    if (bits == 0 || !playable.GetAnimatorStateInfo(layer, which, info))
        return false;
    bool delivered = false;
    for (int32_t bit = 1; bit <= 0x10; bit <<= 1)
        if ((bits & bit) != 0)
            delivered = playable.SendStateMessage(info, layer, bit) || delivered;
    return delivered;
}
} // namespace

bool Animator::HasBehaviourObjects()
{
    if (!m_GraphHandle.IsValid() || !m_HasStateMachineBehaviours)
        return false;
    std::vector<AnimatorControllerPlayable*>* live = ControllerPlayables();
    return live != nullptr &&
           std::any_of(live->begin(), live->end(),
                       [](const AnimatorControllerPlayable* playable) { return playable->HasBehaviourObjects(); });
}

bool Animator::SendStateMachineBehaviourMessages(int mask)
{
    // Behaviour slots that are all empty receive nothing: the usual case every frame is decided
    // without touching a state record.
    if (!HasBehaviourObjects())
        return false;
    std::vector<AnimatorControllerPlayable*>* live = ControllerPlayables();
    // A copy: callbacks that change the list do not disturb the walk. A graph holds one or a few
    // controller playables, so the copy lives on the stack (this runs twice per Animator a frame).
    constexpr size_t kInlinePlayables = 8;
    AnimatorControllerPlayable* inlineCopy[kInlinePlayables];
    std::vector<AnimatorControllerPlayable*> heapCopy;
    const size_t count = live->size();
    AnimatorControllerPlayable* const* playables = inlineCopy;
    if (count <= kInlinePlayables)
        std::copy(live->begin(), live->end(), inlineCopy);
    else
    {
        heapCopy = *live;
        playables = heapCopy.data();
    }
    // A playable is touched only while the Animator is bound and the graph still lists it (a
    // callback may have freed it with the graph).
    auto stillListed = [this](AnimatorControllerPlayable* playable)
    {
        if (!IsInitialized())
            return false;
        std::vector<AnimatorControllerPlayable*>* current = ControllerPlayables();
        return current != nullptr && std::find(current->begin(), current->end(), playable) != current->end();
    };
    bool delivered = false;
    for (size_t p = 0; p < count; ++p)
    {
        AnimatorControllerPlayable* playable = playables[p];
        if (!stillListed(playable) || !playable->HasBehaviourObjects() || !playable->IsInitialized() ||
            playable->GetMemory()->m_FirstEval == 0)
            continue;
        const ControllerConstant* constant = playable->GetControllerConstant();
        if (constant == nullptr)
            continue;
        const uint32_t machines = constant->m_StateMachineArray.size();
        for (uint32_t i = 0; i < machines; ++i)
        {
            if (!stillListed(playable) || playable->GetControllerConstant() != constant)
                break;
            const ControllerWorkspace* workspace = playable->GetWorkspace();
            if (workspace == nullptr || i >= workspace->m_StateMachineCount || workspace->m_StateMachineOutput[i] == nullptr)
                break;
            const StateMachineOutput& output = *workspace->m_StateMachineOutput[i];
            const int32_t a = output.m_CurrentStateMessage;
            const int32_t b = output.m_NextStateMessage;
            // Leaving a state: A is the state left, B the one now current.
            const bool exiting = (a & 0x02) != 0;
            const int32_t whichA = exiting ? 2 : 0;
            const int32_t whichB = exiting ? 0 : 1;
            for (uint32_t j = 0; j < constant->m_LayerArray.size(); ++j)
            {
                if (!stillListed(playable) || playable->GetControllerConstant() != constant)
                    break;
                if (constant->m_LayerArray[j].IsNull() || constant->m_LayerArray[j]->m_StateMachineIndex != i)
                    continue;
                delivered = DeliverStateMessages(*playable, int32_t(j), whichA, a & mask) || delivered;
                if (!stillListed(playable) || playable->GetControllerConstant() != constant)
                    break;
                delivered = DeliverStateMessages(*playable, int32_t(j), whichB, b & mask) || delivered;
            }
        }
    }
    return delivered;
}

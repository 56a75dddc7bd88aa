/*
 * Checks a controller constant before its indices and pointers are relied on, and drops it when a
 * check fails. RefuseInvalidControllerConstant runs ValidateControllerConstant, which walks the
 * values, then the state machines down to their blend nodes, then the layers. The order matters:
 * later steps dereference pointers and use indices that earlier ones have proved. The walk ends at
 * the first fault, whose text travels back through one shared reason string. Beside this stand the
 * conversion of stored leaf clip ids, the registration of renamed fields and a range check for
 * state machine behaviours.
 */
#include "Runtime/Animation/Blobs/ControllerConstant.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <algorithm>
#include <cstring>

// Rewrites each leaf id found in the lists to the list's offset plus its position there. With
// m_IndexOffset 10 and ids {5, 7}, a stored 7 becomes 10 + 1 = 11. Ids found in no list stay as
// they are. Call it once per state: a second call would look up the new numbers as if they were
// stored ids.
void ConvertStateLeafInfoClipIDs(StateConstant& state, const BlobArray<LeafInfoConstant>& leafInfos)
{
    for (const OffsetPtr<BlendTreeConstant>& tree : state.m_BlendTreeConstantArray)
    {
        if (tree.IsNull())
            continue;
        for (const OffsetPtr<BlendTreeNodeConstant>& nodePtr : tree->m_NodeArray)
        {
            BlendTreeNodeConstant* node = nodePtr.Get();
            if (node == nullptr)
                continue;
            // Matched with the id as stored: the last match wins.
            const uint32_t storedID = node->m_ClipID;
            // Comparing with storedID instead of m_ClipID keeps a fresh result from being matched
            // again: the 11 made from 7 could itself be an id in a later list.
            for (const LeafInfoConstant& info : leafInfos)
                for (uint32_t j = 0; j < info.m_IDArray.size(); ++j)
                    if (info.m_IDArray[j] == storedID)
                        node->m_ClipID = info.m_IndexOffset + j;
        }
    }
}

// The second argument is the name stored data may carry, the third the field it belongs to in the
// structures used here.
void RegisterControllerConstantRenamedFields()
{
    RegisterRenamedField("StateConstant", "m_ID", "m_PathID");
    RegisterRenamedField("ControllerConstant", "m_HumanLayerArray", "m_LayerArray");
}

namespace
{
// The first fault found; the walk stops there.
class ConstantChecker
{
public:
    // Keeps references only, so the constant and the reason string must outlive the checker.
    ConstantChecker(const ControllerConstant& constant, uint32_t clipCount, core::string& reason)
        : m_Constant(constant), m_ClipCount(clipCount), m_Reason(reason)
    {
    }

    // Machines come before layers because the layer loop follows machine and state pointers
    // without testing them for null. Moving it first would dereference entries that nothing has
    // checked yet.
    bool Check()
    {
        if (!CheckValues())
            return false;
        for (uint32_t i = 0; i < m_Constant.m_StateMachineArray.size(); ++i)
        {
            const StateMachineConstant* machine = m_Constant.m_StateMachineArray[i].Get();
            if (machine == nullptr)
                return Fault(Format("state machine %u is missing", i));
            if (!CheckStateMachine(*machine, i))
                return false;
        }
        for (uint32_t i = 0; i < m_Constant.m_LayerArray.size(); ++i)
        {
            const LayerConstant* layer = m_Constant.m_LayerArray[i].Get();
            if (layer == nullptr)
                return Fault(Format("layer %u is missing", i));
            // Must precede the lookup below. With no state machines at all, any layer is refused
            // here, as even index 0 is out of range.
            if (layer->m_StateMachineIndex >= m_Constant.m_StateMachineArray.size())
                return Fault(Format("m_StateMachineIndex %u of layer %u is out of range", layer->m_StateMachineIndex, i));
            const StateMachineConstant& machine = *m_Constant.m_StateMachineArray[layer->m_StateMachineIndex];
            // A motion set count of 0 skips this comparison, but the states' own index arrays are
            // still compared below. With a count of 2, sets 0 and 1 pass and 2 is refused. A state
            // whose index array is empty sets no limit.
            if (machine.m_MotionSetCount != 0 && layer->m_StateMachineMotionSetIndex >= machine.m_MotionSetCount)
                return Fault(Format("m_StateMachineMotionSetIndex %u of layer %u is out of range",
                                    layer->m_StateMachineMotionSetIndex, i));
            // Each state names its blend tree per motion set: the layer's set must be among them.
            for (const OffsetPtr<StateConstant>& state : machine.m_StateConstantArray)
                if (!state->m_BlendTreeConstantIndexArray.empty() &&
                    layer->m_StateMachineMotionSetIndex >= state->m_BlendTreeConstantIndexArray.size())
                    return Fault(Format("m_StateMachineMotionSetIndex %u of layer %u is out of a state's motion sets",
                                        layer->m_StateMachineMotionSetIndex, i));
        }
        return true;
    }

private:
    // Returns false so that a check can record its reason and fail in one statement. The reason is
    // written nowhere else in the class.
    bool Fault(const core::string& text)
    {
        m_Reason = text;
        return false;
    }

    // A value's m_Type picks one of the default arrays and m_Index a place in it. With three
    // default floats, a float value may have index 0, 1 or 2, and 3 is refused. Both structures
    // must exist, even if there are no values.
    bool CheckValues()
    {
        const ValueArrayConstant* values = m_Constant.m_Values.Get();
        const ValueArray* defaults = m_Constant.m_DefaultValues.Get();
        if (values == nullptr || defaults == nullptr)
            return Fault("m_Values or m_DefaultValues is missing");
        for (uint32_t i = 0; i < values->m_ValueArray.size(); ++i)
        {
            const ValueConstant& value = values->m_ValueArray[i];
            if (value.m_Index >= ValueArrayCountOfType(*defaults, value.m_Type))
                return Fault(Format("m_Index %u of value %u (type %u) is out of range", value.m_Index, i, value.m_Type));
        }
        return true;
    }

    // One number names either a state or a selector state: below kSelectorStateBase it indexes the
    // states, from there on the selectors. kSelectorStateBase + 1 thus needs at least two
    // selectors. The subtraction is reached only for numbers at or above the base, so it cannot
    // wrap.
    bool CheckDestination(uint32_t destination, const StateMachineConstant& machine, const char* field, uint32_t machineIndex)
    {
        // Tested first, so that the mark for "no destination" is not measured against either
        // array.
        if (destination == kNoDestination)
            return true;
        if (destination < kSelectorStateBase)
        {
            if (destination < machine.m_StateConstantArray.size())
                return true;
        }
        else if (destination - kSelectorStateBase < machine.m_SelectorStateConstantArray.size())
            return true;
        return Fault(Format("%s %u in state machine %u is out of range", field, destination, machineIndex));
    }

    // Looks at presence only; an empty list passes.
    bool CheckConditions(const BlobArray<OffsetPtr<ConditionConstant>>& conditions, uint32_t machineIndex)
    {
        for (const OffsetPtr<ConditionConstant>& condition : conditions)
            if (condition.IsNull())
                return Fault(Format("a condition in state machine %u is missing", machineIndex));
        return true;
    }

    // Serves the any-state transitions and those of single states alike, as both number their
    // destinations within the same machine.
    bool CheckTransitions(const BlobArray<OffsetPtr<TransitionConstant>>& transitions,
                          const StateMachineConstant& machine, uint32_t machineIndex)
    {
        for (const OffsetPtr<TransitionConstant>& transitionPtr : transitions)
        {
            const TransitionConstant* transition = transitionPtr.Get();
            if (transition == nullptr)
                return Fault(Format("a transition in state machine %u is missing", machineIndex));
            if (!CheckConditions(transition->m_ConditionConstantArray, machineIndex) ||
                !CheckDestination(transition->m_DestinationState, machine, "m_DestinationState", machineIndex))
                return false;
        }
        return true;
    }

    bool CheckStateMachine(const StateMachineConstant& machine, uint32_t machineIndex)
    {
        // Every motion set is a layer's (the machine's own and those synced to it); the count
        // sizes the machine's weights and blend-tree workspaces, so one beyond the layers is
        // damage, not a request for memory.
        const uint32_t layerCount = m_Constant.m_LayerArray.size();
        // With two layers a count of 2 passes and 3 is refused. The lower limit of 1 lets a
        // machine with one motion set pass in a constant that has no layers.
        if (machine.m_MotionSetCount > std::max(layerCount, 1u))
            return Fault(Format("m_MotionSetCount %u of state machine %u is beyond the %u layers",
                                machine.m_MotionSetCount, machineIndex, layerCount));
        const uint32_t stateCount = machine.m_StateConstantArray.size();
        // A machine without states has nothing its default could name, so the field is not checked
        // there.
        if (stateCount != 0 && machine.m_DefaultState >= stateCount)
            return Fault(Format("m_DefaultState %u of state machine %u is out of range", machine.m_DefaultState, machineIndex));
        if (!CheckTransitions(machine.m_AnyStateTransitionConstantArray, machine, machineIndex))
            return false;
        for (const OffsetPtr<SelectorStateConstant>& selectorPtr : machine.m_SelectorStateConstantArray)
        {
            const SelectorStateConstant* selector = selectorPtr.Get();
            if (selector == nullptr)
                return Fault(Format("a selector state in state machine %u is missing", machineIndex));
            for (const OffsetPtr<SelectorTransitionConstant>& transitionPtr : selector->m_TransitionConstantArray)
            {
                const SelectorTransitionConstant* transition = transitionPtr.Get();
                if (transition == nullptr)
                    return Fault(Format("a selector transition in state machine %u is missing", machineIndex));
                if (!CheckConditions(transition->m_ConditionConstantArray, machineIndex) ||
                    !CheckDestination(transition->m_Destination, machine, "m_Destination", machineIndex))
                    return false;
            }
        }
        for (uint32_t s = 0; s < stateCount; ++s)
        {
            const StateConstant* state = machine.m_StateConstantArray[s].Get();
            if (state == nullptr)
                return Fault(Format("state %u of state machine %u is missing", s, machineIndex));
            if (!CheckTransitions(state->m_TransitionConstantArray, machine, machineIndex))
                return false;
            const uint32_t treeCount = state->m_BlendTreeConstantArray.size();
            // There is one entry per motion set, and -1 means the state has no tree for that set.
            // The entries {0, -1} with one tree are valid, {0, 1} are not. Other negative numbers
            // are refused before the cast to unsigned.
            for (int32_t index : state->m_BlendTreeConstantIndexArray)
                if (index != -1 && (index < 0 || static_cast<uint32_t>(index) >= treeCount))
                    return Fault(Format("m_BlendTreeConstantIndexArray entry %d of state %u is out of range", index, s));
            for (const OffsetPtr<BlendTreeConstant>& tree : state->m_BlendTreeConstantArray)
            {
                if (tree.IsNull())
                    return Fault(Format("a blend tree of state %u is missing", s));
                if (!CheckBlendTree(*tree, s))
                    return false;
            }
        }
        return true;
    }

    // Children are indices into the same node array, so they are held against nodeCount. A node
    // without children is a leaf: only its clip id matters and its blend type is not looked at.
    bool CheckBlendNode(const BlendTreeNodeConstant& node, uint32_t nodeCount, uint32_t stateIndex)
    {
        const uint32_t children = node.m_ChildIndices.size();
        for (uint32_t child : node.m_ChildIndices)
            if (child >= nodeCount)
                return Fault(Format("m_ChildIndices entry %u of a blend tree of state %u is out of range", child, stateIndex));
        if (children == 0)
        {
            // With four clips the ids 0 to 3 pass. 0xFFFFFFFF is accepted whatever the clip count,
            // even 0.
            if (node.m_ClipID != 0xFFFFFFFF && node.m_ClipID >= m_ClipCount)
                return Fault(Format("m_ClipID %u of a blend tree of state %u is out of range", node.m_ClipID, stateIndex));
            return true;
        }
        // The evaluation reads one entry per child of the data of the node's kind.
        uint32_t perChild = 0;
        // Missing data counts as 0 entries. Since a node that gets here has at least one child,
        // the comparison after the switch refuses it without a null test of its own.
        switch (node.m_BlendType)
        {
        case kBlendTreeSimple1D:
            perChild = node.m_Blend1dData.IsNull() ? 0 : node.m_Blend1dData->m_ChildThresholdArray.size();
            break;
        case kBlendTreeSimpleDirectional2D:
        case kBlendTreeFreeformDirectional2D:
        case kBlendTreeFreeformCartesian2D:
            perChild = node.m_Blend2dData.IsNull() ? 0 : node.m_Blend2dData->m_ChildPositionArray.size();
            break;
        case kBlendTreeDirect:
            perChild = node.m_BlendDirectData.IsNull() ? 0 : node.m_BlendDirectData->m_ChildBlendEventIDArray.size();
            break;
        default:
            return Fault(Format("m_BlendType %u of a blend tree of state %u is unknown", node.m_BlendType, stateIndex));
        }
        // Two children with one threshold are refused (1 < 2); more entries than children do no
        // harm to this check.
        if (perChild < children)
            return Fault(Format("a blend node of state %u has %u children but data for %u", stateIndex, children, perChild));
        return true;
    }

    // Works in two passes. The first proves that every node exists and every child index is in
    // range; the second walks the children and uses those indices unchecked. The passes cannot be
    // merged, since the walk may reach a node the first loop has not come to yet.
    bool CheckBlendTree(const BlendTreeConstant& tree, uint32_t stateIndex)
    {
        const uint32_t nodeCount = tree.m_NodeArray.size();
        bool anyChildren = false;
        for (const OffsetPtr<BlendTreeNodeConstant>& node : tree.m_NodeArray)
        {
            if (node.IsNull())
                return Fault(Format("a blend node of state %u is missing", stateIndex));
            if (!CheckBlendNode(*node, nodeCount, stateIndex))
                return false;
            anyChildren |= !node->m_ChildIndices.empty();
        }
        // The evaluation recurses through the children: they must form no cycle. Each node is
        // marked while on the walk's path (1) and when done (2); nodes are few, the walk is
        // kept on an explicit stack so a deep chain cannot exhaust the thread's own. Leaves
        // alone (a state playing one clip, the common tree) form none.
        if (!anyChildren)
            return true;
        // A node on the current path and the position in its child list where the walk goes on
        // when it returns to that node.
        struct Frame
        {
            uint32_t node;
            uint32_t nextChild;
        };
        // Trees are small: their marks and the walk's stack stay on the thread's stack up to
        // kLocalNodes nodes.
        constexpr uint32_t kLocalNodes = 64;
        uint8_t localState[kLocalNodes];
        Frame localStack[kLocalNodes];
        dynamic_array<uint8_t> heapState(kMemTempAlloc);
        dynamic_array<Frame> heapStack(kMemTempAlloc);
        uint8_t* state = localState;
        Frame* stack = localStack;
        // One size serves both arrays: there is one mark per node, and the path cannot hold more
        // frames than there are nodes.
        if (nodeCount > kLocalNodes)
        {
            heapState.resize_uninitialized(nodeCount);
            heapStack.resize_uninitialized(nodeCount);
            state = heapState.data();
            stack = heapStack.data();
        }
        // Neither the local nor the heap marks are initialized before this. The frames need no
        // clearing, as each is written when pushed and read only after that.
        std::memset(state, 0, nodeCount);
        uint32_t depth = 0;
        // Starts from every node, not only node 0, so a cycle that node 0 does not lead to is
        // found as well. Nodes already done are skipped, so each one is pushed only once in the
        // whole search.
        for (uint32_t root = 0; root < nodeCount; ++root)
        {
            if (state[root] != 0)
                continue;
            stack[depth++] = Frame{root, 0};
            state[root] = 1;
            while (depth != 0)
            {
                // The reference stays valid because the stack is never resized during the walk.
                Frame& frame = stack[depth - 1];
                const BlendTreeNodeConstant& node = *tree.m_NodeArray[frame.node];
                if (frame.nextChild == node.m_ChildIndices.size())
                {
                    state[frame.node] = 2;
                    --depth;
                    continue;
                }
                // Advanced before descending, so that the walk takes the next child on its return
                // instead of the same one again.
                const uint32_t child = node.m_ChildIndices[frame.nextChild++];
                // A mark of 1 means the child is its own ancestor on this path. For 0 -> 1 -> 0
                // the walk marks 0 and 1, then meets 0 still at 1 and refuses the tree; a node
                // listing itself is caught likewise. A child with mark 2 was reached through
                // another parent, which is sharing and not a cycle.
                if (state[child] == 1)
                    return Fault(Format("the children of a blend tree of state %u form a cycle", stateIndex));
                if (state[child] == 0)
                {
                    // Each node is on the path at most once: depth stays below nodeCount.
                    state[child] = 1;
                    stack[depth++] = Frame{child, 0};
                }
            }
        }
        return true;
    }

    const ControllerConstant& m_Constant;
    uint32_t m_ClipCount;
    core::string& m_Reason;
};
} // namespace

// Changes reason only when it returns false, so a caller should read it only then.
bool ValidateControllerConstant(const ControllerConstant& constant, uint32_t clipCount, core::string& reason)
{
    return ConstantChecker(constant, clipCount, reason).Check();
}

bool ValidateStateMachineBehaviourRange(const ControllerConstant& constant, uint32_t layerIndex, uint32_t startIndex,
                                        uint32_t count, uint32_t behaviourIndexCount, core::string& reason)
{
    if (layerIndex >= constant.m_LayerArray.size())
    {
        reason = Format("the layer %u of a state machine behaviour range is out of range", layerIndex);
        return false;
    }
    // The first comparison keeps the subtraction from wrapping, and the subtraction avoids a sum
    // that could. For start 8, count 0xFFFFFFFF and 10 behaviours, 8 + count would wrap to 7 and
    // pass, whereas count > 2 refuses it. An empty range starting right at the end is valid.
    if (startIndex > behaviourIndexCount || count > behaviourIndexCount - startIndex)
    {
        reason = Format("the state machine behaviour range %u + %u is out of the %u behaviours", startIndex, count,
                        behaviourIndexCount);
        return false;
    }
    return true;
}

// Returns true when the constant is valid or there is none. On a fault it reports the reason under
// ownerName and leaves the caller with an emptied arena and a null pointer, so the caller must be
// able to go on without a constant.
bool RefuseInvalidControllerConstant(BlobAllocator& arena, ControllerConstant*& constant, uint32_t clipCount,
                                     const char* ownerName)
{
    if (constant == nullptr)
        return true;
    core::string reason;
    if (ValidateControllerConstant(*constant, clipCount, reason))
        return true;
    ReportRefusedBlob("controller constant", ownerName, reason.c_str(), nullptr);
    // The constant lies in this arena, so the pointer is cleared together with the release; other
    // pointers into the arena must not be used after this either.
    arena.Release();
    constant = nullptr;
    return false;
}

INSTANTIATE_BLOB_ROOT_TRANSFERS(ControllerConstant)

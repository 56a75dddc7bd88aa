/*
 * Builds a controller in two stages: first its constant, a tree of arena records linked through
 * OffsetPtr, then the name and behaviour tables kept on the controller itself. Both stages take
 * their ids from the same shared set of hashes, which is what ties a parameter or state in the
 * constant to its name and its behaviour slot.
 */
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Tools/DataFolderBuilder/OverrideControllerBuilder.h"


namespace
{
// The clip is an index into the controller's clip list, not an instance id.
BlendTreeNodeConstant* NewClipLeaf(RuntimeAllocator& arena, uint32_t clip)
{
    BlendTreeNodeConstant* leaf = NewControllerRecord<BlendTreeNodeConstant>(arena);
    leaf->m_ClipID = clip;
    leaf->m_Duration = 1.0f;
    return leaf;
}

StateConstant* NewBuilderState(RuntimeAllocator& arena, uint32_t nameID, uint32_t pathID, BlendTreeConstant* tree,
                                bool synced)
{
    StateConstant* state = NewControllerRecord<StateConstant>(arena);
    state->m_NameID = nameID;
    state->m_PathID = pathID;
    // States sit directly in the layer's machine, so one hash, such as that of "Base Layer.Idle",
    // serves as both path ids.
    state->m_FullPathID = pathID;
    state->m_Loop = true;
    // One entry per motion set, so the length has to agree with m_MotionSetCount. Both entries are
    // 0 when synced, which makes the two layers share the single tree stored below.
    if (synced)
        FillControllerArray(arena, state->m_BlendTreeConstantIndexArray, {0, 0});
    else
        FillControllerArray(arena, state->m_BlendTreeConstantIndexArray, {0});
    state->m_BlendTreeConstantArray.Resize(arena, 1)[0].Set(tree);
    return state;
}

ControllerConstant* BuildBuilderConstant(RuntimeAllocator& arena, uint32_t secondClip, const BuilderIdleToMove& transition)
{
    const BuilderControllerIds& ids = GetBuilderControllerIds();
    ControllerConstant* root = NewControllerRecord<ControllerConstant>(arena);

    ValueArrayConstant* values = NewControllerRecord<ValueArrayConstant>(arena);
    root->m_Values.Set(values);
    // The last number is the slot among the default values of that kind: "Speed" starts from
    // m_FloatValues[0] and "Jump", a trigger kept as a bool, from m_BoolValues[0]. That is why
    // both are 0.
    FillControllerArray(arena, values->m_ValueArray,
                        {ValueConstant{ids.speed, kValueTypeFloat, 0}, ValueConstant{ids.jump, kValueTypeTrigger, 0}});
    ValueArray* defaults = NewControllerRecord<ValueArray>(arena);
    root->m_DefaultValues.Set(defaults);
    FillControllerArray(arena, defaults->m_FloatValues, {0.0f});
    FillControllerArray(arena, defaults->m_BoolValues, {false});

    LayerConstant* layer = AddControllerRecord(arena, root->m_LayerArray);
    layer->m_BodyMask = HumanPoseMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0x3u};
    layer->m_Binding = ids.layer;
    layer->m_DefaultWeight = 1.0f;

    if (transition.syncedLayer)
    {
        // The array was sized for one layer above. Resizing yields slots that both have to be set,
        // so the base layer is linked again; its record lives apart from the slots and stays
        // usable.
        OffsetPtr<LayerConstant>* layers = root->m_LayerArray.Resize(arena, 2);
        LayerConstant* synced = NewControllerRecord<LayerConstant>(arena);
        synced->m_BodyMask = layer->m_BodyMask;
        synced->m_DefaultWeight = 1.0f;
        // Selects the second entry of each state's tree index array, which exists only because the
        // states below are made with the same syncedLayer flag.
        synced->m_StateMachineMotionSetIndex = 1;
        synced->m_Binding = ComputeCRC32OfString("Synced");
        layers[0].Set(layer);
        layers[1].Set(synced);
    }

    StateMachineConstant* machine = AddControllerRecord(arena, root->m_StateMachineArray);
    machine->m_MotionSetCount = transition.syncedLayer ? 2 : 1;
    machine->m_DefaultState = 0;

    BlendTreeConstant* idleTree = NewControllerRecord<BlendTreeConstant>(arena);
    idleTree->m_NodeArray.Resize(arena, 1)[0].Set(NewClipLeaf(arena, 0));

    BlendTreeConstant* moveTree = NewControllerRecord<BlendTreeConstant>(arena);
    OffsetPtr<BlendTreeNodeConstant>* nodes = moveTree->m_NodeArray.Resize(arena, 3);
    BlendTreeNodeConstant* blend = NewControllerRecord<BlendTreeNodeConstant>(arena);
    blend->m_BlendType = kBlendTreeSimple1D;
    blend->m_BlendEventID = ids.speed;
    blend->m_Duration = 1.0f;
    // Children are positions in m_NodeArray, so 1 and 2 mean the leaves set below, and each
    // threshold belongs to the child at the same position. At "Speed" 1 the second leaf plays
    // alone.
    FillControllerArray(arena, blend->m_ChildIndices, {1u, 2u});
    Blend1dDataConstant* data = NewControllerRecord<Blend1dDataConstant>(arena);
    FillControllerArray(arena, data->m_ChildThresholdArray, {0.0f, 1.0f});
    blend->m_Blend1dData.Set(data);
    nodes[0].Set(blend);
    nodes[1].Set(NewClipLeaf(arena, 0));
    nodes[2].Set(NewClipLeaf(arena, secondClip));

    OffsetPtr<StateConstant>* states = machine->m_StateConstantArray.Resize(arena, 2);
    StateConstant* idle = NewBuilderState(arena, ids.idle, ids.idlePath, idleTree, transition.syncedLayer);
    states[0].Set(idle);
    states[1].Set(NewBuilderState(arena, ids.move, ids.movePath, moveTree, transition.syncedLayer));

    TransitionConstant* toMove = AddControllerRecord(arena, idle->m_TransitionConstantArray);
    // An index into m_StateConstantArray, where "Move" is 1.
    toMove->m_DestinationState = 1;
    toMove->m_FullPathID = ids.idlePath;
    toMove->m_TransitionDuration = transition.duration;
    // With no exit time the condition alone starts the transition, at whatever point "Idle" has
    // reached.
    toMove->m_HasExitTime = false;
    ConditionConstant* faster = AddControllerRecord(arena, toMove->m_ConditionConstantArray);
    faster->m_ConditionMode = 3; // greater
    faster->m_EventID = ids.speed;
    faster->m_EventThreshold = transition.speedAbove;
    return root;
}
} // namespace

const BuilderControllerIds& GetBuilderControllerIds()
{
    // The values fill the struct in field order. All fields are uint32_t, so a swapped pair would
    // still compile and silently mix up ids.
    static const BuilderControllerIds ids{
        ComputeCRC32OfString("Speed"),           ComputeCRC32OfString("Jump"),
        ComputeCRC32OfString("Base Layer"),      ComputeCRC32OfString("Idle"),
        ComputeCRC32OfString("Move"),            ComputeCRC32OfString("Base Layer.Idle"),
        ComputeCRC32OfString("Base Layer.Move"),
    };
    return ids;
}

AnimatorController* MakeBuilderAnimatorController(const char* name, const std::vector<InstanceID>& clips,
                                                  InstanceID behaviour, const BuilderIdleToMove& toMove)
{
    AnimatorController* controller = MakeBuilderController(name, clips);
    // With a single clip the second leaf reuses index 0, since index 1 would lie past the end of
    // the clip list.
    const uint32_t secondClip = clips.size() > 1 ? 1u : 0u;
    controller->BuildConstant([secondClip, toMove](BlobAllocator& arena)
                             { return BuildBuilderConstant(arena, secondClip, toMove); });
    const BuilderControllerIds& ids = GetBuilderControllerIds();
    controller->GetNameTable() = {{ids.speed, "Speed"},        {ids.jump, "Jump"},
                                  {ids.layer, "Base Layer"},    {ids.idle, "Idle"},
                                  {ids.move, "Move"},           {ids.idlePath, "Base Layer.Idle"},
                                  {ids.movePath, "Base Layer.Move"}};
    StateMachineBehaviourTable& table = controller->GetMutableBehaviourTable();
    // The key is "Idle" on layer 0. Its range starts at 0 and covers one index, which holds 0 and
    // so leads to the first behaviour pushed below.
    table.m_StateMachineBehaviourRanges.push_back({StateKey{ids.idlePath, 0}, StateRange{0, 1}});
    table.m_StateMachineBehaviourIndices.push_back(0);
    controller->GetBehaviours().push_back(PPtr<MonoBehaviour>::FromInstanceID(behaviour));
    return controller;
}

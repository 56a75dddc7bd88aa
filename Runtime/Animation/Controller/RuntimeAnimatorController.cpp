/*
 * Gives every controller a version number, links it to the clips it depends on and passes change
 * messages on to its users, with the users told before either list is dropped. Beside that it
 * hashes a fixed table of names once, on first request, and looks both names and hashes up by
 * position. It also assembles a complete controller around one clip from separately allocated
 * records, which must go back through the matching destroy function and the same allocator. A
 * small damper moves a float toward its target by a fraction of the remaining distance.
 */
#include "Runtime/Animation/Controller/RuntimeAnimatorController.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Blobs/ControllerMemory.h"
#include "Runtime/Animation/Controller/BlendTree.h"
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <atomic>
#include <cmath>
#include <new>

uint32_t RuntimeAnimatorController::NextAnimationSetVersion()
{
    // One sequence for every controller: a controller made where a destroyed one lived never
    // answers the version a user kept of the old one.
    static std::atomic<uint32_t> s_Versions{0};
    // The old count is returned by fetch_add, so the first version handed out is 1. Relaxed order
    // is enough because callers need distinct numbers, not ordering of other memory.
    return s_Versions.fetch_add(1, std::memory_order_relaxed) + 1;
}

void RuntimeAnimatorController::RegisterClipUsers()
{
    dynamic_array<InstanceID> clips(kMemTempAlloc);
    CollectAnimationClips(clips);
    // The links are rebuilt from nothing, so a clip that has left the collection keeps no link.
    // Ids of 0 and ids that do not resolve are skipped.
    m_ClipsUsed.Clear();
    for (InstanceID id : clips)
        if (id != 0)
            if (AnimationClip* clip = PPtr<AnimationClip>::FromInstanceID(id))
                m_ClipsUsed.AddLink(clip->GetUserList());
}

void RuntimeAnimatorController::NotifyControllerUsers(const MessageIdentifier& message)
{
    m_UserList.SendMessage(message);
}

void RuntimeAnimatorController::CleanupOnMainThread()
{
    // The message travels through m_UserList, so it has to go out before that list is cleared.
    NotifyControllerUsers(kOnDidModifyAnimatorController);
    m_ClipsUsed.Clear();
    m_UserList.Clear();
    NamedObject::CleanupOnMainThread();
}

namespace
{
// Position is the key: GetValueName and GetValueNameId both index by it. A name inserted in the
// middle shifts every later index, and a missing entry would leave a null pointer at the end for
// ValueNameIds to hash.
const char* const kValueNames[kValueNameCount] = {
    "T", "Q", "S", "A", "B", "C", "D", "E", "X", "Y", "Z", "W",
    "Result", "Min", "Max", "Value", "MinMin", "MinMax", "MaxMin", "MaxMax", "In", "Out",
    "RangeA", "RangeB", "RangeC", "RangeD", "RangeE",
    "WeightA", "WeightB", "WeightC", "WeightD", "WeightE",
    "OutA", "OutB", "OutC", "OutD", "OutE",
    "Num", "Den", "Rem", "DampTime", "DeltaTime", "PreviousValue", "GravityWeight",
    "SrcRefX", "DstRefX", "SrcPivotX", "DstPivotX", "RefWeight", "PivotWeight", "XI", "XO",
    "Condition", "StateTime", "StateSpeed", "StateExitTime", "DoTransition", "NextStateStartTime",
    "TransitionDuration", "TransitionOffset", "TransitionStartTime", "StateMachineWeight", "TransitionTime",
    "BlendWeight", "StateWeight",
    "StabilizeFeet", "RootX", "LeftFoot.WeightT", "LeftFoot.WeightR", "RightFoot.WeightT", "RightFoot.WeightR",
    "ComputeSource", "LookAt",
    "LeftFootX", "RightFootX", "LeftFootSpeedT", "LeftFootSpeedQ", "RightFootSpeedT", "RightFootSpeedQ",
    "LeftFootStableT", "LeftFootStableQ", "RightFootStableT", "RightFootStableQ", "RootSpeedT", "RootSpeedQ",
    "RootStableT", "RootStableQ", "LeftFootProjX", "RightFootProjX", "PlantFeet", "LeftFootSafeX", "RightFootSafeX",
    "PositionX", "PositionY", "PositionZ", "QuaternionX", "QuaternionY", "QuaternionZ", "QuaternionW",
    "ScaleX", "ScaleY", "ScaleZ", "DynamicCurve",
};

struct ValueNameIds
{
    uint32_t ids[kValueNameCount];
    ValueNameIds()
    {
        for (uint32_t i = 0; i < kValueNameCount; ++i)
            ids[i] = ComputeCRC32OfString(kValueNames[i]);
    }
};

void FreeSingleClipBlock(RuntimeAllocator& allocator, void* block)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}

template <typename T>
T* NewSingleClipRecord(RuntimeAllocator& allocator)
{
    // Alignment is raised to at least 4. The record is value-initialised, so fields the builder
    // does not set, such as the transition arrays, start from their defaults.
    return new (allocator.Allocate(sizeof(T), alignof(T) < 4 ? 4 : alignof(T))) T();
}
} // namespace

const char* GetValueName(uint32_t index)
{
    return index < kValueNameCount ? kValueNames[index] : "";
}

uint32_t GetValueNameId(uint32_t index)
{
    // Built on first use; a function-local static is safe from any thread.
    static const ValueNameIds s_Ids;
    return index < kValueNameCount ? s_Ids.ids[index] : 0;
}

// Records are built from the leaf up (tree, state, machine, layer, header), since each parent
// stores a pointer to a finished child. The clip itself is not stored: only its name is read, and
// the tree refers to clip index 0.
ControllerConstant* BuildSingleClipController(const AnimationClip& clip, const ControllerConstant& source,
                                              RuntimeAllocator& allocator)
{
    const uint32_t id = ComputeCRC32OfString(clip.GetName());
    BlendTreeConstant* tree = CreateSingleClipBlendTree(0, allocator);

    StateConstant* state = NewSingleClipRecord<StateConstant>(allocator);
    state->m_BlendTreeConstantIndexArray.Resize(allocator, 1)[0] = 0;
    state->m_BlendTreeConstantArray.Resize(allocator, 1)[0].Set(tree);
    state->m_NameID = state->m_PathID = state->m_FullPathID = id;
    state->m_TagID = 0;
    state->m_Speed = 1.0f;
    state->m_CycleOffset = 0.0f;
    state->m_IKOnFeet = true;
    state->m_WriteDefaultValues = true;
    state->m_Mirror = false;
    state->m_Loop = true;

    StateMachineConstant* machine = NewSingleClipRecord<StateMachineConstant>(allocator);
    machine->m_StateConstantArray.Resize(allocator, 1)[0].Set(state);
    machine->m_DefaultState = 0;
    machine->m_MotionSetCount = 1;

    LayerConstant* layer = CreateLayerConstant(0, 0, allocator);
    HumanPoseMaskFull(layer->m_BodyMask);

    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    // A source without parameters gives a controller with neither values nor defaults. Otherwise
    // both are copied, because DestroySingleClipController destroys them together with the rest.
    if (const ValueArrayConstant* sourceValues = source.m_Values.Get())
    {
        values = CopyValueArrayConstant(*sourceValues, sourceValues->m_ValueArray.size(), allocator);
        defaults = CreateValueArray(*values, allocator);
        if (const ValueArray* sourceDefaults = source.m_DefaultValues.Get())
            ValueArrayCopy(*sourceDefaults, *defaults);
    }
    return CreateControllerConstantHeader(1, &layer, 1, &machine, values, defaults, allocator);
}

// Accepts null or a result of BuildSingleClipController: it reads entry 0 of the machine, state,
// tree and layer arrays without checking their sizes. Children are freed before the record that
// holds their pointer, and the header goes last because everything else is reached through it.
void DestroySingleClipController(ControllerConstant* constant, RuntimeAllocator& allocator)
{
    if (constant == nullptr)
        return;
    StateMachineConstant* machine = constant->m_StateMachineArray[0].Get();
    StateConstant* state = machine->m_StateConstantArray[0].Get();
    DestroyRuntimeBlendTree(state->m_BlendTreeConstantArray[0].Get(), allocator);
    FreeSingleClipBlock(allocator, state->m_TransitionConstantArray.data.Get());
    FreeSingleClipBlock(allocator, state->m_BlendTreeConstantIndexArray.data.Get());
    FreeSingleClipBlock(allocator, state->m_BlendTreeConstantArray.data.Get());
    FreeSingleClipBlock(allocator, state);
    FreeSingleClipBlock(allocator, machine->m_StateConstantArray.data.Get());
    FreeSingleClipBlock(allocator, machine->m_AnyStateTransitionConstantArray.data.Get());
    FreeSingleClipBlock(allocator, machine->m_SelectorStateConstantArray.data.Get());
    FreeSingleClipBlock(allocator, machine);
    FreeSingleClipBlock(allocator, constant->m_LayerArray[0].Get());
    DestroyValueRecord(constant->m_DefaultValues.Get(), allocator);
    DestroyValueRecord(constant->m_Values.Get(), allocator);
    DestroyControllerConstantHeader(constant, allocator);
}

// The value moves by step / (step + damp time) of the distance left. From 2 toward 0 with damp
// time 0.3 and step 0.1 that is a quarter, giving 1.5. The fraction stays below 1, so the target
// is not overshot.
void Damper::SetValue(float target, float deltaTime)
{
    if (m_DampTime > 0.0f)
    {
        // A negative step damps like a positive one. Without the absolute value, a step of -0.1
        // with a damp time of 0.1 would divide by zero.
        const double step = std::fabs(static_cast<double>(deltaTime));
        const double value = static_cast<double>(m_Value);
        m_Value = static_cast<float>(value + (static_cast<double>(target) - value) * step /
                                                 (step + static_cast<double>(m_DampTime)));
    }
    else
        m_Value = target;
}

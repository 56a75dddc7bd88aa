// An Animator as a scene stores it (the behaviour's "m_Enabled", the avatar and controller
// references, the culling and update modes and the four settings; older trees with
// "m_AnimatePhysics"), read with the stream readers (either byte order) or the tolerant reader
// over a stored tree into an Animator on a game object, awoken as after a load (which binds it),
// then its modes changed, rebound and written back. The first input byte picks the reader.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <string>

namespace
{
volatile int g_AnimatorSink;

Animator* AnimatorOf(GameObject& holder)
{
    return static_cast<Animator*>(holder.QueryComponentByType(Animator::s_TypeRecord));
}

void ExerciseAnimator(Animator& animator)
{
    // Stored modes can be any int: sum and step them without overflowing.
    int64_t sum = int64_t(animator.GetGraphStage()) + animator.GetTimeUpdateMode() + animator.GetCullingMode();
    sum += animator.IsInitialized() ? 1 : 0;
    sum += int64_t(animator.GetHumanScale());
    animator.SetUpdateMode(animator.GetUpdateMode() ^ 1);
    animator.SetCullingMode(animator.GetCullingMode() ^ 1);
    animator.Rebind(true);
    animator.SetHasTransformHierarchy(!animator.GetHasTransformHierarchy());
    animator.PrepareForEvaluation();
    g_AnimatorSink = int(sum & 0xFFFF);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    animator.VirtualTransfer(writer);
    writer.CompleteWriting();
    g_AnimatorSink = int(bytes.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    InitializeObjectModelForFuzzing();
    GameObject* holder = CreateGameObject("Fuzzed", true, 0, "Transform", "Animator", nullptr);
    if (Animator* animator = AnimatorOf(*holder))
    {
        FuzzReadObject(*animator, data[0], data + 1, data + size);
        animator->AwakeFromLoad(kDefaultAwakeFromLoad);
        ExerciseAnimator(*animator);
    }
    DestroyObjectChecked(holder, true);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GameObject* holder = CreateGameObject("Seed", true, 0, "Transform", "Animator", nullptr);
    Animator& animator = *AnimatorOf(*holder);
    WriteObjectFuzzSeeds(folder, "animator_default", animator, sizeof(Animator));
    animator.SetUpdateMode(kAnimatorUpdateAnimatePhysics);
    animator.SetCullingMode(kAnimatorCullCompletely);
    animator.SetApplyRootMotion(true);
    animator.SetHasTransformHierarchy(false);
    WriteObjectFuzzSeeds(folder, "animator_settings", animator, sizeof(Animator));
    DestroyObjectChecked(holder, true);
}

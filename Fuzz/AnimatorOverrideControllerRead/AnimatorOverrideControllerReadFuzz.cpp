// An animator override controller as asset files store it, read with the stream reader (either
// byte order) or the tolerant reader over a stored tree (native or byte-swapped data), then
// awoken and queried as an animator would: its controller and clip references may name live
// controllers and clips, nothing, or objects of other classes. The first byte picks the reader
// (its low two bits: 0 native stream, 1 swapped stream, 2 a tree blob and data, 3 the same with
// swapped data).
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Fuzz/Common/SafeReadFuzzing.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/OverrideControllerBuilder.h"

#include <string>
#include <vector>

namespace
{
volatile int g_Sink = 0;

struct LiveTargets
{
    std::vector<InstanceID> clips;
    InstanceID controller = 0;
};

// What the fuzzed references may name: the seeds refer to these by instance id.
LiveTargets& Targets()
{
    static LiveTargets targets = []
    {
        LiveTargets made;
        for (int i = 0; i < 4; ++i)
        {
            BuilderClipOptions options;
            options.legacy = false;
            options.muscleClip = false;
            // Two clips share a name.
            made.clips.push_back(
                MakeBuilderClip(i == 3 ? "clip0" : ("clip" + std::to_string(i)).c_str(), options)
                    ->GetInstanceID());
        }
        made.controller = MakeBuilderController("Base", made.clips)->GetInstanceID();
        return made;
    }();
    return targets;
}

void Query(AnimatorOverrideController& controller)
{
    controller.AwakeFromLoad(kDefaultAwakeFromLoad);
    int sum = 0;
    for (InstanceID id : controller.GetAnimationClips())
        sum += id & 0xFF;
    dynamic_array<InstanceID> collected(kMemTempAlloc);
    controller.CollectAnimationClips(collected);
    sum += int(collected.size());
    sum += controller.GetClipByName("clip0", true) & 0xFF;
    sum += controller.GetClipByName("clip1", false) & 0xFF;
    controller.RegisterClipUsers();
    controller.SetDirty();
    sum += AnimatorOverrideController::GetEffectiveController(&controller) != nullptr;
    g_Sink = sum;
    controller.CleanupOnMainThread();
}

AnimatorOverrideController* NewController()
{
    return static_cast<AnimatorOverrideController*>(Object::Produce(
        &AnimatorOverrideController::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void WriteOlderFormSeed(const std::string& folder, const std::string& name, const BuilderOverrideForm& form)
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteBuilderOverrideOlderForm(form, tree, bytes);
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    InitializeObjectModelForFuzzing();
    Targets();
    AnimatorOverrideController* controller = NewController();
    FuzzReadObjectEitherOrder(*controller, data[0] & 3, data + 1, data + size);
    Query(*controller);
    DestroyObjectChecked(controller, true);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    const LiveTargets& targets = Targets();
    AnimatorOverrideController* empty = MakeBuilderOverrideController("Empty", 0, {});
    WriteObjectFuzzSeeds(folder, "empty", *empty, sizeof(AnimatorOverrideController));
    DestroyObjectChecked(empty, true);
    std::vector<std::pair<InstanceID, InstanceID>> pairs;
    for (size_t i = 0; i < 40; ++i)
        pairs.push_back({targets.clips[i % 4], i % 3 == 0 ? 0 : targets.clips[(i + 1) % 4]});
    AnimatorOverrideController* many = MakeBuilderOverrideController("Many", targets.controller, pairs);
    WriteObjectFuzzSeeds(folder, "many", *many, sizeof(AnimatorOverrideController));
    DestroyObjectChecked(many, true);
    BuilderOverrideForm older;
    older.name = "Older";
    older.controllerPathID = 2;
    older.pairPathIDs = {{3, 4}, {5, 0}};
    WriteOlderFormSeed(folder, "older", older);
}

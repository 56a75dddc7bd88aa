// A legacy Animation component as scene files store it, read with the stream reader (either byte
// order) or the tolerant reader over a stored tree (native or byte-swapped data) into a component
// of a live game object, then awoken as after a load and driven: its states are built from the
// clip list the input gives (references to live clips, to nothing or to other objects), played,
// queued, advanced and stopped. The first byte picks the reader (its low two bits: 0 native
// stream, 1 swapped stream, 2 a tree blob and data, 3 the same with swapped data).
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Fuzz/Common/SafeReadFuzzing.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Tools/DataFolderBuilder/AnimationBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"

#include <string>
#include <vector>

namespace
{
// Clips the fuzzed references may name: the seeds refer to these by instance id.
std::vector<AnimationClip*>& LiveClips()
{
    static std::vector<AnimationClip*> clips = []
    {
        std::vector<AnimationClip*> made;
        const int32_t wraps[] = {0, 1, 2, 4, 8, 3};
        for (int i = 0; i < 6; ++i)
        {
            BuilderClipOptions options;
            options.legacy = i != 5;
            options.muscleClip = false;
            options.wrapMode = wraps[i];
            options.events = i % 3;
            made.push_back(MakeBuilderClip(("clip" + std::to_string(i)).c_str(), options));
        }
        return made;
    }();
    return clips;
}

void WriteSeeds(const std::string& folder, const std::string& name, Animation& animation)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    animation.VirtualTransfer(writer);
    writer.CompleteWriting();
    std::vector<uint8_t> stream{0};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);

    TypeTree tree;
    TypeTreeTransfer generate(tree, 0, &animation, static_cast<int>(sizeof(Animation)));
    animation.VirtualTransfer(generate);
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
}

void WriteFormSeed(const std::string& folder, const std::string& name, const BuilderAnimationForm& form)
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteBuilderAnimationForm(form, tree, bytes);
    ByteBuilder safe;
    safe.U8(2);
    WriteTypeTreeBlob(safe, tree);
    safe.Raw(bytes.data(), bytes.size());
    WriteSeedFile(folder, name + "-tree", safe.bytes);
    std::vector<uint8_t> stream{0};
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    WriteSeedFile(folder, name + "-stream", stream);
}

void Drive(Animation& animation)
{
    animation.AwakeFromLoad(AwakeFromLoadMode(3));
    const int count = animation.GetStateCount();
    for (int i = 0; i < count; ++i)
        if (AnimationState* state = animation.GetStateAtIndex(i))
        {
            animation.QueueCrossFade(state->GetName(), 0.25f, Animation::kQueueAfterOthers,
                                     i % 2 == 0 ? Animation::kPlayStopSameLayer : Animation::kPlayStopAll);
            animation.CrossFadeState(state, 0.1f, Animation::kPlayStopSameLayer, false);
        }
    for (int frame = 1; frame <= 8; ++frame)
        animation.Update(0.2 * frame);
    animation.Sample();
    animation.SetCullingType(Animation::kCullByRenderers);
    animation.Stop();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    InitializeObjectModelForFuzzing();
    LiveClips();
    GameObject* owner = CreateGameObject("Fuzzed", true, 0, "Transform", "Animation", nullptr);
    Animation* animation = static_cast<Animation*>(owner->QueryComponentByType(Animation::s_TypeRecord));
    FuzzReadObjectEitherOrder(*animation, data[0] & 3, data + 1, data + size);
    Drive(*animation);
    DestroyObjectChecked(owner, true);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    std::vector<AnimationClip*>& clips = LiveClips();
    GameObject* owner = CreateGameObject("Seed", true, 0, "Transform", "Animation", nullptr);
    Animation& animation = *static_cast<Animation*>(owner->QueryComponentByType(Animation::s_TypeRecord));
    // Every culling type, with one clip, then many (one of them not legacy, one listed twice).
    for (int32_t culling = 0; culling < 4; ++culling)
    {
        animation.GetClips().clear();
        animation.GetClips().push_back(PPtr<AnimationClip>(clips[0]));
        animation.SetDefaultClip(clips[0]);
        animation.SetCullingType(culling);
        WriteSeeds(folder, "culling" + std::to_string(culling), animation);
    }
    animation.SetCullingType(Animation::kCullNever);
    for (AnimationClip* clip : clips)
        animation.GetClips().push_back(PPtr<AnimationClip>(clip));
    animation.GetClips().push_back(PPtr<AnimationClip>(clips[2]));
    animation.GetClips().push_back(PPtr<AnimationClip>());
    animation.SetWrapMode(kWrapLoop);
    animation.SetAnimatePhysics(true);
    WriteSeeds(folder, "many-clips", animation);
    DestroyObjectChecked(owner, true);
    // The stored forms the live component would not write.
    for (int32_t culling : {2, 3})
    {
        BuilderAnimationForm form;
        form.cullingType = culling;
        WriteFormSeed(folder, "form-v3-culling" + std::to_string(culling), form);
    }
    BuilderAnimationForm version2;
    version2.version = 2;
    version2.animateOnlyIfVisible = true;
    version2.formerPhysicsName = true;
    WriteFormSeed(folder, "form-v2", version2);
}

/*
 * Turns a plain description of an Animation component into stored bytes of a chosen transfer
 * version, and can wrap them in a one-object serialized file. One templated transfer routine runs
 * twice over the same filled layout, first to record the type tree and then to write the data, so
 * tree and bytes agree on fields and order. The file step hands that tree to its single type and
 * copies the bytes in as the single object's data.
 */
#include "Tools/DataFolderBuilder/AnimationBuilder.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

namespace
{
// The component's stored fields, in its transfer order, for any version.
struct AnimationFormLayout
{
    // Borrowed, and must be set before Transfer runs, which reads the version and the name choice
    // through it.
    const BuilderAnimationForm* form = nullptr;
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    PPtr<AnimationClip> animation;
    dynamic_array<PPtr<AnimationClip>> animations{kMemTempAlloc};
    int32_t wrapMode = 0;
    bool animateOnlyIfVisible = false;
    bool playAutomatically = true;
    bool animatePhysics = false;
    int32_t cullingType = 0;

    static constexpr const char* GetTypeString() { return "Animation"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(form->version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled", 0x101 | kMetaFlagAlignBytes);
        transfer.Transfer(animation, "m_Animation");
        transfer.Transfer(animations, "m_Animations");
        transfer.Transfer(wrapMode, "m_WrapMode");
        // Exactly version 2: a version 1 form gets neither this flag nor a culling type.
        if (form->version == 2)
            transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
        transfer.Transfer(playAutomatically, "m_PlayAutomatically");
        // The value and its place are the same under either name, so the choice shows only in the
        // type tree.
        transfer.Transfer(animatePhysics, form->formerPhysicsName ? "m_PlayFixedFrameRate" : "m_AnimatePhysics");
        // Two one-byte flags precede this in version 3 and three in version 2; the padding puts
        // the four-byte culling type on its boundary.
        transfer.Align();
        if (form->version >= 3)
            transfer.Transfer(cullingType, "m_CullingType");
    }
};
} // namespace

void WriteBuilderAnimationForm(const BuilderAnimationForm& form, TypeTree& tree, dynamic_array<uint8_t>& bytes)
{
    AnimationFormLayout layout;
    layout.form = &form;
    layout.enabled = form.enabled ? 1 : 0;
    layout.wrapMode = form.wrapMode;
    layout.animateOnlyIfVisible = form.animateOnlyIfVisible;
    layout.playAutomatically = form.playAutomatically;
    layout.animatePhysics = form.animatePhysics;
    layout.cullingType = form.cullingType;
    TypeTreeTransfer generate(tree, 0);
    generate.Transfer(layout, "Base");
    bytes.clear();
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    layout.Transfer(writer);
    writer.CompleteWriting();
}

std::vector<uint8_t> BuildAnimationFormFile(const BuilderAnimationForm& form, bool typeTrees)
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteBuilderAnimationForm(form, tree, bytes);
    SerializedFileLayout file;
    file.typeTrees = typeTrees;
    SerializedFileLayoutType type;
    type.classID = Animation::kClassID;
    // Only the address is kept, so the tree has to outlive the Build call below.
    type.tree = &tree;
    file.types.push_back(type);
    SerializedFileLayoutObject object;
    object.localIdentifier = 1;
    object.size = uint32_t(bytes.size());
    file.objects.push_back(object);
    file.data.assign(bytes.begin(), bytes.end());
    return file.Build();
}

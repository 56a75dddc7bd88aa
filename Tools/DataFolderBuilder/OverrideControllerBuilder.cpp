/*
 * Builds animator controllers and override controllers as live objects, and separately writes an
 * override controller in an older serialized form. The live makers share NewNamedController and
 * fill the object through its own methods. The older form creates no engine object: plain structs
 * mirror its layout, and their Transfer methods drive both the type tree and the byte stream.
 */
#include "Tools/DataFolderBuilder/OverrideControllerBuilder.h"

#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

namespace
{
// T must derive from Object and have a static s_TypeRecord and SetName, since the cast from
// Object::Produce is unchecked.
template <typename T>
T* NewNamedController(const char* name)
{
    T* object = static_cast<T*>(
        Object::Produce(&T::s_TypeRecord, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    object->SetName(name);
    return object;
}

// Stands in for an object pointer by holding the raw file and path IDs, so a reference can be
// written without its target being loaded. typeName is not transferred and so never reaches the
// tree or the bytes.
struct StoredOverrideReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    const char* typeName = "";

    static constexpr const char* GetTypeString() { return "PPtr<AnimationClip>"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};
// Inherits the Transfer of the clip reference, so the fields are the same; only the type string
// differs.
struct StoredControllerReference : StoredOverrideReference
{
    static constexpr const char* GetTypeString() { return "PPtr<RuntimeAnimatorController>"; }
};

// The older element: the override before the original.
struct OlderOverridePair
{
    StoredOverrideReference overrideClip;
    StoredOverrideReference originalClip;
    static constexpr const char* GetTypeString() { return "AnimationClipOverride"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(overrideClip, "m_OverrideClip");
        transfer.Transfer(originalClip, "m_OriginalClip");
    }
};

// The order of the Transfer calls is the stored order, so moving a line changes the format. The
// alignment flag on the name keeps the controller reference after it aligned whatever the name's
// length.
struct OlderOverrideLayout
{
    core::string name;
    StoredControllerReference controller;
    dynamic_array<OlderOverridePair> clips{kMemTempAlloc};
    static constexpr const char* GetTypeString() { return "AnimatorOverrideController"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(controller, "m_Controller");
        transfer.Transfer(clips, "m_Clips");
    }
};
} // namespace

AnimatorController* MakeBuilderController(const char* name, const std::vector<InstanceID>& clips)
{
    AnimatorController* controller = NewNamedController<AnimatorController>(name);
    // Copies the IDs into the container type SetAnimationClips takes, keeping their order and any
    // duplicates.
    dynamic_array<InstanceID> ids(kMemDynamicArray);
    for (InstanceID id : clips)
        ids.push_back(id);
    controller->SetAnimationClips(ids);
    return controller;
}

AnimatorOverrideController*
MakeBuilderOverrideController(const char* name, InstanceID controller,
                              const std::vector<std::pair<InstanceID, InstanceID>>& pairs)
{
    AnimatorOverrideController* made = NewNamedController<AnimatorOverrideController>(name);
    made->SetStoredController(controller);
    // Each pair is original first, override second, the reverse of the element order in
    // OlderOverridePair.
    for (const auto& [original, overrideClip] : pairs)
        made->AppendPair(original, overrideClip);
    return made;
}

void WriteBuilderOverrideOlderForm(const BuilderOverrideForm& form, TypeTree& tree,
                                   dynamic_array<uint8_t>& bytes)
{
    OlderOverrideLayout layout;
    layout.name = form.name;
    layout.controller.fileID = form.controllerFileID;
    layout.controller.pathID = form.controllerPathID;
    for (const auto& [original, overrideClip] : form.pairPathIDs)
    {
        // Both fileIDs stay 0. An input pair {7, 9} sets the original to 7 and the override to 9,
        // and is stored as 0, 9, 0, 7 because the override is transferred first.
        OlderOverridePair pair;
        pair.originalClip.pathID = original;
        pair.overrideClip.pathID = overrideClip;
        layout.clips.push_back(pair);
    }
    // The tree is generated from the same layout object that is written below, so the two describe
    // the same fields in the same order.
    TypeTreeTransfer generate(tree, 0);
    generate.Transfer(layout, "Base");
    // Earlier contents of bytes are dropped; the tree is not cleared here.
    bytes.clear();
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    // Called directly on the layout, so the root's name "Base" is given only to the tree.
    layout.Transfer(writer);
    // Ends the write begun by SetupWrite; bytes should be read only after this.
    writer.CompleteWriting();
}

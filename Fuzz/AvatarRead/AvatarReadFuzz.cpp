// An Avatar as serialized files store it ("m_AvatarSize", the avatar constant, the path table),
// read into a fresh avatar with the stream reader, the byte-swapping reader or the tolerant
// reader over a stored tree. The recorded size, every count and index of the constant, and the
// table's count and string lengths come from the input. An avatar that kept its constant has
// passed the validation: its skeleton is walked (parents, ids looked up in the path table, the
// poses and name ids) and the avatar written back.
//
// The first input byte picks the reader: 0 native stream, 1 swapped stream, else a tree blob and
// then the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/Common/ObjectReadFuzzing.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"

namespace
{
volatile float g_Sink;

Avatar* NewAvatar()
{
    return static_cast<Avatar*>(
        Object::Produce(TypeOf<Avatar>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

void Walk(const Avatar& avatar)
{
    float sum = avatar.IsHuman() ? 1.0f : 0.0f;
    for (const auto& [hash, path] : avatar.GetPathTable())
        sum += float(hash & 0xFF) + float(path.size());
    if (const AvatarConstant* constant = avatar.GetConstant())
        if (const Skeleton* skeleton = constant->m_AvatarSkeleton.Get())
        {
            const SkeletonPose* pose = constant->m_AvatarSkeletonPose.Get();
            for (uint32_t i = 0; i < skeleton->m_Count; ++i)
            {
                const int32_t parent = skeleton->m_Node[i].m_ParentId;
                if (parent >= 0)
                    sum += float(skeleton->m_ID[parent] & 0xFF);
                sum += float(avatar.GetPathTable().count(skeleton->m_ID[i]));
                if (pose != nullptr && i < pose->m_Count)
                    sum += pose->m_X[i].t.x;
            }
            for (uint32_t name : constant->m_SkeletonNameIDArray)
                sum += float(name & 0xFF);
        }
    g_Sink = sum;
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer writer(0);
    writer.SetupWrite(sink);
    const_cast<Avatar&>(avatar).VirtualTransfer(writer);
    writer.CompleteWriting();
    g_Sink = float(bytes.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    InitializeObjectModelForFuzzing();
    Avatar* avatar = NewAvatar();
    avatar->SetName("Fuzzed");
    FuzzReadObject(*avatar, data[0], data + 1, data + size);
    Walk(*avatar);
    DestroyObjectChecked(avatar, true);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    std::vector<BuilderAvatarNode> nodes(4);
    nodes[0].name = "Root";
    nodes[1].name = "Hips";
    nodes[1].parent = 0;
    nodes[1].position = Vector3f(0.0f, 1.0f, 0.0f);
    nodes[2].name = "Spine";
    nodes[2].parent = 1;
    nodes[3].name = "Tail";
    nodes[3].parent = 1;
    nodes[3].scale = Vector3f(2.0f, 2.0f, 2.0f);
    Avatar* avatar = MakeBuilderAvatar("Rig", nodes);
    WriteObjectFuzzSeeds(folder, "rig", *avatar, sizeof(Avatar));
    DestroyObjectChecked(avatar, true);
    Avatar* empty = NewAvatar();
    WriteObjectFuzzSeeds(folder, "empty", *empty, sizeof(Avatar));
    DestroyObjectChecked(empty, true);
}

// The stored type-tree readers. The first byte picks the form: its low bits a format version
// (blob for 10 and above 11, legacy for the others) and bit 7 the swapped byte order; the rest
// is the tree. A tree that reads is walked whole, as the safe reader walks it.
#include "Fuzz/Common/FuzzEngine.h"
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/TypeTree.h"

#include <cstring>

namespace
{
constexpr int kVersions[] = {3, 5, 7, 8, 9, 10, 12, 15, 17, 19, 21, 22};

// Every name is read to its end, so a string past the buffer shows; the sink keeps the reads.
volatile size_t s_NameBytes = 0;

size_t Walk(const TypeTreeIterator& node, int depth)
{
    size_t count = 1;
    s_NameBytes = std::strlen(node.Type()) + std::strlen(node.Name());
    for (TypeTreeIterator child = node.Children(); child && depth < 64; child = child.Next())
        count += Walk(child, depth + 1);
    return count;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int version = kVersions[(data[0] & 0x7f) % (sizeof(kVersions) / sizeof(kVersions[0]))];
    const bool swap = (data[0] & 0x80) != 0;
    const uint8_t* cursor = data + 1;
    TypeTree tree;
    if (tree.Read(cursor, data + size, version, swap) && tree.GetNodeCount() > 0)
        Walk(tree.Root(), 0);
    return 0;
}

void WriteFuzzSeeds(const std::string& folder)
{
    InitializeObjectModelForFuzzing();
    GameObject* object = static_cast<GameObject*>(
        Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Transform* transform = static_cast<Transform*>(
        Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    for (Object* source : {static_cast<Object*>(object), static_cast<Object*>(transform)})
    {
        TypeTree tree;
        GenerateTypeTree(*source, tree, 0);
        for (int index = 0; index < static_cast<int>(sizeof(kVersions) / sizeof(kVersions[0])); ++index)
        {
            const int version = kVersions[index];
            if (version != 5 && version != 9 && version != 17)
                continue;
            ByteBuilder out;
            out.U8(static_cast<uint8_t>(index));
            WriteTypeTree(out, tree, static_cast<uint32_t>(version));
            WriteSeedFile(folder,
                          std::string(source->GetTypeRecord()->className) + "-v" + std::to_string(version),
                          out.bytes);
        }
    }
    DeleteObjectLocked(transform);
    DeleteObjectLocked(object);
}

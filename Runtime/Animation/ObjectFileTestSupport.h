#pragma once
// The player's path for the animation tests: one object written by our writer into a
// serialized file of its own (local identifier 1) and loaded back through the persistent
// manager of a temporary asset folder.
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

// Writes source as the file's one object of classID, its stored bytes first changed by patch
// (given the object's tree; may be empty); returns the file's path.
inline std::string WriteSingleObjectFile(LocalAssetFolder& files, Object& source, int32_t classID, const char* name,
                                         bool typeTrees, bool bigEndian,
                                         const std::function<void(dynamic_array<uint8_t>&, const TypeTree&)>& patch)
{
    SerializedFileLayout file;
    file.typeTrees = typeTrees;
    file.bigEndian = bigEndian;
    TypeTree tree;
    GenerateTypeTree(source, tree, kReadWriteFromSerializedFile);
    SerializedFileLayoutType type;
    type.classID = classID;
    type.tree = &tree;
    file.types.push_back(type);
    dynamic_array<uint8_t> bytes(kMemSerialization);
    WriteObjectToBuffer(bytes, source, kReadWriteFromSerializedFile);
    if (patch)
        patch(bytes, tree);
    SerializedFileLayoutObject object;
    object.localIdentifier = 1;
    object.size = static_cast<uint32_t>(bytes.size());
    file.objects.push_back(object);
    file.data.assign(bytes.begin(), bytes.end());
    const std::vector<uint8_t> built = file.Build();
    const std::string path = files.Folder() + "/" + name;
    FILE* out = std::fopen(path.c_str(), "wb");
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(std::fwrite(built.data(), 1, built.size(), out), built.size());
    std::fclose(out);
    return path;
}

// The file's object when it loads as a T (kept in loaded for the caller to destroy), else null.
template <typename T>
T* LoadSingleObjectFile(LocalAssetFolder& files, const std::string& path, std::vector<Object*>& loaded)
{
    PathTablePersistentManager& manager = files.Manager();
    Object* object = manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1));
    if (object != nullptr)
        loaded.push_back(object);
    return object != nullptr && object->IsDerivedFrom(T::s_TypeRecord) ? static_cast<T*>(object) : nullptr;
}

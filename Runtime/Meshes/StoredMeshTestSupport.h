#pragma once
// Stored mesh records for tests and fuzz seeds: a mesh written by its own transfer, and the same
// record in the other byte order, made by walking the mesh's type tree.
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Core/Math/Vector2.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Reverses every scalar of the record below node starting at pos; returns the position after it.
inline size_t SwapStoredRecordBytes(TypeTreeIterator node, std::vector<uint8_t>& bytes, size_t pos)
{
    const TypeTreeNode& n = node.GetNode();
    auto swapAt = [&](size_t at, int size) {
        if (at + size_t(size) <= bytes.size())
            std::reverse(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at) + size);
    };
    if (n.m_IsArray)
    {
        uint32_t count = 0;
        if (pos + 4 <= bytes.size())
            std::memcpy(&count, bytes.data() + pos, 4);
        swapAt(pos, 4);
        pos += 4;
        const TypeTreeIterator element = node.Children().Next();
        if (element.GetNode().m_ByteSize == 1 && !element.Children())
            pos += count;
        else
            for (uint32_t i = 0; i < count && pos < bytes.size(); ++i)
                pos = SwapStoredRecordBytes(element, bytes, pos);
    }
    else if (!node.Children())
    {
        if (n.m_ByteSize == 2 || n.m_ByteSize == 4 || n.m_ByteSize == 8)
            swapAt(pos, n.m_ByteSize);
        pos += size_t(std::max(n.m_ByteSize, 0));
    }
    else
        for (TypeTreeIterator child = node.Children(); child; child = child.Next())
            pos = SwapStoredRecordBytes(child, bytes, pos);
    if ((n.m_MetaFlags & kMetaFlagAlignBytes) != 0)
        pos = (pos + 3) & ~size_t(3);
    return pos;
}

// The mesh's record as this platform writes it.
inline std::vector<uint8_t> WriteMeshRecord(Mesh& mesh)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, mesh, kReadWriteFromSerializedFile);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The mesh's record in the other byte order: the 16-bit indices and the vertex block's floats
// too, which the record stores as bytes. A compressed mesh stores its geometry as bit streams,
// which have no byte order.
inline std::vector<uint8_t> WriteSwappedMeshRecord(Mesh& mesh)
{
    std::vector<uint8_t>& indices = mesh.GetSharedMeshData()->m_IndexBuffer;
    const bool plain = mesh.GetMeshCompression() == 0;
    auto swapGeometry = [&] {
        if (!plain)
            return;
        for (size_t i = 0; i + 1 < indices.size(); i += 2)
            std::swap(indices[i], indices[i + 1]);
        mesh.GetVertexData().SwapEndianess();
    };
    swapGeometry();
    std::vector<uint8_t> bytes = WriteMeshRecord(mesh);
    swapGeometry();
    TypeTree tree;
    GenerateTypeTree(mesh, tree, kReadWriteFromSerializedFile);
    SwapStoredRecordBytes(tree.Root(), bytes, 0);
    return bytes;
}

// A mesh record of an older layout, written by hand through the transfers: version 5 with the
// separate vertex arrays and version-1 sub-meshes.
struct OldSubMesh
{
    uint32_t firstByte = 0, indexCount = 0, isTriStrip = 0, firstVertex = 0, vertexCount = 0;
    AABB localAABB{};
    static const char* GetTypeString() { return "SubMesh"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(firstByte, "firstByte");
        transfer.Transfer(indexCount, "indexCount");
        transfer.Transfer(isTriStrip, "isTriStrip");
        transfer.Transfer(firstVertex, "firstVertex");
        transfer.Transfer(vertexCount, "vertexCount");
        transfer.Transfer(localAABB, "localAABB");
    }
};
struct OldMesh
{
    core::string name = "old";
    dynamic_array<OldSubMesh> subMeshes{kMemTempAlloc};
    dynamic_array<uint8_t> indexBuffer{kMemTempAlloc};
    dynamic_array<Vector3f> vertices{kMemTempAlloc};
    dynamic_array<Vector2f> uv{kMemTempAlloc};
    dynamic_array<uint8_t> bakedConvex{kMemTempAlloc}, bakedTriangles{kMemTempAlloc};
    AABB bounds{Vector3f(1, 2, 3), Vector3f(4, 5, 6)};
    static const char* GetTypeString() { return "Mesh"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Transfer(indexBuffer, "m_IndexBuffer", kMetaFlagAlignBytes);
        transfer.Transfer(vertices, "m_Vertices");
        transfer.Transfer(uv, "m_UV");
        transfer.Transfer(bounds, "m_LocalAABB");
        transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMetaFlagAlignBytes);
        transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMetaFlagAlignBytes);
    }
};

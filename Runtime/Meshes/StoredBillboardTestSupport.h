#pragma once
// The stored form of a billboard asset as older files hold it: version 1, with a "rotated" flag
// per image after the rectangles. Its type tree and stream bytes come from its own Transfer, so a
// test (or a fuzz seed) can store it under the BillboardAsset class and read it through the
// tolerant reader. The material is a (file, path) pair as a file stores it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

struct StoredMaterialPointer
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return "PPtr<Material>"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(fileID, "m_FileID", kMetaFlagHideInEditor);
        transfer.Transfer(pathID, "m_PathID", kMetaFlagHideInEditor);
    }
};

struct StoredBillboardAssetV1
{
    core::string name = "old billboard";
    float width = 2, bottom = 0, height = 3;
    dynamic_array<Vector4f> imageTexCoords{kMemTempAlloc};
    dynamic_array<bool> rotated{kMemTempAlloc};
    dynamic_array<Vector2f> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    StoredMaterialPointer material;

    static const char* GetTypeString() { return "BillboardAsset"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(width, "width");
        transfer.Transfer(bottom, "bottom");
        transfer.Transfer(height, "height");
        transfer.Transfer(imageTexCoords, "imageTexCoords");
        transfer.Transfer(rotated, "rotated", kMetaFlagAlignBytes);
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices", kMetaFlagAlignBytes);
        transfer.Transfer(material, "material");
    }
};

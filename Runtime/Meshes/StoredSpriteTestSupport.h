#pragma once
// The stored form of a sprite as older files hold it: "SpriteVertex" records of version 1, which
// keep a "uv" after the position. Its type tree and stream bytes come from its own Transfer, so a
// test (or a fuzz seed) can store it under the Sprite class and read it through the tolerant
// reader or the persistent manager. The texture is a (file, path) pair as a file stores it.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

struct StoredTexturePointer
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    static const char* GetTypeString() { return "PPtr<Texture2D>"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(fileID, "m_FileID", kMetaFlagHideInEditor);
        transfer.Transfer(pathID, "m_PathID", kMetaFlagHideInEditor);
    }
};

struct StoredSpriteVertexV1
{
    Vector3f pos;
    Vector2f uv;
    static const char* GetTypeString() { return "SpriteVertex"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(pos, "pos");
        transfer.Transfer(uv, "uv");
    }
};

struct StoredSpriteRenderDataV1
{
    StoredTexturePointer texture;
    StoredTexturePointer alphaTexture;
    dynamic_array<StoredSpriteVertexV1> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    Rectf textureRect{0, 0, 0, 0};
    Vector2f textureRectOffset{0, 0};
    uint32_t settingsRaw = 0;
    Vector4f uvTransform{1, 0, 1, 0};
    static const char* GetTypeString() { return "SpriteRenderData"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(texture, "texture");
        transfer.Transfer(alphaTexture, "alphaTexture");
        transfer.Transfer(vertices, "vertices");
        transfer.Transfer(indices, "indices", kMetaFlagAlignBytes);
        transfer.Transfer(textureRect, "textureRect");
        transfer.Transfer(textureRectOffset, "textureRectOffset");
        transfer.Transfer(settingsRaw, "settingsRaw");
        transfer.Transfer(uvTransform, "uvTransform");
    }
};

// A 16 x 16 quad at 16 pixels per unit around its centre, with stale UVs of 9.
struct StoredSpriteV1
{
    core::string name = "old sprite";
    Rectf rect{0, 0, 16, 16};
    Vector2f offset{0, 0};
    Vector4f border{0, 0, 0, 0};
    float pixelsToUnits = 16.0f;
    Vector2f pivot{0.5f, 0.5f};
    uint32_t extrude = 0;
    bool isPolygon = false;
    StoredSpriteRenderDataV1 rd;

    StoredSpriteV1()
    {
        const Vector2f corners[4] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
        for (const Vector2f& c : corners)
            rd.vertices.push_back(StoredSpriteVertexV1{Vector3f(c.x, c.y, 0), Vector2f(9, 9)});
        for (uint16_t i : {0, 1, 2, 2, 1, 3})
            rd.indices.push_back(i);
        rd.textureRect = rect;
        rd.uvTransform = Vector4f(16, 8, 16, 8);
    }

    static const char* GetTypeString() { return "Sprite"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(rect, "m_Rect");
        transfer.Transfer(offset, "m_Offset");
        transfer.Transfer(border, "m_Border");
        transfer.Transfer(pixelsToUnits, "m_PixelsToUnits");
        transfer.Transfer(pivot, "m_Pivot");
        transfer.Transfer(extrude, "m_Extrude");
        transfer.Transfer(isPolygon, "m_IsPolygon", kMetaFlagAlignBytes);
        transfer.Transfer(rd, "m_RD", kMetaFlagAlignBytes);
    }
};

#pragma once
// The vector math records of blobs: float3 and float4 take four lanes (16 bytes, 16-aligned)
// in memory and only their named lanes in a stream; an xform is (t, q, s), ten floats in a
// binary stream. Their nodes carry the SIMD meta flag.
#include "Runtime/Serialization/BlobTransfer.h"

struct alignas(16) float3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float lane3 = 0.0f; // unused fourth lane, never serialized
    static const char* GetTypeString() { return "float3"; }
    static constexpr size_t kStoredBytesAtLeast = 12;
    float3() = default;
    float3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    bool operator==(const float3& o) const { return x == o.x && y == o.y && z == o.z; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        // The compact image copies the fourth lane as it is.
        if constexpr (blob_transfer_detail::kIsBlobLayout<TransferFunction>)
            transfer.Transfer(lane3, "w");
    }
};

struct alignas(16) float4
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
    static const char* GetTypeString() { return "float4"; }
    static constexpr size_t kStoredBytesAtLeast = 16;
    float4() = default;
    float4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool operator==(const float4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
        transfer.Transfer(w, "w");
    }
};
static_assert(sizeof(float3) == 16 && sizeof(float4) == 16);

struct xform
{
    float3 t;
    float4 q{0.0f, 0.0f, 0.0f, 1.0f};
    float3 s{1.0f, 1.0f, 1.0f};
    static const char* GetTypeString() { return "xform"; }
    static constexpr size_t kStoredBytesAtLeast = 40;
    bool operator==(const xform& o) const { return t == o.t && q == o.q && s == o.s; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, t, "t");
        TransferBlob(transfer, q, "q");
        TransferBlob(transfer, s, "s");
    }
};

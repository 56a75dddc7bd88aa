#pragma once
// Skeletons and skeleton poses: a transform hierarchy for the animation runtime without any
// engine object. A Skeleton is a flat node table (each node names its parent and, optionally, an
// entry of the joint axes table) with one identifier per node; a SkeletonPose holds one xform per
// node of the skeleton it belongs to. Parents come before their children (node 0 is the root).
//
// "m_Node" and "m_ID" share m_Count. Data whose two stored counts differ would leave the node
// table shorter than m_Count: the readers refuse it (noted on the allocator, naming "m_ID").
// Indices inside a skeleton are only trusted after ValidateSkeleton has accepted it.
#include "Runtime/Animation/Blobs/BlobMath.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

struct Node
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
    static const char* GetTypeString() { return "Node"; }
    static constexpr bool kStoredAsMemoryImage = true;
    static constexpr size_t kStoredBytesAtLeast = 8;
    bool operator==(const Node& o) const { return m_ParentId == o.m_ParentId && m_AxesId == o.m_AxesId; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_ParentId, "m_ParentId");
        TransferBlob(transfer, m_AxesId, "m_AxesId");
    }
};

struct alignas(16) Limit
{
    float3 m_Min;
    float3 m_Max;
    static const char* GetTypeString() { return "Limit"; }
    static constexpr size_t kStoredBytesAtLeast = 24;
    bool operator==(const Limit& o) const { return m_Min == o.m_Min && m_Max == o.m_Max; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_Min, "m_Min");
        TransferBlob(transfer, m_Max, "m_Max");
    }
};

// The default limit is the inverted range (minimum above maximum), never a range around zero.
struct alignas(16) Axes
{
    float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    float3 m_Sgn{1.0f, 1.0f, 1.0f};
    Limit m_Limit{float3(1.0f, 1.0f, 1.0f), float3(-1.0f, -1.0f, -1.0f)};
    float m_Length = 1.0f;
    uint32_t m_Type = 3;
    static const char* GetTypeString() { return "Axes"; }
    static constexpr size_t kStoredBytesAtLeast = 76;
    bool operator==(const Axes& o) const
    {
        return m_PreQ == o.m_PreQ && m_PostQ == o.m_PostQ && m_Sgn == o.m_Sgn && m_Limit == o.m_Limit &&
               m_Length == o.m_Length && m_Type == o.m_Type;
    }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_PreQ, "m_PreQ");
        TransferBlob(transfer, m_PostQ, "m_PostQ");
        TransferBlob(transfer, m_Sgn, "m_Sgn");
        TransferBlob(transfer, m_Limit, "m_Limit");
        TransferBlob(transfer, m_Length, "m_Length");
        TransferBlob(transfer, m_Type, "m_Type");
    }
};

// A new skeleton is all zero: counts 0, null pointers.
struct Skeleton
{
    uint32_t m_Count = 0;
    OffsetPtr<Node> m_Node;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;
    static const char* GetTypeString() { return "Skeleton"; }
    static constexpr size_t kStoredBytesAtLeast = 12;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_Node, "m_Node");
        [[maybe_unused]] const uint32_t nodeCount = m_Count;
        TransferBlobArray(transfer, m_Count, m_ID, "m_ID");
        if constexpr (TransferFunction::IsReading())
        {
            // The identifier count is the one kept; a node table of another length is refused.
            if (nodeCount != m_Count)
                blob_transfer_detail::Fail(transfer, "the node and identifier counts differ", "m_ID");
        }
        TransferBlobArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray");
    }
};

struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<xform> m_X;
    static const char* GetTypeString() { return "SkeletonPose"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlobArray(transfer, m_Count, m_X, "m_X");
    }
};

// Every parent before its child (node 0 the only root) and every axes index in the axes table.
// True when all hold; otherwise false with reason naming the first fault (what names the
// skeleton in it).
bool ValidateSkeleton(const Skeleton& skeleton, const char* what, core::string& reason);
// A pose of skeleton: as many transforms as the skeleton has nodes (a null skeleton has none), or
// none at all (the empty pose a stored constant holds for a missing one).
bool ValidateSkeletonPose(const SkeletonPose& pose, const Skeleton* skeleton, const char* what, core::string& reason);

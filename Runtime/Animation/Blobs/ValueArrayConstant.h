#pragma once
// The typed value tables of blobs: a ValueArrayConstant names each value (id, type code, slot
// in the list of its type) and a ValueArray holds the values, one list per type. Type codes:
// 1 float, 3 int, 4 bool, 6 position, 7 quaternion, 8 scale, 9 trigger (kept with the bools).
#include "Runtime/Animation/Blobs/BlobMath.h"

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;
    static const char* GetTypeString() { return "ValueConstant"; }
    static constexpr bool kStoredAsMemoryImage = true;
    static constexpr size_t kStoredBytesAtLeast = 12;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_ID, "m_ID");
        TransferBlob(transfer, m_Type, "m_Type");
        TransferBlob(transfer, m_Index, "m_Index");
    }
};

struct ValueArrayConstant
{
    BlobArray<ValueConstant> m_ValueArray;
    static const char* GetTypeString() { return "ValueArrayConstant"; }
    static constexpr size_t kStoredBytesAtLeast = 4;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_ValueArray, "m_ValueArray");
    }
};

enum ValueArrayType : uint32_t
{
    kValueTypeFloat = 1,
    kValueTypeInt = 3,
    kValueTypeBool = 4,
    kValueTypePosition = 6,
    kValueTypeQuaternion = 7,
    kValueTypeScale = 8,
    kValueTypeTrigger = 9,
};

struct ValueArray
{
    BlobArray<float3> m_PositionValues;
    BlobArray<float4> m_QuaternionValues;
    BlobArray<float3> m_ScaleValues;
    BlobArray<float> m_FloatValues;
    BlobArray<int32_t> m_IntValues;
    BlobArray<bool> m_BoolValues;
    static const char* GetTypeString() { return "ValueArray"; }
    static constexpr size_t kStoredBytesAtLeast = 24;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferBlob(transfer, m_PositionValues, "m_PositionValues");
        TransferBlob(transfer, m_QuaternionValues, "m_QuaternionValues");
        TransferBlob(transfer, m_ScaleValues, "m_ScaleValues");
        TransferBlob(transfer, m_FloatValues, "m_FloatValues");
        TransferBlob(transfer, m_IntValues, "m_IntValues");
        TransferBlob(transfer, m_BoolValues, "m_BoolValues");
        transfer.Align();
    }
};

// The number of values of a type code a ValueArray holds (0 for an unknown code).
inline uint32_t ValueArrayCountOfType(const ValueArray& values, uint32_t type)
{
    switch (type)
    {
    case kValueTypeFloat: return values.m_FloatValues.size();
    case kValueTypeInt: return values.m_IntValues.size();
    case kValueTypeBool:
    case kValueTypeTrigger: return values.m_BoolValues.size();
    case kValueTypePosition: return values.m_PositionValues.size();
    case kValueTypeQuaternion: return values.m_QuaternionValues.size();
    case kValueTypeScale: return values.m_ScaleValues.size();
    default: return 0;
    }
}

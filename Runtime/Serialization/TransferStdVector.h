#pragma once
// A stored array ("vector" or "map") over a std::vector, for element types the engine's own
// arrays cannot hold (strings, records): each transfer's array protocol visited by hand. A count
// read from a stream is bounded by kMinElementBytes per element against the bytes present; a
// tolerant read of an absent field leaves the vector as it is and answers false.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace TransferStdVectorDetail
{
template <typename T>
constexpr bool kIsStreamReader =
    std::is_same_v<T, StreamReadTransfer> || std::is_same_v<T, SwappedStreamReadTransfer>;

// A stored array ("vector" or "map") over a std::vector, through each transfer's array protocol.
// kMinElementBytes bounds a count read from a stream.
template <typename E, size_t kMinElementBytes>
struct ArrayField
{
    static void TransferElement(auto& transfer, E& element)
    {
        if constexpr (std::is_same_v<E, core::string>)
            transfer.Transfer(element, "data", kMetaFlagAlignBytes);
        else
            transfer.Transfer(element, "data");
    }
};
} // namespace TransferStdVectorDetail

// Visits one array field under its name; the array type name differs between vectors and maps.
// Answers whether the field was there to read (a tolerant read may not find it).
template <size_t kMinElementBytes, typename E>
bool TransferStdVector(TypeTreeTransfer& transfer, std::vector<E>&, const char* name, const char* typeName)
{
    transfer.BeginTransfer(name, typeName, nullptr, kNoTransferMetaFlags);
    transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
    E element{};
    TransferStdVectorDetail::ArrayField<E, kMinElementBytes>::TransferElement(transfer, element);
    transfer.EndArrayTransfer();
    transfer.EndTransfer();
    return true;
}
template <size_t kMinElementBytes, typename E>
bool TransferStdVector(StreamWriteTransfer& transfer, std::vector<E>& items, const char*, const char*)
{
    int32_t count = static_cast<int32_t>(items.size());
    transfer.Transfer(count, "size");
    for (E& item : items)
        TransferStdVectorDetail::ArrayField<E, kMinElementBytes>::TransferElement(transfer, item);
    return true;
}
template <size_t kMinElementBytes, typename E, typename Reader>
requires TransferStdVectorDetail::kIsStreamReader<Reader>
bool TransferStdVector(Reader& transfer, std::vector<E>& items, const char*, const char*)
{
    const uint32_t count = ReadCheckedCount(
        transfer.GetCachedReader(), std::is_same_v<Reader, SwappedStreamReadTransfer>, kMinElementBytes);
    items.assign(count, E{});
    for (E& item : items)
        TransferStdVectorDetail::ArrayField<E, kMinElementBytes>::TransferElement(transfer, item);
    return true;
}
template <size_t kMinElementBytes, typename E>
bool TransferStdVector(SafeReadTransfer& transfer, std::vector<E>& items, const char* name,
                       const char* typeName)
{
    if (transfer.BeginTransfer(name, typeName, nullptr, false) == SafeReadTransfer::kFieldAbsent)
        return false;
    int32_t count = 0;
    if (transfer.BeginArrayTransfer("Array", "Array", count))
    {
        items.assign(static_cast<size_t>(std::max(count, 0)), E{});
        for (E& item : items)
            TransferStdVectorDetail::ArrayField<E, kMinElementBytes>::TransferElement(transfer, item);
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
    return true;
}

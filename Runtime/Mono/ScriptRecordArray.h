#pragma once
// Arrays of engine records as script fields carry them: a 32-bit count, then each record in its
// own form, with no alignment; the tolerant read finds the stored array and its elements by name
// and steps through elements of a fixed stored size without searching the stored tree for each.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstring>
#include <type_traits>
#include <vector>

namespace ScriptRecords
{
// The type name a record is stored under.
template <typename T>
constexpr const char* TypeName()
{
    if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        return SerializeTraits::Record32Names<T>::kType;
    else
        return T::GetTypeString();
}

// The fewest bytes one stored record takes: what a count read from a stream is checked against.
// Records whose stream form is not their memory specialise it.
template <typename T>
struct StoredSize
{
    static constexpr size_t kBytes = sizeof(T);
};
template <typename T>
constexpr size_t StoredBytes()
{
    if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
        return 4 * SerializeTraits::k32BitFieldCount<T>;
    else
        return StoredSize<T>::kBytes;
}

// New records default-constructed (value records zero-filled).
template <typename T>
void Resize(dynamic_array<T>& records, size_t count)
{
    records.resize_initialized(count, T{});
}
template <typename T>
void Resize(std::vector<T>& records, size_t count)
{
    records.resize(count);
}

// Reads the children of the stored node the reader stands on into the record, each by name;
// a child the node lacks leaves that part of the record as it was.
template <typename T>
void ReadChildren(SafeReadTransfer& transfer, T& record)
{
    if constexpr (SerializeTraits::k32BitFieldCount<T> != 0)
    {
        float values[SerializeTraits::k32BitFieldCount<T>];
        std::memcpy(values, &record, sizeof(values));
        for (int i = 0; i < SerializeTraits::k32BitFieldCount<T>; ++i)
            transfer.Transfer(values[i], SerializeTraits::Record32Names<T>::kFields[i]);
        std::memcpy(&record, values, sizeof(values));
    }
    else
        record.Transfer(transfer);
}

// One record in the stream transfers' form.
template <typename Transfer, typename T>
void TransferOne(Transfer& transfer, T& record)
{
    transfer.Transfer(record, "data");
}
} // namespace ScriptRecords

// The container is a dynamic_array of trivially copyable records or a std::vector of others.
template <typename Transfer, typename Container>
void TransferRecordArray(Transfer& transfer, Container& records)
{
    using T = typename Container::value_type;
    if constexpr (std::is_same_v<Transfer, StreamWriteTransfer>)
    {
        const int32_t count = static_cast<int32_t>(records.size());
        transfer.TransferBasicData(count);
        for (T& record : records)
            ScriptRecords::TransferOne(transfer, record);
    }
    else if constexpr (std::is_same_v<Transfer, StreamReadTransfer> ||
                       std::is_same_v<Transfer, SwappedStreamReadTransfer>)
    {
        // The count is bounded by the bytes left before anything is sized.
        const uint32_t count = ReadCheckedCount(transfer.GetCachedReader(),
                                                std::is_same_v<Transfer, SwappedStreamReadTransfer>,
                                                ScriptRecords::StoredBytes<T>());
        ScriptRecords::Resize(records, count);
        for (T& record : records)
            ScriptRecords::TransferOne(transfer, record);
    }
    else if constexpr (std::is_same_v<Transfer, TypeTreeTransfer>)
    {
        transfer.BeginArrayTransfer("Array", "Array", nullptr, kNoTransferMetaFlags);
        T shape{};
        transfer.Transfer(shape, "data", kNoTransferMetaFlags);
        transfer.EndArrayTransfer();
    }
    else
    {
        static_assert(std::is_same_v<Transfer, SafeReadTransfer>);
        int32_t count = 0;
        if (!transfer.BeginArrayTransfer("Array", "Array", count))
            return; // not stored: the container stays as it was
        ScriptRecords::Resize(records, static_cast<size_t>(count));
        const char* type = ScriptRecords::TypeName<T>();
        if (count > 0)
        {
            const int first = transfer.BeginTransfer("data", type, nullptr, true);
            if (first == SafeReadTransfer::kFieldMatchesTypeFixedSize)
            {
                const size_t start = transfer.GetCurrentFieldPosition();
                const size_t size = static_cast<size_t>(transfer.GetCurrentStoredNode().GetNode().m_ByteSize);
                for (size_t i = 0; i < records.size(); ++i)
                {
                    transfer.MoveCurrentFieldTo(start + i * size);
                    ScriptRecords::ReadChildren(transfer, records[i]);
                }
                transfer.EndTransfer();
            }
            else if (first != SafeReadTransfer::kFieldAbsent)
            {
                transfer.EndTransfer();
                transfer.ResetArrayPosition();
                for (T& record : records)
                {
                    SafeReadTransfer::ConversionFunction conversion = nullptr;
                    if (transfer.BeginTransfer("data", type, &conversion, true) == SafeReadTransfer::kFieldAbsent)
                        continue;
                    ScriptRecords::ReadChildren(transfer, record);
                    transfer.EndTransfer();
                }
            }
        }
        transfer.EndArrayTransfer();
    }
}

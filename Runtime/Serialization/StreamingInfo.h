#pragma once
// A range of bytes inside a resource file that an asset reads instead of storing the bytes
// inline: an empty path means the data is inline. Every transfer class sees "offset" and "size"
// as unsigned 32-bit values and "path" as a string padded to 4 bytes. The tolerant reader reads
// a stored "StreamingInfo" under another type name as if it matched, since older files named
// the same layout differently. A plain value; any thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    core::string path;

    static const char* GetTypeString() { return "StreamingInfo"; }
    static constexpr bool kAllowTypeMismatch = true;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path", kMetaFlagAlignBytes);
    }

    bool operator==(const StreamingInfo& other) const
    {
        return offset == other.offset && size == other.size && path == other.path;
    }
};

#pragma once
// A reference to bytes stored in another file, used by assets whose data is streamed from disk
// (audio clips). Two references that name the same bytes are equal, so the sound code can share
// one loaded sound between clips. The stream form is "m_Source" (string, padded to 4 bytes),
// then "m_Offset" and "m_Size" as 8-byte values. A plain value; any thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

struct StreamedResource
{
    core::string m_Source;
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kMetaFlagAlignBytes);
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Size, "m_Size");
    }

    bool operator==(const StreamedResource& other) const
    {
        return m_Source.size() == other.m_Source.size() && m_Source == other.m_Source &&
               m_Offset == other.m_Offset && m_Size == other.m_Size;
    }
    bool operator!=(const StreamedResource& other) const { return !(*this == other); }
};

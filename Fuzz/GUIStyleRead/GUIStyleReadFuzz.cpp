// GUIStyle records as script fields and the serialized files carry them: fuzzed bytes read into a
// style by the stream reader, the byte-swapping reader and the tolerant reader (against the
// style's own type tree), and into a vector of styles as a script field's array reads it, whose
// count is checked against the bytes left before the vector is sized.
//
// The first input byte chooses: bits 0-1 stream, swapped, tolerant, style array (stream); bit 2
// marks the data byte-swapped for the tolerant reader and the array. The rest is the data.
#include "Fuzz/Common/FuzzTarget.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptRecordArray.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdlib>
#include <vector>

namespace
{
GUIStyle SeedStyle()
{
    GUIStyle style;
    style.m_Name = "button";
    style.m_Hover.background.SetInstanceID(3);
    style.m_Hover.textColor = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    style.m_Padding = RectOffset{4, 4, 2, 2};
    style.m_Font.SetInstanceID(9);
    style.m_FontSize = 14;
    style.m_WordWrap = true;
    style.m_ContentOffset = Vector2f(1.0f, -1.0f);
    style.m_StretchHeight = true;
    return style;
}

const TypeTree& StyleTree()
{
    static TypeTree* tree = [] {
        auto* made = new TypeTree();
        GUIStyle style;
        TypeTreeTransfer transfer(*made, 0);
        transfer.Transfer(style, "Base");
        return made;
    }();
    return *tree;
}

template <typename Write>
std::vector<uint8_t> Written(uint8_t mode, Write write)
{
    dynamic_array<uint8_t> memory(kMemSerialization);
    MemoryCacheWriter sink(memory);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    write(transfer);
    transfer.CompleteWriting();
    std::vector<uint8_t> bytes{mode};
    bytes.insert(bytes.end(), memory.begin(), memory.end());
    return bytes;
}

template <typename Reader>
void StreamRead(const dynamic_array<uint8_t>& memory, bool array)
{
    MemoryCacheReader source(memory);
    Reader transfer;
    transfer.SetupRead(source, 0, memory.size());
    if (array)
    {
        std::vector<GUIStyle> styles;
        TransferRecordArray(transfer, styles);
    }
    else
    {
        GUIStyle style;
        transfer.Transfer(style, "Base");
    }
    transfer.EndRead();
}

void SafeRead(const dynamic_array<uint8_t>& memory, uint32_t flags)
{
    MemoryCacheReader source(memory);
    SafeReadTransfer transfer;
    transfer.Init(StyleTree().Root(), 0, memory.size(), flags, kMemSerialization).InitRead(source, 0, memory.size());
    GUIStyle style;
    transfer.Transfer(style, "Base");
    if (transfer.GetFieldStackDepth() != 0 || transfer.GetArrayStackDepth() != 0)
        std::abort(); // a field was left open
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    GUIStyle style = SeedStyle();
    auto one = [&](StreamWriteTransfer& transfer) { transfer.Transfer(style, "Base"); };
    WriteSeedFile(folder, "stream", Written(0, one));
    WriteSeedFile(folder, "tolerant", Written(2, one));
    WriteSeedFile(folder, "default-tolerant", Written(2, [](StreamWriteTransfer& transfer) {
                      GUIStyle defaults;
                      transfer.Transfer(defaults, "Base");
                  }));
    WriteSeedFile(folder, "array", Written(3, [&](StreamWriteTransfer& transfer) {
                      std::vector<GUIStyle> styles{style, GUIStyle()};
                      TransferRecordArray(transfer, styles);
                  }));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t mode = data[0];
    dynamic_array<uint8_t> memory(kMemSerialization);
    memory.assign(data + 1, data + size);
    const bool swapped = (mode & 4) != 0;
    switch (mode & 3)
    {
    case 0: StreamRead<StreamReadTransfer>(memory, false); break;
    case 1: StreamRead<SwappedStreamReadTransfer>(memory, false); break;
    case 2: SafeRead(memory, swapped ? static_cast<int>(kSwapEndianess) : 0); break;
    default:
        if (swapped)
            StreamRead<SwappedStreamReadTransfer>(memory, true);
        else
            StreamRead<StreamReadTransfer>(memory, true);
        break;
    }
    return 0;
}

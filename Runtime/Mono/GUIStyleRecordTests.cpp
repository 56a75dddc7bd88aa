// The GUIStyle, GUIStyleState and RectOffset records through the engine transfers: stream
// layout, byte-swapped and tolerant reads, the type tree and the references the remap visits.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Mono/ScriptNativeBackedFields.h"
#include "Runtime/Mono/ScriptRecordArray.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Index 0 is m_Normal and index 7 is m_OnFocused, following the declaration order in GUIStyle. The
// tests' indices depend on the eight states staying adjacent and in that order.
GUIStyleState* States(GUIStyle& style)
{
    return &style.m_Normal;
}

// The colour is compared bit for bit, so 0.0 and -0.0 count as different: a transfer must carry
// the exact float bits.
bool SameState(const GUIStyleState& a, const GUIStyleState& b)
{
    return a.background == b.background && std::memcmp(&a.textColor, &b.textColor, sizeof(ColorRGBAf)) == 0;
}

// Covers the fields that GUIStyle::Transfer moves. The clip offsets are left out because they are
// never transferred and would keep whatever the target held.
void ExpectSameStyle(GUIStyle& a, GUIStyle& b)
{
    EXPECT_EQ(a.m_Name, b.m_Name);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(SameState(States(a)[i], States(b)[i])) << i;
    EXPECT_EQ(a.m_Border, b.m_Border);
    EXPECT_EQ(a.m_Margin, b.m_Margin);
    EXPECT_EQ(a.m_Padding, b.m_Padding);
    EXPECT_EQ(a.m_Overflow, b.m_Overflow);
    EXPECT_EQ(a.m_Font, b.m_Font);
    EXPECT_EQ(a.m_Alignment, b.m_Alignment);
    EXPECT_EQ(a.m_WordWrap, b.m_WordWrap);
    EXPECT_EQ(a.m_RichText, b.m_RichText);
    EXPECT_EQ(a.m_TextClipping, b.m_TextClipping);
    EXPECT_EQ(a.m_ImagePosition, b.m_ImagePosition);
    EXPECT_EQ(a.m_ContentOffset, b.m_ContentOffset);
    EXPECT_EQ(a.m_FixedWidth, b.m_FixedWidth);
    EXPECT_EQ(a.m_FixedHeight, b.m_FixedHeight);
    EXPECT_EQ(a.m_FontSize, b.m_FontSize);
    EXPECT_EQ(a.m_FontStyle, b.m_FontStyle);
    EXPECT_EQ(a.m_StretchWidth, b.m_StretchWidth);
    EXPECT_EQ(a.m_StretchHeight, b.m_StretchHeight);
}

// Nearly all values differ from the defaults, so a field lost in a transfer shows up in a
// comparison. Margin, padding and stretch width keep their defaults. Background ids run from 100
// to 107 in state order, which lets a test tell from an id which state it came from.
GUIStyle MakeStyle()
{
    GUIStyle style;
    style.m_Name = "ab";
    for (int i = 0; i < 8; ++i)
    {
        States(style)[i].background.SetInstanceID(100 + i);
        States(style)[i].textColor = ColorRGBAf(0.1f * static_cast<float>(i), 0.5f, 0.25f, 1.0f);
    }
    style.m_Border = RectOffset{1, 2, 3, 4};
    style.m_Overflow = RectOffset{-1, -2, -3, -4};
    style.m_Font.SetInstanceID(77);
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(3.5f, -1.5f);
    style.m_FixedWidth = 20.0f;
    style.m_FixedHeight = 30.0f;
    style.m_FontSize = 12;
    style.m_FontStyle = 2;
    style.m_StretchHeight = true;
    return style;
}

// Reads four bytes in the machine's own order; at + 4 must not exceed the size of the memory.
int32_t WordAt(const dynamic_array<uint8_t>& memory, size_t at)
{
    int32_t word;
    std::memcpy(&word, memory.data() + at, 4);
    return word;
}

// Name "ab": 4 + 2 + 2 padding; 8 states of 4 + 8 + 16; 4 offsets of 16; font 12.
constexpr size_t kFirstState = 8;
// 8 + 224 + 64 = 296. The font reference takes 12 bytes, which puts the font size at 308.
constexpr size_t kFont = kFirstState + 8 * 28 + 4 * 16;
constexpr size_t kFontSize = kFont + 12;

// Checks single bytes and words at fixed offsets, so a reordered field or a missing Align in
// GUIStyle::Transfer fails here even when writer and reader still agree with each other.
TEST(GUIStyleRecord, StreamLayoutPutsFontSizeAndStyleBeforeAlignment)
{
    GUIStyle style = MakeStyle();
    const dynamic_array<uint8_t> memory = WriteField(style);
    EXPECT_EQ(WordAt(memory, 0), 2);
    EXPECT_EQ(memory[4], 'a');
    EXPECT_EQ(memory[5], 'b');
    EXPECT_EQ(memory[6], 0);
    EXPECT_EQ(memory[7], 0);
    EXPECT_EQ(WordAt(memory, kFirstState), 100); // normal's background id (not a file write)
    EXPECT_EQ(WordAt(memory, kFirstState + 28), 101);
    EXPECT_EQ(WordAt(memory, kFirstState + 8 * 28), 1); // border.left
    EXPECT_EQ(WordAt(memory, kFont), 77);
    EXPECT_EQ(WordAt(memory, kFontSize), 12);
    EXPECT_EQ(WordAt(memory, kFontSize + 4), 2);
    EXPECT_EQ(WordAt(memory, kFontSize + 8), 4); // alignment
    // Word wrap and rich text, then two bytes of padding.
    EXPECT_EQ(memory[kFontSize + 12], 1);
    EXPECT_EQ(memory[kFontSize + 13], 0);
    EXPECT_EQ(memory[kFontSize + 14], 0);
    EXPECT_EQ(memory[kFontSize + 15], 0);
    EXPECT_EQ(WordAt(memory, kFontSize + 16), 1); // clipping
    // Clipping, image position, offset, fixed sizes; stretch bytes and padding close it.
    ASSERT_EQ(memory.size(), kFontSize + 16 + 4 * 6 + 4);
    // The stream is 352 bytes long: six words from 324 to 347, the two stretch bytes at 348 and
    // 349, then two bytes of padding.
    EXPECT_EQ(memory[memory.size() - 4], 1);
    EXPECT_EQ(memory[memory.size() - 3], 1);
}

TEST(GUIStyleRecord, StreamAndSwappedReadsGiveTheWrittenStyleBack)
{
    GUIStyle defaults;
    dynamic_array<uint8_t> memory = WriteField(defaults);
    GUIStyle readDefaults;
    // Both styles start from the defaults, so equality alone would hold even if nothing were read;
    // the returned size shows that the whole stream was consumed.
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, readDefaults), memory.size());
    ExpectSameStyle(readDefaults, defaults);

    GUIStyle style = MakeStyle();
    memory = WriteField(style);
    GUIStyle read;
    EXPECT_EQ(ReadField<StreamReadTransfer>(memory, read), memory.size());
    ExpectSameStyle(read, style);

    // Every 32-bit word reversed; the name's bytes, the bools and their padding stay.
    dynamic_array<uint8_t> swapped = memory;
    auto reverse = [&](size_t at) { std::reverse(swapped.begin() + at, swapped.begin() + at + 4); };
    reverse(0);
    // Runs from 8 up to 320: states, offsets, font, font size, font style and alignment. The four
    // bytes at 320 are the two bools with their padding and are skipped.
    for (size_t at = kFirstState; at < kFontSize + 12; at += 4)
        reverse(at);
    // Runs from 324 up to 348, the six words from text clipping to fixed height, and stops before
    // the stretch bools.
    for (size_t at = kFontSize + 16; at < memory.size() - 4; at += 4)
        reverse(at);
    GUIStyle fromSwapped;
    EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(swapped, fromSwapped, kSwapEndianess), memory.size());
    ExpectSameStyle(fromSwapped, style);
}

// Stored data is matched to fields through these names, so renaming or moving a field in
// GUIStyle::Transfer changes the stored form and has to fail here.
TEST(GUIStyleRecord, TypeTreeNamesTheStoredFieldsInStoredOrder)
{
    GUIStyle style;
    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0);
    transfer.Transfer(style, "Base");
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    EXPECT_EQ(names, (std::vector<std::string>{
                         "m_Name", "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover",
                         "m_OnActive", "m_OnFocused", "m_Border", "m_Margin", "m_Padding", "m_Overflow", "m_Font",
                         "m_FontSize", "m_FontStyle", "m_Alignment", "m_WordWrap", "m_RichText", "m_TextClipping",
                         "m_ImagePosition", "m_ContentOffset", "m_FixedWidth", "m_FixedHeight", "m_StretchWidth",
                         "m_StretchHeight"}));
    // A size of -1 marks a type of variable length, such as the string. A record's size is the sum
    // of its children: 28 for a state is 12 for the reference plus 16 for the colour.
    struct Node
    {
        const char* path;
        const char* type;
        int32_t size;
        uint32_t metaFlags;
    };
    // Align marks the field transferred just before it. That is why m_RichText carries the align
    // flag and m_WordWrap, one field earlier, does not.
    for (const Node& expected : std::initializer_list<Node>{
             {"m_Name", "string", -1, kMetaFlagAlignBytes},
             {"m_Hover", "GUIStyleState", 28, 0},
             {"m_Hover.m_Background", "PPtr<Texture2D>", 12, 0},
             {"m_Hover.m_Background.m_PathID", "SInt64", 8, kMetaFlagHideInEditor},
             {"m_Hover.m_TextColor", "ColorRGBA", 16, kMetaFlagFloatRecord},
             {"m_Hover.m_TextColor.a", "float", 4, kMetaFlagFloatRecord}, // children inherit it
             {"m_Overflow", "RectOffset", 16, 0},
             {"m_Overflow.m_Bottom", "int", 4, 0},
             {"m_Font", "PPtr<Font>", 12, 0},
             {"m_RichText", "bool", 1, kMetaFlagAlignBytes},
             {"m_WordWrap", "bool", 1, 0},
             {"m_ContentOffset", "Vector2f", 8, kMetaFlagFloatRecord},
             {"m_FixedHeight", "float", 4, 0},
             {"m_StretchHeight", "bool", 1, kMetaFlagAlignBytes}})
    {
        const TypeTreeIterator node = tree.Root().FindChildByPath(expected.path);
        ASSERT_FALSE(node.IsNull()) << expected.path;
        EXPECT_STREQ(node.Type(), expected.type) << expected.path;
        EXPECT_EQ(node.GetNode().m_ByteSize, expected.size) << expected.path;
        EXPECT_EQ(node.GetNode().m_MetaFlags, expected.metaFlags) << expected.path;
    }
}

// Points the node at a new name in the tree's string table and leaves the stored bytes alone. The
// reader then misses the field by name but still has to get past its bytes. A failed ASSERT only
// leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
void RenameStored(StoredForm& stored, const char* path, const char* name)
{
    const TypeTreeIterator node = stored.tree.Root().FindChildByPath(path);
    ASSERT_FALSE(node.IsNull()) << path;
    stored.tree.GetNode(node.GetIndex()).m_NameOffset = stored.tree.AddString(name);
}

// Changes only the type name; the children keep their names and types, which is what the tolerant
// read relies on.
void RetypeStored(StoredForm& stored, const char* path, const char* type)
{
    const TypeTreeIterator node = stored.tree.Root().FindChildByPath(path);
    ASSERT_FALSE(node.IsNull()) << path;
    stored.tree.GetNode(node.GetIndex()).m_TypeOffset = stored.tree.AddString(type);
}

TEST(GUIStyleRecord, TolerantReadKeepsAbsentFieldsAndReadsRecordsOfAnyTypeName)
{
    GUIStyle written = MakeStyle();
    StoredForm stored;
    MakeStoredForm(written, stored);
    ASSERT_NO_FATAL_FAILURE(RenameStored(stored, "m_RichText", "m_Gone"));
    ASSERT_NO_FATAL_FAILURE(RenameStored(stored, "m_FixedWidth", "m_AlsoGone"));
    // Records stored under other type names are still read through their children.
    ASSERT_NO_FATAL_FAILURE(RetypeStored(stored, "m_Hover", "OldState"));
    // States and offsets accept a foreign type name through kAllowTypeMismatch, while the content
    // offset does so through the lenient argument of TransferFloatRecord.
    ASSERT_NO_FATAL_FAILURE(RetypeStored(stored, "m_Border", "OldOffset"));
    ASSERT_NO_FATAL_FAILURE(RetypeStored(stored, "m_ContentOffset", "Float2"));
    ASSERT_NO_FATAL_FAILURE(RetypeStored(stored, "m_Font", "PPtr<OldFont>"));

    // Both starting values are needed. The stored value is false, so starting from true shows that
    // the renamed field was not read; starting from false shows that it was not reset to the
    // default, true.
    for (bool richBefore : {false, true})
    {
        GUIStyle read;
        read.m_RichText = richBefore;
        // Neither the stored 20 nor the default 0, so it survives only if the read leaves the
        // field untouched.
        read.m_FixedWidth = -9.0f;
        ASSERT_TRUE(SafeReadStoredForm(stored, read));
        EXPECT_EQ(read.m_RichText, richBefore);
        EXPECT_EQ(read.m_FixedWidth, -9.0f);
        EXPECT_EQ(read.m_Name, "ab");
        EXPECT_TRUE(SameState(read.m_Hover, written.m_Hover));
        EXPECT_EQ(read.m_Border, written.m_Border);
        EXPECT_EQ(read.m_ContentOffset, written.m_ContentOffset);
        EXPECT_EQ(read.m_Font, written.m_Font);
        EXPECT_EQ(read.m_FontSize, 12);
        // This field is stored after both renamed ones and defaults to false, so true shows that
        // the reader kept its place past them.
        EXPECT_TRUE(read.m_StretchHeight);
    }
}

// A style array's count is checked against the bytes that can hold that many stored styles
// before the vector is sized: 3 claimed, 2 there; 2 claimed and there read whole.
TEST(GUIStyleRecord, StyleArrayCountsAreBoundByTheBytesLeft)
{
    GUIStyle style = MakeStyle();
    // The second style has an empty name, so it takes 348 bytes against 352 for the first.
    // Together that is 700 bytes after the count, while three styles would need at least 1044.
    std::vector<GUIStyle> written{style, GUIStyle()};
    dynamic_array<uint8_t> memory(kMemSerialization);
    {
        MemoryCacheWriter sink(memory);
        StreamWriteTransfer transfer;
        transfer.SetupWrite(sink);
        TransferRecordArray(transfer, written);
        transfer.CompleteWriting();
    }
    // The largest claim would ask for an enormous allocation if the vector were sized before the
    // check.
    for (const uint32_t claimed : {2u, 3u, 0x7FFFFFFFu})
    {
        // The count is the first word of the stream, so only the claim changes and the styles
        // behind it stay intact.
        std::memcpy(memory.data(), &claimed, 4);
        LogCapture log;
        MemoryCacheReader source(memory);
        StreamReadTransfer transfer;
        transfer.SetupRead(source, 0, memory.size());
        // Starts with one element, so a refused count must also clear what was there, and an
        // accepted one must replace it instead of appending.
        std::vector<GUIStyle> read{GUIStyle()};
        TransferRecordArray(transfer, read);
        transfer.EndRead();
        if (claimed == 2)
        {
            ASSERT_EQ(read.size(), 2u);
            ExpectSameStyle(read[0], style);
            EXPECT_EQ(log.Count(), 0u);
        }
        else
        {
            EXPECT_TRUE(read.empty()) << claimed;
            EXPECT_TRUE(log.Contains("[Position out of bounds!]")) << claimed;
        }
    }
}

// Logs ids and flags in visiting order, with the same index in both vectors for one visit.
// Returning the id plus 1000 makes a written-back reference easy to tell from an untouched one.
class RecordingRemap final : public IdRemapFunctor
{
public:
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) override
    {
        seen.push_back(oldID);
        flags.push_back(metaFlags);
        return oldID + 1000;
    }
    std::vector<InstanceID> seen;
    std::vector<uint32_t> flags;
};

TEST(GUIStyleRecord, RemapVisitsTheEightBackgroundsThenTheFont)
{
    GUIStyle style = MakeStyle();
    RecordingRemap functor;
    RemapTransfer remap(0, true);
    remap.SetFunctor(&functor);
    // The flag pushed around the transfer has to reach the functor with each of the nine
    // references.
    remap.PushMetaFlag(0x40);
    style.Transfer(remap);
    remap.PopMetaFlag();
    // The order follows GUIStyle::Transfer: the backgrounds of the eight states, then the four
    // offsets, which hold no references, then the font.
    EXPECT_EQ(functor.seen, (std::vector<InstanceID>{100, 101, 102, 103, 104, 105, 106, 107, 77}));
    EXPECT_EQ(functor.flags, std::vector<uint32_t>(9, 0x40));
    // The functor's result must be stored back into the style: 107 becomes 1107 in the last state,
    // and the font's 77 becomes 1077.
    EXPECT_EQ(style.m_OnFocused.background.GetInstanceID(), 1107);
    EXPECT_EQ(style.m_Font.GetInstanceID(), 1077);
}
} // namespace

/*
 * Checks type trees three ways: parsed from stored bytes, walked and compared in memory, and
 * generated from the Transfer methods of sample types. LegacyWriter and MakeBlob build the stored
 * input by hand, and the format version given to TypeTree::Read picks the layout: 2, 3 and 5 are
 * parsed as recursive nodes, 10 and 17 as a blob. MakeSampleTree feeds the navigation and equality
 * tests, which depend on its node order. The generation tests run TypeTreeTransfer over
 * GeneratedSample or call its begin and end methods directly, then compare names, types, sizes,
 * flags, numbering and byte offsets.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingSerialization.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Core/Containers/CommonStrings.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Expected when the bytes are all there but describe an unacceptable tree. Input that merely ends
// too early has to fail without it, so the tests check for both its presence and its absence.
constexpr char kHeaderInvalid[] = "Fatal error while reading file. Header is invalid!";

class TypeTreeTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
};

// The legacy recursive form, as old serialized files store it.
struct LegacyWriter
{
    // Selects which words Node writes. Version 5 has six words after the two strings, version 2
    // has seven and version 3 has four.
    int formatVersion = 5;
    // Reverses the words only; the strings are single bytes and read the same in either byte
    // order.
    bool swap = false;
    std::vector<uint8_t> bytes;

    // The + 1 keeps the terminating zero, which is the only thing that marks where a string ends
    // in this layout.
    void Text(const char* text) { bytes.insert(bytes.end(), text, text + std::strlen(text) + 1); }
    void Word(uint32_t value)
    {
        if (swap)
            value = __builtin_bswap32(value);
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
        bytes.insert(bytes.end(), p, p + 4);
    }
    // Writes one node and none of its children: the caller must follow it with exactly childCount
    // subtrees, depth first. With version 5, "int" and "m_X" take 4 + 4 bytes of text and 24 bytes
    // of words, 32 in all.
    void Node(const char* type, const char* name, int32_t byteSize, uint32_t childCount, uint32_t isArray = 0,
              uint32_t version = 1, uint32_t metaFlags = 0, int32_t index = 0)
    {
        Text(type);
        Text(name);
        Word(static_cast<uint32_t>(byteSize));
        // Only version 2 has this word. A reader that failed to skip it would take it for the
        // index and read each later field one word too early.
        if (formatVersion == 2)
            Word(0xDEADBEEF);
        // Version 3 stores neither the index nor the meta flags, so a reader has to supply both
        // itself.
        if (formatVersion != 3)
            Word(static_cast<uint32_t>(index));
        Word(isArray);
        Word(version);
        if (formatVersion != 3)
            Word(metaFlags);
        Word(childCount);
    }
};

// The blob form: count, string size, the 24-byte nodes, the strings.
std::vector<uint8_t> MakeBlob(const std::vector<TypeTreeNode>& nodes, const std::string& strings,
                              bool swap = false)
{
    // Applied to the two header counts and to the 32-bit fields of each node, so one flag switches
    // the whole blob.
    auto word = [swap](uint32_t v) { return swap ? __builtin_bswap32(v) : v; };
    std::vector<uint8_t> bytes(8 + nodes.size() * 24 + strings.size());
    const uint32_t head[2] = {word(static_cast<uint32_t>(nodes.size())),
                              word(static_cast<uint32_t>(strings.size()))};
    std::memcpy(bytes.data(), head, 8);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        // Works on a copy, so the caller's nodes stay in native order and can be used again for
        // the other byte order.
        TypeTreeNode n = nodes[i];
        if (swap)
        {
            // The version is a 16-bit field and needs its own swap. Depth and the array mark are
            // one byte each and stay as they are.
            n.m_Version = static_cast<int16_t>(__builtin_bswap16(static_cast<uint16_t>(n.m_Version)));
            n.m_TypeOffset = word(n.m_TypeOffset);
            n.m_NameOffset = word(n.m_NameOffset);
            n.m_ByteSize = static_cast<int32_t>(word(static_cast<uint32_t>(n.m_ByteSize)));
            n.m_Index = static_cast<int32_t>(word(static_cast<uint32_t>(n.m_Index)));
            n.m_MetaFlags = word(n.m_MetaFlags);
        }
        // Copies the node's memory image, which relies on TypeTreeNode being 24 bytes laid out
        // exactly like the stored record.
        std::memcpy(bytes.data() + 8 + i * 24, &n, 24);
    }
    // Copies by size, not up to a zero, since the strings carry their own terminators inside.
    std::memcpy(bytes.data() + 8 + nodes.size() * 24, strings.data(), strings.size());
    return bytes;
}

TEST_F(TypeTreeTest, CommonStringsSitAtTheirFileOffsets)
{
    // Stored files refer to these strings by offset, so a changed, moved or inserted string would
    // make existing files resolve to wrong names. Each entry is the one before plus text length
    // plus 1: "int" at 222 takes 4 bytes, hence 226 next.
    const uint32_t kOffsets[] = {0,   5,   19,  34,  49,  55,  60,  69,   76,   81,  86,  96,  106, 111, 117,
                                 124, 138, 155, 161, 167, 172, 183, 196,  208,  213, 222, 226, 231, 241, 245,
                                 256, 263, 277, 288, 299, 307, 331, 349,  359,  374, 387, 395, 405, 416, 427,
                                 434, 452, 469, 490, 499, 519, 526, 536,  543,  548, 564, 581, 596, 616, 633,
                                 646, 659, 672, 688, 702, 718, 734, 741,  753,  759, 767, 778, 785, 789, 795,
                                 800, 807, 814, 821, 827, 840, 847, 857,  866,  874, 884, 894, 907, 914, 921,
                                 928, 934, 947, 966, 981, 988, 997, 1006, 1015, 1042};
    static_assert(std::size(kOffsets) == 100);

    std::vector<uint32_t> walked;
    // The bound leaves out the buffer's last byte, so a zero standing alone there is not walked as
    // one more, empty string.
    for (size_t offset = 0; offset < kCommonStringsBufferSize - 1;
         offset += std::strlen(CommonStringsBuffer + offset) + 1)
        walked.push_back(static_cast<uint32_t>(offset));
    EXPECT_EQ(walked, std::vector<uint32_t>(std::begin(kOffsets), std::end(kOffsets)));
    EXPECT_EQ(kCommonStringsBufferSize, 1052u);

    TypeTree tree;
    for (uint32_t offset : kOffsets)
    {
        const char* text = CommonStringsBuffer + offset;
        // A shared string comes back as its table offset with bit 31 set, so 222 becomes
        // 0x800000DE.
        EXPECT_EQ(tree.FindOrAddString(text), kCommonStringOffsetBit | offset) << text;
        // A copy of the text (not the buffer's own pointer) finds the same entry.
        const std::string copy = text;
        EXPECT_EQ(tree.FindOrAddString(copy.c_str()), kCommonStringOffsetBit | offset) << text;
    }
    // All 200 lookups were answered from the shared table, so nothing was added to the tree's own
    // buffer.
    EXPECT_TRUE(tree.GetStringBuffer().empty());
    // 0xDE is 222 and 0x3A6 is 934, both entries of the table above.
    EXPECT_STREQ(tree.GetString(0x800000DE), "int");
    EXPECT_STREQ(tree.GetString(0x800003A6), "unsigned int");
}

TEST_F(TypeTreeTest, OwnStringsAreSharedAndOffsetsWithoutBit31ReadTheTreeBuffer)
{
    TypeTree tree;
    const uint32_t a = tree.FindOrAddString("m_Speed");
    const uint32_t b = tree.FindOrAddString("m_Gravity");
    // "m_Speed" takes 7 characters and a zero, so the next string starts at 8. "m_Gravity" takes
    // 10 bytes more, which gives the 18 below.
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 8u);
    // Adding a string again returns the first offset and must not grow the buffer.
    EXPECT_EQ(tree.FindOrAddString("m_Speed"), a);
    EXPECT_EQ(tree.GetStringBuffer().size(), 18u);
    EXPECT_STREQ(tree.GetString(b), "m_Gravity");
    // Offsets that point nowhere read as empty rather than past the buffers.
    EXPECT_STREQ(tree.GetString(18), "");
    EXPECT_STREQ(tree.GetString(kCommonStringOffsetBit | 5000), "");
}

TEST_F(TypeTreeTest, BlobRootOnlyShortAndSwapped)
{
    // Count 1, no strings: a valid root-only tree.
    TypeTreeNode root = TypeTree::MakeDefaultNode(0);
    // Offset 55 in the shared table is "Base", so this root needs no strings of its own.
    root.m_TypeOffset = kCommonStringOffsetBit | 55;
    root.m_NameOffset = kCommonStringOffsetBit | 55;
    std::vector<uint8_t> blob = MakeBlob({root}, "");
    ASSERT_EQ(blob.size(), 32u);
    TypeTree tree;
    const uint8_t* cursor = blob.data();
    // Success moves the cursor just past the blob: 8 header bytes plus one 24-byte node, 32 in
    // all.
    EXPECT_TRUE(tree.Read(cursor, blob.data() + blob.size(), 17, false));
    EXPECT_EQ(cursor, blob.data() + blob.size());
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_STREQ(tree.Root().Name(), "Base");

    // One byte short of 8 + 24 * count + size: fails without a message and changes nothing.
    TypeTreeNode child = TypeTree::MakeDefaultNode(1);
    // Without bit 31 the offset points into the blob's own strings, here to "m_X" at 0.
    child.m_NameOffset = 0;
    child.m_TypeOffset = kCommonStringOffsetBit | 222;
    child.m_ByteSize = 4;
    // The two bytes differ, so a version left unswapped would read as 0x0201 and fail the check
    // below.
    child.m_Version = 0x0102;
    child.m_MetaFlags = 0x4000;
    child.m_Index = 1;
    // The explicit length of 4 keeps the terminator; built from the bare literal, the string would
    // lose it and the blob would end unterminated.
    blob = MakeBlob({root, child}, std::string("m_X\0", 4));
    {
        LogCapture log;
        cursor = blob.data();
        // The full blob is 8 + 2 * 24 + 4 = 60 bytes and only 59 are offered. The cursor must stay
        // at the start, and the tree must keep the single node read before.
        EXPECT_FALSE(tree.ReadBlob(cursor, blob.data() + blob.size() - 1, false));
        EXPECT_EQ(log.Count(), 0u);
        EXPECT_EQ(cursor, blob.data());
        EXPECT_EQ(tree.GetNodeCount(), 1u);
    }

    // The swapped form reverses the 16-bit version and the five words of every node.
    for (bool swap : {false, true})
    {
        blob = MakeBlob({root, child}, std::string("m_X\0", 4), swap);
        cursor = blob.data();
        TypeTree read;
        // Both byte orders must give the same field values. A new tree for each pass keeps results
        // of the first from hiding a failure in the second.
        ASSERT_TRUE(read.Read(cursor, blob.data() + blob.size(), 10, swap)) << swap;
        const TypeTreeIterator x = read.Root().Children();
        EXPECT_STREQ(x.Name(), "m_X");
        EXPECT_STREQ(x.Type(), "int");
        EXPECT_EQ(x.GetNode().m_Version, 0x0102);
        EXPECT_EQ(x.GetNode().m_Depth, 1);
        EXPECT_EQ(x.GetNode().m_ByteSize, 4);
        EXPECT_EQ(x.GetNode().m_Index, 1);
        EXPECT_EQ(x.GetNode().m_MetaFlags, 0x4000u);
    }
}

TEST_F(TypeTreeTest, BlobsTheIteratorsCannotWalkAreRejected)
{
    const TypeTreeNode root = TypeTree::MakeDefaultNode(0);
    TypeTreeNode deep = TypeTree::MakeDefaultNode(2); // jumps a level
    TypeTreeNode secondRoot = TypeTree::MakeDefaultNode(0);
    TypeTreeNode badName = TypeTree::MakeDefaultNode(1);
    // The case that uses this node carries only 3 bytes of strings, so 40 lies well past them.
    badName.m_NameOffset = 40;
    TypeTreeNode badCommon = TypeTree::MakeDefaultNode(1);
    // 1052 is the size of the shared table, which makes it the first offset outside.
    badCommon.m_TypeOffset = kCommonStringOffsetBit | 1052;
    struct Case
    {
        const char* what;
        std::vector<TypeTreeNode> nodes;
        std::string strings;
    };
    // Each blob has its full stated length, so a refusal comes from the content and not from the
    // size check. The last case leaves out the terminator that every string buffer has to end
    // with.
    const Case cases[] = {
        {"no root", {}, ""},
        {"depth jump", {root, deep}, ""},
        {"second root", {root, secondRoot}, ""},
        {"name past the buffer", {root, badName}, std::string("ab\0", 3)},
        {"common offset past the table", {root, badCommon}, ""},
        {"unterminated strings", {root}, "ab"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        const std::vector<uint8_t> blob = MakeBlob(c.nodes, c.strings);
        const uint8_t* cursor = blob.data();
        TypeTree tree;
        EXPECT_FALSE(tree.ReadBlob(cursor, blob.data() + blob.size(), false)) << c.what;
        EXPECT_TRUE(log.Contains(kHeaderInvalid)) << c.what;
        // After a refusal the tree holds one node, even where the blob had two or none.
        EXPECT_EQ(tree.GetNodeCount(), 1u) << c.what;
    }
}

TEST_F(TypeTreeTest, LegacyNodesOfEveryFormatVersion)
{
    for (int formatVersion : {2, 3, 5})
        for (bool swap : {false, true})
        {
            LegacyWriter w{formatVersion, swap, {}};
            // The root announces two children, which the next two calls supply in order.
            w.Node("Base", "Base", -1, 2, 0, 3, 0x8000, 0);
            // The old type names "SInt32" and "UInt32" must come out as "int" and "unsigned int",
            // with offsets into the shared table.
            w.Node("SInt32", "m_Count", 4, 0, 0, 1, 0x4000, 1);
            // The upper bits of the array and version words are set on purpose: 0x0101 has to
            // narrow to 1 and 0x10002 to 2.
            w.Node("UInt32", "m_Mask", 4, 0, 0x0101, 0x10002, 0, 2);
            w.bytes.push_back(0xEE); // what follows the tree
            TypeTree tree;
            const uint8_t* cursor = w.bytes.data();
            ASSERT_TRUE(tree.Read(cursor, w.bytes.data() + w.bytes.size(), formatVersion, swap));
            // The reader must stop right behind the last node, whatever the number of words per
            // node.
            EXPECT_EQ(*cursor, 0xEE);
            const TypeTreeIterator count = tree.Root().Children();
            const TypeTreeIterator mask = count.Next();
            EXPECT_STREQ(count.Type(), "int");
            EXPECT_EQ(count.GetNode().m_TypeOffset, 0x800000DEu);
            EXPECT_STREQ(mask.Type(), "unsigned int");
            EXPECT_EQ(mask.GetNode().m_TypeOffset, 0x800003A6u);
            EXPECT_STREQ(mask.Name(), "m_Mask");
            EXPECT_EQ(tree.Root().GetNode().m_Version, 3);
            // Low byte of the is-array word, low 16 bits of the version word.
            EXPECT_EQ(mask.GetNode().m_IsArray, 1);
            EXPECT_EQ(mask.GetNode().m_Version, 2);
            // With no stored values in version 3, the index falls back to -1 and the flags to 0.
            EXPECT_EQ(mask.GetNode().m_Index, formatVersion == 3 ? -1 : 2);
            EXPECT_EQ(count.GetNode().m_MetaFlags, formatVersion == 3 ? 0u : 0x4000u);
            EXPECT_EQ(count.GetNode().m_Depth, 1);
        }

    // A tree cut short fails without a message and leaves the tree as it was.
    LegacyWriter w;
    w.Node("Base", "Base", -1, 1);
    w.Node("int", "m_X", 4, 0);
    LogCapture log;
    TypeTree tree;
    // Five bytes with the terminator. The final size check proves that strings picked up by the
    // failed read, such as "m_X", are gone again.
    tree.FindOrAddString("kept");
    const uint8_t* cursor = w.bytes.data();
    // Dropping 2 bytes cuts through the child count of the last node, so the failure comes after
    // the root and both strings of the child.
    EXPECT_FALSE(tree.Read(cursor, w.bytes.data() + w.bytes.size() - 2, 5, false));
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(tree.GetNodeCount(), 1u);
    EXPECT_EQ(tree.GetStringBuffer().size(), 5u);
}

TEST_F(TypeTreeTest, LegacyNestingAndChildCountLimits)
{
    // Builds a tree in which each node has one child except the last. The root counts as level 1,
    // so 50 levels are 50 nodes.
    auto chain = [](int levels)
    {
        LegacyWriter w;
        for (int level = 1; level <= levels; ++level)
            w.Node("Generic", "n", -1, level < levels ? 1 : 0);
        return w.bytes;
    };
    // Builds a root with the given number of leaves, so the node count is children + 1.
    auto wide = [](uint32_t children)
    {
        LegacyWriter w;
        w.Node("Base", "Base", -1, children);
        for (uint32_t i = 0; i < children; ++i)
            w.Node("UInt8", "b", 1, 0);
        return w.bytes;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t nodes;
    };
    // Each limit is tested at its last accepted value and one above it. A refused tree is back to
    // its root alone.
    const Case cases[] = {
        {"50 levels", chain(50), true, 50},
        {"51 levels", chain(51), false, 1},
        {"5000 children", wide(5000), true, 5001},
        {"5001 children", wide(5001), false, 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        TypeTree tree;
        const uint8_t* cursor = c.bytes.data();
        EXPECT_EQ(tree.Read(cursor, c.bytes.data() + c.bytes.size(), 5, false), c.ok) << c.what;
        EXPECT_EQ(tree.GetNodeCount(), c.nodes) << c.what;
        // Going over a limit is reported exactly once, even when it is found 51 levels down.
        EXPECT_EQ(log.CountContaining(kHeaderInvalid), c.ok ? 0u : 1u) << c.what;
    }
}

// A tree built by hand: Base { a { x, y }, b [ size, data ], c }.
TypeTree MakeSampleTree()
{
    // Nodes end up in depth-first order: 0 Base, 1 a, 2 x, 3 y, 4 b, 5 size, 6 data, 7 c. The
    // equality test changes nodes by these numbers, so a new node in the middle would redirect its
    // cases.
    TypeTree tree;
    auto add = [&tree](size_t parent, const char* name, const char* type, int32_t size)
    {
        const size_t node = tree.AddChildNode(parent);
        tree.GetNode(node).m_NameOffset = tree.FindOrAddString(name);
        tree.GetNode(node).m_TypeOffset = tree.FindOrAddString(type);
        tree.GetNode(node).m_ByteSize = size;
        return node;
    };
    tree.GetNode(0).m_NameOffset = tree.FindOrAddString("Base");
    tree.GetNode(0).m_TypeOffset = tree.FindOrAddString("Sample");
    const size_t a = add(0, "a", "Vector2f", 8);
    add(a, "x", "float", 4);
    add(a, "y", "float", 4);
    // The size is -1 because the number of elements is not fixed.
    const size_t b = add(0, "b", "Array", -1);
    tree.GetNode(b).m_IsArray = 1;
    add(b, "size", "int", 4);
    add(b, "data", "int", 4);
    add(0, "c", "int", 4);
    return tree;
}

TEST_F(TypeTreeTest, IteratorsNavigateByDepth)
{
    const TypeTree tree = MakeSampleTree();
    const TypeTreeIterator root = tree.Root();
    const TypeTreeIterator a = root.Children();
    EXPECT_STREQ(a.Name(), "a");
    // Next moves to a sibling and so has to skip the subtree of "a", from node 1 to node 4.
    EXPECT_STREQ(a.Next().Name(), "b");
    EXPECT_STREQ(a.Last().Name(), "c");
    EXPECT_STREQ(a.Children().Next().Name(), "y");
    EXPECT_TRUE(a.Children().Next().Next().IsNull()); // the scan stops at the shallower "b"
    EXPECT_TRUE(a.Children().Next().Children().IsNull());
    EXPECT_EQ(a.Children().Next().Parent(), a);
    // The parent must be found from any sibling, here from node 7 back across the subtrees of "b"
    // and "a".
    EXPECT_EQ(a.Last().Parent(), root);
    EXPECT_TRUE(root.Parent().IsNull());
    EXPECT_TRUE(root.Next().IsNull());
    // No byte offset was recorded for a tree built by hand, and -1 stands for that.
    EXPECT_EQ(a.ByteOffset(), -1);

    EXPECT_STREQ(root.FindChildByPath("a.y").Name(), "y");
    EXPECT_STREQ(root.FindChildByPath("b.data").Type(), "int");
    EXPECT_STREQ(root.FindChildByPath("c").Name(), "c");
    EXPECT_TRUE(root.FindChildByPath("a.z").IsNull());
    // "x" is a leaf and "y" its sibling, so a search that left the subtree would wrongly find "y".
    EXPECT_TRUE(root.FindChildByPath("a.x.y").IsNull());
    EXPECT_TRUE(root.FindChildByPath("si").IsNull()); // whole names only ("size" is deeper)

    TypeTree copy;
    copy.CopyFrom(tree);
    EXPECT_TRUE(IsTypeTreeEqual(copy, tree));
    EXPECT_STREQ(copy.Root().FindChildByPath("a.x").Type(), "float");
}

TEST_F(TypeTreeTest, EqualityIgnoresArrayIndexAndMetaFlagsButTheAlignFlag)
{
    const TypeTree base = MakeSampleTree();
    struct Case
    {
        const char* what;
        void (*change)(TypeTree&);
        bool equal;
    };
    // The node numbers are those of MakeSampleTree: 1 is "a", 2 "x", 3 "y", 6 "data" and 7 "c".
    // Each case changes one property, so a wrong result points to that property.
    const Case cases[] = {
        {"is-array", [](TypeTree& t) { t.GetNode(1).m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.GetNode(2).m_Index = 7; }, true},
        {"other meta flags", [](TypeTree& t) { t.GetNode(2).m_MetaFlags = 0x1 | 0x8000 | 0x1000; }, true},
        {"align flag", [](TypeTree& t) { t.GetNode(3).m_MetaFlags = 0x4000; }, false},
        {"byte size", [](TypeTree& t) { t.GetNode(6).m_ByteSize = 2; }, false},
        {"version", [](TypeTree& t) { t.GetNode(7).m_Version = 2; }, false},
        {"name", [](TypeTree& t) { t.GetNode(7).m_NameOffset = t.FindOrAddString("d"); }, false},
        {"type name", [](TypeTree& t) { t.GetNode(7).m_TypeOffset = t.FindOrAddString("SInt16"); }, false},
        {"extra child", [](TypeTree& t) { t.AddChildNode(0); }, false},
    };
    for (const Case& c : cases)
    {
        TypeTree changed;
        // Starting from a new copy keeps the changes of earlier cases out.
        changed.CopyFrom(base);
        c.change(changed);
        EXPECT_EQ(IsTypeTreeEqual(base, changed), c.equal) << c.what;
        // Compared both ways round, since a comparison that walked only the children of its first
        // tree would miss the extra child in one direction.
        EXPECT_EQ(IsTypeTreeEqual(changed, base), c.equal) << c.what;
    }
    // The literal and the table entry have different addresses, so only a comparison of the text
    // can match them.
    EXPECT_TRUE(StringEqualsCommonAware("int", CommonStringsBuffer + 222));
    EXPECT_FALSE(StringEqualsCommonAware(CommonStringsBuffer + 76, CommonStringsBuffer + 222));
}

// ---------------------------------------------------------------------------------------------
// Generation

struct GeneratedInner
{
    float speed = 0;
    core::string label;
    static const char* GetTypeString() { return "Inner"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(speed, "m_Speed");
        transfer.Transfer(label, "m_Label", kMetaFlagAlignBytes);
    }
};

// Brings together the shapes that generate different nodes: scalars, a fixed-size struct, a nested
// record with a string, a reference, an array of scalars and an array of strings.
struct GeneratedSample
{
    int32_t count = 0;
    uint8_t flag = 0;
    Vector3f position;
    GeneratedInner inner;
    PPtr<Object> target;
    dynamic_array<int16_t> values;
    StringList names;
    static const char* GetTypeString() { return "Sample"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        // Applies to the node open at the time, so it has to be called inside Transfer, where that
        // is the sample's own node.
        transfer.SetVersion(2);
        transfer.Transfer(count, "m_Count");
        transfer.Transfer(flag, "m_Flag", kMetaFlagAlignBytes);
        transfer.Transfer(position, "m_Position");
        // Nodes inherit the flags of their parent, so this marks the whole subtree of m_Inner as
        // unnumbered.
        transfer.Transfer(inner, "m_Inner", kMetaFlagUnnumbered);
        transfer.Transfer(target, "m_Target");
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(names, "m_Names");
    }
};

// Holds a node's values as owned strings and numbers, so the checks compare text and not pointers.
struct NodeView
{
    std::string name, type;
    int32_t size;
    uint32_t meta;
    int isArray;
};
NodeView View(const TypeTreeIterator& it)
{
    const TypeTreeNode& n = it.GetNode();
    return {it.Name(), it.Type(), n.m_ByteSize, n.m_MetaFlags, n.m_IsArray};
}
void ExpectNode(const TypeTreeIterator& it, const char* name, const char* type, int32_t size, uint32_t meta,
                int isArray = 0)
{
    // Keeps a null iterator from being read below. It leaves only this helper, and the calling
    // test goes on.
    ASSERT_FALSE(it.IsNull()) << name;
    const NodeView v = View(it);
    EXPECT_EQ(v.name, name);
    EXPECT_EQ(v.type, type) << name;
    EXPECT_EQ(v.size, size) << name;
    EXPECT_EQ(v.meta, meta) << name;
    EXPECT_EQ(v.isArray, isArray) << name;
}

TEST_F(TypeTreeTest, GeneratedTreeOfStringsPPtrsRecordsAndArrays)
{
    GeneratedSample sample;
    TypeTree tree;
    // Passing the object's address and size is what lets byte offsets be recorded.
    TypeTreeTransfer transfer(tree, 0, &sample, sizeof(sample));
    transfer.Transfer(sample, "Base");
    EXPECT_TRUE(transfer.GetCurrentNode().IsNull());

    const TypeTreeIterator root = tree.Root();
    // The size is -1 because strings and arrays are among the fields. The flag climbs up from the
    // aligned string arrays, one parent at each close.
    ExpectNode(root, "Base", "Sample", -1, kMetaFlagAnyChildAligns);
    EXPECT_EQ(root.GetNode().m_Version, 2);
    const TypeTreeIterator count = root.Children();
    ExpectNode(count, "m_Count", "int", 4, 0);
    ExpectNode(count.Next(), "m_Flag", "UInt8", 1, kMetaFlagAlignBytes);
    const TypeTreeIterator position = root.FindChildByPath("m_Position");
    // Three floats add up to 12, as each closed child adds its size to the parent.
    ExpectNode(position, "m_Position", "Vector3f", 12, 0);
    ExpectNode(position.Children().Last(), "z", "float", 4, 0);

    // A string: "string" of variable size, its "Array" (is-array, 0x1) with "size" and "data".
    const TypeTreeIterator inner = root.FindChildByPath("m_Inner");
    ExpectNode(inner, "m_Inner", "Inner", -1, kMetaFlagUnnumbered | kMetaFlagAnyChildAligns);
    const TypeTreeIterator label = inner.FindChildByPath("m_Label");
    // The align request lands on the "Array" child. The string node itself only notes that
    // something below it aligns.
    ExpectNode(label, "m_Label", "string", -1, kMetaFlagUnnumbered | kMetaFlagAnyChildAligns);
    const TypeTreeIterator array = label.Children();
    ExpectNode(array, "Array", "Array", -1, kMetaFlagUnnumbered | kMetaFlagHideInEditor | kMetaFlagAlignBytes,
               1);
    // "size" and "data" inherit the hidden flag from the array but not the align flag, which is
    // set only after the array has closed.
    ExpectNode(array.Children(), "size", "int", 4, kMetaFlagUnnumbered | kMetaFlagHideInEditor);
    ExpectNode(array.Children().Next(), "data", "char", 1, kMetaFlagUnnumbered | kMetaFlagHideInEditor);

    const TypeTreeIterator target = root.FindChildByPath("m_Target");
    // 4 bytes of file ID and 8 of path ID make 12, a fixed size.
    ExpectNode(target, "m_Target", "PPtr<Object>", 12, 0);
    ExpectNode(target.Children(), "m_FileID", "int", 4, kMetaFlagHideInEditor);
    ExpectNode(target.Children().Next(), "m_PathID", "SInt64", 8, kMetaFlagHideInEditor);

    const TypeTreeIterator names = root.FindChildByPath("m_Names");
    ExpectNode(names, "m_Names", "vector", -1, kMetaFlagAnyChildAligns);
    ExpectNode(names.FindChildByPath("Array.data"), "data", "string", -1, kMetaFlagAnyChildAligns);
    ExpectNode(names.FindChildByPath("Array.data.Array"), "Array", "Array", -1,
               kMetaFlagHideInEditor | kMetaFlagAlignBytes, 1);
    const TypeTreeIterator values = root.FindChildByPath("m_Values");
    // Elements of 2 bytes with no align request leave the flags at 0 all the way up.
    ExpectNode(values, "m_Values", "vector", -1, 0);
    ExpectNode(values.FindChildByPath("Array"), "Array", "Array", -1, 0, 1);
    ExpectNode(values.FindChildByPath("Array.data"), "data", "SInt16", 2, 0);
    ExpectNode(names.FindChildByPath("Array.data.Array.data"), "data", "char", 1, kMetaFlagHideInEditor);

    // Depth-first numbering; byte offsets of the fields that live inside the object.
    for (size_t i = 0; i < tree.GetNodeCount(); ++i)
        EXPECT_EQ(tree.GetNode(i).m_Index, static_cast<int32_t>(i));
    auto offsetOf = [&sample](const void* field) {
        return static_cast<int32_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&sample));
    };
    EXPECT_EQ(count.ByteOffset(), offsetOf(&sample.count));
    EXPECT_EQ(position.Children().Next().ByteOffset(), offsetOf(&sample.position.y));
    // Offsets count from the start of the outer sample, also for fields of a nested record.
    EXPECT_EQ(label.ByteOffset(), offsetOf(&sample.inner.label));
    EXPECT_EQ(names.FindChildByPath("Array.data").ByteOffset(), -1); // a stand-in element, not the object's
    EXPECT_EQ(target.Children().ByteOffset(), -1);
}

TEST_F(TypeTreeTest, UnnumberedNodesUnderFlag0x20AndAlignOfChildlessNodes)
{
    GeneratedSample sample;
    TypeTree tree;
    TypeTreeTransfer transfer(tree, kIgnoreUnnumberedNodes);
    transfer.Transfer(sample, "Base");
    const TypeTreeIterator inner = tree.Root().FindChildByPath("m_Inner");
    EXPECT_EQ(inner.GetNode().m_Index, -1);
    // Three levels below m_Inner the inherited flag still suppresses the number.
    EXPECT_EQ(inner.FindChildByPath("m_Label.Array.size").GetNode().m_Index, -1);
    // Numbering goes on after the unnumbered subtree.
    // Numbering goes on after the unnumbered subtree: Base, m_Count, m_Flag, m_Position, x, y, z.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Target").GetNode().m_Index, 7);
    EXPECT_EQ(tree.GetByteOffset(0), -1); // no object given, no offsets

    TypeTree childless;
    TypeTreeTransfer lone(childless, 0);
    lone.BeginTransfer("Base", "Empty", nullptr, 0);
    // Aligning marks the last child. With no child yet it must change nothing, so size and flags
    // stay 0.
    lone.Align();
    lone.EndTransfer();
    EXPECT_EQ(childless.GetNodeCount(), 1u);
    ExpectNode(childless.Root(), "Base", "Empty", 0, 0);
}

TEST_F(TypeTreeTest, TypelessDataStreamingInfoAndTheScriptInstanceRegion)
{
    struct Script
    {
        int32_t health;
        float armor;
    } script{};
    struct Behaviour
    {
        int32_t enabled;
    } behaviour{};

    // The scripting host's double answers the script instance of any behaviour.
    static Script* s_Script = nullptr;
    // The lambda below captures nothing, so the instance has to reach it through a static.
    s_Script = &script;
    ScriptingSerializationRuntime& runtime = GetScriptingSerializationRuntime();
    const ScriptingSerializationRuntime previous = runtime;
    runtime.scriptInstanceRegion = [](const Object*) {
        return ScriptInstanceRegion{s_Script, sizeof(Script)};
    };

    const ScriptInstanceRegion region = GetScriptInstanceRegion(nullptr);
    // Put back right after the one call that needs the double, so later tests see the former
    // runtime. The next check confirms that no region is answered any more.
    runtime = previous;
    EXPECT_EQ(GetScriptInstanceRegion(nullptr).data, nullptr);

    TypeTree tree;
    TypeTreeTransfer transfer(tree, 0, &behaviour, sizeof(behaviour));
    // Has to come before the fields, because offsets are worked out as each node is opened.
    transfer.SetScriptInstanceRegion(region.data, region.size);
    transfer.BeginTransfer("Base", "MonoBehaviour", &behaviour, 0);
    transfer.Transfer(behaviour.enabled, "m_Enabled");
    transfer.Transfer(script.armor, "armor");
    transfer.TransferTypelessData("m_Blob");
    transfer.TransferStreamingInfo("m_Stream");
    transfer.EndTransfer();

    const TypeTreeIterator root = tree.Root();
    EXPECT_EQ(root.FindChildByPath("m_Enabled").ByteOffset(), 0);
    // Bit 31 tells a script field from one of the object. With 4 bytes of health in front, armor
    // is expected at 0x80000004.
    EXPECT_EQ(static_cast<uint32_t>(root.FindChildByPath("armor").ByteOffset()),
              0x80000000u | static_cast<uint32_t>(offsetof(Script, armor)));

    const TypeTreeIterator blob = root.FindChildByPath("m_Blob");
    // The align flag sits on the array itself, which is set after it closes, so "size" and "data"
    // below stay at 0.
    ExpectNode(blob, "m_Blob", "TypelessData", -1, kMetaFlagAlignBytes, 1);
    ExpectNode(blob.Children(), "size", "int", 4, 0);
    ExpectNode(blob.Children().Next(), "data", "UInt8", 1, 0);
    const TypeTreeIterator stream = root.FindChildByPath("m_Stream");
    // The path string has no fixed size, which makes the whole record -1.
    ExpectNode(stream, "m_Stream", "StreamingInfo", -1, kMetaFlagAnyChildAligns);
    ExpectNode(stream.Children(), "offset", "unsigned int", 4, 0);
    ExpectNode(stream.Children().Next(), "size", "unsigned int", 4, 0);
    ExpectNode(stream.FindChildByPath("path.Array"), "Array", "Array", -1,
               kMetaFlagHideInEditor | kMetaFlagAlignBytes, 1);
    EXPECT_EQ(root.GetNode().m_MetaFlags, static_cast<uint32_t>(kMetaFlagAnyChildAligns));
}
} // namespace

// The player's shared routines: vertex welding, the UTF conversions, the two-way dependency
// links and the system-information answers.
#include "Runtime/Player/DependencyList.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Core/Utilities/PlayerUtility.h"
#include "Runtime/Player/SystemInfoStrings.h"
#include "Runtime/Core/Math/VertexWelding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The helpers build the mesh arrays the weld calls below take and change in place. Positions
// accepts duplicates on purpose, as they are what gets welded.
dynamic_array<Vector3f> Positions(std::initializer_list<Vector3f> values)
{
    dynamic_array<Vector3f> positions(kMemDefault);
    for (const Vector3f& v : values)
        positions.push_back(v);
    return positions;
}

dynamic_array<uint16_t> Indices(std::initializer_list<uint16_t> values)
{
    dynamic_array<uint16_t> indices(kMemDefault);
    for (uint16_t v : values)
        indices.push_back(v);
    return indices;
}

// The two weights add up to 1 and the bones stay 3 and 4, so two records made here differ in their
// weights alone; Skin(0.5f) gives 0.5 and 0.5.
WeldSkinRecord Skin(float firstWeight)
{
    return WeldSkinRecord{{firstWeight, 1.0f - firstWeight, 0, 0}, {3, 4, 0, 0}};
}
} // namespace

// A false result means that no vertex was merged. The copy taken before the call shows that
// positions keep their values and order, and the indices are compared as well.
TEST(WeldVerticesTest, DistinctVerticesReturnFalseAndChangeNothing)
{
    dynamic_array<Vector3f> positions = Positions({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
    dynamic_array<uint16_t> indices = Indices({0, 1, 2, 2, 3, 0});
    dynamic_array<uint16_t> remap(kMemDefault);
    const dynamic_array<Vector3f> before = positions;
    EXPECT_FALSE(WeldVertexPositions(positions, indices, remap));
    ASSERT_EQ(positions.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(positions[i], before[i]);
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 2, 2, 3, 0}));
}

// Unique positions keep the order of their first appearance. Vertices 2, 4 and 5 repeat 0, 1 and
// 3, so the six become three and old vertex 3 becomes new vertex 2.
TEST(WeldVerticesTest, DuplicatesShrinkToUniquePositionsAndIndicesAreRemapped)
{
    // -0.0 and 0.0 hash and compare alike.
    dynamic_array<Vector3f> positions =
        Positions({{1, 2, 3}, {0.0f, 5, 5}, {1, 2, 3}, {4, 4, 4}, {-0.0f, 5, 5}, {4, 4, 4}});
    dynamic_array<uint16_t> indices = Indices({0, 1, 2, 3, 4, 5, 5, 2});
    dynamic_array<uint16_t> remap(kMemDefault);
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0], Vector3f(1, 2, 3));
    EXPECT_EQ(positions[1], Vector3f(0, 5, 5));
    EXPECT_EQ(positions[2], Vector3f(4, 4, 4));
    // remap has one entry for each old vertex and holds its new number. Each index is looked up in
    // it: the fourth index, 3, becomes remap[3] = 2, and the last, 2, becomes remap[2] = 0.
    EXPECT_EQ(std::vector<uint16_t>(remap.begin(), remap.end()), (std::vector<uint16_t>{0, 1, 0, 2, 1, 2}));
    EXPECT_EQ(std::vector<uint16_t>(indices.begin(), indices.end()), (std::vector<uint16_t>{0, 1, 0, 2, 1, 2, 2, 0}));
}

// Two vertices in the same place merge only when their skin records agree too. The cases put the
// weight tolerance between about 0.0000005, which merges, and 0.000002, which does not.
TEST(WeldVerticesTest, SkinWeightsMergeOnlyWithinTheTolerance)
{
    struct Case
    {
        float second;
        bool merges;
    };
    for (const Case& c : {Case{0.5000005f, true}, Case{0.500002f, false}})
    {
        dynamic_array<Vector3f> positions = Positions({{1, 1, 1}, {1, 1, 1}});
        dynamic_array<WeldSkinRecord> skin(kMemDefault);
        skin.push_back(Skin(0.5f));
        skin.push_back(Skin(c.second));
        // Same weights but another bone never merges.
        dynamic_array<uint16_t> indices = Indices({0, 1});
        dynamic_array<uint16_t> remap(kMemDefault);
        EXPECT_EQ(WeldVertices(positions, skin, indices, remap), c.merges) << c.second;
        EXPECT_EQ(positions.size(), c.merges ? 1u : 2u);
        // The skin array must shrink together with the positions, since both are addressed by the
        // same vertex number.
        EXPECT_EQ(skin.size(), c.merges ? 1u : 2u);
        EXPECT_EQ(indices[1], c.merges ? 0 : 1);
    }
    dynamic_array<Vector3f> positions = Positions({{1, 1, 1}, {1, 1, 1}});
    dynamic_array<WeldSkinRecord> skin(kMemDefault);
    skin.push_back(Skin(0.5f));
    skin.push_back(Skin(0.5f));
    // Position and weights are equal here, so bone 9 against bone 3 is the only thing that keeps
    // the vertices apart.
    skin[1].boneIndex[0] = 9;
    dynamic_array<uint16_t> indices = Indices({0, 1});
    dynamic_array<uint16_t> remap(kMemDefault);
    EXPECT_FALSE(WeldVertices(positions, skin, indices, remap));
}

// An empty mesh reports that nothing merged. An index with no vertex behind it must not be looked
// up in the remap table, which has only as many entries as there were vertices.
TEST(WeldVerticesTest, EmptyMeshAndIndicesOutsideTheVerticesAreHarmless)
{
    dynamic_array<Vector3f> none(kMemDefault);
    dynamic_array<uint16_t> indices(kMemDefault);
    dynamic_array<uint16_t> remap(kMemDefault);
    EXPECT_FALSE(WeldVertexPositions(none, indices, remap));

    // The two positions are equal so that a weld really happens and the indices are rewritten: 1
    // becomes 0, while 700 lies past the two vertices and stays.
    dynamic_array<Vector3f> positions = Positions({{1, 1, 1}, {1, 1, 1}});
    indices = Indices({1, 700});
    ASSERT_TRUE(WeldVertexPositions(positions, indices, remap));
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 700);
}

// Covers each sequence length, both replacement cases and the difference between a malformed
// sequence, which empties the result, and one cut off at the end, which keeps the units before it.
TEST(UTFConversionTest, UTF8ToUTF16)
{
    struct Case
    {
        std::string bytes;
        bool ok;
        std::vector<uint16_t> units;
    };
    // The four-byte case decodes to 0x1F600. Less 0x10000 that is 0xF600, whose upper bits 0x3D
    // give 0xD83D and whose low ten bits 0x200 give 0xDE00.
    const Case cases[] = {
        {"abc", true, {0x61, 0x62, 0x63}},
        {"\xC0\x80", false, {}},                        // overlong
        {"a\xC0\x80z", false, {}},                      // fails the whole text
        {"\xC3\xA9", true, {0xE9}},                     // two bytes
        {"\xE2\x82\xAC", true, {0x20AC}},               // three bytes
        {"\xF0\x9F\x98\x80", true, {0xD83D, 0xDE00}},   // four bytes: a pair
        {"\xED\xA0\x80", true, {0xFFFD}},               // an encoded surrogate
        {"\xF4\x90\x80\x80", true, {0xFFFD}},           // above U+10FFFF
        {"ab\xE2\x82", true, {0x61, 0x62}},             // cut off at the end: kept so far
        {"\x80", false, {}},                            // a stray trail byte
        {"\xE2\x28\xA1", false, {}},                    // a bad trail byte
        {"", true, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint16_t> units(kMemDefault);
        EXPECT_EQ(ConvertUTF8ToUTF16Array(c.bytes.data(), c.bytes.size(), units), c.ok) << c.bytes;
        EXPECT_EQ(std::vector<uint16_t>(units.begin(), units.end()), c.units) << c.bytes;
    }
    // The overload taking a core::string passes on its own pointer and size, so one plain text is
    // enough to check it.
    core::string text("abc");
    dynamic_array<uint16_t> units(kMemDefault);
    EXPECT_TRUE(ConvertUTF8ToUTF16Array(text, units));
    EXPECT_EQ(units.size(), 3u);
}

// The way back accepts any units, so every case expects true, the unpaired surrogates included.
TEST(UTFConversionTest, UTF16ToUTF8)
{
    struct Case
    {
        std::vector<uint16_t> units;
        std::string bytes;
    };
    // The literal in the unpaired lead case is split before the A because a hex escape takes in
    // every hex digit that follows it, and A is one.
    const Case cases[] = {
        {{0x61, 0xE9, 0x20AC}, "a\xC3\xA9\xE2\x82\xAC"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"}, // a pair: one 4-byte sequence
        {{0xD83D, 0x41}, "\xED\xA0\xBD" "A"},   // an unpaired lead: 3 bytes as it stands
        {{0xDE00}, "\xED\xB8\x80"},             // an unpaired trail
        {{}, ""},
    };
    for (const Case& c : cases)
    {
        core::string result;
        EXPECT_TRUE(ConvertUTF16ToUTF8String(c.units.data(), c.units.size(), result));
        // Comparing by size also checks the final cut: the first case reserves 3 * 4 = 12 bytes
        // and uses 1 + 2 + 3 = 6.
        EXPECT_EQ(std::string(result.c_str(), result.size()), c.bytes);
    }
}

// Codes 0 and 39 are the ends of the accepted range. Just outside it, -1 and 40 must give an empty
// string and not null, which EXPECT_STREQ would tell apart.
TEST(SystemInfoStringsTest, LanguageCodesAndPlatformAnswers)
{
    EXPECT_STREQ(SystemLanguageCode(10), "en");
    EXPECT_STREQ(SystemLanguageCode(0), "af");
    EXPECT_STREQ(SystemLanguageCode(39), "vi");
    EXPECT_STREQ(SystemLanguageCode(40), "");
    EXPECT_STREQ(SystemLanguageCode(-1), "");
    EXPECT_STREQ(GetPlayerPlatformName(), "DezidazAzezav");
    EXPECT_EQ(GetOperatingSystemFamily(), 2);
    EXPECT_FALSE(SupportsAudio()); // no audio module in this process
}

// A link is stored on both sides, each side knowing its position in the other, so filling a gap
// with the last link means correcting the partner's stored position. The owner's list goes from a,
// b, c, node to node, b, c, then node, c, then node, then nothing.
TEST(DependencyListTest, RemovalMovesTheLastLinkAndTellsItsPartner)
{
    DependencyList owner;
    DependencyList a, b, c;
    owner.Add(a);
    owner.Add(b);
    owner.Add(c);
    DependencyNode node;
    owner.AddNode(node);
    ASSERT_EQ(owner.Size(), 4u);

    owner.RemoveAt(0); // a's link goes; the node's link moves to 0
    EXPECT_EQ(a.Size(), 0u);
    ASSERT_EQ(owner.Size(), 3u);
    EXPECT_EQ(owner[0].node, &node);
    EXPECT_EQ(node.index, 0);

    owner.RemoveAt(1); // b goes, c moves to 1 and c's back link says so
    ASSERT_EQ(owner.Size(), 2u);
    EXPECT_EQ(owner[1].list, &c);
    ASSERT_EQ(c.Size(), 1u);
    EXPECT_EQ(c[0].backIndex, 1);

    // Removing from the partner's side fixes this side too.
    c.RemoveAt(0);
    // Only the node's link is left, at position 0.
    EXPECT_EQ(owner.Size(), 1u);
    node.Detach();
    EXPECT_EQ(owner.Size(), 0u);
    EXPECT_FALSE(node.IsAttached());
}

// A node has room for one list, so adding it to the second must take it out of the first. Clear
// then has to undo both kinds of link, to a node and to another list.
TEST(DependencyListTest, NodeMovesBetweenListsAndClearDetachesEveryone)
{
    DependencyList first, second, partner;
    DependencyNode node;
    first.AddNode(node);
    second.AddNode(node);
    EXPECT_EQ(first.Size(), 0u);
    EXPECT_EQ(node.list, &second);
    second.Add(partner);
    second.Clear();
    EXPECT_EQ(second.Size(), 0u);
    EXPECT_EQ(partner.Size(), 0u);
    EXPECT_FALSE(node.IsAttached());
}

// Delivery through the message handler: every partner hears the message once, the last first,
// also when one of them unlinks itself from inside its callback.
TEST(DependencyListTest, SendMessageToUsersReachesEveryPartnerFromTheLastWhileOneUnlinksItself)
{
    // The class lists must be registered before the type lookups below and before any TimeManager
    // can be produced.
    EnsurePlayerClassesInitialized();
    // The callback captures nothing, so what it reads and writes is kept in statics. They outlive
    // the test body, hence the clear before use.
    static std::vector<Object*> s_Heard;
    static DependencyList* s_Unlinking;
    static Object* s_UnlinkingOwner;
    s_Heard.clear();
    MessageHandler handler;
    handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
    handler.RegisterMessageCallback(
        *TypeOf<TimeManager>(), kOnApplicationPause,
        [](Object* receiver, int, MessageData&) {
            s_Heard.push_back(receiver);
            if (receiver == s_UnlinkingOwner)
                s_Unlinking->Clear();
        },
        kOnApplicationPause.parameterType);
    handler.ResolveCallbacks();
    // The local handler stands in for the current one during the send; the previous one is kept so
    // that it can be put back.
    MessageHandler* previous = SetMessageHandlerForTests(&handler);

    Object* owners[3];
    for (Object*& owner : owners)
        owner = Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    DependencyList sender;
    DependencyList a(owners[0]), b(owners[1]), c(owners[2]);
    sender.Add(a);
    sender.Add(b);
    sender.Add(c);
    // Only the middle partner unlinks itself, so there is one partner heard before it and one
    // still to come.
    s_Unlinking = &b;
    s_UnlinkingOwner = owners[1];
    MessageData data;
    // The data carries the parameter type the callback was registered with.
    data.SetData(true, kOnApplicationPause.parameterType);
    sender.SendMessageToUsers(kOnApplicationPause, data);

    // When b goes, c's link moves into b's place. Going from the last to the first, that place is
    // already done, so c is not heard twice and a is not missed.
    EXPECT_EQ(s_Heard, (std::vector<Object*>{owners[2], owners[1], owners[0]}));
    EXPECT_EQ(sender.Size(), 2u);
    // The handler is a local of this test, so the previous one must be back before it goes out of
    // scope.
    SetMessageHandlerForTests(previous);
    // Unlink the partners before their owners are deleted, so that the sender keeps no way to a
    // deleted object.
    sender.Clear();
    for (Object* owner : owners)
        DeleteObjectImmediate(owner);
}

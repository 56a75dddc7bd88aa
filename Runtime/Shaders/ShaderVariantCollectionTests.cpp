// CollectionVariant collections: editing and the variant order, warming their variants on the recording
// device, and files written by our writer or by hand loaded through the persistent manager.
#include "Runtime/Shaders/ShaderVariantCollection.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"
#include "Runtime/Shaders/SerializedShaderTestSupport.h"
#include "Runtime/Shaders/ShaderWarmupTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
using Names = std::vector<core::string>;

// Gives each test an awake, empty collection on top of the warm-up fixture. The base is set up
// first and torn down last, so the collection is created and deleted while the object system and
// the recording device are up.
class ShaderVariantCollectionTest : public ShaderWarmupFixture
{
protected:
    void SetUp() override
    {
        ShaderWarmupFixture::SetUp();
        m_Collection = ShaderVariantCollection::Create();
    }
    void TearDown() override
    {
        DeleteObjectImmediate(m_Collection);
        ShaderWarmupFixture::TearDown();
    }
    // A shader whose first pass has the light mode and one vertex variant answering channelMask.
    Shader* LitShader(const char* name, const char* lightMode, uint32_t channelMask)
    {
        Shader* shader = MakeShader(name, {MakeWarmupPass("Base", lightMode)});
        // The mask later shows up as an argument of the draw, which lets a test tell which shader
        // pass was warmed.
        SetVariants(FirstPass(*shader), kShaderProgramSlotVertex, 1, channelMask);
        return shader;
    }

    ShaderVariantCollection* m_Collection = nullptr;
};

// Enables bits directly instead of going through names, so a test can place a keyword in a chosen
// word, such as bit 224 in word 7, without registering that many keywords.
ShaderVariantCollection::VariantInfo CollectionVariant(int passType, std::initializer_list<int> bits)
{
    ShaderVariantCollection::VariantInfo variant;
    variant.passType = passType;
    for (int bit : bits)
        variant.keywords.Enable(bit);
    return variant;
}
} // namespace

TEST_F(ShaderVariantCollectionTest, AddingTwiceKeepsOneVariantWhateverTheOrderAndOuterSpaces)
{
    Shader* shader = LitShader("Custom/Edit", "ForwardBase", 1);
    EXPECT_TRUE(m_Collection->AddVariant(shader, 4, {"KW_A", "KW_B"}));
    // Reversed order, outer spaces and tabs, and two entries that trim to nothing still resolve to
    // the same two bits, so this is a duplicate.
    EXPECT_FALSE(m_Collection->AddVariant(shader, 4, {" KW_B\t", "KW_A  ", "", " \t"}));
    EXPECT_EQ(m_Collection->GetVariantCount(), 1);
    EXPECT_TRUE(m_Collection->ContainsVariant(shader, 4, {"\tKW_B", "KW_A"}));
    // An inner space is part of one name; another pass type is another variant.
    EXPECT_FALSE(m_Collection->ContainsVariant(shader, 4, {"KW_A KW_B"}));
    EXPECT_FALSE(m_Collection->ContainsVariant(shader, 0, {"KW_A", "KW_B"}));
    EXPECT_TRUE(m_Collection->AddVariant(shader, 4, {"KW_A KW_B"}));
    EXPECT_EQ(m_Collection->GetVariantCount(), 2);
}

TEST_F(ShaderVariantCollectionTest, RefusedArgumentsAnswerFalseSilentlyAndChangeNothing)
{
    Shader* shader = LitShader("Custom/Refused", "ForwardBase", 1);
    // Pass type 12 is the highest accepted, and an empty keyword list is a valid variant. This one
    // entry is what the counts at the end must still show.
    ASSERT_TRUE(m_Collection->AddVariant(shader, 12, {}));
    LogCapture log;
    // 13 is the first value past the range, -1 turns into the largest unsigned value in the check,
    // and 0x7FFFFFFF is the largest positive one.
    for (const int passType : {13, -1, 0x7FFFFFFF})
    {
        SCOPED_TRACE(passType);
        EXPECT_FALSE(m_Collection->AddVariant(shader, passType, {"KW_A"}));
        EXPECT_FALSE(m_Collection->RemoveVariant(shader, passType, {"KW_A"}));
        EXPECT_FALSE(m_Collection->ContainsVariant(shader, passType, {"KW_A"}));
    }
    // Pass type 0 is valid, so these three calls can fail only because of the null shader.
    EXPECT_FALSE(m_Collection->AddVariant(nullptr, 0, {}));
    EXPECT_FALSE(m_Collection->ContainsVariant(nullptr, 0, {}));
    EXPECT_FALSE(m_Collection->RemoveVariant(nullptr, 0, {}));
    // A refusal is told by the return value alone; nothing is logged.
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(m_Collection->GetShaderCount(), 1);
    EXPECT_EQ(m_Collection->GetVariantCount(), 1);
}

TEST_F(ShaderVariantCollectionTest, RemovingTheLastVariantKeepsTheShaderCounted)
{
    Shader* shader = LitShader("Custom/Remove", "ForwardBase", 1);
    Shader* other = LitShader("Custom/Other", "ForwardBase", 1);
    // The failing removals stop at different points: here the collection has no entry for the
    // shader, below the shader is listed without that keyword set, and then another shader is
    // asked for.
    EXPECT_FALSE(m_Collection->RemoveVariant(shader, 4, {}));
    ASSERT_TRUE(m_Collection->AddVariant(shader, 4, {"KW_A"}));
    EXPECT_FALSE(m_Collection->RemoveVariant(shader, 4, {"KW_B"}));
    EXPECT_FALSE(m_Collection->RemoveVariant(other, 4, {"KW_A"}));
    EXPECT_TRUE(m_Collection->RemoveVariant(shader, 4, {" KW_A"}));
    EXPECT_FALSE(m_Collection->ContainsVariant(shader, 4, {"KW_A"}));
    // The emptied list still holds its place in the map, hence one shader with no variants; only
    // Clear drops the shader itself.
    EXPECT_EQ(m_Collection->GetShaderCount(), 1);
    EXPECT_EQ(m_Collection->GetVariantCount(), 0);
    m_Collection->Clear();
    EXPECT_EQ(m_Collection->GetShaderCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, VariantsOrderByPassTypeThenTheHighKeywordWordsUnsigned)
{
    using V = ShaderVariantCollection::VariantInfo;
    struct Case
    {
        V less, more;
    };
    // Bits 29 to 31 make word 0 equal to 0xE0000000, yet bit 224 alone, a 1 in word 7, is greater.
    // Bit 31 by itself is 0x80000000, which a signed compare would put below bit 0.
    const Case cases[] = {
        {CollectionVariant(-1, {200}), CollectionVariant(0, {})},          // pass type first, signed
        {CollectionVariant(4, {31, 30, 29}), CollectionVariant(4, {224})}, // word 7 before word 0
        {CollectionVariant(4, {0}), CollectionVariant(4, {31})},           // unsigned within a word
        {CollectionVariant(4, {}), CollectionVariant(4, {0})},
    };
    for (const Case& c : cases)
    {
        EXPECT_TRUE(c.less < c.more);
        EXPECT_FALSE(c.more < c.less);
        // std::sort needs an ordering in which no element is less than itself.
        EXPECT_FALSE(c.less < c.less);
    }

    // Adds keep each list in that order.
    Shader* shader = LitShader("Custom/Order", "ForwardBase", 1);
    // Added out of order on purpose: the list must end up as pass type 0 without keywords, 0 with
    // KW_ORDER, 4, then 8.
    for (const auto& [passType, names] :
         std::vector<std::pair<int, Names>>{{8, {}}, {0, {"KW_ORDER"}}, {4, {}}, {0, {}}})
        ASSERT_TRUE(m_Collection->AddVariant(shader, passType, names));
    // The collection holds one shader, so the first map entry is the one just filled.
    const auto& variants = m_Collection->GetShaders().begin()->second.variants;
    ASSERT_EQ(variants.size(), 4u);
    // A strict comparison of neighbours proves both the order and the absence of duplicates.
    for (size_t i = 1; i < variants.size(); ++i)
        EXPECT_TRUE(variants[i - 1] < variants[i]) << i;
}

TEST_F(ShaderVariantCollectionTest, WarmingUpRunsOnceUntilTheCollectionChanges)
{
    Shader* shader = LitShader("Custom/Once", "ForwardBase", 0x3);
    ASSERT_TRUE(m_Collection->AddVariant(shader, 4, {}));
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 1u);
    m_Collection->WarmUp();
    // The second call returns at the flag, so the count of draws does not move.
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 1u);

    ASSERT_TRUE(m_Collection->AddVariant(shader, 4, {"KW_MORE"}));
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    m_Collection->WarmUp();
    // After a change the whole list is drawn again, not just the new variant: one draw from the
    // first run plus two now makes three.
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 3u);
    // Two runs did work and so opened two frames; the call in between opened none.
    EXPECT_EQ(m_Device->CountOf("BeginFrame"), 2u);
    EXPECT_EQ(m_Device->CountOf("EndFrame"), 2u);

    m_Collection->Clear();
    EXPECT_FALSE(m_Collection->IsWarmedUp());
    m_Device->ClearCalls();
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    // An empty collection is marked as warmed without starting a frame.
    EXPECT_EQ(m_Device->CountOf("BeginFrame"), 0u);
}

TEST_F(ShaderVariantCollectionTest, SubshadersAboveTheGlobalLODAndUnusedPassTypesWarmNothing)
{
    // Subshader 0 (LOD 300) and subshader 1 (LOD 100) both have a ForwardBase pass.
    Shader* shader = MakeParsedShader("Custom/LOD", {MakeWarmupPass("High", "ForwardBase")});
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_SubShaders[0].m_LOD = 300;
    SerializedSubShader low;
    low.m_LOD = 100;
    low.m_Passes.push_back(MakeWarmupPass("Low", "ForwardBase"));
    parsed.m_SubShaders.push_back(std::move(low));
    // Both subshaders have to be in the parsed form before these two load steps, since the runtime
    // shader checked below is made from it.
    shader->PostLoadThreaded();
    shader->AwakeFromLoad(kDefaultAwakeFromLoad);
    // MakeParsedShader leaves destruction to its caller, so the shader joins the fixture's list.
    m_Shaders.push_back(shader);
    ASSERT_EQ(shader->GetRuntimeShader()->GetSubShaderCount(), 2);
    // The two passes answer different masks, 0x1 and 0x3, so the recorded draw reveals which
    // subshader was chosen.
    SetVariants(*shader->GetRuntimeShader()->GetSubShader(0).GetPass(0), kShaderProgramSlotVertex, 1, 0x1);
    SetVariants(*shader->GetRuntimeShader()->GetSubShader(1).GetPass(0), kShaderProgramSlotVertex, 1, 0x3);

    const int previousLOD = Shader::GetGlobalMaximumLOD();
    // A limit of 200 lies between the two LODs: subshader 0 at 300 is excluded and subshader 1 at
    // 100 is the one to use.
    Shader::SetGlobalMaximumLOD(200);
    ASSERT_TRUE(m_Collection->AddVariant(shader, 4, {}));
    ASSERT_TRUE(m_Collection->AddVariant(shader, 8, {})); // no shadow caster pass
    LogCapture log;
    m_Collection->WarmUp();
    // The limit is process-wide, so it is put back before the checks on the draws, where a failing
    // assertion would leave the test early.
    Shader::SetGlobalMaximumLOD(previousLOD);
    // Only the low sub-shader's channels are declared (formats cache declarations: at most once).
    EXPECT_TRUE(m_Declarations.empty() || m_Declarations == (std::vector<uint32_t>{0x3}));
    // Two variants are listed but one draw is expected, as pass type 8 finds no pass in this
    // shader.
    ASSERT_EQ(m_Device->CountOf("DrawBuffers"), 1u);
    const std::string drawn = m_Device->CallsOf("DrawBuffers")[0].arguments;
    // Takes the text after the last comma, the draw's final argument, which is the low subshader's
    // mask 0x3.
    EXPECT_EQ(drawn.substr(drawn.rfind(", ") + 2), "3");
    EXPECT_EQ(log.Count(), 0u);
}

TEST_F(ShaderVariantCollectionTest, ALostDeviceEndsTheWarmUpSilentlyWithTheFlagSet)
{
    Shader* shader = LitShader("Custom/Lost", "ForwardBase", 0x1);
    ASSERT_TRUE(m_Collection->AddVariant(shader, 4, {}));
    // The frame is begun before the device state is found bad, so the warm-up ends before its
    // first draw. The frame must still be closed, and the flag set at the start of WarmUp stays
    // set.
    m_Device->FailOperation("IsValidState");
    m_Collection->WarmUp();
    EXPECT_TRUE(m_Collection->IsWarmedUp());
    EXPECT_EQ(m_Device->CountOf("BeginFrame"), 1u);
    EXPECT_EQ(m_Device->CountOf("EndFrame"), 1u);
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 0u);
    EXPECT_FALSE(m_Device->IsInsideFrame());
}

TEST_F(ShaderVariantCollectionTest, KeywordsAreWrittenAsSortedNamesJoinedBySingleSpaces)
{
    Shader* shader = LitShader("Custom/Written", "ForwardBase", 0x1);
    // Given out of order and with outer spaces, so the text found in the bytes shows that names
    // are trimmed and sorted on the way out.
    ASSERT_TRUE(m_Collection->AddVariant(shader, 4, {"KW_ZULU", "  KW_ALPHA", "KW_MIKE"}));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, *m_Collection, 0);
    // Built from a range because the record contains zero bytes, at which a C string would end.
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("KW_ALPHA KW_MIKE KW_ZULU"), std::string::npos);

    // And they read back into the same variant.
    ShaderVariantCollection* read = ShaderVariantCollection::Create();
    ReadRecord<StreamReadTransfer>(std::vector<uint8_t>(bytes.begin(), bytes.end()), *read,
                                   "ShaderVariantCollection");
    // The names are asked for in a third order; the match rests on the set of bits, not on the
    // text.
    EXPECT_TRUE(read->ContainsVariant(shader, 4, {"KW_MIKE", "KW_ZULU", "KW_ALPHA"}));
    EXPECT_EQ(read->GetVariantCount(), 1);
    DeleteObjectImmediate(read);
}

TEST_F(ShaderVariantCollectionTest, ReadingNewNamesPastTheKeywordLimitLogsTheLimitMessage)
{
    // The map is rebuilt for this test alone: the limit is process-wide.
    CleanupShaderKeywords();
    RegisterBuiltinKeywords();
    ShaderKeywordMap& map = *GetShaderKeywordMap();
    // The registered built-in keywords take up part of the limit, so the loop watches the map's
    // count rather than i. KW_FILL_0 is the first name created.
    for (int i = 0; map.GetKeywordCount() < kMaxShaderKeywords; ++i)
        map.Create(("KW_FILL_" + std::to_string(i)).c_str());
    // The limit message is logged once per process run unless this record is cleared, so an
    // earlier test could otherwise have used it up.
    ClearLoggedOnceMessages();

    Shader* shader = LitShader("Custom/Limit", "ForwardBase", 0x1);
    ShaderVariantCollection* written = ShaderVariantCollection::Create();
    // The map is already full, but KW_FILL_0 exists in it and therefore still resolves.
    ASSERT_TRUE(written->AddVariant(shader, 4, {"KW_FILL_0"}));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToBuffer(bytes, *written, 0);
    DeleteObjectImmediate(written);
    // Rename the stored keyword to one the map has never seen.
    std::string text(bytes.begin(), bytes.end());
    const size_t at = text.find("KW_FILL_0");
    ASSERT_NE(at, std::string::npos);
    // Replaces the F at offset 3, giving KW_NILL_0. The length is unchanged, so the stored length
    // and padding remain correct.
    bytes[at + 3] = 'N';

    LogCapture log;
    ShaderVariantCollection* read = ShaderVariantCollection::Create();
    ReadRecord<StreamReadTransfer>(std::vector<uint8_t>(bytes.begin(), bytes.end()), *read,
                                   "ShaderVariantCollection");
    EXPECT_EQ(log.CountContaining(
                  "Maximum number (256) of shader keywords exceeded, keyword KW_NILL_0 will be ignored."),
              1u);
    // The variant is kept without the keyword that found no room; a name past the limit does not
    // drop the whole entry.
    EXPECT_EQ(read->GetVariantCount(), 1);
    DeleteObjectImmediate(read);

    // Leaves the later tests a map with just the built-in keywords instead of a full one.
    CleanupShaderKeywords();
    RegisterBuiltinKeywords();
    ClearLoggedOnceMessages();
}

namespace
{
// A data file of one collection (local id 1, stored bytes made here) and two shaders (2 and 3),
// loaded through the persistent manager.
class ShaderVariantCollectionFileTest : public ShaderVariantCollectionTest
{
protected:
    void SetUp() override
    {
        ShaderVariantCollectionTest::SetUp();
        ASSERT_TRUE(m_Files.Start(TemporaryPath("nimbo-variants-XXXXXX")));
    }
    void TearDown() override
    {
        // Loaded objects are destroyed while the persistent manager still runs. Load puts new ones
        // at the front, so they go in the reverse of their loading order.
        for (Object* object : m_Loaded)
            DestroyObjectChecked(object, true);
        m_Files.Stop();
        ShaderVariantCollectionTest::TearDown();
    }

    struct StoredPair
    {
        int64_t shaderLocalId;
        std::vector<std::pair<std::string, int32_t>> variants;
    };
    // Appends the lowest bytes of the value, least significant first: 3 in four bytes becomes 03
    // 00 00 00.
    static void PutInt(std::vector<uint8_t>& out, uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    // Writes a four-byte length, the characters and zeros up to a multiple of four. "Stored" takes
    // 4 + 6 = 10 bytes and gets two zeros; "KW_Y" takes 8 and gets none. The padding is counted
    // from the start of the buffer, so the record must begin there.
    static void PutString(std::vector<uint8_t>& out, const std::string& text)
    {
        PutInt(out, text.size(), 4);
        out.insert(out.end(), text.begin(), text.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    // Follows by hand the order in which the collection's Transfer reads: the object's name, the
    // number of pairs, then for each pair the reference, the number of variants and the variants.
    // Unlike the real writer it sorts and checks nothing, so a test can store duplicates and
    // unknown pass types.
    static std::vector<uint8_t> CollectionBytes(const std::vector<StoredPair>& pairs)
    {
        std::vector<uint8_t> out;
        PutString(out, "Stored");
        PutInt(out, pairs.size(), 4);
        for (const StoredPair& pair : pairs)
        {
            PutInt(out, 0, 4); // this file
            PutInt(out, static_cast<uint64_t>(pair.shaderLocalId), 8);
            PutInt(out, pair.variants.size(), 4);
            for (const auto& [keywords, passType] : pair.variants)
            {
                PutString(out, keywords);
                PutInt(out, static_cast<uint32_t>(passType), 4);
            }
        }
        return out;
    }

    // Builds a file with the hand-made collection record and the two shaders written by the real
    // writer. The collection and the shader passed as first serve only to generate the two type
    // trees; the collection's contents are not written.
    std::string WriteFile(const std::vector<uint8_t>& collectionBytes, Shader& first, Shader& second)
    {
        SerializedFileLayout file;
        TypeTree collectionTree, shaderTree;
        GenerateTypeTree(*m_Collection, collectionTree, kReadWriteFromSerializedFile);
        GenerateTypeTree(first, shaderTree, kReadWriteFromSerializedFile);
        for (TypeTree* tree : {&collectionTree, &shaderTree})
        {
            SerializedFileLayoutType type;
            // The order of this loop fixes the type indices used below: 0 for the collection, 1
            // for both shaders.
            type.classID = tree == &collectionTree ? 200 : 48;
            type.tree = tree;
            file.types.push_back(type);
        }
        auto add = [&](int64_t id, int type, const uint8_t* data, size_t size)
        {
            SerializedFileLayoutObject object;
            object.localIdentifier = id;
            // The start has to be read before the bytes are appended. The size recorded is the
            // true one, while the data is then padded to a multiple of eight, for example from 13
            // to 16, so the next object starts aligned.
            object.start = static_cast<uint32_t>(file.data.size());
            object.size = static_cast<uint32_t>(size);
            object.type = type;
            file.objects.push_back(object);
            file.data.insert(file.data.end(), data, data + size);
            file.data.resize((file.data.size() + 7) / 8 * 8, 0);
        };
        add(1, 0, collectionBytes.data(), collectionBytes.size());
        // The shaders get local ids 2 and 3, the numbers by which the stored pairs refer to them.
        int64_t id = 2;
        for (Shader* shader : {&first, &second})
        {
            dynamic_array<uint8_t> bytes(kMemSerialization);
            WriteObjectToBuffer(bytes, *shader, kReadWriteFromSerializedFile);
            add(id++, 1, bytes.data(), bytes.size());
        }
        const std::vector<uint8_t> built = file.Build();
        const std::string path = m_Files.Folder() + "/variants.assets";
        FILE* out = std::fopen(path.c_str(), "wb");
        EXPECT_NE(out, nullptr);
        EXPECT_EQ(std::fwrite(built.data(), 1, built.size(), out), built.size());
        std::fclose(out);
        return path;
    }
    Object* Load(const std::string& path, int64_t id)
    {
        PathTablePersistentManager& manager = m_Files.Manager();
        Object* object = manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), id));
        // Only objects that did load are remembered for destruction in TearDown.
        if (object != nullptr)
            m_Loaded.insert(m_Loaded.begin(), object);
        return object;
    }

    LocalAssetFolder m_Files;
    std::vector<Object*> m_Loaded;
};
} // namespace

TEST_F(ShaderVariantCollectionFileTest, AStoredCollectionInAnyOrderAnswersContainsAndWarmsUpAfterLoading)
{
    Shader* first = MakeParsedShader("Custom/FileA", {MakeWarmupPass("Base", "ForwardBase")});
    Shader* second = MakeParsedShader("Custom/FileB", {MakeWarmupPass("Base", "Always")});
    // Unsorted variants, a duplicate, and shader 2 twice: its second pair is dropped.
    const std::string path =
        WriteFile(CollectionBytes({{3, {{"KW_Y", 0}, {"", 0}}},
                                   {2, {{"KW_B KW_A", 4}, {"", 12}, {"", 4}, {"KW_A KW_B", 4}, {"", 99}}},
                                   {2, {{"KW_DROPPED", 4}}}}),
                  *first, *second);
    // With the originals gone, the references in the collection have to resolve to the shaders
    // loaded from the file.
    DeleteObjectImmediate(first);
    DeleteObjectImmediate(second);

    auto* collection = dynamic_cast<ShaderVariantCollection*>(Load(path, 1));
    ASSERT_NE(collection, nullptr);
    auto* shaderA = dynamic_cast<Shader*>(Load(path, 2));
    auto* shaderB = dynamic_cast<Shader*>(Load(path, 3));
    ASSERT_NE(shaderA, nullptr);
    ASSERT_NE(shaderB, nullptr);
    EXPECT_EQ(collection->GetShaderCount(), 2);
    // Local id 3 keeps both of its variants. Local id 2 stores five, of which the two spellings of
    // KW_A and KW_B with pass type 4 collapse into one, leaving four.
    EXPECT_EQ(collection->GetVariantCount(), 2 + 4);
    EXPECT_TRUE(collection->ContainsVariant(shaderA, 4, {"KW_A", "KW_B"}));
    EXPECT_TRUE(collection->ContainsVariant(shaderA, 4, {}));
    EXPECT_TRUE(collection->ContainsVariant(shaderA, 12, {}));
    // Its pair was the second one for the same shader, so its list was skipped rather than merged.
    EXPECT_FALSE(collection->ContainsVariant(shaderA, 4, {"KW_DROPPED"}));
    EXPECT_TRUE(collection->ContainsVariant(shaderB, 0, {"KW_Y"}));
    EXPECT_TRUE(collection->ContainsVariant(shaderB, 0, {}));
    // The unknown pass type 99 is kept as read, though add refuses it.
    const auto& listA = collection->GetShaders().at(shaderA->GetInstanceID()).variants;
    // Pass type is compared first, so the highest one, 99, ends up last.
    EXPECT_EQ(listA.back().passType, 99);
    for (size_t i = 1; i < listA.size(); ++i)
        EXPECT_TRUE(listA[i - 1] < listA[i]) << i;

    // The loaded passes need a vertex variant to draw with, as the shaders of the other tests do.
    // The recorded calls are cleared afterwards so that the count below covers the warm-up alone.
    SetVariants(FirstPass(*shaderA), kShaderProgramSlotVertex, 1, 0x1);
    SetVariants(FirstPass(*shaderB), kShaderProgramSlotVertex, 1, 0x1);
    m_Device->ClearCalls();
    collection->WarmUp();
    // Two ForwardBase variants of A, two Always variants of B; 12 and 99 find no pass.
    EXPECT_EQ(m_Device->CountOf("DrawBuffers"), 4u);
}

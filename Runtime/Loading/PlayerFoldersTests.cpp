/*
 * Checks the folder naming rules and lookups against directories the tests create, and the
 * comparison and stored form of StreamedResource. The folder tests install services that read one
 * global set of answers, so a test changes a name or a base by assigning to it and the next call
 * sees the change. The fixture resets these answers before each of its tests and puts the earlier
 * services back afterwards. The StreamedResource tests read values in both byte orders and from a
 * form that lacks fields.
 */
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Loading/PlayerFolders.h"
#include "Runtime/Loading/StreamedResource.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
struct FolderAnswers
{
    std::string data, company, product, persistent, temporary;
};
// The services are plain function pointers, so their lambdas cannot capture; they reach the
// current answers through this global.
FolderAnswers g_Answers;

class PlayerFolders : public FileSystemFixture
{
protected:
    void SetUp() override
    {
        FileSystemFixture::SetUp();
        g_Answers = {"/games/Demo_Data", "Acme", "Demo", PathIn("low"), PathIn("tmp")};
        PlayerFolderServices services;
        services.getDataFolder = [] { return core::string(g_Answers.data.c_str()); };
        services.getCompanyName = [] { return core::string(g_Answers.company.c_str()); };
        services.getProductName = [] { return core::string(g_Answers.product.c_str()); };
        services.getPersistentBaseFolder = [] { return core::string(g_Answers.persistent.c_str()); };
        services.getTemporaryBaseFolder = [] { return core::string(g_Answers.temporary.c_str()); };
        m_Previous = SetPlayerFolderServices(services);
        ASSERT_TRUE(CreateDirectoryWithParents(PathIn("low").c_str()));
        ASSERT_TRUE(CreateDirectoryWithParents(PathIn("tmp").c_str()));
    }
    void TearDown() override
    {
        // Without this the lambdas would stay installed for whatever test runs next in the
        // process.
        SetPlayerFolderServices(m_Previous);
        FileSystemFixture::TearDown();
    }
    PlayerFolderServices m_Previous;
};

TEST(PlayerFolderNames, EachVariantRewritesTheNamesByItsRule)
{
    struct Case
    {
        const char* name;
        bool company;
        const char* expected[4];
    };
    const Case cases[] = {
        // The legacy rule replaces the character after a non-plain one, never the first.
        {"Acme.", true, {"Acme.", "Acme_", "Acme_", "Acme_"}},
        {"A.b.", true, {"A._.", "A_b_", "A_b_", "A_b_"}},
        {"Run: 2", false, {"Run:_2", "Run_ 2", "Run: 2", "Run_ 2"}},
        {"a/b?c", false, {"a/_?_", "a_b_c", "a/b?c", "a_b_c"}},
        // Every byte of a multi-byte character is not plain.
        {"\xC3\xA9t\xC3\xA9", false, {"\xC3__\xC3_", "__t__", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}},
        {"Tab\tOK", true, {"Tab\tOK", "Tab\tOK", "Tab\tOK", "Tab\tOK"}},
    };
    for (const Case& c : cases)
        for (int variant = 0; variant < 4; ++variant)
        {
            const core::string got = c.company ? RewriteCompanyName(c.name, variant) : RewriteProductName(c.name, variant);
            EXPECT_EQ(got, c.expected[variant]) << c.name << " variant " << variant;
        }
}

TEST_F(PlayerFolders, SubfolderAndIdentifierJoinTheRewrittenNames)
{
    g_Answers.company = "Acme.";
    g_Answers.product = "Run: 2";
    // Variant 0 leaves "Acme." alone because nothing follows the dot, while the colon in "Run: 2"
    // costs the space after it.
    EXPECT_EQ(MakeAppSubfolder(0), "Acme./Run:_2");
    EXPECT_EQ(MakeAppSubfolder(3), "Acme_/Run_ 2");
    EXPECT_EQ(MakeAppIdentifier(1), "Acme__Run_ 2");
    EXPECT_EQ(MakeAppIdentifier(2), "Acme__Run: 2");
}

TEST_F(PlayerFolders, PersistentPathPrefersAnEarlierVariantAndCreatesTheCurrentOneOtherwise)
{
    // With the product "Demo", variants 1, 2 and 3 all give "Acme_/Demo" and only variant 0 gives
    // "Acme./Demo", so the two folders of this test are distinct.
    g_Answers.company = "Acme.";
    // Nothing there yet: the variant-3 folder is made.
    const core::string created = GetPersistentDataPath();
    EXPECT_EQ(created, JoinPath(PathIn("low").c_str(), MakeAppSubfolder(3)));
    EXPECT_TRUE(DirectoryExists(created));

    // A variant-0 folder from an older player wins over the current one.
    const core::string legacy = JoinPath(PathIn("low").c_str(), MakeAppSubfolder(0));
    ASSERT_TRUE(CreateDirectoryWithParents(legacy));
    EXPECT_EQ(GetPersistentDataPath(), legacy);
    core::string found;
    EXPECT_TRUE(FindExistingAppFolder(PathIn("low").c_str(), found));
    EXPECT_EQ(found, legacy);
}

TEST_F(PlayerFolders, Variant1FolderWinsOverAnExistingVariant3Folder)
{
    // '#' is neither plain nor reserved: variant 1 turns it into an underscore, and variant 3
    // keeps it. Variant 0 gives "Ac#_e", which does not exist and so is passed over.
    g_Answers.company = "Ac#me";
    g_Answers.product = "Demo";
    const core::string base = PathIn("low").c_str();
    const core::string v1 = JoinPath(base, MakeAppSubfolder(1)); // "Ac_me/Demo"
    const core::string v3 = JoinPath(base, MakeAppSubfolder(3)); // "Ac#me/Demo"
    ASSERT_NE(v1, v3);
    ASSERT_TRUE(CreateDirectoryWithParents(v1));
    ASSERT_TRUE(CreateDirectoryWithParents(v3));
    EXPECT_EQ(GetPersistentDataPath(), v1);
}

TEST_F(PlayerFolders, UnknownOrUnusableBasesGiveEmptyPaths)
{
    EXPECT_EQ(GetTemporaryCachePath(), JoinPath(PathIn("tmp").c_str(), "Acme/Demo"));
    g_Answers.persistent = "";
    EXPECT_EQ(GetPersistentDataPath(), "");
    WriteFile("file", "x");
    // A regular file as the base: no directory can be made below it, so creation fails and the
    // path comes back empty.
    g_Answers.temporary = PathIn("file");
    EXPECT_EQ(GetTemporaryCachePath(), "");
}

TEST_F(PlayerFolders, StreamingAssetsIsOneSlashAfterTheDataFolder)
{
    EXPECT_EQ(GetDataPath(), "/games/Demo_Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/games/Demo_Data/StreamingAssets");
    g_Answers.data = "/games/Demo_Data/";
    EXPECT_EQ(GetStreamingAssetsPath(), "/games/Demo_Data/StreamingAssets");
}

TEST_F(PlayerFolders, AppIdentifierTestsTheBareNamesInTheCurrentDirectory)
{
    g_Answers.company = "A.b";
    // The bare names resolve against the current directory, so the test moves into its own folder
    // and moves back at the end.
    const core::string previous = Fs().SetCurrentDirectory(Folder().c_str());
    EXPECT_EQ(GetAppIdentifier(), "A_b_Demo"); // variant 3, nothing tested
    ASSERT_TRUE(CreateDirectoryWithParents(PathIn("A_b_Demo").c_str()));
    EXPECT_EQ(GetAppIdentifier(), "A_b_Demo"); // variant 1 exists
    // "A.b" under variant 0 loses the 'b' after the dot, giving "A._"; the separator and "Demo"
    // make "A.__Demo".
    ASSERT_TRUE(CreateDirectoryWithParents(PathIn("A.__Demo").c_str()));
    EXPECT_EQ(GetAppIdentifier(), "A.__Demo"); // variant 0 first
    Fs().SetCurrentDirectory(previous);
}

// -----------------------------------------------------------------------------------------------
TEST(StreamedResource, EqualityComparesSourceOffsetAndSize)
{
    const StreamedResource a{"sharedassets0.resource", 16, 100};
    StreamedResource b = a;
    EXPECT_TRUE(a == b);
    b.m_Size = 101;
    EXPECT_FALSE(a == b);
    b = a;
    // The extra null byte changes the length but not the text as a C string would show it, so a
    // comparison that stopped at the first null would still call the two equal.
    b.m_Source += '\0';
    EXPECT_FALSE(a == b);
}

TEST(StreamedResource, StreamFormIsAnAlignedSourceThenTwoEightByteValues)
{
    StreamedResource value{"abcde", 0x0102030405060708ull, 9};
    const dynamic_array<uint8_t> bytes = WriteField(value);
    // 4 length bytes, 5 characters and 3 bytes of padding reach 12, then come the offset and the
    // size. The offset fills bytes 12 to 19, lowest byte first.
    ASSERT_EQ(bytes.size(), 4u + 5 + 3 + 8 + 8);
    EXPECT_EQ(bytes[12], 0x08);
    EXPECT_EQ(bytes[19], 0x01);

    StreamedResource read;
    EXPECT_EQ(ReadField<StreamReadTransfer>(bytes, read), bytes.size());
    EXPECT_EQ(read, value);

    // The same value in the opposite byte order: each 8-byte value is reversed whole.
    const std::vector<uint8_t> big = {0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e', 0, 0, 0, 1, 2, 3, 4,
                                      5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 9};
    StreamedResource swapped;
    EXPECT_EQ(ReadField<SwappedStreamReadTransfer>(ToArray(big), swapped), big.size());
    EXPECT_EQ(swapped, value);
}

// Poses as StreamedResource through its type string but stores just the source, which gives a
// stored form without offset and size.
struct OnlySource
{
    core::string m_Source;
    static const char* GetTypeString() { return "StreamedResource"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kMetaFlagAlignBytes);
    }
};

TEST(StreamedResource, TolerantReadLeavesAMissingFieldUnchanged)
{
    EnsureObjectModelInitialized();
    OnlySource old{"clip.resource"};
    StoredForm form;
    MakeStoredForm(old, form);
    // 5 and 6 are marker values: they must survive the read, while the empty source is replaced.
    StreamedResource read{"", 5, 6};
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read, (StreamedResource{"clip.resource", 5, 6}));
}
} // namespace

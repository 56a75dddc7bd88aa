// The player's path: an avatar-like object with an avatar constant written by our writer into a
// serialized file and loaded through the persistent manager.
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Each test makes source objects, writes them to files under m_Files, loads them back and
// compares. An object has to be entered in m_Sources or m_Loaded as soon as it exists, because
// TearDown destroys just what these two lists hold.
class AvatarConstantFileTest : public ::testing::Test
{
protected:
    // The classes are registered before a test creates or loads an object of them. A failed Start
    // ends the test here, since googletest skips the body after a fatal failure in SetUp, but
    // TearDown still runs.
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        ASSERT_TRUE(m_Files.Start(TemporaryPath("nimbo-avatarconstantXXXXXX")));
    }
    // Loaded objects go first, then the sources, and the folder is stopped last, so no listed
    // object outlives the file system it was loaded from.
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DestroyObjectChecked(object, true);
        for (Object* object : m_Sources)
            DestroyObjectChecked(object, true);
        m_Files.Stop();
    }

    // The constant is built in the source's own arena and so lives as long as the source. The name
    // is part of the result: it begins the file name and appears in the log message that the
    // invalid-constant test expects.
    TestAvatar* NewSource(bool humanoid)
    {
        TestAvatar* source = NewTestObject<TestAvatar>(humanoid ? "Hero" : "Crate");
        m_Sources.push_back(source);
        source->m_Avatar = humanoid ? BuildTestHumanoidConstant(source->m_Arena) : BuildTestGenericConstant(source->m_Arena);
        // The size is measured once, after building. A test may still change a value in the
        // constant, but changing an array's length would make this recorded size wrong.
        source->m_AvatarSize = MeasuredBlobSize(*source->m_Avatar);
        return source;
    }

    // Returns the path to pass to LoadSingleObjectFile. The object is serialized in native order
    // first, and the callback then swaps the bytes for a big-endian file.
    std::string WriteFile(TestAvatar& source, const std::string& name, bool typeTrees, bool bigEndian)
    {
        return WriteSingleObjectFile(m_Files, source, kTestAvatarClassID, name.c_str(), typeTrees, bigEndian,
                                     [&](dynamic_array<uint8_t>& bytes, const TypeTree& tree)
                                     {
                                         // The swap needs the type tree because fields differ in
                                         // width: a 4-byte index is reversed as a unit, while
                                         // single-byte fields stay put.
                                         if (bigEndian)
                                             bytes = SwapByTypeTree(bytes, tree);
                                     });
    }

    LocalAssetFolder m_Files;
    std::vector<Object*> m_Sources;
    std::vector<Object*> m_Loaded;
};

// The two low bits of form choose the file: bit 0 adds type trees and bit 1 makes it big-endian.
// Form 2, for example, is big-endian without type trees.
TEST_F(AvatarConstantFileTest, StoredConstantsLoadBackEqualInOneChunkWithAndWithoutTypeTreesInEitherByteOrder)
{
    for (bool humanoid : {true, false})
    {
        TestAvatar* source = NewSource(humanoid);
        const dynamic_array<uint8_t> expected = WriteBlob(*source->m_Avatar);
        for (int form = 0; form < 4; ++form)
        {
            const bool typeTrees = form & 1, bigEndian = form & 2;
            // Gives names from "Hero0.assets" to "Crate3.assets", so no form loads a file left by
            // another.
            const std::string name = std::string(source->GetName()) + std::to_string(form) + ".assets";
            TestAvatar* loaded = LoadSingleObjectFile<TestAvatar>(m_Files, WriteFile(*source, name, typeTrees, bigEndian), m_Loaded);
            ASSERT_NE(loaded, nullptr) << name;
            ASSERT_NE(loaded->m_Avatar, nullptr) << name;
            EXPECT_EQ(IsHumanoid(*loaded->m_Avatar), humanoid) << name;
            // One chunk whose used bytes equal the recorded size means the constant was read into
            // a single block that it fills exactly.
            EXPECT_EQ(loaded->m_Arena.GetChunkCount(), 1u) << name;
            EXPECT_EQ(loaded->m_Arena.GetUsedBytes(), source->m_AvatarSize) << name;
            const dynamic_array<uint8_t> actual = WriteBlob(*loaded->m_Avatar);
            // The sizes must match before memcmp, which would otherwise read past the shorter
            // array.
            ASSERT_EQ(actual.size(), expected.size()) << name;
            EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size()), 0) << name;
        }
    }
}

TEST_F(AvatarConstantFileTest, AnInvalidConstantLeavesTheAvatarWithoutOne)
{
    TestAvatar* source = NewSource(true);
    // The avatar skeleton has 6 nodes, so an entry may be -1 to 5. Writing does not check this, so
    // the 40 reaches the file and is found on loading.
    source->m_Avatar->m_HumanSkeletonIndexArray[0] = 40;
    for (bool typeTrees : {false, true})
    {
        // A new capture for each load keeps the expected count at 1; one shared by both loads
        // would have counted 2 the second time.
        LogCapture capture;
        TestAvatar* loaded = LoadSingleObjectFile<TestAvatar>(
            m_Files, WriteFile(*source, "bad" + std::to_string(typeTrees) + ".assets", typeTrees, false), m_Loaded);
        // Only the constant is refused. The object itself still loads, with a null constant and an
        // arena that holds no chunk.
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->m_Avatar, nullptr);
        EXPECT_EQ(loaded->m_Arena.GetChunkCount(), 0u);
        EXPECT_EQ(capture.CountContaining("The avatar constant of 'Hero' is damaged (entry 0 (40) of "
                                          "m_HumanSkeletonIndexArray is out of range) and was not loaded."),
                  1u)
            << typeTrees;
    }
}

// The avatar asset: the constant installed compact, its path table beside it; a key stored twice
// keeps its first text.
TEST_F(AvatarConstantFileTest, AvatarAssetsLoadTheirCompactConstantAndPathTable)
{
    TestAvatar* built = NewSource(true);
    Avatar* source = NewTestObject<Avatar>("Rig");
    m_Sources.push_back(source);
    source->InstallConstant(*built->m_Avatar, {{5, "Hips"}, {6, "Hips/Spine"}});
    size_t compact = 0;
    BlobAllocator scratch;
    // CopyBlob reports the size of a compact copy, which gives a figure to check GetConstantSize
    // against that does not come from the Avatar.
    CopyBlob(*built->m_Avatar, scratch, compact);
    EXPECT_EQ(source->GetConstantSize(), compact);
    // Taken from the constant before it was installed, so the comparison below covers both
    // InstallConstant and the trip through the file.
    const dynamic_array<uint8_t> expected = WriteBlob(*built->m_Avatar);
    for (int form = 0; form < 4; ++form)
    {
        const bool typeTrees = form & 1, bigEndian = form & 2;
        const std::string name = "rig" + std::to_string(form) + ".assets";
        const std::string path = WriteSingleObjectFile(m_Files, *source, Avatar::kClassID, name.c_str(), typeTrees,
                                                       bigEndian, [&](dynamic_array<uint8_t>& bytes, const TypeTree& tree)
                                                       {
                                                           if (bigEndian)
                                                               bytes = SwapByTypeTree(bytes, tree);
                                                       });
        Avatar* loaded = LoadSingleObjectFile<Avatar>(m_Files, path, m_Loaded);
        ASSERT_NE(loaded, nullptr) << name;
        ASSERT_TRUE(loaded->IsValid()) << name;
        EXPECT_TRUE(loaded->IsHuman()) << name;
        EXPECT_EQ(loaded->GetConstantSize(), source->GetConstantSize()) << name;
        // WriteBlob takes a mutable blob, hence the cast.
        const dynamic_array<uint8_t> actual = WriteBlob(*const_cast<AvatarConstant*>(loaded->GetConstant()));
        ASSERT_EQ(actual.size(), expected.size()) << name;
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size()), 0) << name;
        EXPECT_EQ(loaded->GetPathTable(), source->GetPathTable()) << name;
    }

    // Key 6 stored as a second 5.
    const std::string path = WriteSingleObjectFile(m_Files, *source, Avatar::kClassID, "twice.assets", false, false,
                                                   [](dynamic_array<uint8_t>& bytes, const TypeTree&)
                                                   {
                                                       // The stored pair in little-endian order: key 6,
                                                       // text length 10 for "Hips/Spine", then its first
                                                       // two letters. The length and letters keep the
                                                       // search from stopping at some other 6 in the file.
                                                       const uint8_t pair[] = {6, 0, 0, 0, 10, 0, 0, 0, 'H', 'i'};
                                                       // Changing only the key's low byte keeps the file's
                                                       // size and offsets as they were. The entry of key 5
                                                       // has length 4 and cannot match.
                                                       for (size_t i = 0; i + sizeof(pair) <= bytes.size(); ++i)
                                                           if (std::memcmp(bytes.data() + i, pair, sizeof(pair)) == 0)
                                                               bytes[i] = 5;
                                                   });
    Avatar* loaded = LoadSingleObjectFile<Avatar>(m_Files, path, m_Loaded);
    ASSERT_NE(loaded, nullptr);
    // The table now holds 5 twice, "Hips" before "Hips/Spine", and only the earlier text remains.
    EXPECT_EQ(loaded->GetPathTable(), (Avatar::PathTable{{5, "Hips"}}));
}
} // namespace

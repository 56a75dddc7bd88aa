// The player's path: a clip-like object with a muscle clip written by our writer into a
// serialized file and loaded through the persistent manager.
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/MuscleClipComparisonTestSupport.h"
#include "Runtime/Animation/MuscleClipTestSupport.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Holds a source clip with a real muscle clip and a temporary asset folder; the tests write the
// source to a file there and load it back.
class MuscleClipFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        // A fatal failure here skips the test body but still runs TearDown, which is why that
        // checks m_Source for null.
        ASSERT_TRUE(m_Files.Start(TemporaryPath("nimbo-muscleclipXXXXXX")));
        m_Source = NewTestObject<TestClip>("Walk");
        MuscleClipHolder built;
        BuildMuscleClip(built);
        // The holder's records move into the clip's own allocator by a write and a read.
        const dynamic_array<uint8_t> bytes = WriteField(built);
        MemoryCacheReader source(bytes);
        StreamReadTransfer reader;
        reader.SetupRead(source, 0, bytes.size());
        // The holder and its allocator end with this function, so m_Source cannot simply point at
        // the records; reading them back places them in m_Source->m_Allocator and sets the pointer
        // and the size.
        TransferMuscleClip(reader, m_Source->m_Allocator, m_Source->m_MuscleClip, m_Source->m_MuscleClipSize, "Walk");
        ASSERT_NE(m_Source->GetMuscleClip(), nullptr);
    }
    void TearDown() override
    {
        // The loaded objects came through the folder's manager, so they go before the folder is
        // stopped.
        for (Object* object : m_Loaded)
            DestroyObjectChecked(object, true);
        if (m_Source != nullptr)
            DestroyObjectChecked(m_Source, true);
        m_Files.Stop();
    }

    // bigEndian stores every word reversed.
    std::string WriteFile(const char* name, bool typeTrees, bool bigEndian, uint32_t storedSize = 0)
    {
        // The stored bytes start with the length word at 0, "Walk" at 4 to 7 and the muscle clip
        // size at 8 to 11. A storedSize of 0 keeps the real size. It is patched before the
        // reversal, so it is swapped like its neighbours.
        return WriteSingleObjectFile(m_Files, *m_Source, kTestClipClassID, name, typeTrees, bigEndian,
                                     [&](dynamic_array<uint8_t>& bytes, const TypeTree&)
                                     {
                                         // "Walk": its length word, then four characters; the
                                         // muscle clip size follows.
                                         if (storedSize != 0)
                                             std::memcpy(bytes.data() + 8, &storedSize, 4);
                                         // The word at 4 is skipped because characters have no
                                         // byte order. The bound leaves the last 12 bytes as
                                         // written: of 100 bytes, the last word reversed starts at
                                         // 84.
                                         if (bigEndian)
                                             for (size_t at = 0; at + 12 < bytes.size(); at += 4)
                                                 if (at != 4)
                                                     std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
                                     });
    }
    // The loaded object lands in m_Loaded even when it is not a TestClip and null is returned, so
    // TearDown still destroys it.
    TestClip* Load(const std::string& path) { return LoadSingleObjectFile<TestClip>(m_Files, path, m_Loaded); }

    LocalAssetFolder m_Files;
    TestClip* m_Source = nullptr;
    std::vector<Object*> m_Loaded;
};

TEST_F(MuscleClipFileTest, AStoredMuscleClipLoadsBackEqualWithAndWithoutTypeTreesInEitherByteOrder)
{
    struct Case
    {
        const char* file;
        bool typeTrees, bigEndian;
    };
    // Covers loading with the stored type tree, without one, and without one from swapped bytes.
    for (const Case& c : {Case{"trees.assets", true, false}, Case{"plain.assets", false, false},
                          Case{"swapped.assets", false, true}})
    {
        TestClip* loaded = Load(WriteFile(c.file, c.typeTrees, c.bigEndian));
        ASSERT_NE(loaded, nullptr) << c.file;
        EXPECT_STREQ(loaded->GetName(), "Walk") << c.file;
        ASSERT_NE(loaded->GetMuscleClip(), nullptr) << c.file;
        EXPECT_EQ(loaded->m_MuscleClipSize, m_Source->m_MuscleClipSize) << c.file;
        ExpectSameMuscleClip(*loaded->GetMuscleClip(), *m_Source->GetMuscleClip());
    }
}

// A damaged muscle clip must cost only itself: the object still loads, its muscle clip is null and
// the message is logged once.
TEST_F(MuscleClipFileTest, AStoredSizeTooSmallLoadsTheClipWithoutAMuscleClip)
{
    for (bool typeTrees : {true, false})
    {
        // Made anew for each run and before the load, so the count of 1 belongs to this file
        // alone.
        LogCapture capture;
        // 256 is less than the records need. The two runs use different file names, so the second
        // does not ask the manager for a path it has already loaded.
        TestClip* loaded = Load(WriteFile(typeTrees ? "small-trees.assets" : "small.assets", typeTrees, false, 256));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetMuscleClip(), nullptr);
        EXPECT_EQ(capture.CountContaining("The muscle clip of the animation clip 'Walk' is damaged (the stored size "
                                          "is smaller than its records) and was not loaded."),
                  1u)
            << typeTrees;
    }
}
} // namespace

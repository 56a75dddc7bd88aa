// The player's path: a controller-like object with a controller constant written by our writer
// into a serialized file and loaded through the persistent manager.
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/SerializedFileLayout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace
{
// Holds one source controller, the folder its files are written to and the objects loaded from
// them. Tests change m_Source and write it out; what they load goes through m_Loaded, so that
// TearDown can destroy it even after a failed assertion.
class ControllerConstantFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        // A failure here ends SetUp with m_Source still null. GoogleTest then skips the test body
        // but still runs TearDown, which is why TearDown checks the pointer.
        ASSERT_TRUE(m_Files.Start(TemporaryPath("nimbo-controllerconstantXXXXXX")));
        m_Source = NewTestObject<TestController>("Locomotion");
        m_Source->m_Controller = BuildTestController(m_Source->m_Arena);
        m_Source->m_ClipCount = kTestControllerClipCount;
        m_Source->m_ControllerSize = MeasuredSize();
    }
    void TearDown() override
    {
        for (Object* object : m_Loaded)
            DestroyObjectChecked(object, true);
        if (m_Source != nullptr)
            DestroyObjectChecked(m_Source, true);
        m_Files.Stop();
    }

    // Measures whatever constant m_Source holds now, so it has to be called again after the
    // constant is rebuilt.
    uint32_t MeasuredSize() { return MeasuredBlobSize(*m_Source->m_Controller); }

    // The callback gets the object's bytes together with their type tree: for a big-endian file
    // they are swapped field by field, while for a little-endian file they stay as they are.
    std::string WriteFile(const char* name, bool typeTrees, bool bigEndian)
    {
        return WriteSingleObjectFile(m_Files, *m_Source, kTestControllerClassID, name, typeTrees, bigEndian,
                                     [&](dynamic_array<uint8_t>& bytes, const TypeTree& tree)
                                     {
                                         if (bigEndian)
                                             bytes = SwapByTypeTree(bytes, tree);
                                     });
    }
    TestController* Load(const std::string& path)
    {
        return LoadSingleObjectFile<TestController>(m_Files, path, m_Loaded);
    }

    LocalAssetFolder m_Files;
    TestController* m_Source = nullptr;
    std::vector<Object*> m_Loaded;
};

TEST_F(ControllerConstantFileTest, AStoredConstantLoadsBackEqualInOneChunkWithAndWithoutTypeTreesInEitherByteOrder)
{
    // The comparison uses the written stream, because the two constants lie in different arenas
    // and can't be compared by address.
    const dynamic_array<uint8_t> expected = WriteBlob(*m_Source->m_Controller);
    struct Case
    {
        const char* file;
        bool typeTrees, bigEndian;
    };
    for (const Case& c : {Case{"trees.assets", true, false}, Case{"plain.assets", false, false},
                          Case{"swapped.assets", false, true}, Case{"swapped-trees.assets", true, true}})
    {
        TestController* loaded = Load(WriteFile(c.file, c.typeTrees, c.bigEndian));
        ASSERT_NE(loaded, nullptr) << c.file;
        EXPECT_STREQ(loaded->GetName(), "Locomotion") << c.file;
        ASSERT_NE(loaded->m_Controller, nullptr) << c.file;
        EXPECT_EQ(loaded->m_ControllerSize, m_Source->m_ControllerSize) << c.file;
        EXPECT_EQ(loaded->m_ClipCount, kTestControllerClipCount) << c.file;
        EXPECT_EQ(loaded->m_Arena.GetChunkCount(), 1u) << c.file << ": the recorded size was reserved";
        // One chunk with exactly m_ControllerSize bytes used means that the recorded size was
        // neither too small nor larger than the loaded blob needed.
        EXPECT_EQ(loaded->m_Arena.GetUsedBytes(), m_Source->m_ControllerSize) << c.file;
        const dynamic_array<uint8_t> actual = WriteBlob(*loaded->m_Controller);
        ASSERT_EQ(actual.size(), expected.size()) << c.file;
        EXPECT_EQ(std::memcmp(actual.data(), expected.data(), expected.size()), 0) << c.file;
    }
}

// A refused constant doesn't fail the load: the object itself arrives, with a null m_Controller
// and an empty arena, and one message names the reason.
TEST_F(ControllerConstantFileTest, ADamagedOrInvalidConstantLeavesTheControllerWithoutOne)
{
    struct Case
    {
        const char* file;
        std::function<void(TestController&)> damage;
        const char* message;
    };
    // The rows hit three separate checks: the recorded size, a transition's destination and the
    // clip count. Lowering m_ClipCount to 2 leaves clip IDs 0 and 1 valid, so the untouched blend
    // tree node with m_ClipID 3 becomes the damage.
    const Case cases[] = {
        {"size.assets", [](TestController& c) { c.m_ControllerSize = 0x7FFFFFFF; },
         "The controller constant of 'Locomotion' is damaged (the recorded size is larger than the data can need at "
         "m_ControllerSize) and was not loaded."},
        {"destination.assets",
         [](TestController& c)
         { c.m_Controller->m_StateMachineArray[0]->m_StateConstantArray[0]->m_TransitionConstantArray[0]->m_DestinationState = 9; },
         "The controller constant of 'Locomotion' is damaged (m_DestinationState 9 in state machine 0 is out of range) "
         "and was not loaded."},
        {"clips.assets", [](TestController& c) { c.m_ClipCount = 2; },
         "The controller constant of 'Locomotion' is damaged (m_ClipID 3 of a blend tree of state 0 is out of range) "
         "and was not loaded."},
    };
    for (const Case& c : cases)
    {
        // The constant is rebuilt for each row, since the damage of the row before is still in
        // m_Source. The size is measured before the damage is done; the other way round it would
        // overwrite the 0x7FFFFFFF of the first row.
        m_Source->m_Arena.Release();
        m_Source->m_Controller = BuildTestController(m_Source->m_Arena);
        m_Source->m_ClipCount = kTestControllerClipCount;
        m_Source->m_ControllerSize = MeasuredSize();
        c.damage(*m_Source);
        for (bool typeTrees : {false, true})
        {
            LogCapture capture;
            // std::to_string turns the flag into 0 or 1, which gives the two passes separate
            // files, such as 0size.assets and 1size.assets.
            TestController* loaded = Load(WriteFile((std::to_string(typeTrees) + c.file).c_str(), typeTrees, false));
            ASSERT_NE(loaded, nullptr) << c.file;
            EXPECT_EQ(loaded->m_Controller, nullptr) << c.file;
            EXPECT_EQ(loaded->m_Arena.GetChunkCount(), 0u) << c.file;
            EXPECT_EQ(capture.CountContaining(c.message), 1u) << c.file << typeTrees;
        }
    }
}
} // namespace

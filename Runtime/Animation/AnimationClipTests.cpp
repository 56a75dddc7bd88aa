// The clip's stored form through the player's path (a file of our writer loaded through the
// persistent manager) with each reader, its compression of rotation curves, the muscle clip a
// written clip always carries, and the conversions of older versions.
#include "Runtime/Animation/AnimationClipTestSupport.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/AnimatorValueTable.h"
#include "Runtime/Animation/Blobs/BlobTestSupport.h"
#include "Runtime/Animation/ObjectFileTestSupport.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystemTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The text contains the name that SetUp gives the clip, "Walk", so renaming the clip there means
// changing this message too.
const char* const kNegativeTimeMessage =
    "Animation Clip Walk contains negative time keys. This may cause your animation to look wrong, as negative "
    "time keys are not supported in compressed animation clips!";

// Gives each test a temporary folder and a new, empty clip. Tests change m_Clip, write it to a
// file in the folder and compare it with the object that is loaded from that file.
class AnimationClipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        ASSERT_TRUE(m_Files.Start(TemporaryPath("nimbo-animationclipXXXXXX")));
        m_Clip = NewTestObject<AnimationClip>("Walk");
    }
    void TearDown() override
    {
        // Loaded clips are destroyed here and not in the tests, so a test that ends early at a
        // failed ASSERT still releases them.
        for (Object* object : m_Loaded)
            DestroyObjectChecked(object, true);
        DestroyObjectChecked(m_Clip, true);
        m_Files.Stop();
    }
    // Writes the current state of m_Clip and loads the file as a separate object, which the
    // fixture then destroys. Calls within one test use different file names.
    AnimationClip* WriteAndLoad(const char* name, bool typeTrees, bool bigEndian)
    {
        const std::string path = WriteSingleObjectFile(m_Files, *m_Clip, 74, name, typeTrees, bigEndian,
                                                       [&](dynamic_array<uint8_t>& bytes, const TypeTree& tree)
                                                       {
                                                           // The clip's bytes are produced in the writer's
                                                           // order and swapped afterwards. The type tree is
                                                           // needed for that because the width of each swap
                                                           // depends on the type of the field.
                                                           if (bigEndian)
                                                               bytes = SwapByTypeTree(bytes, tree);
                                                       });
        return LoadSingleObjectFile<AnimationClip>(m_Files, path, m_Loaded);
    }
    // The keys share one value and one slope, so their times are what sets them apart. With
    // differingSlopes, the key at index 1 alone gets a zero out slope, the smallest difference
    // that makes separate out slopes necessary. A list with a single time has no such key, and the
    // flag then changes nothing.
    static QuaternionCurve RotationWithKeysAt(std::initializer_list<float> times, bool differingSlopes)
    {
        QuaternionCurve curve;
        curve.path = "Hips";
        int i = 0;
        for (float time : times)
        {
            const Quaternionf slope(0.5f, 0.0f, -0.5f, 0.25f);
            AddTestKey(curve.curve, time, Quaternionf(0, 0, 0, 1), slope,
                       differingSlopes && i == 1 ? Quaternionf(0, 0, 0, 0) : slope);
            ++i;
        }
        return curve;
    }

    LocalAssetFolder m_Files;
    AnimationClip* m_Clip = nullptr;
    // Filled by LoadSingleObjectFile and emptied of its objects in TearDown, so a test must not
    // destroy a clip it got from WriteAndLoad.
    std::vector<Object*> m_Loaded;
};

TEST_F(AnimationClipTest, AClipWithEveryCurveKindLoadsBackEqualThroughEachReader)
{
    // A file of one object holds no reference to another: the builder's road test covers them.
    FillTestClip(*m_Clip, nullptr);
    struct Case
    {
        const char* file;
        bool typeTrees, bigEndian;
    };
    for (const Case& c : {Case{"trees.assets", true, false}, Case{"plain.assets", false, false},
                          Case{"swapped.assets", false, true}})
    {
        SCOPED_TRACE(c.file);
        AnimationClip* loaded = WriteAndLoad(c.file, c.typeTrees, c.bigEndian);
        ASSERT_NE(loaded, nullptr);
        // The clip was filled with a null reference, so both ids are 0 and each object id is
        // compared unchanged.
        ExpectSameClip(*loaded, *m_Clip, 0, 0);
    }
}

TEST_F(AnimationClipTest, TheTypeTreeListsTheStoredFieldsInOrder)
{
    // The clip is still empty here, so the tree shows that the curve lists belong to the layout
    // even when they hold nothing. The comparison includes the order, so moving a field fails the
    // test just as adding or removing one does.
    TypeTree tree;
    GenerateTypeTree(*m_Clip, tree, kReadWriteFromSerializedFile);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().Children(); child; child = child.Next())
        names.push_back(child.Name());
    const std::vector<std::string> expected{"m_Name",           "m_Legacy",       "m_Compressed",
                                            "m_UseHighQualityCurve", "m_RotationCurves", "m_CompressedRotationCurves",
                                            "m_EulerCurves",    "m_PositionCurves", "m_ScaleCurves",
                                            "m_FloatCurves",    "m_PPtrCurves",   "m_SampleRate",
                                            "m_WrapMode",       "m_Bounds",       "m_MuscleClipSize",
                                            "m_MuscleClip",     "m_ClipBindingConstant", "m_Events"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(tree.Root().GetNode().m_Version, AnimationClip::kVersion);
    // Masking and comparing with the flag itself requires all of its bits to be set, where a plain
    // test for nonzero would accept any one of them.
    EXPECT_EQ(tree.Root().FindChildByPath("m_Compressed").GetNode().m_MetaFlags & kMetaFlagClipSetting,
              kMetaFlagClipSetting);
    // A compressed clip written without its compressed entries leaves them out of the layout.
    m_Clip->m_Compressed = true;
    TypeTree without;
    GenerateTypeTree(*m_Clip, without, kReadWriteFromSerializedFile | kTransferFlagWithoutCompressedCurves);
    EXPECT_TRUE(without.Root().FindChildByPath("m_CompressedRotationCurves").IsNull());
    // The plain rotation list has to remain, so the transfer flag removes one field and not both
    // forms of the rotation curves.
    EXPECT_FALSE(without.Root().FindChildByPath("m_RotationCurves").IsNull());
}

TEST_F(AnimationClipTest, RemappingVisitsEveryObjectReferenceAndWritesBack)
{
    // The clip refers to itself, which gives the test a real instance id without a second object.
    // The muscle clip is left out.
    FillTestClip(*m_Clip, m_Clip, false);
    // Replaces one id by 4242 and counts how often it was asked for it. Other ids are returned as
    // they came, so a null reference stays null.
    struct Renumber : IdRemapFunctor
    {
        InstanceID from = 0;
        int seen = 0;
        InstanceID RemapInstanceID(InstanceID oldID, uint32_t) override
        {
            seen += oldID == from ? 1 : 0;
            return oldID == from ? 4242 : oldID;
        }
    } renumber;
    renumber.from = m_Clip->GetInstanceID();
    RemapTransfer remap(0, true);
    remap.SetFunctor(&renumber);
    m_Clip->VirtualTransfer(remap);
    // An object-reference key, an event, a binding's script and the curve mapping.
    EXPECT_EQ(renumber.seen, 4);
    // Only ids are read from here on. Nothing needs to exist under 4242, and the references must
    // not be resolved.
    EXPECT_EQ(m_Clip->m_PPtrCurves[0].curve[0].value.GetInstanceID(), 4242);
    EXPECT_EQ(m_Clip->m_Events[2].objectReferenceParameter.GetInstanceID(), 4242);
    EXPECT_EQ(m_Clip->m_ClipBindingConstant.genericBindings[1].script.GetInstanceID(), 4242);
    EXPECT_EQ(m_Clip->m_ClipBindingConstant.pptrCurveMapping[0].GetInstanceID(), 4242);
}

TEST_F(AnimationClipTest, FormerFieldNamesAreRegistered)
{
    const RenamedFieldRegistry* registry = GetRenamedFieldRegistry();
    ASSERT_NE(registry, nullptr);
    // The reading of old layouts further down depends on this entry: they store the flag as
    // "m_UseCompression", and the test expects it in m_Compressed.
    EXPECT_TRUE(registry->IsFormerName("AnimationClip", "m_Compressed", "m_UseCompression"));
    EXPECT_TRUE(registry->IsFormerName("AnimationClip", "m_AnimationClipSettings", "m_MuscleClipInfo"));
}

TEST_F(AnimationClipTest, CompressedRotationCurvesLoadAtHundredthsAndShiftNegativeTimes)
{
    struct Case
    {
        const char* name;
        std::initializer_list<float> times;
        std::vector<float> expected;
        bool negative;
    };
    // In the first case the earliest key, at -0.5, moves to 0 and the others move with it by the
    // same 0.5, which keeps their spacing. In the second, 0.129 becomes 0.12 and not 0.13, so
    // times are cut to hundredths and not rounded.
    for (const Case& c : {Case{"negative", {-0.5f, 0.0f, 0.5f}, {0.0f, 0.5f, 1.0f}, true},
                          Case{"hundredths", {0.129f}, {0.12f}, false}})
    {
        SCOPED_TRACE(c.name);
        m_Clip->m_RotationCurves.clear();
        // Two curves with the same times show that the warning belongs to the clip: one message is
        // expected for a write, where a warning for each curve would give two.
        m_Clip->m_RotationCurves.push_back(RotationWithKeysAt(c.times, false));
        m_Clip->m_RotationCurves.push_back(RotationWithKeysAt(c.times, false));
        m_Clip->m_Compressed = true;
        for (bool typeTrees : {true, false})
        {
            // A new capture for each pass keeps the message of one write out of the count of the
            // next.
            LogCapture capture;
            AnimationClip* loaded =
                WriteAndLoad((std::string(c.name) + (typeTrees ? "-trees" : "-plain") + ".assets").c_str(), typeTrees,
                             false);
            ASSERT_NE(loaded, nullptr);
            // One message per write of the clip (the type tree is made without one).
            EXPECT_EQ(capture.CountContaining(kNegativeTimeMessage), c.negative ? 1u : 0u);
            ASSERT_EQ(loaded->m_RotationCurves.size(), 2u);
            const AnimationCurveQuat& keys = loaded->m_RotationCurves[0].curve;
            ASSERT_EQ(size_t(keys.GetKeyCount()), c.expected.size());
            for (size_t k = 0; k < c.expected.size(); ++k)
                EXPECT_FLOAT_EQ(keys.GetKey(int(k)).time, c.expected[k]);
            EXPECT_EQ(loaded->m_RotationCurves[0].path, "Hips");
        }
    }
}

TEST_F(AnimationClipTest, CompressedSlopesStoreOutSlopesOnlyWhenAKeyDiffers)
{
    for (bool differing : {false, true})
    {
        m_Clip->m_RotationCurves.clear();
        // Three keys with four slope components each give 12 packed items when the in slopes can
        // stand for both sides. One differing key makes the out slopes of all keys be stored as
        // well, which gives 24.
        m_Clip->m_RotationCurves.push_back(RotationWithKeysAt({0.0f, 0.5f, 1.0f}, differing));
        AnimationRecordVector<CompressedAnimationCurve> compressed;
        m_Clip->CompressRotationCurves(compressed);
        ASSERT_EQ(compressed.size(), 1u);
        EXPECT_EQ(compressed[0].m_Slopes.m_NumItems, differing ? 24u : 12u);
        m_Clip->DecompressRotationCurves(compressed);
        const AnimationCurveQuat& keys = m_Clip->m_RotationCurves[0].curve;
        ASSERT_EQ(keys.GetKeyCount(), 3);
        // Checks whether the two slopes are equal and not their values, since packing may alter
        // them slightly. The w components go in as 0.25 and 0.25, or as 0.25 and 0 when the slopes
        // differ.
        EXPECT_EQ(keys.GetKey(1).outSlope.w == keys.GetKey(1).inSlope.w, !differing);
    }
}

TEST_F(AnimationClipTest, AClipCreatedAtRunTimeIsWrittenWithADefaultMuscleClipAndStillReportsNone)
{
    // The pointer is null only until the clip is written. The loop below finds a muscle clip on
    // m_Clip as well as on the loaded clip, so writing also changes the clip being written.
    EXPECT_EQ(m_Clip->GetMuscleClipPointer(), nullptr);
    AnimationClip* loaded = WriteAndLoad("created.assets", true, false);
    ASSERT_NE(loaded, nullptr);
    for (AnimationClip* clip : {m_Clip, loaded})
    {
        const ClipMuscleConstant* muscle = clip->GetMuscleClipPointer();
        ASSERT_NE(muscle, nullptr);
        // GetMuscleClipPointer gives the default data too, while GetMuscleClip and the size report
        // that the clip has none. Code that asks whether a clip has a muscle clip of its own must
        // use the latter two.
        EXPECT_EQ(clip->GetMuscleClip(), nullptr);
        EXPECT_EQ(clip->GetMuscleClipSize(), 0u);
        EXPECT_EQ(muscle->m_StopTime, 1.0f);
        EXPECT_EQ(muscle->m_StartTime, 0.0f);
        EXPECT_TRUE(muscle->m_StartAtOrigin);
        EXPECT_TRUE(muscle->m_KeepOriginalPositionY);
        // The default clip has no curves, so an index other than -1 would point at a curve that
        // does not exist.
        for (int i = 0; i < kClipMuscleIndexCount; ++i)
            EXPECT_EQ(muscle->m_IndexArray[i], -1) << i;
        const Clip* curves = muscle->m_Clip.Get();
        ASSERT_NE(curves, nullptr);
        EXPECT_EQ(curves->GetCurveCount(), 0u);
    }
}

// The layout of an older version: its own version, the former name of the compression flag,
// float curves, and optionally the animation type.
struct OldClipLayout
{
    int version = 5;
    core::string name = "Old";
    bool compressed = true;
    AnimationRecordVector<FloatCurve> floatCurves;
    bool withAnimationType = false;
    // Written only when withAnimationType is set. The cases below vary whether the field is
    // present and leave its value at 2.
    int32_t animationType = 2;

    static constexpr const char* GetTypeString() { return "AnimationClip"; }
    // The same function describes the layout to the type tree and writes the bytes, so the two
    // agree as long as the members are not changed between the passes.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        transfer.Transfer(compressed, "m_UseCompression", kMetaFlagAlignBytes);
        TransferRecordVector(transfer, floatCurves, "m_FloatCurves");
        if (withAnimationType)
            transfer.Transfer(animationType, "m_AnimationType");
    }
};

// Runs the layout twice, first to build the type tree and then to produce the bytes, and lets the
// reader match the tree's field names with those of the clip. The tree and the bytes are locals
// that the reader uses during VirtualTransfer, so they have to outlive that call.
void ReadOldLayout(OldClipLayout& layout, AnimationClip& clip)
{
    TypeTree tree;
    TypeTreeTransfer generate(tree, 0);
    generate.Transfer(layout, "Base");
    const dynamic_array<uint8_t> bytes = WriteField(layout);
    MemoryCacheReader source(bytes);
    SafeReadTransfer reader;
    reader.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(source, 0, bytes.size());
    clip.VirtualTransfer(reader);
}

TEST_F(AnimationClipTest, OlderVersionsTakeTheLegacyFlagAndRootCurveNames)
{
    FloatCurve motion;
    motion.classID = 95;
    motion.attribute = "MotionT.y";
    FloatCurve muscle = motion;
    // Takes the name of the first animator value after the root values. A float curve with this
    // attribute is what separates the human case from the plain version 4 case.
    muscle.attribute = GetAnimatorValueName(kLastRootValueIndex + 1);
    struct Case
    {
        const char* name;
        int version;
        bool withAnimationType;
        bool human;
        bool legacy;
        const char* attribute;
    };
    // Version 5 without an animation type becomes legacy, and with type 2 it does not. Version 4
    // has "MotionT.y" renamed to "RootT.y" unless the clip also has the muscle curve. The version
    // 5 and 6 cases show that the renaming does not reach later versions.
    for (const Case& c : {Case{"v5 without type", 5, false, false, true, "MotionT.y"},
                          Case{"v5 type 2", 5, true, false, false, "MotionT.y"},
                          Case{"v4", 4, true, false, false, "RootT.y"},
                          Case{"v4 human", 4, true, true, false, "MotionT.y"},
                          Case{"v6", 6, false, false, false, "MotionT.y"}})
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewTestObject<AnimationClip>("Read");
        OldClipLayout layout;
        layout.version = c.version;
        layout.withAnimationType = c.withAnimationType;
        // The motion curve goes in first because the check below looks at index 0.
        layout.floatCurves.push_back(motion);
        if (c.human)
            layout.floatCurves.push_back(muscle);
        ReadOldLayout(layout, *clip);
        // The clip was created as "Read", so finding "Old" shows that the name came from the
        // stored layout.
        EXPECT_STREQ(clip->GetName(), "Old");
        EXPECT_TRUE(clip->m_Compressed); // read from "m_UseCompression"
        EXPECT_EQ(clip->legacy(), c.legacy);
        ASSERT_FALSE(clip->m_FloatCurves.empty());
        EXPECT_EQ(clip->m_FloatCurves[0].attribute, c.attribute);
        // This clip was not loaded through the fixture, so TearDown does not know it and the loop
        // destroys it itself.
        DestroyObjectChecked(clip, true);
    }
}
} // namespace

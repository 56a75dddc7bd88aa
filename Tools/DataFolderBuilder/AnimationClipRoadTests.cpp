// Animation clips written by our builder into a data folder's "sharedassets0.assets" and loaded
// through the persistent manager as the player loads them.
#include "Runtime/Animation/AnimationClipTestSupport.h"
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/Evaluation/MuscleCurves.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Load notes the id of each object it asks for, and TearDown destroys those that still exist
// before the folder is taken down.
class AnimationClipRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-cliproad-XXXXXX")); }
    void TearDown() override
    {
        // Ids are kept instead of pointers because an id can outlive its object or never have had
        // one; the lookup then gives null and the entry is skipped.
        for (InstanceID id : m_Loaded)
            if (Object* object = Object::IDToPointer(id))
                DestroyObjectChecked(object, true);
        TearDownLocalDisk();
    }

    AnimationClip* Load(int64_t localIdentifier)
    {
        PathTablePersistentManager& manager = *GetPersistentManager();
        const InstanceID id =
            manager.GetInstanceIDFromPathAndFileID((m_Folder + "/sharedassets0.assets").c_str(), localIdentifier);
        // Noted before loading, so an object that loads but is no AnimationClip, for which the
        // cast gives null, is still destroyed in TearDown.
        m_Loaded.push_back(id);
        return dynamic_cast<AnimationClip*>(manager.LoadObject(id));
    }

    std::vector<InstanceID> m_Loaded;
};

TEST_F(AnimationClipRoadTest, BuilderClipsLoadWithTheirCurvesEventsSampleRateAndMuscleClip)
{
    struct Case
    {
        const char* name;
        bool legacy, compressed, muscleClip;
    };
    // The four rows cross legacy with compressed; only the two non-legacy clips get a built muscle
    // clip.
    const Case cases[] = {{"Walk", false, false, true},
                          {"Run", false, true, true},
                          {"Door", true, false, false},
                          {"Flag", true, true, false}};
    std::vector<AnimationClip*> clips;
    std::vector<Object*> assets;
    for (const Case& c : cases)
    {
        BuilderClipOptions options;
        options.legacy = c.legacy;
        options.compressed = c.compressed;
        options.muscleClip = c.muscleClip;
        // The rate and the wrap mode differ between legacy and non-legacy clips, so a value
        // carried over from the wrong kind of clip would show in the comparison.
        options.sampleRate = c.legacy ? 30.0f : 24.0f;
        options.wrapMode = c.legacy ? kWrapModeLoop : 0;
        options.keysPerCurve = 4;
        // The object-reference keys and events of the later clips point at the first clip.
        options.reference = clips.empty() ? nullptr : clips[0];
        clips.push_back(MakeBuilderClip(c.name, options));
        assets.push_back(clips.back());
    }
    // The order of the assets matters: the clip at index i is read back under
    // kFirstAssetLocalIdentifier + i, so "Door", at index 2, has the first identifier plus 2.
    DataFolderDescription description;
    description.assets = assets;
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));

    const AnimationClip* loadedFirst = nullptr;
    for (size_t i = 0; i < clips.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        AnimationClip* loaded = Load(kFirstAssetLocalIdentifier + int64_t(i));
        ASSERT_NE(loaded, nullptr);
        if (i == 0)
            loadedFirst = loaded;
        // The built clips are still alive, so the first clip exists twice under two instance ids.
        // Both are passed because a reference in a built clip names the built one, while the same
        // reference in a loaded clip names the loaded one.
        ExpectSameClip(*loaded, *clips[i], clips[0]->GetInstanceID(), loadedFirst->GetInstanceID(),
                       cases[i].compressed);
        EXPECT_EQ(loaded->legacy(), cases[i].legacy);
        // Every stored clip carries a muscle clip; only a built one counts as present.
        EXPECT_NE(loaded->GetMuscleClipPointer(), nullptr);
        EXPECT_EQ(loaded->GetMuscleClip() != nullptr, cases[i].muscleClip);
        // The first clip was built with a null reference, so only the later ones have an event
        // target to check.
        if (i != 0)
        {
            EXPECT_EQ(loaded->m_Events[0].objectReferenceParameter.GetInstanceID(), loadedFirst->GetInstanceID());
        }
        // Compressed rotations come back only approximately, so the values are held to 0.01 while
        // the key times must match as floats.
        if (cases[i].compressed)
            for (size_t c = 0; c < loaded->m_RotationCurves.size(); ++c)
            {
                const AnimationCurveQuat& keys = loaded->m_RotationCurves[c].curve;
                const AnimationCurveQuat& built = clips[i]->m_RotationCurves[c].curve;
                // Must hold before the loop, which indexes both curves by the loaded curve's key
                // count.
                ASSERT_EQ(keys.GetKeyCount(), built.GetKeyCount());
                for (int k = 0; k < keys.GetKeyCount(); ++k)
                {
                    EXPECT_FLOAT_EQ(keys.GetKey(k).time, built.GetKey(k).time);
                    EXPECT_NEAR(keys.GetKey(k).value.y, built.GetKey(k).value.y, 0.01f);
                }
            }
    }
    for (AnimationClip* clip : clips)
        DeleteObjectImmediate(clip);
}
} // namespace

namespace
{
// The binding constant and muscle clip derived from a clip's curves: varying curves first, in
// kind order, sampled into dense frames; then those holding one value, as constants.
TEST_F(AnimationClipRoadTest, DerivedBindingsLoadWithTheirDenseFramesAndConstants)
{
    // No ready-made muscle clip is asked for, since AddBuilderClipBindings below derives one from
    // the curves.
    BuilderClipOptions options;
    options.muscleClip = false;
    options.events = 0;
    AnimationClip* clip = MakeBuilderClip("Derived", options);
    Vector3Curve still;
    still.path = "Root/Still";
    // A single key means a single value, so this position goes to the constants as 7, 8, 9 and
    // takes no part in the dense frames.
    still.curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, Vector3f(7, 8, 9)));
    clip->m_PositionCurves.push_back(still);
    // Has to follow the push_back above, because the bindings are derived from the curves the clip
    // holds at this moment.
    AddBuilderClipBindings(*clip);
    DataFolderDescription description;
    description.assets = {clip};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // The built clip is gone before the load, so the checks below can only see what came from the
    // file.
    DestroyObjectChecked(clip, true);

    AnimationClip* loaded = Load(kFirstAssetLocalIdentifier);
    ASSERT_NE(loaded, nullptr);
    const dynamic_array<GenericBinding>& bindings = loaded->m_ClipBindingConstant.genericBindings;
    // Five varying curves (rotation, Euler, position, scale, float) and two that hold one value
    // (the still position and the object reference).
    ASSERT_EQ(bindings.size(), 7u);
    // The object-reference curve names no object at any key: one value.
    const struct
    {
        uint16_t classID;
        uint32_t attribute;
        uint8_t customType;
        bool pptr;
        const char* path;
    } expected[] = {
        {4, kBindTransformRotation, 0, false, ""},
        {4, kBindTransformEuler, 10 + kOrderDefault, false, ""},
        {4, kBindTransformPosition, 0, false, ""},
        {4, kBindTransformScale, 0, false, ""},
        {23, ComputeCRC32OfString("m_Values.v0"), 0, false, ""},
        {4, kBindTransformPosition, 0, false, "Root/Still"},
        {212, ComputeCRC32OfString("m_Sprite"), 0, true, ""},
    };
    // The order is checked along with the content, since the sample columns and constants read
    // below are located by it.
    for (size_t i = 0; i < bindings.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(bindings[i].classID, expected[i].classID);
        EXPECT_EQ(bindings[i].attribute, expected[i].attribute);
        EXPECT_EQ(bindings[i].customType, expected[i].customType);
        EXPECT_EQ(bindings[i].isPPtrCurve != 0, expected[i].pptr);
        // A binding stores the CRC-32 of its path and not the text, so the expected path is hashed
        // the same way.
        EXPECT_EQ(bindings[i].path, ComputeCRC32OfString(expected[i].path));
    }
    EXPECT_EQ(loaded->m_ClipBindingConstant.pptrCurveMapping.size(), 3u) << "one entry per key";

    const ClipMuscleConstant* muscle = loaded->GetMuscleClip();
    ASSERT_NE(muscle, nullptr);
    const Clip& data = *muscle->m_Clip.Get();
    // Keys at 0, 0.1 and 0.2 s sampled at 60 per second.
    const DenseClip& dense = data.m_DenseClip;
    // Curves are counted as single floats in binding order: four for the rotation, three each for
    // Euler, position and scale, one for the float, 14 in all.
    ASSERT_EQ(dense.m_CurveCount, 4u + 3u + 3u + 3u + 1u);
    // 0.2 s at 60 per second is 12 steps, and the frame at time 0 makes 13.
    ASSERT_EQ(dense.m_FrameCount, 13);
    ASSERT_EQ(dense.m_SampleArray.size(), 13u * 14u);
    // Samples are stored frame by frame, so curve c of frame f is at f * 14 + c; the last frame,
    // 12, starts at 168.
    const float* last = dense.m_SampleArray.begin() + 12 * 14;
    const float* first = dense.m_SampleArray.begin();
    // The rotation fills columns 0 to 3, which makes column 3 its w.
    EXPECT_EQ(first[3], 1.0f) << "the identity rotation at 0";
    // The position starts at column 7, after four rotation and three Euler columns, so its y is
    // column 8.
    EXPECT_NEAR(last[8], 2.0f, 1e-5f) << "the position's y at its last key";
    EXPECT_NEAR(last[13], 0.25f, 1e-5f) << "the float at its last key";
    // Three floats for the still position and one for the object-reference curve, in binding
    // order.
    ASSERT_EQ(data.m_ConstantClip.data.size(), 4u);
    EXPECT_EQ(data.m_ConstantClip.data[0], 7.0f);
    EXPECT_EQ(data.m_ConstantClip.data[2], 9.0f);
    EXPECT_EQ(data.m_ConstantClip.data[3], 0.0f) << "the reference curve's first mapping entry";
    EXPECT_NEAR(muscle->m_StopTime, 0.2f, 1e-6f);
}
} // namespace

namespace
{
// A loaded clip's muscle data sampled as its playable samples it gives, at every quarter second,
// the values of the curves the builder wrote.
TEST_F(AnimationClipRoadTest, LoadedMuscleDataSamplesTheWrittenCurvesAtQuarterSeconds)
{
    BuilderClipOptions options;
    // The muscle data is again derived from the curves, which makes those curves a valid reference
    // for the sampled values.
    options.muscleClip = false;
    options.events = 0;
    options.rotationCurves = 0;
    options.eulerCurves = 0;
    options.scaleCurves = 0;
    options.pptrCurves = 0;
    options.floatCurves = 2;
    // Keys lie 0.1 s apart, so 11 of them span 0 to 1.0 s, the range of the times sampled below.
    options.keysPerCurve = 11; // one second
    AnimationClip* clip = MakeBuilderClip("Sampled", options);
    AddBuilderClipBindings(*clip);
    DataFolderDescription description;
    description.assets = {clip};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    DestroyObjectChecked(clip, true);

    AnimationClip* loaded = Load(kFirstAssetLocalIdentifier);
    ASSERT_NE(loaded, nullptr);
    const ClipMuscleConstant* muscle = loaded->GetMuscleClip();
    ASSERT_NE(muscle, nullptr);
    const Clip& data = *muscle->m_Clip.Get();
    ASSERT_EQ(GetClipCurveCount(data), 5u) << "the position's three curves, then the two floats";
    ASSERT_EQ(loaded->m_PositionCurves.size(), 1u);
    ASSERT_EQ(loaded->m_FloatCurves.size(), 2u);
    LabelAllocator allocator(kMemAnimation);
    // Memory and output are made for this clip's curve counts and go back to the same allocator at
    // the end.
    ClipMemory* memory = CreateClipMemory(data, allocator);
    ClipOutput* output = CreateClipOutput(data, allocator);
    // The last time steps back from 1.0 to 0.25 with the same memory, so sampling must not depend
    // on time moving forward.
    for (float time : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.25f})
    {
        // At the default 60 samples per second each of these times falls on a dense frame (0.25 s
        // is frame 15, 0.75 s is frame 45), though 0.25 lies between the keys at 0.2 and 0.3. That
        // allows the tight tolerance.
        EvaluateClip(data, *memory, time, output->m_Values);
        const Vector3f position = loaded->m_PositionCurves[0].curve.EvaluateClamp(time);
        // Laid out as the clip's curves are: x, y and z of the position, then the two floats.
        const float expected[5] = {position.x, position.y, position.z,
                                   loaded->m_FloatCurves[0].curve.EvaluateClamp(time),
                                   loaded->m_FloatCurves[1].curve.EvaluateClamp(time)};
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(output->m_Values[i], expected[i], 1e-5f) << "curve " << i << " at " << time;
    }
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}
} // namespace

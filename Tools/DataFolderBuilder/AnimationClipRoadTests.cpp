// Animation clips written by our builder into a data folder's "sharedassets0.assets" and loaded
// through the persistent manager as the player loads them.
#include "Runtime/Animation/AnimationClipTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
class AnimationClipRoadTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk("/tmp/nimbo-cliproad-XXXXXX"); }
    void TearDown() override
    {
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
        options.sampleRate = c.legacy ? 30.0f : 24.0f;
        options.wrapMode = c.legacy ? kWrapModeLoop : 0;
        options.keysPerCurve = 4;
        // The object-reference keys and events of the later clips point at the first clip.
        options.reference = clips.empty() ? nullptr : clips[0];
        clips.push_back(MakeBuilderClip(c.name, options));
        assets.push_back(clips.back());
    }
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
        ExpectSameClip(*loaded, *clips[i], clips[0]->GetInstanceID(), loadedFirst->GetInstanceID(),
                       cases[i].compressed);
        EXPECT_EQ(loaded->legacy(), cases[i].legacy);
        // Every stored clip carries a muscle clip; only a built one counts as present.
        EXPECT_NE(loaded->GetMuscleClipPointer(), nullptr);
        EXPECT_EQ(loaded->GetMuscleClip() != nullptr, cases[i].muscleClip);
        if (i != 0)
        {
            EXPECT_EQ(loaded->m_Events[0].objectReferenceParameter.GetInstanceID(), loadedFirst->GetInstanceID());
        }
        if (cases[i].compressed)
            for (size_t c = 0; c < loaded->m_RotationCurves.size(); ++c)
            {
                const AnimationCurveQuat& keys = loaded->m_RotationCurves[c].curve;
                const AnimationCurveQuat& built = clips[i]->m_RotationCurves[c].curve;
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

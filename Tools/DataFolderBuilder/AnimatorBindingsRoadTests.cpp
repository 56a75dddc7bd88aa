// Two non-legacy clips with position, rotation, Euler, scale, active-state and object-reference
// curves, written by our builder into a data folder and loaded back by instance id through the
// persistent manager while the animation set is built; the set is bound to a 30-transform
// hierarchy and one evaluated value array is written and dispatched in a frame of the player loop.
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The path is hashed here, but the attribute is taken as it is: callers pass a transform constant
// or a property name they have already hashed.
GenericBinding RoadBinding(const std::string& path, uint16_t classID, uint32_t attribute, uint8_t customType = 0,
                           bool pptr = false)
{
    GenericBinding binding;
    binding.path = ComputeCRC32OfString(path.c_str());
    binding.attribute = attribute;
    binding.classID = classID;
    binding.customType = customType;
    binding.isPPtrCurve = pptr ? 1 : 0;
    return binding;
}

// All curves sampled except the constant position of "Bone5" (0, 0, 0 in both clips).
AnimationClip* MakeRoadClip(const char* name, bool withEuler)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(TypeOf<AnimationClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    clip->SetName(name);
    clip->SetLegacy(false);
    dynamic_array<GenericBinding>& bindings = clip->m_ClipBindingConstant.genericBindings;
    // The order of the bindings is also the order of the sample columns, and the constant binding
    // has to stay last for the count below.
    bindings.push_back(RoadBinding("Bone1", 4, kBindTransformPosition));
    // 14 is 10 plus rotation order 4, the order the test later finds in the animation set. Both
    // variants target Bone2, so the two clips rotate one transform in different ways.
    bindings.push_back(withEuler ? RoadBinding("Bone2", 4, kBindTransformEuler, 14)
                                 : RoadBinding("Bone2", 4, kBindTransformRotation));
    bindings.push_back(RoadBinding("Bone3", 4, kBindTransformScale));
    bindings.push_back(RoadBinding("Bone4", 1, ComputeCRC32OfString("m_IsActive")));
    bindings.push_back(RoadBinding("Bone4", 212, ComputeCRC32OfString("m_Sprite"), 0, true));
    bindings.push_back(RoadBinding("Bone5", 4, kBindTransformPosition));
    uint32_t sampled = 0;
    // Stops one short to leave out Bone5, whose values are constants. "Walk" gets 3 + 4 + 3 + 1 +
    // 1 = 12 floats; "Turn" has 11, as Euler angles take three and not four.
    for (size_t i = 0; i + 1 < bindings.size(); ++i)
        sampled += GenericBindingCurveCount(bindings[i]);
    ClipBlockAllocator& a = clip->GetClipAllocator();
    // Taken before the first Allocate; the parts made below are linked to each other with
    // SetOffset.
    a.Reserve(4096);
    auto* muscle = new (a.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    Clip* data = new (a.Allocate(sizeof(Clip), 4)) Clip();
    a.SetOffset(muscle->m_Clip, data);
    data->m_DenseClip.m_CurveCount = sampled;
    // A single frame, so the sample array holds exactly one float per sampled curve.
    data->m_DenseClip.m_FrameCount = 1;
    data->m_DenseClip.m_SampleRate = 30.0f;
    auto* samples = static_cast<float*>(a.Allocate(sizeof(float) * sampled, 4));
    for (uint32_t i = 0; i < sampled; ++i)
        samples[i] = 0.0f;
    data->m_DenseClip.m_SampleArray.count = sampled;
    a.SetOffset(data->m_DenseClip.m_SampleArray.data, samples);
    // The x, y and z of Bone5's position, the one binding left out of the samples.
    auto* constants = static_cast<float*>(a.Allocate(sizeof(float) * 3, 4));
    constants[0] = constants[1] = constants[2] = 0.0f;
    data->m_ConstantClip.data.count = 3;
    a.SetOffset(data->m_ConstantClip.data.data, constants);
    clip->SetMuscleClip(muscle, uint32_t(a.GetUsedSize()) + 256);
    return clip;
}

// Adds a real transform hierarchy to the director frames and the folder on disk.
class AnimatorBindingsRoadTest : public DirectorFrameTest, public LocalDiskFolder, protected TransformTestObjectOwner
{
protected:
    void SetUp() override
    {
        DirectorFrameTest::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-animatorroad-XXXXXX"));
        UseRealTransforms();
    }
    void TearDown() override
    {
        // Undoes SetUp from the end: the scene objects go while the director fixture they were
        // made under is still up.
        DeleteTestObjects();
        TearDownLocalDisk();
        DirectorFrameTest::TearDown();
    }
};

TEST_F(AnimatorBindingsRoadTest, LoadedClipsBindAndWriteAHierarchyInAFrame)
{
    AnimationClip* walk = MakeRoadClip("Walk", false);
    AnimationClip* turn = MakeRoadClip("Turn", true);
    DataFolderDescription description;
    description.assets = {walk, turn};
    ASSERT_TRUE(WriteDataFolder(m_Folder, description));
    // With the built clips gone, the ids below can only lead to the clips stored in the file.
    DestroyObjectChecked(walk, true);
    DestroyObjectChecked(turn, true);

    PathTablePersistentManager& manager = *GetPersistentManager();
    const std::string assets = std::string(m_Folder.c_str()) + "/sharedassets0.assets";
    // These are ids only; no clip is loaded yet. The identifiers follow the order of the assets,
    // so index 0 is "Walk" and index 1 is "Turn".
    const InstanceID ids[] = {manager.GetInstanceIDFromPathAndFileID(assets.c_str(), kFirstAssetLocalIdentifier),
                              manager.GetInstanceIDFromPathAndFileID(assets.c_str(), kFirstAssetLocalIdentifier + 1)};

    // root, Bone1 .. Bone29.
    std::vector<Transform*> bones{AddTransform(nullptr, "root")};
    // Each bone is a direct child of the root, and its index in the list equals the number in its
    // name.
    for (int i = 1; i < 30; ++i)
        bones.push_back(AddTransform(bones[0], ("Bone" + std::to_string(i)).c_str()));
    // Called on the root once the children are attached, so the whole hierarchy is there when it
    // awakes.
    bones[0]->AwakeFromLoad(kDidLoadFromCode);

    LabelAllocator allocator{kMemAnimation};
    ControllerConstant* controller = nullptr;
    // With a null controller the call gives no set, so there is nothing to destroy before the
    // variable is used again below.
    AnimationSetBindings* set = CreateAnimationSetBindingsFromClipList(controller, ids, 2, allocator);
    EXPECT_EQ(set, nullptr) << "a controller is needed";
    // Converting the PPtr to a pointer is what loads the clip from its instance id.
    AnimationClip* clips[] = {static_cast<AnimationClip*>(PPtr<AnimationClip>::FromInstanceID(ids[0])),
                              static_cast<AnimationClip*>(PPtr<AnimationClip>::FromInstanceID(ids[1]))};
    ASSERT_NE(clips[0], nullptr);
    ASSERT_NE(clips[1], nullptr);
    ASSERT_NE(clips[1]->GetMuscleClip(), nullptr);
    set = CreateAnimationSetBindingsForClips(clips, 2, allocator);
    // Bone1, Bone2, Bone3 and Bone5. Bone4 has only its active state and sprite, which are counted
    // as one float and one object reference.
    ASSERT_EQ(set->transformCount, 4u) << "the Euler and quaternion rotations merge";
    // Bone5 is left out, since both clips hold it at one constant value.
    EXPECT_EQ(set->animatedTransformCount, 3u);
    EXPECT_EQ(set->floatCount, 1u);
    EXPECT_EQ(set->pptrCount, 1u);
    // Clip 1 is "Turn", the one with Euler angles; 4 is what its custom type of 14 leaves after
    // the 10.
    EXPECT_EQ(set->animationSet->m_ClipConstant[1].m_EulerRotationOrder[0], 4);

    AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *bones[0], nullptr, nullptr, true, allocator);
    EXPECT_EQ(bindings->transformCount, 3u) << "Bone5 already holds its constant";
    // The scale curve on Bone3 brings the scale into the change flags.
    EXPECT_EQ(bindings->changeFlags, kAnimatedTransformChangesWithScale);
    EXPECT_NE(bindings->floatCurves[0].bindType, kUnbound);

    ValueArray* values = CreateValueArray(*bindings->controllerBindings->valueConstant, allocator);
    // Starts from the defaults, so a slot the test does not set, such as the active state, writes
    // back what the scene already has.
    ValueArrayCopy(*bindings->controllerBindings->defaultValues, *values);
    const float active = bones[4]->GetGameObject().IsActive() ? 1.0f : 0.0f;
    EXPECT_EQ(values->m_FloatValues[0], active) << "the default is the scene's active state";
    // Each kind of value has its own array, so index 0 is Bone1 in the positions, Bone2 in the
    // rotations and Bone3 in the scales.
    values->m_PositionValues[0] = float3(1.0f, 2.0f, 3.0f);
    // A quarter turn about y: the sine and cosine of 45 degrees are both 0.70710678.
    values->m_QuaternionValues[0] = float4(0.0f, 0.70710678f, 0.0f, 0.70710678f);
    values->m_ScaleValues[0] = float3(2.0f, 2.0f, 2.0f);
    // Creating the hierarchy may have set the flags, so they are cleared to make sure those seen
    // later come from the bindings.
    for (Transform* bone : bones)
        bone->SetHasChanged(false);
    Frame();
    WriteFloatBindings(*bindings, *values);
    WritePPtrBindings(*bindings, *values);
    WriteTransformBindings(*bindings, *values, nullptr);
    // Comes after the writes, as it passes on the changes they made below the root.
    DispatchAnimatedTransformChanges(*bones[0]);
    EXPECT_EQ(bones[1]->GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_NEAR(bones[2]->GetLocalRotation().y, 0.70710678f, 1e-6f);
    EXPECT_EQ(bones[3]->GetLocalScale(), Vector3f(2, 2, 2));
    // The written value was the default taken from the scene, so the object stays as it was.
    EXPECT_EQ(bones[4]->GetGameObject().IsActive() ? 1.0f : 0.0f, active);
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(bones[i]->GetHasChanged()) << "Bone" << i;
    EXPECT_FALSE(bones[5]->GetHasChanged()) << "not animated";

    // The bindings refer to the set they were made from, so the set is destroyed last.
    DestroyValueRecord(values, allocator);
    DestroyAnimatorGenericBindings(bindings, allocator);
    DestroyAnimationSetBindings(set, allocator);
}
} // namespace

// The animator bindings as the player reaches them: a child process writes a data folder with our
// builder ("level0" holds a 30-transform hierarchy with a mesh renderer on one of its bones; the
// shared assets hold two clips with position, rotation, Euler, scale, renderer property and
// material reference curves, the material they switch to and a generic avatar of the
// hierarchy), this process starts the engine from nothing, loads the first scene, takes the
// clips and the avatar through the persistent manager, builds the animation set and the generic
// bindings, evaluates the clips into one value array and writes it back inside a frame of the
// player loop, at the director stage where animators write, dispatching the changes once.
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Controller/ClipSampling.h"
#include "Runtime/Animation/Evaluation/ClipValues.h"
#include "Runtime/Animation/Human/Avatar.h"
#include "Runtime/Audio/LabelAllocator.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBinding.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/LiveTests/LiveSceneTestSupport.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Player/PlayerFileSystem.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/MeshBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace animator_bindings_live
{
namespace
{
constexpr const char* kAssembly = "Assembly - Animated.dll";
constexpr int kBoneCount = 29; // and the root: 30 transforms
// Assets of "sharedassets0.assets" in order from kFirstAssetLocalIdentifier.
enum : int64_t
{
    kMeshAsset,
    kRedMaterialAsset,
    kWalkAsset,
    kTurnAsset,
    kAvatarAsset,
};
// The renderer's game object: "Bone10", under "Bone1".
constexpr int kRendererBone = 10;
constexpr const char* kRendererPath = "Bone1/Bone10";
constexpr int32_t kMeshRendererClassID = 23;

std::string s_Root;
std::string s_Data;
core::string s_ScriptingDataFolder;
double s_Now = 0.0;

core::string ScriptingDataFolder()
{
    return s_ScriptingDataFolder;
}

// Bone1 .. Bone9 under the root, Bone<n> under Bone<n - 9> from Bone10 on.
std::string BonePath(int bone)
{
    return bone <= 9 ? "Bone" + std::to_string(bone) : BonePath(bone - 9) + "/Bone" + std::to_string(bone);
}

Vector3Curve VectorCurve(const std::string& path, Vector3f first, Vector3f last)
{
    Vector3Curve curve;
    curve.path = path.c_str();
    curve.curve.AddKey(AnimationCurveVec3::Keyframe(0.0f, first));
    curve.curve.AddKey(AnimationCurveVec3::Keyframe(0.5f, last));
    return curve;
}

FloatCurve RendererCurve(const char* attribute, float first, float last)
{
    FloatCurve curve;
    curve.path = kRendererPath;
    curve.classID = kMeshRendererClassID;
    curve.attribute = attribute;
    curve.curve.AddKey(AnimationCurve::Keyframe(0.0f, first));
    curve.curve.AddKey(AnimationCurve::Keyframe(0.5f, last));
    return curve;
}

AnimationClip* EmptyClip(const char* name)
{
    BuilderClipOptions options;
    options.rotationCurves = options.eulerCurves = options.positionCurves = options.scaleCurves = 0;
    options.floatCurves = options.pptrCurves = options.events = 0;
    options.muscleClip = false;
    options.sampleRate = 10.0f;
    return MakeBuilderClip(name, options);
}

// "Walk" moves Bone1, turns Bone2 by a quaternion, grows Bone3, tints the renderer and switches
// its material to "Red"; "Turn" holds Bone1 at (5, 5, 5), turns Bone2 by Euler angles and holds
// Bone6 at (2, 2, 2). Both hold Bone5 at scale (1, 1, 1), which the scene already has.
void AddClips(DataFolderDescription& description, Material& red)
{
    AnimationClip* walk = EmptyClip("Walk");
    walk->m_PositionCurves.push_back(VectorCurve("Bone1", Vector3f(0, 0, 0), Vector3f(1, 2, 3)));
    QuaternionCurve turn;
    turn.path = "Bone2";
    turn.curve.AddKey(AnimationCurveQuat::Keyframe(0.0f, Quaternionf(0, 0, 0, 1)));
    turn.curve.AddKey(AnimationCurveQuat::Keyframe(0.5f, Quaternionf(0, 0.70710678f, 0, 0.70710678f)));
    walk->m_RotationCurves.push_back(turn);
    walk->m_ScaleCurves.push_back(VectorCurve("Bone3", Vector3f(1, 1, 1), Vector3f(2, 2, 2)));
    walk->m_ScaleCurves.push_back(VectorCurve("Bone5", Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    walk->m_FloatCurves.push_back(RendererCurve("material._Color.r", 0.0f, 0.25f));
    walk->m_FloatCurves.push_back(RendererCurve("material._Color.g", 0.0f, 0.75f));
    PPtrCurve material;
    material.path = kRendererPath;
    material.classID = kMeshRendererClassID;
    material.attribute = "m_Materials.Array.data[0]";
    material.curve.push_back({0.0f, PPtr<Object>(&red)});
    walk->m_PPtrCurves.push_back(material);
    AddBuilderClipBindings(*walk);

    AnimationClip* turnClip = EmptyClip("Turn");
    turnClip->m_PositionCurves.push_back(VectorCurve("Bone1", Vector3f(5, 5, 5), Vector3f(5, 5, 5)));
    turnClip->m_EulerCurves.push_back(VectorCurve("Bone2", Vector3f(0, 0, 0), Vector3f(0, 90, 0)));
    turnClip->m_PositionCurves.push_back(VectorCurve("Bone6", Vector3f(2, 2, 2), Vector3f(2, 2, 2)));
    turnClip->m_ScaleCurves.push_back(VectorCurve("Bone5", Vector3f(1, 1, 1), Vector3f(1, 1, 1)));
    AddBuilderClipBindings(*turnClip);
    description.assets.push_back(walk);
    description.assets.push_back(turnClip);
}

int WriteFolder()
{
    EnsurePlayerClassesInitialized();
    FileSystem* fileSystem = NIMBO_NEW(FileSystem, kMemFile, MakeLocalHandler());
    SetFileSystem(fileSystem);
    s_ScriptingDataFolder = s_Data.c_str();
    SetScriptingDataFolderFunction(&ScriptingDataFolder);
    // The renderer's custom bindings shape the clips' generic bindings, as in a player.
    CreateAnimationModuleInterface();
    RegisterRendererAnimationBindings();

    DataFolderDescription description;
    description.scripting.enabled = true;
    description.scripting.runtimeLibrary = MONO_SHIM_PATH;
    description.scripting.corlib = MONO_CORLIB_PATH;
    description.scripting.engineAssembly = ENGINE_ASSEMBLY_PATH;
    description.scripting.gameAssemblies = {ANIMATED_ASSEMBLY_PATH};
    description.scripting.scripts = {{"Animated", "", kAssembly}};
    for (int bone = 1; bone <= kBoneCount; ++bone)
    {
        description.gameObjects.push_back(bone <= 9 ? Format(R"({"name": "Bone%d"})", bone)
                                                    : Format(R"({"name": "Bone%d", "parent": "Bone%d"})", bone, bone - 9));
    }
    description.describedComponents.push_back({0, R"({"class": "MeshFilter", "m_Mesh": "Quad"})", kRendererBone - 1});
    description.describedComponents.push_back({0, R"({"class": "MeshRenderer", "m_Materials": ["Green"]})", kRendererBone - 1});

    Mesh* mesh = MakeBuilderMesh("Quad");
    Material* red = Material::CreateMaterial(nullptr, 0);
    red->SetName("Red");
    description.assets = {mesh, red};
    AddClips(description, *red);
    description.assets.push_back(MakeBuilderAvatar("Rig", BuilderAvatarNodesOf(description, 0)));
    // The scene's material, without a shader as "Red" is, last: where a described material would be.
    Material* green = Material::CreateMaterial(nullptr, 0);
    green->SetName("Green");
    FastPropertyName color;
    color.Init("_Color");
    green->GetSavedProperties().m_Colors.insert_or_assign(color.index, ColorRGBAf(0, 1, 0, 1));
    description.assets.push_back(green);
    core::string error;
    if (!WriteDataFolder(s_Data.c_str(), description, &error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    return 0;
}

const ::testing::Environment* const s_Environment = AddLiveFileEnvironment(
    __FILE__, new ChildWrittenFolderEnvironment(TemporaryPath("nimbo-animator-bindings-XXXXXX"), &WriteFolder,
                                                s_Root, s_Data));

Transform* FindRoot()
{
    dynamic_array<Object*> transforms(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Transform>(), transforms);
    for (Object* object : transforms)
    {
        Transform* transform = static_cast<Transform*>(object);
        if (transform->GetParent() == nullptr && !transform->IsPersistent() &&
            std::string(transform->GetGameObject().GetName()) == "Root")
            return transform;
    }
    return nullptr;
}

Object* LoadAsset(int64_t asset)
{
    const InstanceID id = GetPersistentManager()->GetInstanceIDFromPathAndFileID(
        (s_Data + "/sharedassets0.assets").c_str(), kFirstAssetLocalIdentifier + asset);
    return PPtr<Object>::FromInstanceID(id);
}

// The clip's curves at time through its value mapping in the set, over what values holds (the
// undriven slots keep it); Euler curves become the rotation they describe.
void EvaluateClipInto(const AnimationSet& set, uint32_t clipIndex, float time, ValueArray& values,
                      RuntimeAllocator& allocator, const ValueArrayConstant& constant)
{
    const AnimationSet::Clip& record = set.m_ClipConstant[clipIndex];
    const Clip& clip = *record.m_Clip->GetMuscleClip()->m_Clip.Get();
    ClipMemory* memory = CreateClipMemory(clip, allocator);
    ClipOutput* output = CreateClipOutput(clip, allocator);
    EvaluateClip(clip, *memory, time, output->m_Values);
    ValueArray* previous = CreateValueArray(constant, allocator);
    ValueArrayCopy(values, *previous);
    ValueArrayMask* mask = CreateValueArrayMask(constant, allocator);
    ClipValuesToValueArray(*previous, output->m_Values, record, sizeof(int32_t), values, *mask, false);
    for (uint32_t i = 0; i < values.m_QuaternionValues.size(); ++i)
    {
        const uint16_t c = record.m_EulerIndex[i];
        if (c == kAnimationSetNoCurve || c + 3u > output->m_Count)
            continue;
        const float toRadians = float(M_PI) / 180.0f;
        const float* v = output->m_Values + c;
        const Quaternionf q = EulerToQuaternion(Vector3f(v[0] * toRadians, v[1] * toRadians, v[2] * toRadians),
                                                RotationOrder(record.m_EulerRotationOrder[i]));
        values.m_QuaternionValues[i] = float4(q.x, q.y, q.z, q.w);
    }
    DestroyValueRecord(mask, allocator);
    DestroyValueRecord(previous, allocator);
    DestroyClipOutput(output, allocator);
    DestroyClipMemory(memory, allocator);
}

// Constant transform bindings are never sampled: the written ones take the set's constant.
void ApplyWrittenConstants(const AnimationSetBindings& set, uint32_t written, ValueArray& values)
{
    uint32_t positions = 0, rotations = 0, scales = 0, offset = 0;
    for (uint32_t i = 0; i < written; ++i)
    {
        const uint32_t code = set.transformBindings[i].attribute;
        uint32_t& index = code == kBindTransformPosition ? positions : code == kBindTransformScale ? scales : rotations;
        if (i >= set.animatedTransformCount)
        {
            const float* v = set.constantValues + offset;
            if (code == kBindTransformPosition)
                values.m_PositionValues[index] = float3(v[0], v[1], v[2]);
            else if (code == kBindTransformScale)
                values.m_ScaleValues[index] = float3(v[0], v[1], v[2]);
            else if (code == kBindTransformRotation)
                values.m_QuaternionValues[index] = float4(v[0], v[1], v[2], v[3]);
            offset += code == kBindTransformRotation ? 4 : 3;
        }
        ++index;
    }
}

// What the write at the animators' director stage saw.
struct StageWrite
{
    AnimatorGenericBindings* bindings = nullptr;
    ValueArray* values = nullptr;
    Transform* root = nullptr;
    MeshRenderer* renderer = nullptr;
    PlayerLoopHook directorStage = nullptr;
    int writes = 0;
    std::vector<bool> changed;
    bool rendererToldBeforeDispatch = false;
    bool rendererToldAfterDispatch = false;
};
StageWrite s_Stage;

// Director stage 4 (after the legacy animation update), then the write as an animator's write
// pass and its main-thread part do it: floats, object references, transforms, one dispatch.
void WriteAtAnimatorStage()
{
    if (s_Stage.directorStage != nullptr)
        s_Stage.directorStage();
    ++s_Stage.writes;
    WriteFloatBindings(*s_Stage.bindings, *s_Stage.values);
    WritePPtrBindings(*s_Stage.bindings, *s_Stage.values);
    WriteTransformBindings(*s_Stage.bindings, *s_Stage.values, nullptr);
    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPathHashes(*s_Stage.root, paths, nullptr, false);
    for (const TransformPathEntry& entry : paths)
        s_Stage.changed.push_back(entry.transform->GetHasChanged());
    // The renderer hears of its transform's change through "OnTransformChanged" only.
    s_Stage.rendererToldBeforeDispatch = s_Stage.renderer->IsTransformDirty();
    DispatchAnimatedTransformChanges(*s_Stage.root);
    s_Stage.rendererToldAfterDispatch = s_Stage.renderer->IsTransformDirty();
}

class AnimatorBindingsLive : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        SetLocalFileSystemHandlerFactory(&MakeLocalHandler);
        GetEngineStartupHooks().createScreenManager = [] { SetScreenManagerForTests(new HeadlessScreen); };
        SetTimeManagerRealtime({[] { return s_Now; }, [](double) {}});
        InitializeRuntime();
        s_ScriptingDataFolder = s_Data.c_str();
        SetScriptingDataFolderFunction(&ScriptingDataFolder);
        const core::string base = s_Data.c_str();
        testing::internal::CaptureStdout();
        s_Started = LoadScriptingRuntime({base + "/Managed", base + "/Mono"}, base + "/Mono/etc",
                                         base + "/Mono/mono.dll") &&
                    PlayerInitEngineNoGraphics(base, base) && PlayerInitEngineGraphics(0) &&
                    StartFirstScene(false) == nullptr;
        s_Console = testing::internal::GetCapturedStdout();
    }
    void SetUp() override { ASSERT_TRUE(s_Started) << s_Console; }
    void Frame()
    {
        s_Now += 0.02;
        PlayerLoop();
    }

    static bool s_Started;
    static std::string s_Console;
};
bool AnimatorBindingsLive::s_Started = false;
std::string AnimatorBindingsLive::s_Console;

TEST_F(AnimatorBindingsLive, LoadedClipsAndAvatarBindTheSceneAndOneFrameWritesTheEvaluatedValues)
{
    Transform* root = FindRoot();
    ASSERT_NE(root, nullptr);
    dynamic_array<TransformPathEntry> paths(kMemTempAlloc);
    CollectTransformPathHashes(*root, paths, nullptr, false);
    ASSERT_EQ(paths.size(), size_t(kBoneCount + 1));
    auto boneAt = [&](int bone) -> Transform*
    {
        const uint32_t hash = ComputeCRC32OfString(BonePath(bone).c_str());
        for (const TransformPathEntry& entry : paths)
            if (entry.pathHash == hash)
                return entry.transform;
        return nullptr;
    };
    for (int bone = 1; bone <= kBoneCount; ++bone)
        ASSERT_NE(boneAt(bone), nullptr) << BonePath(bone);
    MeshRenderer* renderer = static_cast<MeshRenderer*>(
        boneAt(kRendererBone)->GetGameObject().QueryComponentByType(*TypeOf<MeshRenderer>()));
    ASSERT_NE(renderer, nullptr);
    const InstanceID green = renderer->GetMaterial(0).GetInstanceID();
    ASSERT_NE(green, 0);

    // The clips and the avatar come from their file when first asked for.
    Object* walkObject = LoadAsset(kWalkAsset);
    Object* turnObject = LoadAsset(kTurnAsset);
    Object* avatarObject = LoadAsset(kAvatarAsset);
    Object* red = LoadAsset(kRedMaterialAsset);
    ASSERT_NE(walkObject, nullptr);
    ASSERT_NE(turnObject, nullptr);
    ASSERT_NE(red, nullptr);
    ASSERT_NE(avatarObject, nullptr);
    ASSERT_TRUE(avatarObject->IsDerivedFrom(*TypeOf<Avatar>()));
    const Avatar& avatar = *static_cast<Avatar*>(avatarObject);
    ASSERT_TRUE(avatar.IsValid());
    EXPECT_FALSE(avatar.IsHuman());
    const AvatarConstant& constant = *avatar.GetConstant();
    const Skeleton& skeleton = *constant.m_AvatarSkeleton.Get();
    ASSERT_EQ(skeleton.m_Count, uint32_t(kBoneCount + 1));
    EXPECT_EQ(avatar.GetPathTable().size(), size_t(kBoneCount + 1));
    EXPECT_EQ(avatar.GetPathTable().at(ComputeCRC32OfString(kRendererPath)), kRendererPath);
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        EXPECT_EQ(skeleton.m_ID[i], paths[i].pathHash) << "node " << i << " is the hierarchy's transform in pre-order";

    LabelAllocator allocator{kMemAnimation};
    AnimationClip* clips[] = {static_cast<AnimationClip*>(walkObject), static_cast<AnimationClip*>(turnObject)};
    ASSERT_NE(clips[0]->GetMuscleClip(), nullptr);
    ASSERT_NE(clips[1]->GetMuscleClip(), nullptr);
    AvatarTransformBindings* skeletonBindings = CreateAvatarTransformBindings(*root, constant, allocator);
    EXPECT_EQ(skeletonBindings->boundFlags, 0u) << "a generic avatar drives no skeleton transform";
    AnimationSetBindings* set = CreateAnimationSetBindingsForClips(clips, 2, allocator);
    ASSERT_NE(set, nullptr);
    // Bone1 position, Bone2 rotation (quaternion and Euler merged) and Bone3 scale vary; Bone6's
    // position and Bone5's scale are constant.
    EXPECT_EQ(set->transformCount, 5u);
    EXPECT_EQ(set->animatedTransformCount, 3u);
    EXPECT_EQ(set->floatCount, 2u);
    EXPECT_EQ(set->pptrCount, 1u);
    EXPECT_EQ(set->animationSet->m_ClipConstant[1].m_EulerRotationOrder[0], kOrderDefault);

    AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*set, *root, &constant, nullptr, true, allocator);
    ASSERT_NE(bindings, nullptr);
    EXPECT_EQ(bindings->transformCount, 4u) << "Bone5 already holds its scale";
    EXPECT_FALSE(bindings->allConstantsSkipped);
    EXPECT_EQ(bindings->changeFlags, kAnimatedTransformChangesWithScale);
    for (uint32_t i = 0; i < bindings->floatCount; ++i)
        EXPECT_EQ(bindings->floatCurves[i].targetObject, renderer);
    EXPECT_EQ(bindings->pptrCurves[0].targetObject, renderer);
    // The avatar's nodes know their values: Bone1's position is one of the written ones.
    const ControllerBindingMemory& memory = *bindings->controllerBindings;
    ASSERT_EQ(memory.skeletonNodeCount, skeleton.m_Count);
    int bone1Node = -1;
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        if (skeleton.m_ID[i] == ComputeCRC32OfString("Bone1"))
            bone1Node = int(i);
    ASSERT_NE(bone1Node, -1);
    EXPECT_NE(memory.skeletonValueIndices[bone1Node].position, -1);
    EXPECT_EQ(memory.skeletonValueIndices[bone1Node].rotation, -1);

    // Walk at its end, then Turn over it where Turn drives a value.
    const ValueArrayConstant& layout = *memory.valueConstant;
    ValueArray* values = CreateValueArray(layout, allocator);
    ValueArrayCopy(*memory.defaultValues, *values);
    EXPECT_EQ(values->m_IntValues[0], green) << "the default is the scene's material";
    EvaluateClipInto(*set->animationSet, 0, 0.5f, *values, allocator, layout);
    EvaluateClipInto(*set->animationSet, 1, 0.5f, *values, allocator, layout);
    ApplyWrittenConstants(*set, bindings->transformCount, *values);

    for (const TransformPathEntry& entry : paths)
        entry.transform->SetHasChanged(false);
    renderer->ClearDirtyBytes();
    s_Stage = StageWrite();
    s_Stage.bindings = bindings;
    s_Stage.values = values;
    s_Stage.root = root;
    s_Stage.renderer = renderer;
    // Director stage 4: slot 56 of the loop.
    PlayerLoopHook& slot = GetPlayerLoopHooks()[56];
    s_Stage.directorStage = slot;
    slot = &WriteAtAnimatorStage;
    Frame();
    slot = s_Stage.directorStage;
    ASSERT_EQ(s_Stage.writes, 1);

    EXPECT_EQ(boneAt(1)->GetLocalPosition(), Vector3f(5, 5, 5)) << "Turn's constant over Walk";
    const Quaternionf turned = boneAt(2)->GetLocalRotation();
    EXPECT_NEAR(turned.y, 0.70710678f, 1e-5f) << "Turn's Euler angles, 90 degrees about y";
    EXPECT_NEAR(turned.w, 0.70710678f, 1e-5f);
    EXPECT_EQ(boneAt(3)->GetLocalScale(), Vector3f(2, 2, 2));
    EXPECT_EQ(boneAt(6)->GetLocalPosition(), Vector3f(2, 2, 2)) << "a constant that differs from the scene";
    EXPECT_EQ(boneAt(5)->GetLocalScale(), Vector3f(1, 1, 1));
    EXPECT_EQ(boneAt(kRendererBone)->GetPosition(), Vector3f(5, 5, 5)) << "the world placement follows its parent";

    FastPropertyName color;
    color.Init("_Color");
    const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
    ASSERT_NE(sheet, nullptr);
    const int index = sheet->FindVector(color);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet->GetVector(index).x, 0.25f);
    EXPECT_EQ(sheet->GetVector(index).y, 0.75f);
    EXPECT_EQ(renderer->GetMaterial(0).GetInstanceID(), red->GetInstanceID());

    // The writes changed the written transforms and their descendants and nothing else, and told
    // nobody; the one dispatch told the renderer under Bone1.
    EXPECT_FALSE(s_Stage.rendererToldBeforeDispatch);
    EXPECT_TRUE(s_Stage.rendererToldAfterDispatch);
    ASSERT_EQ(s_Stage.changed.size(), paths.size());
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Transform* t = paths[i].transform;
        bool moved = false;
        for (Transform* a = t; a != nullptr && a != root; a = a->GetParent())
            for (int bone : {1, 2, 3, 6})
                moved = moved || a == boneAt(bone);
        EXPECT_EQ(s_Stage.changed[i], moved) << t->GetGameObject().GetName();
    }

    DestroyValueRecord(values, allocator);
    DestroyAnimatorGenericBindings(bindings, allocator);
    DestroyAnimationSetBindings(set, allocator);
    DestroyAvatarTransformBindings(skeletonBindings, allocator);
}
} // namespace
} // namespace animator_bindings_live

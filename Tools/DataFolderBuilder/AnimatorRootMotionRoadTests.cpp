// Root motion on the player's path: the builder writes "level0" whose root holds an Animator with
// a generic avatar and a controller whose "Idle" state plays a clip that walks the root forward
// (its motion curve MotionT.z goes from 0 to 1 over a second); the scene is loaded through the
// scene manager and the persistent manager. Each step advances the Animator's controller, runs its
// state step and then its root motion application, as the batched update does: the results are
// computed whatever the settings, and the move goes to "OnAnimatorMove", to the physics bodies
// through "OnAnimatorMoveBuiltin", or to the Transform.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Blobs/AvatarConstantTestSupport.h"
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "Runtime/Animation/Evaluation/AvatarEvaluationTestSupport.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Director/DirectorTestSupport.h"
#include "Runtime/Loading/LoadOperations.h"
#include "Runtime/Loading/PreloadManager.h"
#include "Runtime/Loading/SceneManager.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/PhysicsAnimatorMoveTestSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Tools/DataFolderBuilder/SceneRoadTestSupport.h"
#include "Tools/DataFolderBuilder/AnimatorControllerBuilder.h"
#include "Tools/DataFolderBuilder/AvatarAssetBuilder.h"
#include "Tools/DataFolderBuilder/ClipBuilder.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// AddToActor creates the component by this number and casts the result without a check, so the
// registration and the AddToActor calls have to share this one constant.
constexpr int32_t kMoveReceiverClassID = 5253;
// Seconds per step. At one unit per second a step walks 0.02 units, or 0.04 under a root scale of
// 2. The longest hand-stepped test plays 0.2 seconds, so the one-second clip never reaches its
// end.
constexpr float kRootMotionStep = 0.02f;

// A component with an "OnAnimatorMove" handler, as a script that takes over the root motion.
class MoveReceiver : public Component
{
public:
    MoveReceiver(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void InitializeClass()
    {
        // The callback is tied to this class's type record, which is what makes the static_cast of
        // the receiver below hold.
        GetMessageHandler().RegisterMessageCallback(
            s_TypeRecord, kOnAnimatorMove,
            [](Object* receiver, int, MessageData&)
            {
                MoveReceiver& self = *static_cast<MoveReceiver*>(receiver);
                ++self.calls;
                if (self.onMove)
                    self.onMove();
            },
            nullptr);
    }
    int calls = 0;
    // Runs inside the message, so while the Animator is in the middle of its root motion
    // application. It may stay empty; the call is counted either way. The tests put in lambdas
    // that capture locals by reference, so no step may follow once those locals are gone.
    std::function<void()> onMove;
    static inline TypeRecord s_TypeRecord{};
};

void RegisterRootMotionRoadClasses()
{
    RegisterPhysicsAnimatorMoveTestClasses();
    RegisterClassOfType<MoveReceiver>(&Component::s_TypeRecord, "", kMoveReceiverClassID, false, 0, "MoveReceiver");
}
// The comma expression calls the registrar during static initialisation and then yields true, so
// the classes are on the list before any fixture's SetUp runs. SetUp asserts the flag, which also
// keeps it in use.
const bool s_RootMotionClassesAdded = (AddClassListRegistrar(&RegisterRootMotionRoadClasses), true);

// Tests either load the one written Animator with WriteAndLoad and drive it by hand through Step,
// or build their own actors and run the inherited Frame. The two ways share nothing but the
// set-up: m_Transform and m_Time only have a meaning for the first.
class AnimatorRootMotionRoadTest : public DirectorFrameTest, public LocalDiskFolder
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s_RootMotionClassesAdded);
        DirectorFrameTest::SetUp();
        SetUpLocalDisk(TemporaryPath("nimbo-rootmotionroad-XXXXXX"));
    }
    void TearDown() override
    {
        // The order matters: the scene was loaded from files in the temporary folder and that
        // folder may still be the current directory, so scenes go first, then the directory is
        // restored, and only then is the folder removed.
        UnloadEveryScene();
        // Empty when WriteAndLoad was not called or stopped at a failed write; the directory was
        // then never changed.
        if (!m_PreviousDirectory.empty())
            SetCurrentDirectoryPath(m_PreviousDirectory);
        TearDownLocalDisk();
        DirectorFrameTest::TearDown();
    }

    // Writes the folder and loads its scene; the loaded Animator, or null.
    // Without an avatar given, a generic one of the root.
    Animator* WriteAndLoad(bool applyRootMotion, float speed = 1.0f, Avatar* avatar = nullptr, bool rootCurve = false)
    {
        DataFolderDescription description;
        AnimationClip* walk = MakeBuilderWalkClip("Walk", speed, rootCurve);
        // The controller refers to the clip by instance id, so the clip has to exist before it.
        AnimatorController* controller = MakeBuilderAnimatorController("Walker", {walk->GetInstanceID()});
        if (avatar == nullptr)
            avatar = MakeBuilderAvatar("Rig", BuilderAvatarNodesOf(description, 0));
        description.assets = {walk, controller, avatar};
        // The component finds its assets by name. The avatar's name is taken from the object, so a
        // caller's own avatar works too, while "Walker" has to match the name given to the
        // controller above.
        description.describedComponents = {
            {0, Format(R"({"class": "Animator", "m_Avatar": "%s", "m_Controller": "Walker", "m_ApplyRootMotion": %s})",
                       avatar->GetName(), applyRootMotion ? "true" : "false")}};
        const bool written = WriteDataFolder(m_Folder, description);
        // The live originals go whether or not the write succeeded, so what the loaded Animator
        // uses can only come from the files. This includes an avatar passed in by the caller, who
        // must not touch it after this call.
        for (Object* object : std::vector<Object*>{walk, controller, avatar})
            DeleteObjectImmediate(object);
        EXPECT_TRUE(written);
        if (!written)
            return nullptr;
        // Remembered right before the change, because TearDown takes a non-empty string as the
        // sign that there is a directory to go back to. The file names passed to the load below
        // are relative and need the folder to be the current one.
        m_PreviousDirectory = GetCurrentDirectoryPath();
        SetCurrentDirectoryPath(m_Folder);
        Scene* scene = GetSceneManager()->LoadSceneByFilesBlocking("Assets/Main.nimbo", "level0",
                                                                   "sharedassets0.assets", 0, kLoadSceneFirstScene);
        EXPECT_NE(scene, nullptr);
        dynamic_array<Object*> animators(kMemTempAlloc);
        Object::FindObjectsOfType(Animator::s_TypeRecord, animators);
        // Exactly one Animator is expected. None or several give null, which the tests assert on,
        // rather than an arbitrary pick.
        Animator* animator = animators.size() == 1 ? static_cast<Animator*>(animators[0]) : nullptr;
        if (animator != nullptr)
        {
            m_Transform = static_cast<Transform*>(animator->GetGameObject().FindTransform());
            EXPECT_TRUE(animator->IsInitialized());
            // A generic avatar shows in its evaluation constant that root motion was found; a
            // humanoid one passes by being human. A failure here is recorded but the Animator is
            // still returned.
            EXPECT_TRUE(animator->GetEvaluationConstant().m_GenericRootMotion || animator->IsHuman())
                << "the clip has motion curves";
        }
        return animator;
    }

    // One step of the batched update for this Animator: its controller advanced by delta, the
    // state step, then the root motion application.
    void Step(Animator& animator, float delta = kRootMotionStep)
    {
        AnimatorControllerPlayable* playable = animator.GetOwnControllerPlayable();
        // A failed assertion leaves only Step, not the test that called it; the test's own
        // expectations then fail as well.
        ASSERT_NE(playable, nullptr);
        FrameData frame;
        // The frame spans exactly delta and starts where the last one ended: the third step of
        // 0.02 runs from 0.04 to 0.06. A delta of 0 gives a frame whose two times are equal.
        frame.previousTime = m_Time;
        m_Time += delta;
        frame.time = m_Time;
        // The controller and the state step have to cover the same span, as the tests compare
        // velocities with the distance of a step. The application comes last because it hands out
        // what the state step computed.
        playable->PrepareController(frame, nullptr, true);
        animator.StateStep(delta);
        animator.ApplyRootMotion();
    }

    // The cast is not checked, so T and classID must name the same class. It needs only the
    // Animator's GameObject and therefore also serves actors that were not loaded from a file.
    template <typename T>
    T* AddToActor(Animator& animator, int32_t classID)
    {
        return static_cast<T*>(AddComponentUnchecked(animator.GetGameObject(), classID));
    }

    core::string m_PreviousDirectory;
    // Not owned: it belongs to the loaded scene and is valid until that is unloaded. Null until
    // WriteAndLoad has found its Animator.
    Transform* m_Transform = nullptr;
    // Seconds played so far, carried from one Step to the next so that the clip goes on instead of
    // starting over.
    double m_Time = 0.0;
};

TEST_F(AnimatorRootMotionRoadTest, TheResultsAreComputedAndTheTransformMovesOnlyWhenRootMotionIsApplied)
{
    Animator* animator = WriteAndLoad(false);
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(m_Transform, nullptr);
    // The x of 1 is a coordinate the walk along z must leave alone, and the scale of 2 tells a
    // scaled move from an unscaled one.
    m_Transform->SetPosition(Vector3f(1, 0, 0));
    m_Transform->SetLocalScale(Vector3f(2, 2, 2));
    for (int i = 0; i < 5; ++i)
        Step(*animator);
    EXPECT_NEAR(animator->GetVelocity().z, 2.0f, 1e-3f) << "one unit per second under a root scale of 2";
    // The delta is that of the last step alone: 2 * 0.02 = 0.04, not the 0.2 of all five steps.
    EXPECT_NEAR(animator->GetDeltaPosition().z, 2.0f * kRootMotionStep, 1e-4f);
    EXPECT_EQ(animator->GetDeltaPosition().x, 0.0f);
    EXPECT_EQ(animator->GetAngularVelocity().y, 0.0f);
    EXPECT_EQ(m_Transform->GetPosition().z, 0.0f) << "not applied: the Transform stays";
    EXPECT_EQ(animator->GetRootPosition().x, 1.0f) << "the avatar root follows the Transform";
    EXPECT_EQ(animator->GetRootPosition().z, 0.0f);
    EXPECT_FALSE(animator->IsApplyingRootMotion());

    // Applied: each step moves the Transform by the step's delta.
    animator->SetApplyRootMotion(true);
    // Summing the reported deltas allows a tight comparison with the Transform in every step. That
    // the sum is also the right distance, 5 * 2 * 0.02 = 0.2, is checked after the loop with more
    // tolerance. It may start at 0 because the steps before left z untouched.
    float moved = 0.0f;
    for (int i = 0; i < 5; ++i)
    {
        Step(*animator);
        moved += animator->GetDeltaPosition().z;
        EXPECT_NEAR(m_Transform->GetPosition().z, moved, 1e-5f) << i;
    }
    EXPECT_NEAR(moved, 5 * 2.0f * kRootMotionStep, 1e-3f);
    EXPECT_EQ(m_Transform->GetPosition().x, 1.0f);
    EXPECT_EQ(animator->GetRootPosition().z, m_Transform->GetPosition().z);
    // The pivot of a generic avatar is the avatar root itself.
    EXPECT_NEAR(animator->GetPivotPosition().x, 1.0f, 1e-6f);

    // A step of no time: no velocities, and the Transform keeps its place.
    const Vector3f before = m_Transform->GetPosition();
    // A velocity is a distance over a time, so a step of no time is the case that could yield
    // infinities or NaN; exact zeros are asked for instead.
    Step(*animator, 0.0f);
    EXPECT_EQ(animator->GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(animator->GetAngularVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(animator->GetDeltaPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(m_Transform->GetPosition(), before);

    // Outside the application the built-in move does nothing.
    m_Transform->SetPosition(Vector3f(5, 5, 5));
    // The root is set to a place other than the Transform's, so a built-in move that did act would
    // be seen.
    animator->SetRootPosition(Vector3f(0, 0, 0));
    animator->ApplyBuiltinRootMotion();
    EXPECT_EQ(m_Transform->GetPosition(), Vector3f(5, 5, 5));
}

TEST_F(AnimatorRootMotionRoadTest, RootCurvesMoveTheTransformOnlyWhileRootMotionIsNotApplied)
{
    // The clip now also carries a curve that places the root itself, along x, while the walk goes
    // along z. The two axes tell which of the two moved the Transform.
    Animator* animator = WriteAndLoad(false, 1.0f, nullptr, true);
    ASSERT_NE(animator, nullptr);
    EXPECT_TRUE(animator->IsRootPositionOrRotationControlledByCurves());
    for (int i = 0; i < 5; ++i)
        Step(*animator);
    // The curve runs at 3 units per second: after five steps, 0.1 seconds, x is 0.3.
    EXPECT_NEAR(m_Transform->GetLocalPosition().x, 3.0f * 5 * kRootMotionStep, 1e-4f) << "the curve's place";
    EXPECT_EQ(m_Transform->GetLocalPosition().z, 0.0f);
    EXPECT_EQ(animator->GetRootPosition().x, m_Transform->GetPosition().x) << "the avatar root follows";

    animator->SetApplyRootMotion(true);
    const float x = m_Transform->GetLocalPosition().x;
    Step(*animator);
    // At 0.12 seconds the curve stands at 0.36, but x keeps the 0.3 of the step before. In the
    // same step z gains the walk's 0.02.
    EXPECT_EQ(m_Transform->GetLocalPosition().x, x) << "the curve no longer places the root";
    EXPECT_NEAR(m_Transform->GetLocalPosition().z, kRootMotionStep, 1e-4f) << "root motion moves it";
}

TEST_F(AnimatorRootMotionRoadTest, ZeroVelocitiesLeaveTheTransformWhereAScriptPutIt)
{
    // A speed of 0 keeps the motion curves in the clip but gives them nothing to move, so root
    // motion is applied with zero velocities.
    Animator* animator = WriteAndLoad(true, 0.0f);
    ASSERT_NE(animator, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        // Between steps a script moves the Transform: a clip that does not move leaves it there.
        m_Transform->SetPosition(Vector3f(float(i), 0, 3));
        // Each round starts from another x, so a root position left over from the step before
        // would show up as a wrong place. The comparison is exact: not even rounding may disturb
        // the script's position.
        Step(*animator);
        EXPECT_EQ(animator->GetVelocity(), Vector3f(0, 0, 0));
        EXPECT_EQ(m_Transform->GetPosition(), Vector3f(float(i), 0, 3));
    }
}

TEST_F(AnimatorRootMotionRoadTest, AnOnAnimatorMoveReceiverTakesOverTheMoveAndMayApplyTheBuiltInOne)
{
    Animator* animator = WriteAndLoad(true);
    ASSERT_NE(animator, nullptr);
    MoveReceiver* receiver = AddToActor<MoveReceiver>(*animator, kMoveReceiverClassID);
    ASSERT_NE(receiver, nullptr);
    bool applying = false;
    // Starts with every bit set, as applying starts false, so that both checks below fail if the
    // handler never ran.
    uint32_t restricted = ~0u;
    receiver->onMove = [&]
    {
        applying = animator->IsApplyingRootMotion();
        restricted = GetRestrictedOperations();
    };
    for (int i = 0; i < 3; ++i)
        Step(*animator);
    EXPECT_EQ(receiver->calls, 3);
    EXPECT_TRUE(applying);
    EXPECT_EQ(restricted & kRestrictComponentDestroyImmediate, 0u) << "a receiver may destroy at once";
    EXPECT_GT(animator->GetDeltaPosition().z, 0.0f);
    EXPECT_EQ(m_Transform->GetPosition().z, 0.0f) << "the receiver handled the move";

    // From here on the receiver asks for the default move itself, which works only because it is
    // called during the application.
    receiver->onMove = [&] { animator->ApplyBuiltinRootMotion(); };
    Step(*animator);
    // The Transform has moved by this one step, about 0.02, and not by the 0.08 of all four: moves
    // that the receiver did not apply are dropped and not saved up.
    EXPECT_NEAR(m_Transform->GetPosition().z, animator->GetDeltaPosition().z, 1e-6f) << "applied from the receiver";
    EXPECT_EQ(receiver->calls, 4);
}

TEST_F(AnimatorRootMotionRoadTest, APhysicsBodyThatHandlesTheBuiltInMoveKeepsTheTransformStill)
{
    Animator* animator = WriteAndLoad(true);
    ASSERT_NE(animator, nullptr);
    // A quarter turn about y, which points the root's z axis along world x. The walk must
    // therefore show up in x, and the clip's own direction alone would give a wrong result.
    m_Transform->SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    RecordingRigidbody* body = AddToActor<RecordingRigidbody>(*animator, kRecordingRigidbodyClassID);
    ASSERT_NE(body, nullptr);
    Step(*animator);
    // Fatal, because the next line reads the first record.
    ASSERT_EQ(body->received.size(), 1u);
    // The reference points into the body's list, which the next Step may grow, so the record is
    // read only before that.
    const RootMotionData& record = body->received[0];
    EXPECT_FALSE(record.didApply) << "sent unhandled";
    EXPECT_EQ(record.deltaPosition, animator->GetDeltaPosition());
    EXPECT_NEAR(record.deltaPosition.x, kRootMotionStep, 1e-4f) << "the walk along the root's turned z";
    // The walk does not turn, so the target rotation is still the quarter turn set above.
    EXPECT_NEAR(record.targetRotation.y, 0.70710678f, 1e-6f);
    EXPECT_EQ(record.gravityWeight, animator->GetGravityWeight());
    EXPECT_EQ(m_Transform->GetPosition(), Vector3f(0, 0, 0)) << "the body took the move";

    // Without a physics body the rigid body leaves the record: the Transform moves.
    body->hasPhysicsBody = false;
    Step(*animator);
    // Only the second step shows in the Transform; the first one's delta went to the body and is
    // not made up for.
    EXPECT_NEAR(m_Transform->GetPosition().x, animator->GetDeltaPosition().x, 1e-6f);
    EXPECT_GT(m_Transform->GetPosition().x, 0.0f);
}

TEST_F(AnimatorRootMotionRoadTest, ACharacterControllerHandlesTheBuiltInMoveWhileEnabled)
{
    Animator* animator = WriteAndLoad(true);
    ASSERT_NE(animator, nullptr);
    RecordingCharacterController* controller =
        AddToActor<RecordingCharacterController>(*animator, kRecordingCharacterControllerClassID);
    ASSERT_NE(controller, nullptr);
    Step(*animator);
    EXPECT_EQ(controller->received.size(), 1u);
    EXPECT_EQ(m_Transform->GetPosition().z, 0.0f);
    controller->SetEnabled(false);
    Step(*animator);
    // The disabled controller is still sent the record, hence the second entry, but does not claim
    // it, so the Animator moves the Transform itself.
    EXPECT_EQ(controller->received.size(), 2u);
    EXPECT_GT(m_Transform->GetPosition().z, 0.0f) << "a disabled controller leaves the move to the Animator";
}

TEST_F(AnimatorRootMotionRoadTest, ARigidbody2DHandlesTheBuiltInMoveUnlessItIsStatic)
{
    // The 2D module as engine start-up makes it, unless it runs already.
    const bool madeManager = GetPhysics2DModule() == nullptr;
    if (madeManager)
        CreatePhysics2DManager();
    if (Physics2DGlobalState* state = GetPhysics2DGlobalState())
        state->manager = static_cast<Physics2DManager*>(GetPhysics2DModule());
    Animator* animator = WriteAndLoad(true);
    ASSERT_NE(animator, nullptr);
    auto* body = AddToActor<Rigidbody2D>(*animator, Rigidbody2D::s_TypeRecord.persistentTypeID);
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->GetBody(), nullptr) << "a body in the 2D world";
    const struct
    {
        int32_t type;
        bool handles;
    } cases[] = {{Rigidbody2D::kKinematic, true}, {Rigidbody2D::kDynamic, true}, {Rigidbody2D::kStatic, false}};
    for (const auto& c : cases)
    {
        body->SetBodyType(c.type);
        // Every case starts again from z 0, which is what the check below compares with.
        m_Transform->SetPosition(Vector3f(0, 0, 0));
        Step(*animator);
        // Without a delta a z of 0 would say nothing about who took the move.
        ASSERT_GT(animator->GetDeltaPosition().z, 0.0f) << c.type;
        // Both sides are truth values: for the kinematic and the dynamic body z has to stay
        // exactly 0, for the static one it must not.
        EXPECT_EQ(m_Transform->GetPosition().z == 0.0f, c.handles) << c.type;
    }
    // The actor goes first, while the 2D world that holds its body still exists.
    DestroyObjectChecked(&animator->GetGameObject(), true);
    if (madeManager)
        DestroyPhysics2DManager();
}

// Root curves through batched frames: with no event or behaviour message to come, the state job
// of an Animator alone in its hierarchy stores them and its main-thread step only dispatches them;
// one nested in another's hierarchy (and that one), one applying root motion and one whose move a
// receiver takes over leave them to the main thread. Both give a root the same place, the avatar
// root follows, and nothing depends on the workers.
TEST_F(AnimatorRootMotionRoadTest, RootCurvesStoredByTheStateJobsMatchTheMainThreadsWhateverTheWorkers)
{
    constexpr int kChain = 3; // the root, N1 and N1/N2
    BuilderClipOptions options;
    // One rotation and one position curve for each node of the chain, and no others.
    options.rotationCurves = options.positionCurves = kChain;
    options.eulerCurves = options.scaleCurves = options.floatCurves = options.pptrCurves = 0;
    // Events would send the root curves of every actor to the main thread and leave the state jobs
    // nothing to store.
    options.events = 0;
    options.keysPerCurve = 11;
    options.wrapMode = kWrapModeLoop;
    options.muscleClip = false;
    std::vector<InstanceID> clipIds;
    std::vector<Object*> assets;
    for (const char* name : {"Idle", "Move"})
    {
        AnimationClip* clip = MakeBuilderClip(name, options);
        // Curve i drives node i of the chain. The paths have to match the names that run gives the
        // nodes below, or the curves would find no Transform.
        for (size_t i = 0; i < clip->m_RotationCurves.size(); ++i)
            clip->m_RotationCurves[i].path = TestChainPath(int(i)).c_str();
        for (size_t i = 0; i < clip->m_PositionCurves.size(); ++i)
            clip->m_PositionCurves[i].path = TestChainPath(int(i)).c_str();
        AddBuilderClipBindings(*clip);
        clipIds.push_back(clip->GetInstanceID());
        assets.push_back(clip);
    }
    AnimatorController* controller = MakeBuilderAnimatorController("Locomotion", clipIds);
    // This controller is not loaded from a file, so the test makes the awake call itself.
    controller->AwakeFromLoad(kDidLoadFromCode);
    assets.push_back(controller);

    // What one run leaves behind: a hash over all Transforms, the roots of actor 0 (alone) and
    // actor 7 (nested), and actor 0's avatar root. The separate vectors show which path went wrong
    // where the hash only tells that something did.
    struct Result
    {
        uint32_t hash = 0;
        Vector3f alone, nested, avatarRoot;
    };
    // Restarts the job system with the given number of workers, builds fresh actors, plays them
    // and destroys them again, so the runs differ in nothing but the workers. If an Animator
    // cannot be added, it returns an empty result.
    auto run = [&](int workers) {
        ShutdownJobSystem();
        InitializeJobSystem(workers);
        std::vector<GameObject*> actors;
        // Three entries per actor in order: transforms[i * kChain] is the root of actor i,
        // followed by its N1 and N2.
        std::vector<Transform*> transforms;
        std::vector<Animator*> animators;
        // The last digit of i picks the kind: 3 applies root motion, 5 has a receiver, 7 hangs
        // below 6, and the others stand alone. Eighty actors give eight of each special kind among
        // many that the state jobs may finish by themselves.
        for (int i = 0; i < 80; ++i)
        {
            GameObject* go = CreateGameObject("Actor", true, 0, "Transform", nullptr);
            Transform* parent = static_cast<Transform*>(go->FindTransform());
            transforms.push_back(parent);
            for (int n = 1; n < kChain; ++n)
            {
                GameObject* node = CreateGameObject(("N" + std::to_string(n)).c_str(), true, 0, "Transform", nullptr);
                Transform* t = static_cast<Transform*>(node->FindTransform());
                t->SetParent(parent, Transform::kLocalPositionStays);
                transforms.push_back(t);
                parent = t;
            }
            core::string error;
            Animator* animator = static_cast<Animator*>(AddComponentByName(*go, "Animator", &error));
            EXPECT_NE(animator, nullptr) << error.c_str();
            if (animator == nullptr)
                return Result{};
            animator->SetRuntimeAnimatorController(controller);
            animator->SetApplyRootMotion(i % 10 == 3);
            if (i % 10 == 5)
                AddToActor<MoveReceiver>(*animator, kMoveReceiverClassID);
            // Actor 6 holds actor 7 under its last node.
            if (i % 10 == 7)
                transforms[size_t(i) * kChain]->SetParent(transforms[size_t(i) * kChain - 1],
                                                           Transform::kLocalPositionStays);
            actors.push_back(go);
            animators.push_back(animator);
        }
        for (int frame = 0; frame < 40; ++frame)
            Frame();
        Result result;
        uint64_t hash = 1469598103934665603ull;
        for (const Transform* t : transforms)
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w})
            {
                uint32_t word;
                // The bits of each float are hashed, not its value, so even a difference in the
                // last place or between 0 and -0 counts.
                std::memcpy(&word, &f, sizeof word);
                hash = (hash ^ word) * 1099511628211ull;
            }
        }
        // Folds the upper half into the lower so that both take part in the 32 bits kept.
        result.hash = uint32_t(hash ^ (hash >> 32));
        result.alone = transforms[0]->GetLocalPosition();
        result.nested = transforms[7 * kChain]->GetLocalPosition();
        result.avatarRoot = animators[0]->GetRootPosition();
        // Destroying a GameObject takes its children along. Going backwards removes actor 7 before
        // actor 6 that holds it; the other way round the pointer to actor 7 would already be dead
        // when its turn came.
        for (auto it = actors.rbegin(); it != actors.rend(); ++it)
            DestroyObjectChecked(*it, true);
        return result;
    };
    const Result reference = run(0);
    // Actors 0 and 7 play the same clip at the same times: the job's stores are the main thread's.
    EXPECT_NE(reference.nested, Vector3f(0, 0, 0));
    EXPECT_EQ(reference.alone, reference.nested);
    EXPECT_EQ(reference.avatarRoot, reference.alone) << "the avatar root follows the stored root";
    // The 0 repeats the reference's own setting and shows that a run gives the same result twice,
    // without which the other comparisons would mean little.
    for (int workers : {0, 1, 7})
    {
        const Result result = run(workers);
        EXPECT_EQ(result.hash, reference.hash) << workers;
        EXPECT_EQ(result.alone, reference.alone) << workers;
        EXPECT_EQ(result.nested, reference.nested) << workers;
    }
    // The clips and the controller serve all runs, so they go only after the last one.
    for (Object* asset : assets)
        DestroyObjectChecked(asset, true);
}

// The same walk on humanoid avatars of human scale 1 and 2, under the same root scale: the delta
// position and the integrated move scale with it.
class AnimatorHumanScaleRoadTest : public AnimatorRootMotionRoadTest, public ::testing::WithParamInterface<float>
{
};

TEST_P(AnimatorHumanScaleRoadTest, AHumanoidsScaleScalesItsDeltaPosition)
{
    const float scale = GetParam();
    HumanoidAvatarFixture humanoid;
    // Set before the constant is installed, so that the avatar written to the file carries the
    // scale under test.
    humanoid.rig.human->m_Scale = scale;
    Avatar* avatar = NewTestObject<Avatar>("Human");
    avatar->InstallConstant(*humanoid.constant, {});
    Animator* animator = WriteAndLoad(true, 1.0f, avatar);
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(animator->IsHuman());
    // WriteAndLoad has destroyed the avatar made above, so this value can only have come through
    // the file.
    EXPECT_EQ(animator->GetHumanScale(), scale) << "read back from the file";
    float moved = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        Step(*animator);
        moved += animator->GetDeltaPosition().z;
    }
    // The root scale is left at 1 here, so the human scale is the only factor: for 2 a step gives
    // 0.04 and the velocity is 2.
    EXPECT_NEAR(animator->GetDeltaPosition().z, scale * kRootMotionStep, 1e-5f);
    EXPECT_NEAR(animator->GetVelocity().z, scale, 1e-3f);
    EXPECT_NEAR(m_Transform->GetPosition().z, moved, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(HumanScales, AnimatorHumanScaleRoadTest, ::testing::Values(1.0f, 2.0f));
} // namespace

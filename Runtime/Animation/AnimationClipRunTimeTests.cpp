// The clip at run time: its cached range, the motion answers, script curve editing with its
// messages, range copies, statistics, the change notification and the choice of events to fire.
#include "Runtime/Animation/AnimationClipTestSupport.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/AnimatorValueTable.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Kept outside the fixture because RecordChange is a free function and has no fixture object to
// write to. SetUp and TakeChanges empty it, so one test's entries don't reach the next.
std::vector<std::string> s_Changes;

// The clip can be null: the destruction test below expects a null clip while the clip is being
// destroyed. The name may therefore be read only after the check.
void RecordChange(AnimationClip* clip, IntrusiveListNode&)
{
    s_Changes.push_back(clip == nullptr ? "callback:null" : std::string("callback:") + clip->GetName());
}

// Each pair is (time, value): {{0, 5}, {2, 6}} gives a curve that is 5 at time 0 and 6 at time 2.
AnimationCurve FloatKeys(std::initializer_list<std::pair<float, float>> keys)
{
    AnimationCurve curve;
    for (const auto& key : keys)
        AddTestKey(curve, key.first, key.second, 0.0f, 0.0f);
    return curve;
}

// Tests that compare times leave the default name. The sorting test passes names, because two
// events at 0.5 can't be told apart by time.
AnimationEvent EventAt(float time, const char* name = "OnStep")
{
    AnimationEvent event;
    event.time = time;
    event.functionName = name;
    return event;
}

// Gives each test a legacy clip with one registered user, so both ways of hearing about a change
// can be watched: the message that reaches the user and the global callback. Further clips made by
// a test go into m_Objects or must be destroyed by the test itself.
class AnimationClipRunTimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        // The received messages are static and outlive a fixture, so those of an earlier test have
        // to be dropped here.
        MotionUser::s_Received.clear();
        s_Changes.clear();
        m_Clip = NewTestObject<AnimationClip>("Walk");
        m_Clip->SetLegacy(true);
        m_User = NewTestObject<MotionUser>("User");
        m_Clip->AddUser(m_User->GetUserList());
        // Installed last, so that creating the clip, marking it legacy and adding the user can't
        // leave callback entries for the test to trip over.
        SetClipChangedCallback(&RecordChange);
    }
    void TearDown() override
    {
        // Removed before anything is destroyed, since destroying a clip runs the callback too.
        SetClipChangedCallback(nullptr);
        for (Object* object : m_Objects)
            DestroyObjectChecked(object, true);
        // Null when the test has destroyed the clip itself, as the destruction test does; a second
        // destruction would work on a dead object.
        if (m_Clip != nullptr)
            DestroyObjectChecked(m_Clip, true);
        DestroyObjectChecked(m_User, true);
    }
    // Every message and callback since the last call, in order.
    std::string TakeChanges()
    {
        // Messages are written before callbacks whichever came first. A result of
        // "OnDidModifyMotion callback:Walk " thus shows one of each but not their order across the
        // two kinds. Each entry ends in a space, which the expected texts must repeat.
        std::string text;
        for (const MotionUser::Received& r : MotionUser::s_Received)
            text += r.message + " ";
        for (const std::string& change : s_Changes)
            text += change + " ";
        MotionUser::s_Received.clear();
        s_Changes.clear();
        return text;
    }
    // Fills the clip and then empties its editable curves and events, so that the muscle clip's
    // start and stop are left to decide the range. Events are lost here, so a test has to set its
    // own afterwards.
    void GiveMuscleClip(AnimationClip& clip, float start, float stop)
    {
        FillTestClip(clip, nullptr);
        clip.m_RotationCurves.clear();
        clip.m_EulerCurves.clear();
        clip.m_PositionCurves.clear();
        clip.m_ScaleCurves.clear();
        clip.m_FloatCurves.clear();
        clip.m_PPtrCurves.clear();
        clip.m_Events.clear();
        clip.GetMuscleClipPointer()->m_StartTime = start;
        clip.GetMuscleClipPointer()->m_StopTime = stop;
    }
    // Collects the stored time of each fired event, not the moment it takes in a later repetition:
    // on a looping clip of length 1, an event at 0.25 that fires at 1.25 and 2.25 is listed as
    // 0.25 twice.
    std::vector<float> Fired(float from, float to, bool reverse = false)
    {
        std::vector<float> times;
        m_Clip->ForEachEventBetween(from, to, reverse, [&](AnimationEvent& e) { times.push_back(e.time); });
        return times;
    }

    // A test that destroys this clip must set it to null, or TearDown destroys it again.
    AnimationClip* m_Clip = nullptr;
    MotionUser* m_User = nullptr;
    // Clips a test makes besides m_Clip; TearDown destroys them before m_Clip and the user.
    std::vector<Object*> m_Objects;
};

TEST_F(AnimationClipRunTimeTest, RangeCoversCurvesEventsAndObjectReferenceFrames)
{
    struct Case
    {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture; everything they
        // need comes from the clip they are handed.
        void (*fill)(AnimationClip&);
        float start, stop;
    };
    const Case cases[] = {
        {"position curve and a later event",
         [](AnimationClip& c)
         {
             Vector3Curve position;
             AddTestKey(position.curve, 0.0f, Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
             AddTestKey(position.curve, 2.0f, Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
             c.m_PositionCurves.push_back(position);
             // The event lies past the last key at 2, so a stop of 3 can come from the event
             // alone.
             c.m_Events.push_back(EventAt(3.0f));
         },
         0.0f, 3.0f},
        {"nothing at all", [](AnimationClip&) {}, 0.0f, 1.0f},
        {"an empty curve only", [](AnimationClip& c) { c.m_FloatCurves.emplace_back(); }, 0.0f, 1.0f},
        {"object-reference curve at 10 frames per second",
         [](AnimationClip& c)
         {
             // An object reference is held for a whole frame, so the last one at 1.0 ends at 1.0 +
             // 1/10 = 1.1. The sample rate therefore takes part in the range of such curves.
             c.m_SampleRate = 10.0f;
             PPtrCurve curve;
             curve.curve.push_back({0.0f, PPtr<Object>()});
             curve.curve.push_back({1.0f, PPtr<Object>()});
             c.m_PPtrCurves.push_back(curve);
         },
         0.0f, float(1.0 + 1.0 / 10.0)},
    };
    for (const Case& c : cases)
    {
        AnimationClip* clip = NewTestObject<AnimationClip>(c.name);
        m_Objects.push_back(clip);
        clip->SetLegacy(true);
        c.fill(*clip);
        const auto range = clip->GetRange();
        // Compared exactly, which is why the table works out 1.0 + 1.0/10.0 in double and rounds
        // it once to float.
        EXPECT_EQ(range.first, c.start) << c.name;
        EXPECT_EQ(range.second, c.stop) << c.name;
        EXPECT_EQ(clip->GetLength(), c.stop) << c.name;
    }
}

// Counts how often the range is really computed, so a cached answer can be told from a fresh one
// that happens to be equal.
TEST_F(AnimationClipRunTimeTest, RangeIsCachedUntilAChangeAndSampleRateKeepsIt)
{
    m_Clip->m_SampleRate = 10.0f;
    PPtrCurve curve;
    curve.curve.push_back({0.0f, PPtr<Object>()});
    curve.curve.push_back({1.0f, PPtr<Object>()});
    m_Clip->m_PPtrCurves.push_back(curve);
    EXPECT_FLOAT_EQ(m_Clip->GetRange().second, 1.1f);
    const uint32_t walks = m_Clip->GetRangeComputations();
    // At 20 frames per second the range would end at 1 + 1/20 = 1.05. The cached 1.1 has to stay
    // until NotifyModified drops it, and the count of computations must not move.
    m_Clip->SetSampleRate(20.0f);
    EXPECT_EQ(m_Clip->m_SampleRate, 20.0f);
    EXPECT_FLOAT_EQ(m_Clip->GetRange().second, 1.1f);
    EXPECT_EQ(m_Clip->GetRangeComputations(), walks);
    m_Clip->NotifyModified();
    EXPECT_FLOAT_EQ(m_Clip->GetRange().second, 1.05f);
    EXPECT_EQ(m_Clip->GetRangeComputations(), walks + 1);
    // Asking again with nothing changed must come from the cache, so the count stays at one more
    // than before.
    m_Clip->GetRange();
    EXPECT_EQ(m_Clip->GetRangeComputations(), walks + 1);

    // 0.000001 is above zero and is refused as well, so the limit is a small positive rate and not
    // zero itself. A refusal logs once and keeps the old rate.
    for (float refused : {0.0f, 0.000001f, -5.0f})
    {
        LogCapture log;
        m_Clip->SetSampleRate(refused);
        EXPECT_EQ(log.CountContaining("Framerate of 0 or less is not allowed"), 1u) << refused;
        EXPECT_EQ(m_Clip->m_SampleRate, 20.0f);
    }
}

TEST_F(AnimationClipRunTimeTest, MuscleClipGivesRangeAndMotionAnswers)
{
    // Nothing has been put into this clip yet, so each motion answer falls back to zero or false
    // instead of failing.
    EXPECT_EQ(m_Clip->averageDuration(), 0.0f);
    EXPECT_EQ(m_Clip->averageAngularSpeed(), 0.0f);
    EXPECT_EQ(m_Clip->averageSpeed().x, 0.0f);
    EXPECT_EQ(m_Clip->apparentSpeed(), 0.0f);
    EXPECT_FALSE(m_Clip->isHumanMotion());
    EXPECT_FALSE(m_Clip->isLooping());
    EXPECT_TRUE(m_Clip->legacy());

    AnimationClip* muscle = NewTestObject<AnimationClip>("Run");
    m_Objects.push_back(muscle);
    GiveMuscleClip(*muscle, 0.5f, 2.0f);
    muscle->SetLegacy(false);
    muscle->GetMuscleClipPointer()->m_AverageSpeed = float3(3.0f, 0.0f, 4.0f);
    muscle->GetMuscleClipPointer()->m_AverageAngularSpeed = 2.0f;
    EXPECT_EQ(muscle->GetRange(), std::make_pair(0.5f, 2.0f));
    // The length is the stop time, not the span: with a start of 0.5 and a stop of 2 it is 2,
    // while averageDuration gives 2 - 0.5 = 1.5.
    EXPECT_EQ(muscle->GetLength(), 2.0f);
    EXPECT_EQ(muscle->averageDuration(), 1.5f);
    // The speed (3, 0, 4) has length 5, and 5 times the angular speed of 2 gives 10.
    EXPECT_EQ(muscle->apparentSpeed(), 10.0f);
    EXPECT_FALSE(muscle->legacy());

    // A float curve of the Animator names a muscle only above the root values.
    for (int index : {kLastRootValueIndex, kLastRootValueIndex + 1})
    {
        AnimationClip* clip = NewTestObject<AnimationClip>("Human");
        m_Objects.push_back(clip);
        FloatCurve curve;
        curve.classID = 95;
        curve.attribute = GetAnimatorValueName(index);
        clip->m_FloatCurves.push_back(curve);
        // Tests both sides of the border: the last root value must not make the clip human, the
        // very next index must.
        EXPECT_EQ(clip->isHumanMotion(), index > kLastRootValueIndex) << index;
    }
}

// Puts one curve of each transform kind on "Hips" first, so that a wrongly accepted edit would
// show as a changed count or key. Each refusal must log one exact text, leave the curves alone and
// notify nobody.
TEST_F(AnimationClipRunTimeTest, SetCurveRefusalsLogTheirTextAndChangeNothing)
{
    const AnimationCurve keys = FloatKeys({{0.0f, 1.0f}, {1.0f, 2.0f}});
    AnimationCurveQuat rotation;
    AddTestKey(rotation, 0.0f, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0));
    m_Clip->m_RotationCurves.push_back({"Hips", rotation, 0});
    Vector3Curve vector;
    vector.path = "Hips";
    AddTestKey(vector.curve, 0.0f, Vector3f(1, 1, 1), Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    m_Clip->m_EulerCurves.push_back(vector);
    m_Clip->m_PositionCurves.push_back(vector);
    m_Clip->m_ScaleCurves.push_back(vector);
    struct Case
    {
        int32_t classID;
        const char* property;
        // False passes a null curve, which asks SetCurve to remove. One component can't be removed
        // alone, because a key of these curves holds all its components together.
        bool withCurve;
        const char* text;
    };
    const Case cases[] = {
        {-1, "m_LocalPosition.x", true, "Can't assign curve because the type does not inherit from Component."},
        {4, "m_LocalRotation.q", true,
         "Can't assign curve because m_LocalRotation.q is not a valid Transform property."},
        {4, "m_LocalRotation.x", false,
         "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation "
         "curve with m_LocalRotation."},
        {224, "localEulerAngles.y", false,
         "Can't remove individual rotation animation curve localEulerAngles.y you must remove the entire animation "
         "curve with m_LocalEuler."},
        {4, "m_LocalPosition.z", false,
         "Can't remove individual position animation curve m_LocalPosition.z you must remove the entire animation "
         "curve with m_LocalPosition."},
        {4, "localScale.x", false,
         "Can't remove individual scale animation curve localScale.x you must remove the entire animation curve "
         "with m_LocalScale."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        m_Clip->SetCurve("Hips", c.classID, PPtr<MonoScript>(), c.property, c.withCurve ? &keys : nullptr, true);
        ASSERT_EQ(log.Count(), 1u) << c.property;
        EXPECT_EQ(log.Entries()[0].text, c.text);
        EXPECT_EQ(m_Clip->m_RotationCurves.size(), 1u) << c.property;
        // The refused component was meant for this very curve; a merge of the two keys at 0 and 1
        // would have raised the count.
        EXPECT_EQ(m_Clip->m_RotationCurves[0].curve.GetKeyCount(), 1) << c.property;
        EXPECT_EQ(m_Clip->m_EulerCurves.size() + m_Clip->m_PositionCurves.size() + m_Clip->m_ScaleCurves.size(), 3u);
        EXPECT_TRUE(m_Clip->m_FloatCurves.empty()) << c.property;
        // The last argument asks for a notification, yet a refused edit has to stay silent.
        EXPECT_EQ(TakeChanges(), "") << c.property;
    }

    // A bad component on a path without a rotation curve leaves no empty record behind.
    {
        LogCapture log;
        m_Clip->SetCurve("Other", 4, PPtr<MonoScript>(), "m_LocalRotation.q", &keys, true);
        EXPECT_EQ(m_Clip->m_RotationCurves.size(), 1u);
    }

    // Not marked legacy, unlike m_Clip, and that alone gets a valid property and curve refused.
    AnimationClip* modern = NewTestObject<AnimationClip>("Modern");
    m_Objects.push_back(modern);
    LogCapture log;
    modern->SetCurve("", 4, PPtr<MonoScript>(), "m_LocalPosition.x", &keys, true);
    EXPECT_TRUE(log.Contains("Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips"));
    EXPECT_TRUE(modern->m_PositionCurves.empty());

    // The property without a component is the accepted way to remove: a null curve then takes the
    // whole rotation curve away.
    m_Clip->SetCurve("Hips", 4, PPtr<MonoScript>(), "m_LocalRotation", nullptr, true);
    EXPECT_TRUE(m_Clip->m_RotationCurves.empty());
}

TEST_F(AnimationClipRunTimeTest, SetCurveMergesComponentsAndNotifies)
{
    GiveMuscleClip(*m_Clip, 0.0f, 1.0f);
    // SetCurve refuses clips that aren't legacy, so the flag is set after the fill, whatever the
    // fill did to it.
    m_Clip->SetLegacy(true);
    m_Clip->GetMuscleClipPointer()->m_LoopTime = true;
    ASSERT_TRUE(m_Clip->isLooping());
    // Fills the range cache with the muscle clip's 0 to 1. Without this the check for 2.0 further
    // down couldn't show that the edit reset it.
    m_Clip->GetRange();
    TakeChanges();
    const AnimationCurve keys = FloatKeys({{0.0f, 5.0f}, {2.0f, 6.0f}});

    // For class 224 a local position component becomes an ordinary float curve, while the same
    // property on class 4 goes into the position curves, as the next calls show.
    m_Clip->SetCurve("Arm", 224, PPtr<MonoScript>(), "m_LocalPosition.x", &keys, true);
    ASSERT_EQ(m_Clip->m_FloatCurves.size(), 1u);
    EXPECT_EQ(m_Clip->m_FloatCurves[0].attribute, "m_LocalPosition.x");
    EXPECT_EQ(m_Clip->m_FloatCurves[0].classID, 224);
    EXPECT_TRUE(m_Clip->m_PositionCurves.empty());
    // An edit makes the built muscle clip out of date, so it is dropped along with its bindings,
    // and the looping answer that came from it turns false.
    EXPECT_EQ(m_Clip->GetMuscleClip(), nullptr);
    EXPECT_EQ(m_Clip->GetMuscleClipPointer(), nullptr);
    EXPECT_FALSE(m_Clip->isLooping());
    EXPECT_TRUE(m_Clip->m_ClipBindingConstant.genericBindings.empty());
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion callback:Walk ");
    EXPECT_EQ(m_Clip->GetRange().second, 2.0f); // the cache was reset

    m_Clip->SetCurve("Arm", 4, PPtr<MonoScript>(), "m_LocalPosition.y", &keys, true);
    // The short and the long property name reach the same curve, so x joins the y already there.
    // The last argument is false here, which is why two edits leave one notification.
    m_Clip->SetCurve("Arm", 4, PPtr<MonoScript>(), "localPosition.x", &keys, false);
    ASSERT_EQ(m_Clip->m_PositionCurves.size(), 1u);
    // Key 1 is the one at time 2, where both components are 6; z was not given and stays 0.
    EXPECT_EQ(m_Clip->m_PositionCurves[0].curve.GetKey(1).value, Vector3f(6, 6, 0));
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion callback:Walk ");

    m_Clip->SetCurve("Arm", 4, PPtr<MonoScript>(), "m_LocalScale.y", &keys, false);
    // Scale components that were not given are 1 and not 0, so setting y to 5 yields (1, 5, 1).
    EXPECT_EQ(m_Clip->m_ScaleCurves[0].curve.GetKey(0).value, Vector3f(1, 5, 1));
    m_Clip->SetCurve("Arm", 4, PPtr<MonoScript>(), "m_LocalRotation.w", &keys, false);
    // The component is stored as given: w is 5 and the quaternion is not normalized.
    EXPECT_EQ(m_Clip->m_RotationCurves[0].curve.GetKey(0).value, Quaternionf(0, 0, 0, 5));

    // Other properties match on class, path, attribute and script; a missing one removes nothing.
    m_Clip->SetCurve("Arm", 23, PPtr<MonoScript>(), "material._Color.r", &keys, false);
    // The same target a second time replaces the curve. The count is 2 because the class 224 curve
    // from above is still there.
    m_Clip->SetCurve("Arm", 23, PPtr<MonoScript>(), "material._Color.r", &keys, false);
    EXPECT_EQ(m_Clip->m_FloatCurves.size(), 2u);
    TakeChanges();
    m_Clip->SetCurve("Leg", 23, PPtr<MonoScript>(), "material._Color.r", nullptr, true);
    EXPECT_EQ(m_Clip->m_FloatCurves.size(), 2u);
    // Nothing matched "Leg", so there was no change to announce although the call asked for a
    // notification.
    EXPECT_EQ(TakeChanges(), "");
    m_Clip->SetCurve("Arm", 23, PPtr<MonoScript>(), "material._Color.r", nullptr, true);
    EXPECT_EQ(m_Clip->m_FloatCurves.size(), 1u);
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion callback:Walk ");
}

TEST_F(AnimationClipRunTimeTest, NotificationKindsAndDestructionOrder)
{
    // Setting the name the clip already has counts as no change.
    m_Clip->SetName("Walk");
    EXPECT_EQ(TakeChanges(), "");
    m_Clip->SetName("Stroll");
    // A new name sends the message to users but doesn't run the callback;
    // EnsureQuaternionContinuity below does the reverse.
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion ");
    m_Clip->EnsureQuaternionContinuity();
    EXPECT_EQ(TakeChanges(), "callback:Stroll ");
    m_Clip->m_Events.push_back(EventAt(0.5f));
    m_Clip->ClearCurves();
    // ClearCurves leaves the events in place.
    EXPECT_EQ(m_Clip->m_Events.size(), 1u);
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion callback:Stroll ");
    EXPECT_EQ(m_Clip->CollectClips().size(), 1u);
    EXPECT_EQ(m_Clip->CollectClips()[0], m_Clip->GetInstanceID());

    // The callback runs first, so the handler sees the states still linked.
    IntrusiveListNode state;
    // Stands in for an animation state that uses the clip, so the test can see when the clip lets
    // go of its states.
    state.InsertBefore(m_Clip->GetStateList());
    std::vector<std::string> order;
    m_User->onMessage = [&](MotionUser&) { order.push_back(state.IsInList() ? "message:linked" : "message"); };
    // With no captures allowed for here, the lambda reports through s_Changes. A list head whose
    // next node is not itself still has a member, which is how "linked" is recognised.
    SetClipChangedCallback([](AnimationClip* clip, IntrusiveListNode& states)
                           { s_Changes.push_back(clip == nullptr && states.GetNext() != &states ? "null:linked" : "?"); });
    DestroyObjectChecked(m_Clip, true);
    // Keeps TearDown from destroying the clip a second time.
    m_Clip = nullptr;
    EXPECT_EQ(s_Changes, std::vector<std::string>{"null:linked"});
    // Plain "message" means the state was already unlinked when the user heard of it. Together
    // with "null:linked" this fixes the order: callback, unlinking of the states, message.
    EXPECT_EQ(order, std::vector<std::string>{"message"});
    EXPECT_FALSE(state.IsInList());
    // The destroyed clip must also leave the user's list, or the user would keep a link to a dead
    // object.
    EXPECT_EQ(m_User->GetUserList().size(), 0u);
}

TEST_F(AnimationClipRunTimeTest, CopyCurvesInRangeTakesThePartEitherWayRound)
{
    m_Clip->m_SampleRate = 10.0f;
    QuaternionCurve rotation;
    rotation.path = "Hips";
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f})
        AddTestKey(rotation.curve, t, Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 0));
    m_Clip->m_RotationCurves.push_back(rotation);
    FloatCurve value;
    value.path = "Hips";
    value.attribute = "m_Intensity";
    value.classID = 108;
    // The values are the squares of the times, so the keys at 1 and 2 can be recognised in the
    // copy by their values 1 and 4.
    value.curve = FloatKeys({{0.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 4.0f}, {3.0f, 9.0f}});
    m_Clip->m_FloatCurves.push_back(value);
    PPtrCurve references;
    references.curve.push_back({1.5f, PPtr<Object>()});
    m_Clip->m_PPtrCurves.push_back(references);
    m_Clip->m_Events.push_back(EventAt(1.5f));

    AnimationClip* forward = NewTestObject<AnimationClip>("Forward");
    AnimationClip* backward = NewTestObject<AnimationClip>("Backward");
    m_Objects.push_back(forward);
    m_Objects.push_back(backward);
    AnimationClip::CopyCurvesInRange(*m_Clip, *forward, 1.0f, 2.0f, true);
    // The same part with its ends swapped; both copies must pass the same checks.
    AnimationClip::CopyCurvesInRange(*m_Clip, *backward, 2.0f, 1.0f, true);
    for (AnimationClip* copy : {forward, backward})
    {
        ASSERT_EQ(copy->m_RotationCurves.size(), 1u);
        ASSERT_EQ(copy->m_FloatCurves.size(), 1u);
        // The object reference and the event at 1.5 lie inside the part, so their absence shows
        // that these kinds are not copied.
        EXPECT_TRUE(copy->m_PPtrCurves.empty());
        EXPECT_TRUE(copy->m_Events.empty());
        const AnimationCurve& curve = copy->m_FloatCurves[0].curve;
        EXPECT_EQ(copy->m_FloatCurves[0].attribute, "m_Intensity");
        EXPECT_EQ(copy->m_FloatCurves[0].classID, 108);
        EXPECT_EQ(curve.GetPreInfinityInternal(), WrapModeToInternal(kWrapModeOnce));
        EXPECT_EQ(curve.GetPostInfinityInternal(), WrapModeToInternal(kWrapModeOnce));
        ASSERT_EQ(curve.GetKeyCount(), 3);
        EXPECT_FLOAT_EQ(curve.GetKey(0).value, 1.0f);
        EXPECT_FLOAT_EQ(curve.GetKey(1).value, 4.0f);
        // The loop key repeats the first one a frame after the part's end.
        EXPECT_FLOAT_EQ(curve.GetKey(2).time, 1.1f);
        EXPECT_FLOAT_EQ(curve.GetKey(2).value, 1.0f);
    }
}

TEST_F(AnimationClipRunTimeTest, StatisticsCountTheMuscleClipBindings)
{
    AnimationClipStats empty;
    // Without a muscle clip there is nothing to count, and the statistics stay zero.
    m_Clip->GetStatistics(empty);
    EXPECT_EQ(empty.totalCurves, 0);
    EXPECT_EQ(empty.size, 0);

    GiveMuscleClip(*m_Clip, 0.0f, 1.0f);
    auto& bindings = m_Clip->m_ClipBindingConstant.genericBindings;
    // The fill may have left bindings of its own, which would upset the counts below.
    bindings.clear();
    auto add = [&](uint16_t classID, uint32_t attribute, uint8_t customType, uint8_t pptr)
    {
        GenericBinding binding;
        binding.classID = classID;
        binding.attribute = attribute;
        binding.customType = customType;
        binding.isPPtrCurve = pptr;
        bindings.push_back(binding);
    };
    // Together with the three bindings after the loop this makes eight, of which seven are counted
    // below: one binding adds to no kind.
    for (uint32_t attribute : {1u, 2u, 3u, 4u, 5u})
        add(4, attribute, 0, 0);
    add(212, 0, 23, 1);
    add(95, 30, 8, 0);
    add(23, 7, 0, 0);
    AnimationClipStats stats;
    m_Clip->GetStatistics(stats);
    EXPECT_EQ(stats.size, int32_t(m_Clip->GetMuscleClipSize()));
    EXPECT_EQ(stats.positionCurves, 1);
    EXPECT_EQ(stats.quaternionCurves, 1);
    EXPECT_EQ(stats.scaleCurves, 1);
    EXPECT_EQ(stats.eulerCurves, 1);
    EXPECT_EQ(stats.pptrCurves, 1);
    EXPECT_EQ(stats.muscleCurves, 1);
    EXPECT_EQ(stats.genericCurves, 1);
    // A binding counts once per component here: 3 for position, 4 for the quaternion, 3 for scale,
    // 3 for Euler angles and 1 each for the reference, muscle and generic curve, 16 in all.
    EXPECT_EQ(stats.totalCurves, 3 + 4 + 3 + 3 + 3);
    const Clip& clip = *m_Clip->GetMuscleClip()->m_Clip.Get();
    // These three counts follow how the clip's data is stored, not the bindings, so they are
    // compared with the clip itself.
    EXPECT_EQ(stats.constantCurves, int32_t(clip.m_ConstantClip.data.size()));
    EXPECT_EQ(stats.denseCurves, int32_t(clip.m_DenseClip.m_CurveCount));
    EXPECT_EQ(stats.streamCurves, int32_t(clip.m_StreamedClip.curveCount));
}

TEST_F(AnimationClipRunTimeTest, EventsStaySortedAndAnnounceAMovedStop)
{
    const AnimationEvent unsorted[] = {EventAt(0.7f, "c"), EventAt(0.2f, "a"), EventAt(0.5f, "b")};
    m_Clip->SetEvents(unsorted, 3);
    ASSERT_EQ(m_Clip->m_Events.size(), 3u);
    EXPECT_EQ(m_Clip->m_Events[0].functionName, "a");
    EXPECT_EQ(m_Clip->m_Events[2].functionName, "c");
    // (0, 1) before, (0.2, 0.7) after.
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion callback:Walk ");

    // An event added at a time already taken goes in front of the one that was there. At 0.5 it
    // lies within 0.2 to 0.7, so the range doesn't move and nothing is announced.
    m_Clip->AddEvent(EventAt(0.5f, "first"));
    EXPECT_EQ(m_Clip->m_Events[1].functionName, "first");
    EXPECT_EQ(m_Clip->m_Events[2].functionName, "b");
    EXPECT_EQ(TakeChanges(), "");

    // The last event moves from 0.7 to 0.700001, too small a step to count as a changed range, so
    // no notification is due.
    const AnimationEvent nudged[] = {EventAt(0.2f), EventAt(0.700001f)};
    m_Clip->SetEvents(nudged, 2);
    EXPECT_EQ(TakeChanges(), "");
    // 0.9 lies past the old stop, so this time the range grows and both notifications go out.
    m_Clip->AddEvent(EventAt(0.9f));
    EXPECT_EQ(TakeChanges(), "OnDidModifyMotion callback:Walk ");
    EXPECT_EQ(m_Clip->GetRange().second, 0.9f);
}

TEST_F(AnimationClipRunTimeTest, EventsBetweenTwoTimes)
{
    const AnimationEvent events[] = {EventAt(0.2f), EventAt(0.5f), EventAt(0.7f)};
    m_Clip->SetEvents(events, 3);
    struct Case
    {
        float from, to;
        bool reverse;
        std::vector<float> fired;
    };
    // Forwards the window leaves out its start and takes in its end: 0.2 to 0.5 fires 0.5 alone.
    // Backwards it is the same seen from the other side, so 0.5 to 0.2 fires 0.2 alone, and events
    // come latest first. Falling times are walked backwards with or without the flag, but the flag
    // with rising times fires nothing.
    const Case cases[] = {
        {0.2f, 0.5f, false, {0.5f}},
        {0.0f, 1.0f, false, {0.2f, 0.5f, 0.7f}},
        {0.5f, 0.2f, false, {0.2f}},
        {0.5f, 0.2f, true, {0.2f}},
        {0.8f, 0.0f, true, {0.7f, 0.5f, 0.2f}},
        {0.5f, 0.5f, false, {}},
        {0.2f, 0.5f, true, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fired(c.from, c.to, c.reverse), c.fired) << c.from << " -> " << c.to << " " << c.reverse;
}

TEST_F(AnimationClipRunTimeTest, LoopingClipRepeatsItsEvents)
{
    GiveMuscleClip(*m_Clip, 0.0f, 1.0f);
    m_Clip->GetMuscleClipPointer()->m_LoopTime = true;
    const AnimationEvent events[] = {EventAt(0.25f)};
    m_Clip->SetEvents(events, 1);
    // The event takes place at 1.25 and 2.25, both inside this window. The next window, 1.3 to
    // 2.2, lies between them and stays empty.
    EXPECT_EQ(Fired(1.1f, 2.3f), (std::vector<float>{0.25f, 0.25f}));
    EXPECT_EQ(Fired(1.3f, 2.2f), std::vector<float>{});
    // Played backwards past the length, only the first repetition can match.
    EXPECT_EQ(Fired(2.3f, 1.1f), std::vector<float>{});
    // Backwards inside the first repetition the event is found as usual.
    EXPECT_EQ(Fired(0.5f, 0.1f), std::vector<float>{0.25f});

    // A looping clip of no length places nothing rather than dividing by zero.
    m_Clip->GetMuscleClipPointer()->m_StopTime = 0.0f;
    EXPECT_EQ(Fired(0.1f, 2.0f), std::vector<float>{});
}

TEST_F(AnimationClipRunTimeTest, LoopingWindowsFireWhatEachRepetitionPlacesInThem)
{
    // Shared times, an event at the start and one just before the end, over windows that cross
    // repetitions, start or end on an event, or hold none: each fires exactly the events that
    // repetition places in (from, to], repetition by repetition.
    GiveMuscleClip(*m_Clip, 0.0f, 1.0f);
    m_Clip->GetMuscleClipPointer()->m_LoopTime = true;
    const float times[] = {0.0f, 0.1f, 0.1f, 0.45f, 0.5f, 0.999f};
    std::vector<AnimationEvent> events;
    for (float time : times)
        events.push_back(EventAt(time));
    m_Clip->SetEvents(events.data(), events.size());
    // A plain model to compare with: it tries each event in each repetition the window could
    // reach, with no shortcut. One repetition too many does no harm, because the window test drops
    // what lies past the end.
    auto expected = [&](float from, float to)
    {
        std::vector<float> fired;
        for (int repetition = 0; repetition <= int(to) + 1; ++repetition)
            for (float time : times)
            {
                const float t = float(double(time) + double(repetition));
                if (from < t && t <= to)
                    fired.push_back(time);
            }
        return fired;
    };
    // Some windows share an end on purpose: the event at 0 falls on 3 in the fourth repetition, so
    // 2.999 to 3 must fire it and 3 to 3.1 must not fire it again.
    std::vector<std::pair<float, float>> windows = {{0.5f, 1.5f}, {1.1f, 2.1f}, {0.0f, 3.0f}, {2.45f, 2.5f},
                                                    {2.999f, 3.0f}, {3.0f, 3.1f}, {0.2f, 0.3f}};
    // Sixty windows of 0.07, each starting where the one before ended, as in steady playback, up
    // to 4.2.
    for (int w = 0; w < 60; ++w)
        windows.push_back({float(w) * 0.07f, float(w + 1) * 0.07f});
    for (const auto& [from, to] : windows)
        EXPECT_EQ(Fired(from, to), expected(from, to)) << from << " -> " << to;
}

TEST_F(AnimationClipRunTimeTest, WindowsEndingAroundARepetitionsStartCountItAsTheFlooredQuotientDoes)
{
    // The repetitions a looping window reaches are floor(to / length) + 1. Lengths whose
    // multiples round (and one that is exact), windows ending on a multiple, one float step
    // either side of it, and on the float a rounded multiple becomes: every walk fires what the
    // count taken by that division and a walk of every event of each repetition fire.
    const float lengths[] = {0.1f, 1.0f / 3.0f, 0.7f, 10.0f, 3.3f, 1.0f};
    // Events at the very start and just after it, where one repetition too few or too many changes
    // what fires.
    const float times[] = {0.0f, 1e-7f, 0.05f};
    for (float length : lengths)
    {
        GiveMuscleClip(*m_Clip, 0.0f, length);
        m_Clip->GetMuscleClipPointer()->m_LoopTime = true;
        std::vector<AnimationEvent> events;
        for (float time : times)
            events.push_back(EventAt(time));
        m_Clip->SetEvents(events.data(), events.size());
        auto expected = [&](float from, float to)
        {
            // A window ending within the length stays in the first repetition. Those below end
            // near twice the length or later, so the division decides: for length 1, an end at 2
            // gives three repetitions, one float step less gives two.
            const int count = to > length ? int(std::floor(double(to) / double(length))) + 1 : 1;
            std::vector<float> fired;
            for (int i = 0; i < count; ++i)
                for (float time : times)
                {
                    const float t = float(double(time) + double(i) * double(length));
                    if (from < t && t <= to)
                        fired.push_back(time);
                }
            return fired;
        };
        for (int k = 2; k < 40; ++k)
        {
            const double multiple = double(k) * double(length);
            // Rounding can land below the true multiple. The quotient then falls short of k and
            // repetition k isn't reached, although its first event, rounded the same way, would
            // land exactly on the window's end.
            const float rounded = float(multiple);
            for (float to : {rounded, std::nextafter(rounded, 0.0f), std::nextafter(rounded, 1e9f)})
            {
                // One float step past the previous multiple, which keeps that repetition's event
                // at 0 out of the window.
                const float from = std::nextafter(float(double(k - 1) * double(length)), 1e9f);
                EXPECT_EQ(Fired(from, to), expected(from, to)) << "length " << length << ", window " << from
                                                               << " -> " << to << ", multiple " << multiple;
            }
        }
    }
}

TEST_F(AnimationClipRunTimeTest, AWalkFiresWhatAFreshClipFiresWhateverTheWalksBeforeIt)
{
    // A walk may start where the last one stopped: over lists in and out of time order (as a
    // damaged file loads them), grown between walks, and windows that go on, jump back or cross
    // repetitions, every walk fires what the same walk fires on a clip that made none before.
    struct Case
    {
        const char* name;
        std::vector<float> times;
        // False puts the list straight into m_Events, since SetEvents would sort it and undo the
        // disorder the case is about.
        bool sortThem;
    };
    const Case cases[] = {
        {"in order with shared times", {0.0f, 0.1f, 0.1f, 0.3f, 0.3f, 0.3f, 0.65f, 0.999f}, true},
        {"out of order", {0.5f, 0.1f, 0.7f, 0.2f, 0.9f, 0.05f, 0.6f}, false},
        {"a not-a-number time", {0.1f, 0.4f, std::numeric_limits<float>::quiet_NaN(), 0.8f}, false},
        {"one event", {0.5f}, true},
    };
    std::vector<std::pair<float, float>> windows;
    for (int w = 0; w < 40; ++w)
        windows.push_back({float(w) * 0.06f, float(w + 1) * 0.06f});
    // After the steady run come jumps back and ahead, windows over several repetitions, and times
    // near 1000, where a float keeps fewer digits of the event's place within its repetition.
    windows.insert(windows.end(), {{0.25f, 0.35f}, {0.35f, 2.2f}, {0.1f, 0.3f}, {0.3f, 0.31f}, {1.9f, 2.05f},
                                   {1000.25f, 1000.75f}, {1000.75f, 1001.2f}, {5.95f, 6.05f}, {0.0f, 0.5f}});
    auto walk = [](AnimationClip& clip, float from, float to)
    {
        std::vector<float> times;
        clip.ForEachEventBetween(from, to, false, [&](AnimationEvent& e) { times.push_back(e.time); });
        return times;
    };
    // Lists are compared as text because a not-a-number time is unequal even to itself; two
    // identical lists holding one would not match.
    auto render = [](const std::vector<float>& times)
    {
        std::string text;
        for (float t : times)
            text += std::to_string(t) + " ";
        return text;
    };
    GiveMuscleClip(*m_Clip, 0.0f, 1.0f);
    m_Clip->GetMuscleClipPointer()->m_LoopTime = true;
    for (const Case& c : cases)
    {
        auto fill = [&](AnimationClip& clip, size_t count)
        {
            clip.m_Events.clear();
            std::vector<AnimationEvent> events;
            for (size_t i = 0; i < count; ++i)
                events.push_back(EventAt(c.times[i]));
            if (c.sortThem)
                clip.SetEvents(events.data(), events.size());
            else
                clip.m_Events.assign(events.begin(), events.end());
        };
        // Holds back the last event for the push halfway through; a list of one event is used
        // whole from the start.
        fill(*m_Clip, c.times.size() > 1 ? c.times.size() - 1 : 1);
        for (size_t w = 0; w < windows.size(); ++w)
        {
            // Halfway the list takes its last event the way a loader or test does it.
            if (w == windows.size() / 2 && c.times.size() > 1)
                m_Clip->m_Events.push_back(EventAt(c.times.back()));
            AnimationClip* fresh = NewTestObject<AnimationClip>("Fresh");
            fresh->SetLegacy(true);
            GiveMuscleClip(*fresh, 0.0f, 1.0f);
            fresh->GetMuscleClipPointer()->m_LoopTime = true;
            // Both clips now hold the same events in the same order and differ in whether walks
            // came before, which is the one thing this test varies.
            fresh->m_Events = m_Clip->m_Events;
            const auto [from, to] = windows[w];
            EXPECT_EQ(render(walk(*m_Clip, from, to)), render(walk(*fresh, from, to)))
                << c.name << ": " << from << " -> " << to;
            // Destroyed at once and not left to TearDown, since 49 windows in 4 cases make 196 of
            // these clips.
            DestroyObjectChecked(fresh, true);
        }
    }
}
} // namespace

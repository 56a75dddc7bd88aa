// Listeners over the real kit in its non-realtime mode: the active-listener choice, the velocity
// of dynamic and fixed updates, the vectors sent as listener 0, the filter walk and its failures,
// and a source's Doppler against a moving listener.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"

#include "Platform/AudioKit/AudioKitTestSupport.h"

#include <cstring>
#include <string>
#include <vector>

namespace audiolistenertests
{
using namespace audiotests;

// Used for the output and for the test clip, so an unshifted source plays at exactly this
// frequency.
constexpr int kRate = 44100;

// Builds an AudioManager with a running kit system and swaps in a TimeManager whose step the tests
// control. Game objects pushed into `objects` are destroyed by TearDown; a test that destroys one
// itself has to take it out of the list.
class AudioListenerTest : public AudioEngineTest
{
protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        // Added before AwakeFromLoad because InitOutput selects the no-sound output when the
        // driver count is 0.
        drivers.Add("Speakers");
        AudioManager& audio = MakeManager();
        // Set before AwakeFromLoad, so the first initialization already uses these values and no
        // reload follows.
        audio.m_SampleRate = kRate;
        audio.m_DSPBufferSize = 512;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        time = static_cast<TimeManager*>(
            Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // Kept so that TearDown can put back the manager that was in the slot.
        savedTime = GetManagerContext().managers[kManagerTimeManager];
        GetManagerContext().SetManager(kManagerTimeManager, time);
        // A 0.02 s step makes the inverse delta 50, the factor behind the velocities expected
        // below.
        time->SetFixedDeltaTime(0.02f);
        time->SetClocksForTests(0.0, 0.0, true, 1);
        // Drops what the setup logged, so the counts in a test cover only its own messages.
        Logged().clear();
    }
    void TearDown() override
    {
        // The source is a global that outlives the test; null restores the default one.
        AudioListener::SetFilterDSPSource(nullptr);
        // Children first: a parent takes its children with it.
        for (auto made = objects.rbegin(); made != objects.rend(); ++made)
            DestroyObjectChecked(*made, true);
        // The slot is restored before the object is destroyed, so the context does not point at a
        // dead TimeManager.
        GetManagerContext().SetManager(kManagerTimeManager, savedTime);
        DestroyObjectChecked(time, true);
        AudioEngineTest::TearDown();
    }
    // A null `extra` ends the null-terminated list of component names early.
    GameObject* Make(const char* name, const char* extra = nullptr)
    {
        GameObject* made = CreateGameObject(name, true, 0, "Transform", "AudioListener", extra, nullptr);
        objects.push_back(made);
        return made;
    }
    static AudioListener& ListenerOf(GameObject& object)
    {
        return *static_cast<AudioListener*>(object.QueryComponentByType(AudioListener::s_TypeRecord));
    }
    static Transform& TransformOf(GameObject& object)
    {
        return *static_cast<Transform*>(object.QueryComponentByType(Transform::s_TypeRecord));
    }
    // Reads the position through the node's callback, as a user of the list would. The value (-1,
    // -1, -1) tells "no listener" apart from a listener at the origin.
    Vector3f ActivePosition() const
    {
        AudioListNode* first = manager->GetFirstListener();
        if (first == nullptr)
            return Vector3f(-1.0f, -1.0f, -1.0f);
        float p[3] = {}, v[3] = {};
        first->getPositionAndVelocity(first->owner, p, v);
        return Vector3f(p[0], p[1], p[2]);
    }

    TimeManager* time = nullptr;
    Object* savedTime = nullptr;
    std::vector<GameObject*> objects;
};

// The stand-in for the filter components: the first component of each game object hands out
// a unit, the Transform of "Broken" a stale one the kit refuses.
std::vector<std::pair<Component*, FMOD::DSP*>> g_Units;
// Ignores the create flag and keeps handing out the same unit, so the test stays the owner and
// must empty g_Units before it releases the good unit.
FMOD::DSP* StandInFilters(Component& component, bool)
{
    for (auto& [owner, dsp] : g_Units)
        if (owner == &component)
            return dsp;
    return nullptr;
}

TEST_F(AudioListenerTest, TheListenerEnabledLastIsActiveAndItsFiltersStayWhenItIsDisabled)
{
    FMOD::System* system = manager->GetFMODSystem();
    FMOD_DSP_DESCRIPTION description = {};
    std::strcpy(description.name, "Stand-in filter");
    FMOD::DSP* good = nullptr;
    FMOD::DSP* stale = nullptr;
    ASSERT_EQ(system->createDSP(&description, &good), FMOD_OK);
    ASSERT_EQ(system->createDSP(&description, &stale), FMOD_OK);
    // Released at once but still handed out below, so both remove and addDSP fail on it.
    ASSERT_EQ(stale->release(), FMOD_OK);
    // Created without a listener, so that the units and the filter source are in place before
    // AddToManager runs.
    GameObject* first = CreateGameObject("First", true, 0, "Transform", nullptr);
    GameObject* second = CreateGameObject("Second", true, 0, "Transform", nullptr);
    objects.insert(objects.end(), {first, second});
    TransformOf(*first).SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    TransformOf(*second).SetPosition(Vector3f(2.0f, 0.0f, 0.0f));
    g_Units = {{&TransformOf(*first), stale}, {&TransformOf(*second), good}};
    AudioListener::SetFilterDSPSource(&StandInFilters);

    EXPECT_EQ(manager->GetFirstListener(), nullptr);
    EXPECT_EQ(AddComponentByName(*first, "AudioListener", nullptr) != nullptr, true);
    // The stale unit fails both calls, each logged in the kit-result form; the walk goes on.
    Logged().clear();
    // Adding the listener has already logged these failures. With the log cleared, this single
    // walk yields exactly two entries, one for remove and one for addDSP.
    ListenerOf(*first).ApplyFilters();
    EXPECT_EQ(CountLogged("Runtime/Audio/AudioListener("), 2);
    EXPECT_EQ(CountLogged(") : Error executing dsp->remove() ("), 1);
    EXPECT_EQ(CountLogged(") : Error executing GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0) ("), 1);
    EXPECT_EQ(AddComponentByName(*second, "AudioListener", nullptr) != nullptr, true);
    int outputs = 0;
    // One output means the unit is connected once.
    ASSERT_EQ(good->getNumOutputs(&outputs), FMOD_OK);
    EXPECT_EQ(outputs, 1) << "the unit is in the FX_IgnoreVol group";
    EXPECT_EQ(ActivePosition().x, 2.0f);

    // Started here so that only the calls made by disabling and enabling are recorded.
    audiokit::CallTraceRecorder trace;
    ListenerOf(*second).SetEnabled(false);
    EXPECT_EQ(ActivePosition().x, 1.0f);
    EXPECT_TRUE(trace.CallsStartingWith({"DSP::remove", "DSP::release"}).empty());
    ASSERT_EQ(good->getNumOutputs(&outputs), FMOD_OK);
    EXPECT_EQ(outputs, 1);
    ListenerOf(*second).SetEnabled(true);
    EXPECT_EQ(ActivePosition().x, 2.0f);
    ListenerOf(*first).SetEnabled(false);
    ListenerOf(*second).SetEnabled(false);
    EXPECT_EQ(manager->GetFirstListener(), nullptr);
    // Emptied first, so a later walk cannot hand out the released unit.
    g_Units.clear();
    good->release();
}

// A filter component's stand-in: makes its unit on demand and forgets it when asked for release.
FMOD::DSP* g_OwnUnit = nullptr;
Component* g_OwnUnitOwner = nullptr;
int g_OwnUnitsMade = 0;
// With create false it hands the unit over and forgets it, as ReleaseFilterDSPs needs for a
// component that is not an AudioFilter: the caller releases the unit, and the next request makes a
// new one.
FMOD::DSP* OnDemandFilter(Component& component, bool create)
{
    if (&component != g_OwnUnitOwner)
        return nullptr;
    if (g_OwnUnit == nullptr && create)
    {
        FMOD_DSP_DESCRIPTION description = {};
        std::strcpy(description.name, "On-demand filter");
        // Only successful creations count, so the counter shows whether a reload really led to a
        // new unit.
        if (GetAudioManager()->GetFMODSystem()->createDSP(&description, &g_OwnUnit) == FMOD_OK)
            ++g_OwnUnitsMade;
    }
    FMOD::DSP* unit = g_OwnUnit;
    if (!create)
        g_OwnUnit = nullptr;
    return unit;
}

TEST_F(AudioListenerTest, AReloadReleasesTheFilterUnitsAndTheRegisteredListenerAppliesThemAgain)
{
    GameObject* ears = CreateGameObject("Ears", true, 0, "Transform", nullptr);
    objects.push_back(ears);
    g_OwnUnitOwner = &TransformOf(*ears);
    g_OwnUnitsMade = 0;
    AudioListener::SetFilterDSPSource(&OnDemandFilter);
    ASSERT_NE(AddComponentByName(*ears, "AudioListener", nullptr), nullptr);
    ASSERT_EQ(g_OwnUnitsMade, 1);
    // Closing asks for the unit with create false and releases it; after InitFMOD the registered
    // listener runs ApplyFilters, which asks with create true.
    manager->ReloadFMOD();
    EXPECT_EQ(g_OwnUnitsMade, 2) << "the old unit went with the old system; the listener made a new one";
    ASSERT_NE(g_OwnUnit, nullptr);
    int outputs = 0;
    ASSERT_EQ(g_OwnUnit->getNumOutputs(&outputs), FMOD_OK);
    EXPECT_EQ(outputs, 1);
    // Also shows that the old unit could still be released when the system closed.
    EXPECT_EQ(CountLogged("Error executing"), 0);
    g_OwnUnit->release();
    g_OwnUnit = nullptr;
    g_OwnUnitOwner = nullptr;
}

TEST_F(AudioListenerTest, VelocityFollowsTheUpdateModeAndAFlattenedAxisSendsAZeroVector)
{
    // Dynamic (no body above it): a listener that did not move reports zero velocity.
    GameObject* still = Make("Still");
    EXPECT_EQ(GetAutomaticUpdateMode(*still), kVelocityUpdateDynamic);
    TransformOf(*still).SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    // The first call absorbs the jump from x = 0 to x = 3; the second measures no movement.
    ListenerOf(*still).DoUpdate();
    ListenerOf(*still).DoUpdate();
    EXPECT_EQ(ListenerOf(*still).GetVelocity(), Vector3f(0.0f, 0.0f, 0.0f));
    ListenerOf(*still).SetEnabled(false);

    // Fixed: a body on an ancestor; moved by (0, 0, 2) in a 0.02 s step.
    GameObject* body = CreateGameObject("Body", true, 0, "Transform", "Rigidbody", nullptr);
    ASSERT_NE(body, nullptr);
    objects.push_back(body);
    GameObject* moving = Make("Moving");
    // Parented before the first manager update: creation calls DoUpdate directly and leaves the
    // mode at Auto, so the mode is resolved with the body already above the listener.
    TransformOf(*moving).SetParent(&TransformOf(*body), true);
    EXPECT_EQ(GetAutomaticUpdateMode(*moving), kVelocityUpdateFixed);
    manager->FixedUpdate();
    EXPECT_EQ(ListenerOf(*moving).GetVelocityUpdateMode(), kVelocityUpdateFixed);
    TransformOf(*body).SetPosition(Vector3f(0.0f, 0.0f, 2.0f));
    manager->Update(); // the dynamic update leaves a fixed listener alone
    EXPECT_EQ(ListenerOf(*moving).GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    manager->FixedUpdate();
    // 2 units over 0.02 s is 100 units/s; the tolerance covers float rounding.
    EXPECT_NEAR(ListenerOf(*moving).GetVelocity().z, 100.0f, 1e-3f);
    EXPECT_EQ(ListenerOf(*moving).GetPosition(), Vector3f(0.0f, 0.0f, 2.0f));

    // Scaled flat along its forward axis: forward goes to the kit as zero, up stays.
    TransformOf(*moving).SetLocalScale(Vector3f(1.0f, 1.0f, 0.0f));
    audiokit::CallTraceRecorder trace;
    // The object has not moved since the last step, so the velocity sent is zero as well.
    ListenerOf(*moving).DoUpdate();
    const std::vector<std::string> sent = trace.CallsStartingWith({"System::set3DListenerAttributes"});
    ASSERT_EQ(sent.size(), 1u);
    // The fields are listener index, position, velocity, forward and up. The zero z scale turns
    // (0, 0, 1) into a zero vector and leaves (0, 1, 0) alone.
    EXPECT_EQ(sent[0], "System::set3DListenerAttributes(0, (0 0 2), (0 0 0), (0 0 0), (0 1 0)) = 0");

    // A NaN position from a script reaches neither the sources nor the kit as NaN.
    TransformOf(*moving).SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    // The NaN is set on the parent, so it reaches the listener through its world position.
    TransformOf(*body).SetPosition(Vector3f(std::nanf(""), 0.0f, 0.0f));
    audiokit::CallTraceRecorder nanTrace;
    ListenerOf(*moving).DoUpdate();
    const std::vector<std::string> nanSent = nanTrace.CallsStartingWith({"System::set3DListenerAttributes"});
    ASSERT_EQ(nanSent.size(), 1u);
    EXPECT_EQ(nanSent[0].find("nan"), std::string::npos) << nanSent[0];
    // A result of 0 means the kit accepted the vectors.
    EXPECT_NE(nanSent[0].find(") = 0"), std::string::npos) << nanSent[0];
    // NaN differs from itself, so this comparison fails if a velocity component is NaN.
    EXPECT_EQ(ListenerOf(*moving).GetVelocity(), ListenerOf(*moving).GetVelocity());
}

TEST_F(AudioListenerTest, ASourceHearsTheDopplerShiftOfAListenerClosingIn)
{
    // The listener rides a body and closes in on a still source at 34 units/s.
    GameObject* body = CreateGameObject("Body", true, 0, "Transform", "Rigidbody", nullptr);
    objects.push_back(body);
    GameObject* ears = Make("Ears");
    TransformOf(*ears).SetParent(&TransformOf(*body), true);
    GameObject* speaker = CreateGameObject("Speaker", true, 0, "Transform", "AudioSource", nullptr);
    objects.push_back(speaker);
    auto* source = static_cast<AudioSource*>(speaker->QueryComponentByType(AudioSource::s_TypeRecord));
    source->Reset();
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    // One second of mono sound; the sample vector below has the same kRate frames.
    ASSERT_TRUE(clip->CreateUserSound("Tone", kRate, 1, kRate, false));
    const std::vector<float> samples(kRate, 0.25f);
    ASSERT_TRUE(clip->SetData(samples.data(), kRate, 0));
    source->SetAudioClip(clip);
    // Fully 3D, so the Doppler shift applies in full.
    source->SetSpatialBlend(1.0f);
    TransformOf(*speaker).SetPosition(Vector3f(-10.0f, 0.0f, 0.0f));
    source->Play(0.0);
    manager->Update();
    // This step resolves the mode to fixed and stores the origin as the base for the measured
    // step.
    manager->FixedUpdate();
    // -0.68 / 0.02 = -34 units/s, towards the source at x = -10.
    TransformOf(*body).SetPosition(Vector3f(-0.68f, 0.0f, 0.0f));
    manager->FixedUpdate();
    EXPECT_NEAR(ListenerOf(*ears).GetVelocity().x, -34.0f, 1e-3f);
    // Run after the listener's step, so the channel's frequency is computed from the new velocity.
    source->UpdateAllChannels();
    float frequency = 0.0f;
    ASSERT_TRUE(source->GetMainChannel().IsValid());
    source->GetMainChannel()->GetFMODChannel()->getFrequency(&frequency);
    // For a still source the factor is 1 + 34 / 340 = 1.1, so 44100 becomes 48510.
    EXPECT_NEAR(frequency, 1.1f * kRate, 0.05f);
    // The source goes before the clip it plays. It was the last object pushed, so pop_back removes
    // exactly its entry and TearDown does not destroy it twice.
    DestroyObjectChecked(speaker, true);
    objects.pop_back();
    DestroyObjectChecked(clip, true);
}
} // namespace audiolistenertests

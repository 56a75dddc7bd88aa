// The filter components, the reverb filter and the reverb zone over the real kit in its
// non-realtime mode: the parameters each writes (read off the kit's call trace), bypass and
// enabling, a unit the kit refuses, the low-pass filter's upgrade and distance cutoff, the
// reverb presets, and where the zone's reverb unit ends up.
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioTestSupport.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include "Platform/AudioKit/AudioKitTestSupport.h"

#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

// A filter of a type the kit does not make: its unit is never there.
class UnmadeAudioFilter : public AudioFilter
{
public:
    UnmadeAudioFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode, 2) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // The call is counted before the unit is looked at, so the count shows that a caller got here
    // even with no unit. The null check is what lets the call through, since this type never has
    // one.
    void ApplyParameters() override
    {
        ++applied;
        if (m_DSP != nullptr)
            m_DSP->setParameter(0, 1.0f);
    }
    int applied = 0;
    static TypeRecord s_TypeRecord;
};
TypeRecord UnmadeAudioFilter::s_TypeRecord{};

namespace audiofiltertests
{
using namespace audiotests;

class AudioFilterTest : public AudioEngineTest
{
protected:
    // The driver is added before the manager wakes, and the rate and buffer size are stored before
    // AwakeFromLoad, which starts the kit with them. Without a kit system no filter could make a
    // unit, so the fatal check stops the test here.
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        drivers.Add("Speakers");
        AudioManager& audio = MakeManager();
        audio.m_SampleRate = 48000;
        audio.m_DSPBufferSize = 1024;
        audio.AwakeFromLoad(kDefaultAwakeFromLoad);
        ASSERT_NE(audio.GetFMODSystem(), nullptr);
        // Lines logged while the kit started are dropped, so a later CountLogged sees only what
        // the test itself caused.
        Logged().clear();
    }
    // Game objects go in reverse order of creation, and before the base class tears down, so that
    // components can still give back their kit units while the audio engine is there.
    void TearDown() override
    {
        for (auto made = objects.rbegin(); made != objects.rend(); ++made)
            DestroyObjectChecked(*made, true);
        AudioEngineTest::TearDown();
    }
    // Callers fill a, b and c from the left and leave the rest null. The object is listed for
    // TearDown, so a test must not destroy it itself.
    GameObject* Make(const char* name, const char* a = nullptr, const char* b = nullptr, const char* c = nullptr)
    {
        GameObject* made = CreateGameObject(name, true, 0, "Transform", a, b, c, nullptr);
        objects.push_back(made);
        return made;
    }
    // The query's result is dereferenced unchecked: T must be one of the components named when the
    // object was made.
    template <typename T>
    static T& Get(GameObject& object)
    {
        return *static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    // The parameter indexes and values of the kit calls "DSP::setParameter(i, v) = 0" made while
    // the action runs.
    static std::vector<std::pair<int, float>> ParametersWritten(const std::function<void()>& action)
    {
        // The recorder is made just before the action, so parameters written while a unit was
        // being created earlier do not count.
        audiokit::CallTraceRecorder trace;
        action();
        std::vector<std::pair<int, float>> written;
        for (const std::string& call : trace.CallsStartingWith({"DSP::setParameter("}))
        {
            int index = -1;
            float value = 0.0f;
            // sscanf answers the number of values it converted; a line that does not yield both an
            // index and a value is left out.
            if (std::sscanf(call.c_str(), "DSP::setParameter(%d, %f)", &index, &value) == 2)
                written.emplace_back(index, value);
        }
        return written;
    }
    // Keeps the order of the writes and any repeats, so a comparison also catches a parameter
    // written twice or out of turn.
    static std::vector<int> Indexes(const std::vector<std::pair<int, float>>& written)
    {
        std::vector<int> indexes;
        for (const auto& [index, value] : written)
            indexes.push_back(index);
        return indexes;
    }

    // In creation order; TearDown walks it backwards.
    std::vector<GameObject*> objects;
};

TEST_F(AudioFilterTest, EachFilterWritesItsTablesParametersAndTheDefaultsAreTheTables)
{
    struct Case
    {
        const char* component;
        std::vector<int> indexes; // in the table's (serialized) order
        std::vector<float> values;
    };
    // The order is that of the writes, not of the kit's numbering: the echo filter writes 4 before
    // 3, and the reverb filter writes 6 last. Moving a row in a filter's table therefore changes
    // what is expected here.
    const Case cases[] = {
        {"AudioChorusFilter", {0, 1, 2, 3, 4, 5, 6}, {0.5f, 0.5f, 0.5f, 0.5f, 40.0f, 0.8f, 0.03f}},
        {"AudioDistortionFilter", {0}, {0.5f}},
        {"AudioEchoFilter", {0, 1, 4, 3}, {500.0f, 0.5f, 1.0f, 1.0f}},
        {"AudioHighPassFilter", {0, 1}, {5000.0f, 1.0f}},
        {"AudioLowPassFilter", {1}, {1.0f}}, // the cutoff comes from a source or listener
        {"AudioReverbFilter",
         {0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 6},
         {0, 0, 0, 1, 0.5f, -10000, 0, 0.04f, 100, 100, 5000, 0, 250, 0}},
    };
    for (const Case& c : cases)
    {
        GameObject* object = Make(c.component, "AudioSource", c.component);
        // Asking for the base type finds whichever filter the case added, so one loop serves all
        // the classes.
        auto* filter = static_cast<AudioFilter*>(object->QueryComponentByType(AudioFilter::s_TypeRecord));
        ASSERT_NE(filter, nullptr) << c.component;
        // Reset stores the table's defaults, so the values written below are those defaults.
        // GetDSP must come before ApplyParameters, which writes nothing while there is no unit.
        filter->Reset();
        ASSERT_NE(filter->GetDSP(), nullptr) << c.component;
        const auto written = ParametersWritten([&] { filter->ApplyParameters(); });
        EXPECT_EQ(Indexes(written), c.indexes) << c.component;
        // Bounded by both lengths: a wrong number of writes is already reported by the index
        // comparison and must not run past either list.
        for (size_t i = 0; i < written.size() && i < c.values.size(); ++i)
            EXPECT_FLOAT_EQ(written[i].second, c.values[i]) << c.component << " parameter " << written[i].first;
    }

    // A reset low-pass filter's one key maps to about 5007.73 Hz, not 5000.
    auto& lowPass = Get<AudioLowPassFilter>(*Make("Low", "AudioSource", "AudioLowPassFilter"));
    lowPass.Reset();
    ASSERT_EQ(lowPass.GetCutoffCurve().GetKeyCount(), 1);
    // The key's value 0.22727273 gives 0.22727273 x 21990 + 10 = 5007.727.
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 5007.73f, 0.01f);
    // 1000 Hz corresponds to a curve value of (1000 - 10) / 21990, about 0.04502. It comes back
    // through the same mapping in floats, hence the tolerance.
    lowPass.SetCutoffFrequency(1000.0f);
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 1000.0f, 0.01f);
    lowPass.SetCutoffFrequency(NAN);
    EXPECT_NEAR(lowPass.GetCutoffFrequency(), 5007.73f, 0.01f) << "a script's NaN takes the default";
    // Limited to the top of the curve's range: a value of 1 is 1 x 21990 + 10 = 22000 exactly, so
    // plain equality holds.
    lowPass.SetCutoffFrequency(1e9f);
    EXPECT_EQ(lowPass.GetCutoffFrequency(), 22000.0f);

    // A script's echo delay is whole milliseconds, clamped only by the next consistency check.
    auto& echo = Get<AudioEchoFilter>(*Make("Echo", "AudioSource", "AudioEchoFilter"));
    echo.SetDelay(12.7f);
    EXPECT_EQ(echo.m_Delay, 12u);
    // 3 is below the range's low end but is stored as given; CheckConsistency then lifts it to 10.
    echo.SetDelay(3.0f);
    EXPECT_EQ(echo.m_Delay, 3u);
    echo.CheckConsistency();
    EXPECT_EQ(echo.m_Delay, 10u);
    // -5 and NaN are stored as 0 and end at 10. 1e12 does not fit a 32-bit unsigned, so a bare
    // conversion would be undefined; the test asks only that the checked result lies within 10 to
    // 5000.
    for (float outside : {-5.0f, NAN, 1e12f})
    {
        echo.SetDelay(outside);
        echo.CheckConsistency();
        EXPECT_GE(echo.m_Delay, 10u);
        EXPECT_LE(echo.m_Delay, 5000u);
    }
    // NaN in a checked float field becomes its default, never reaching the kit.
    auto& chorus = Get<AudioChorusFilter>(*Make("Chorus", "AudioSource", "AudioChorusFilter"));
    // The explicit NaN test in Clamp matters here: fmax(NaN, low) returns low, so without it the
    // rate would become its low bound instead of its default, 0.8. The depth of 7 takes the
    // ordinary path to its high bound, 1.
    chorus.m_Rate = NAN;
    chorus.m_Depth = 7.0f;
    chorus.CheckConsistency();
    EXPECT_EQ(chorus.m_Rate, 0.8f);
    EXPECT_EQ(chorus.m_Depth, 1.0f);
}

TEST_F(AudioFilterTest, ADisabledFilterIsBypassedUntilEnabledAndAUnitTheKitRefusesIsSkipped)
{
    GameObject* object = Make("Speaker", "AudioSource", "AudioHighPassFilter");
    auto& filter = Get<AudioHighPassFilter>(*object);
    filter.SetEnabled(false);
    // Dropping the unit after disabling forces Play to make a new one, so the bypass read below
    // was given to a unit made while its filter was disabled.
    filter.ReleaseDSP();
    auto& source = Get<AudioSource>(*object);
    source.Play(0.0); // no clip: the groups and the filter chain are made all the same
    // GetExistingDSP, not GetDSP, which would make the unit itself and hide a source that failed
    // to.
    FMOD::DSP* dsp = filter.GetExistingDSP();
    ASSERT_NE(dsp, nullptr);
    // Starts as the opposite of what is expected first, so a query that wrote nothing would not
    // pass.
    bool bypass = false;
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_TRUE(bypass);
    // It is in the source's wet group.
    FMOD::DSP* head = nullptr;
    // This object has one filter, so its unit is at the head of the wet group.
    ASSERT_EQ(source.GetWetGroup()->getDSPHead(&head), FMOD_OK);
    EXPECT_EQ(head, dsp);
    // The field is set without ApplyParameters. Enabling has to write the parameters itself, or a
    // value changed while the filter was disabled would not reach the unit.
    filter.m_CutoffFrequency = 1234.0f;
    const auto written = ParametersWritten([&] { filter.SetEnabled(true); });
    EXPECT_EQ(Indexes(written), (std::vector<int>{0, 1}));
    ASSERT_FALSE(written.empty());
    EXPECT_FLOAT_EQ(written[0].second, 1234.0f);
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_FALSE(bypass);
    filter.SetEnabled(false);
    ASSERT_EQ(dsp->getBypass(&bypass), FMOD_OK);
    EXPECT_TRUE(bypass);
    // BypassEffects keeps the source's filter units inactive where they sit (forced, with voices
    // not virtualizing effects, the rest of the answer is "active").
    manager->m_VirtualizeEffects = false;
    bool active = false;
    source.SetBypassEffects(true);
    source.UpdateEffectsActive(true);
    ASSERT_EQ(dsp->getActive(&active), FMOD_OK);
    EXPECT_FALSE(active);
    source.SetBypassEffects(false);
    source.UpdateEffectsActive(true);
    ASSERT_EQ(dsp->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
    manager->m_VirtualizeEffects = true;
    // A source that lets go of its resources releases the filters' units.
    source.ReleaseAudioResources();
    EXPECT_EQ(filter.GetExistingDSP(), nullptr);

    // A type the kit refuses: no unit, and every later call skips it.
    static bool registered = false;
    // Registration lasts as long as the process, so the static flag keeps a repeated run of this
    // test from registering the type twice.
    if (!registered)
    {
        RegisterClassOfType<UnmadeAudioFilter>(&AudioFilter::s_TypeRecord, "", 990001, false, 0, "UnmadeAudioFilter");
        registered = true;
    }
    // Made directly and not through Make, so it belongs to no game object and TearDown does not
    // know it; the test destroys it at the end.
    auto* unmade = static_cast<UnmadeAudioFilter*>(
        Object::Produce(TypeOf<UnmadeAudioFilter>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ASSERT_NE(unmade, nullptr);
    EXPECT_EQ(unmade->GetDSP(), nullptr);
    unmade->AddToManager();
    unmade->RemoveFromManager();
    unmade->ReleaseDSP();
    EXPECT_EQ(unmade->GetDSP(), nullptr);
    // The whole sequence reaches ApplyParameters once, though there was no unit to write to.
    EXPECT_EQ(unmade->applied, 1);
    DestroyObjectChecked(unmade, true);
}

// A low-pass record as the second version stored it: the curve over distance, in world units.
struct VersionTwoLowPassRecord
{
    AnimationCurve curve;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The stored version is what tells the filter's reader that the curve's times are
        // distances and still have to be divided.
        transfer.SetVersion(2);
        uint8_t enabled = 1;
        PPtr<Object> gameObject;
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
        // Differs from the filter's default of 1, so finding 2 after the read proves the field was
        // taken from the record.
        float resonance = 2.0f;
        transfer.Transfer(resonance, "m_LowpassResonanceQ");
        // The stored names, not the C++ names, link this record to the filter, so they must match
        // those the filter reads.
        transfer.Transfer(curve, "lowpassLevelCustomCurve");
    }
};

TEST_F(AudioFilterTest, OlderLowPassDataIsScaledByTheSourcesMaxDistanceAndTheSourceSetsTheCutoff)
{
    GameObject* listener = Make("Ears", "AudioListener");
    (void)listener;
    GameObject* object = Make("Speaker", "AudioSource", "AudioLowPassFilter");
    auto& source = Get<AudioSource>(*object);
    source.SetMaxDistance(500.0f);
    // The source is 250 units along x with a maximum distance of 500, which puts it halfway along
    // the curve for a listener at the origin.
    Get<Transform>(*object).SetPosition(Vector3f(250.0f, 0.0f, 0.0f));
    auto& filter = Get<AudioLowPassFilter>(*object);

    VersionTwoLowPassRecord record;
    Keyframe first(0.0f, 0.0f);
    // A straight line from 0 at distance 0 to 1 at distance 500 rises 1/500 per unit; both keys
    // carry that slope.
    first.inSlope = first.outSlope = 1.0f / 500.0f;
    record.curve.AddKey(first);
    Keyframe last(500.0f, 1.0f);
    last.inSlope = last.outSlope = 1.0f / 500.0f;
    record.curve.AddKey(last);
    TypeTree tree;
    // The type tree and the bytes both come from the record's one Transfer function, so the layout
    // described is the layout written.
    TypeTreeTransfer generate(tree, 0, &record, sizeof(record));
    TransferObjectRoot(generate, record, "AudioLowPassFilter");
    dynamic_array<uint8_t> bytes(kMemSerialization);
    {
        // Writing has its own block, so the writer is finished and gone before the bytes are
        // measured and read.
        MemoryCacheWriter writer(bytes);
        StreamWriteTransfer transfer(0);
        transfer.SetupWrite(writer);
        record.Transfer(transfer);
        transfer.CompleteWriting();
    }
    {
        MemoryCacheReader reader(bytes);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, bytes.size(), 0, kMemSerialization).InitRead(reader, 0, bytes.size());
        filter.VirtualTransfer(transfer);
    }
    // Reading only marks the curve as being in distance units; AwakeFromLoad does the division,
    // using the maximum distance of the source beside it.
    EXPECT_TRUE(filter.CurveInDistanceUnits());
    EXPECT_EQ(filter.m_LowpassResonanceQ, 2.0f);
    filter.AwakeFromLoad(kDefaultAwakeFromLoad);
    // A reference to the filter's live curve, so the checks after the second AwakeFromLoad see any
    // further change.
    const AnimationCurve& curve = filter.GetCutoffCurve();
    ASSERT_EQ(curve.GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 1.0f);
    // Dividing the times by 500 has to multiply the slopes by 500, 1/500 becoming 1; otherwise the
    // curve between the keys would no longer be a straight line.
    EXPECT_FLOAT_EQ(curve.GetKey(1).inSlope, 1.0f);
    // If the mark were not cleared by the first call, the last key would now be at 1/500 = 0.002.
    filter.AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_FLOAT_EQ(curve.GetKey(1).time, 1.0f) << "divided once";

    // Half the maximum distance from the listener: half the curve's range.
    source.Play(0.0);
    ASSERT_NE(filter.GetExistingDSP(), nullptr);
    source.Update();
    float cutoff = 0.0f;
    ASSERT_EQ(filter.GetExistingDSP()->getParameter(FMOD_DSP_LOWPASS_CUTOFF, &cutoff, nullptr, 0), FMOD_OK);
    // Distance 250 of 500 is curve time 0.5, where the line has the value 0.5: 0.5 x 21990 + 10 =
    // 11005 Hz.
    EXPECT_NEAR(cutoff, 0.5f * 21990.0f + 10.0f, 0.5f);
    // The filter's own curve is not touched by it.
    EXPECT_EQ(curve.GetKeyCount(), 2);

    // A listener's filter takes the first key's cutoff.
    GameObject* ears = Make("Other ears", "AudioListener", "AudioLowPassFilter");
    auto& earFilter = Get<AudioLowPassFilter>(*ears);
    // Stored as a first key of (2000 - 10) / 21990, about 0.0905. No distance enters into a
    // listener's cutoff, so the same 2000 Hz is expected at the unit.
    earFilter.SetCutoffFrequency(2000.0f);
    Get<AudioListener>(*ears).ApplyFilters();
    Get<AudioListener>(*ears).DoUpdate();
    ASSERT_NE(earFilter.GetExistingDSP(), nullptr);
    ASSERT_EQ(earFilter.GetExistingDSP()->getParameter(FMOD_DSP_LOWPASS_CUTOFF, &cutoff, nullptr, 0), FMOD_OK);
    EXPECT_NEAR(cutoff, 2000.0f, 0.5f);
}

TEST_F(AudioFilterTest, AReverbFilterFollowsItsPresetAtEveryApplyAndItsRolloffIsCheckedIntoRange)
{
    auto& reverb = Get<AudioReverbFilter>(*Make("Hall", "AudioListener", "AudioReverbFilter"));
    reverb.Reset();
    // The default rolloff of 10 lies outside the range that the consistency check keeps: Reset
    // stores it as it is, and CheckConsistency takes it to 0.
    EXPECT_EQ(reverb.m_RoomRolloff, 10.0f);
    EXPECT_EQ(reverb.GetReverbPreset(), kReverbPresetUser);
    reverb.CheckConsistency();
    EXPECT_EQ(reverb.m_RoomRolloff, 0.0f);
    ASSERT_NE(reverb.GetDSP(), nullptr);
    struct Case
    {
        int preset;
        float sentRoom;
    };
    // Preset 1 replaces the stored room with its own -1000 on apply. For 27, and for the numbers
    // -3 and 1000, the stored -500 goes to the kit unchanged.
    for (const Case& c : {Case{1, -1000.0f}, Case{27, -500.0f}, Case{-3, -500.0f}, Case{1000, -500.0f}})
    {
        // The preset is chosen first because choosing it may overwrite the room; the -500 must be
        // the last thing stored before the apply.
        reverb.SetReverbPreset(c.preset);
        reverb.m_Room = -500.0f; // a script's property setter stores, then applies
        const auto written = ParametersWritten([&] { reverb.ApplyParameters(); });
        // No case expects 1, so an apply that never wrote the room would be noticed.
        float room = 1.0f;
        for (const auto& [index, value] : written)
            if (index == FMOD_DSP_SFXREVERB_ROOM)
                room = value;
        EXPECT_EQ(room, c.sentRoom) << "preset " << c.preset;
    }
    // A preset copies all but the dry level, the rolloff and the reflections delay.
    reverb.m_DryLevel = -200.0f;
    reverb.m_ReflectionsDelay = 0.05f;
    reverb.SetReverbPreset(23);
    EXPECT_EQ(reverb.m_DryLevel, -200.0f);
    EXPECT_EQ(reverb.m_ReflectionsDelay, 0.05f);
    EXPECT_EQ(reverb.m_DecayTime, 1.49f);
    EXPECT_EQ(reverb.m_ReverbLevel, 1700.0f);
}

// Records compared field by field.
void ExpectRecord(const FMOD_REVERB_PROPERTIES& got, const FMOD_REVERB_PROPERTIES& want, const char* which)
{
    // Exact equality, floats included, works because the expected numbers are the table's own
    // literals; arithmetic on the way would call for a tolerance.
    EXPECT_EQ(got.Instance, want.Instance) << which;
    EXPECT_EQ(got.Environment, want.Environment) << which;
    EXPECT_EQ(got.EnvDiffusion, want.EnvDiffusion) << which;
    EXPECT_EQ(got.Room, want.Room) << which;
    EXPECT_EQ(got.RoomHF, want.RoomHF) << which;
    EXPECT_EQ(got.RoomLF, want.RoomLF) << which;
    EXPECT_EQ(got.DecayTime, want.DecayTime) << which;
    EXPECT_EQ(got.DecayHFRatio, want.DecayHFRatio) << which;
    EXPECT_EQ(got.DecayLFRatio, want.DecayLFRatio) << which;
    EXPECT_EQ(got.Reflections, want.Reflections) << which;
    EXPECT_EQ(got.ReflectionsDelay, want.ReflectionsDelay) << which;
    EXPECT_EQ(got.Reverb, want.Reverb) << which;
    EXPECT_EQ(got.ReverbDelay, want.ReverbDelay) << which;
    EXPECT_EQ(got.ModulationTime, want.ModulationTime) << which;
    EXPECT_EQ(got.ModulationDepth, want.ModulationDepth) << which;
    EXPECT_EQ(got.HFReference, want.HFReference) << which;
    EXPECT_EQ(got.LFReference, want.LFReference) << which;
    EXPECT_EQ(got.Diffusion, want.Diffusion) << which;
    EXPECT_EQ(got.Density, want.Density) << which;
    EXPECT_EQ(got.Flags, want.Flags) << which;
}

TEST_F(AudioFilterTest, AZoneKeepsItsDistancesInOrderAndAnswersThePresetTable)
{
    GameObject* object = Make("Zone", "AudioReverbZone");
    auto& zone = Get<AudioReverbZone>(*object);
    // The minimum wins: raising it to 20 leaves the maximum at 20, and a maximum of 5 is then held
    // at 20.
    zone.SetMinDistance(20.0f);
    EXPECT_EQ(zone.m_MaxDistance, 20.0f);
    zone.SetMaxDistance(5.0f);
    EXPECT_EQ(zone.m_MaxDistance, 20.0f);
    // NaN compares false with everything, so keeping the two in order would not catch it; the
    // minimum becomes 10 instead.
    zone.SetMinDistance(NAN);
    EXPECT_EQ(zone.m_MinDistance, 10.0f);

    // Rows as the table gives them.
    const FMOD_REVERB_PROPERTIES rows[] = {
        {0, -1, 1, -10000, -10000, 0, 1, 1, 1, -2602, 0.007f, 200, 0.011f, 0.25f, 0, 5000, 250, 0, 0, 0x33f},
        {0, 8, 1, -1000, 0, 0, 2.91f, 1.3f, 1, -602, 0.015f, -302, 0.022f, 0.25f, 0, 5000, 250, 100, 100, 0x1f},
        {0, 22, 1, -1000, -4000, 0, 1.49f, 0.1f, 1, -449, 0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000, 250, 100, 100, 0x3f},
        {0, 24, 0.6f, -1000, -400, 0, 17.23f, 0.56f, 1, -1713, 0.02f, -613, 0.03f, 0.25f, 0.31f, 5000, 250, 100, 100, 0x1f},
    };
    // Runs in step with the rows above. In each of them the second field, the environment, is one
    // less than the preset's index: preset 0 gives -1 and preset 9 gives 8.
    const int indexes[] = {0, 9, 23, 25};
    for (int i = 0; i < 4; ++i)
        ExpectRecord(zone.GetReverbProperties(indexes[i]), rows[i], std::to_string(indexes[i]).c_str());

    // The User preset keeps the values and zeroes the rolloff factor; its record is the fields'.
    zone.SetReverbPreset(12);
    zone.m_Room = -321;
    zone.m_RoomRolloffFactor = 4.0f;
    zone.SetReverbPreset(kReverbPresetUser);
    EXPECT_EQ(zone.m_Room, -321);
    EXPECT_EQ(zone.m_DecayTime, 0.3f);
    EXPECT_EQ(zone.m_RoomRolloffFactor, 0.0f);
    const FMOD_REVERB_PROPERTIES user = zone.GetReverbProperties(kReverbPresetUser);
    // The two room fields taken from the zone itself show only that they are passed on unchanged;
    // the other values are fixed by preset 12, the edits above or the User record.
    FMOD_REVERB_PROPERTIES expected = {0,     -1,     1,     -321,  zone.m_RoomHF, zone.m_RoomLF, 0.3f,  0.1f, 1,
                                       -1831, 0.002f, -1630, 0.03f, 0.25f,         0,             5000,  250,  100,
                                       100,   0x33f};
    ExpectRecord(user, expected, "User");
}

TEST_F(AudioFilterTest, AZonesReverbUnitMovesUnderTheMasterChainAndANewPresetIsHeardAfterUpdateReverb)
{
    GameObject* object = Make("Zone", "AudioReverbZone");
    auto& zone = Get<AudioReverbZone>(*object);
    ASSERT_NE(zone.GetFMODReverb(), nullptr);
    EXPECT_TRUE(zone.IsRegistered());
    bool active = false;
    ASSERT_EQ(zone.GetFMODReverb()->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
    FMOD::DSP* head = nullptr;
    FMOD::DSP* root = nullptr;
    FMOD::DSP* first = nullptr;
    FMOD::DSP* target = nullptr;
    // Walks the kit's graph around the master group: root is what its head unit feeds, first is
    // the head's first input, and target is the first input of that. The reverb unit should hang
    // under target and no longer under root.
    ASSERT_EQ(manager->GetChannelGroup_FMODMaster()->getDSPHead(&head), FMOD_OK);
    ASSERT_EQ(head->getOutput(0, &root, nullptr), FMOD_OK);
    ASSERT_EQ(head->getInput(0, &first, nullptr), FMOD_OK);
    ASSERT_EQ(first->getInput(0, &target, nullptr), FMOD_OK);
    // Counts only direct inputs, by exact name; a reverb unit further down the graph is not found.
    const auto namedInputs = [](FMOD::DSP* unit)
    {
        int inputs = 0, found = 0;
        unit->getNumInputs(&inputs);
        for (int i = 0; i < inputs; ++i)
        {
            FMOD::DSP* input = nullptr;
            char name[32] = {};
            unit->getInput(i, &input, nullptr);
            input->getInfo(name, nullptr, nullptr, nullptr, nullptr);
            found += std::strcmp(name, "SFX Reverb") == 0;
        }
        return found;
    };
    // Both counts are needed: 1 under target alone would also hold if the unit had been connected
    // there and left under root as well.
    EXPECT_EQ(namedInputs(root), 0);
    EXPECT_EQ(namedInputs(target), 1);

    // A new preset reaches the kit only with UpdateReverb.
    zone.SetReverbPreset(9);
    FMOD_REVERB_PROPERTIES sent = {};
    ASSERT_EQ(zone.GetFMODReverb()->getProperties(&sent), FMOD_OK);
    // The kit still has the decay time it was given before the preset changed; 2.91, that of
    // preset 9, arrives with the update.
    EXPECT_EQ(sent.DecayTime, 1.49f);
    zone.UpdateReverb();
    ASSERT_EQ(zone.GetFMODReverb()->getProperties(&sent), FMOD_OK);
    EXPECT_EQ(sent.DecayTime, 2.91f);

    // Disabled: inactive and unlisted, its reverb kept; a reload makes a new one for the listed.
    zone.SetEnabled(false);
    ASSERT_EQ(zone.GetFMODReverb()->getActive(&active), FMOD_OK);
    EXPECT_FALSE(active);
    EXPECT_FALSE(zone.IsRegistered());
    // Enabled again before the reload, because only listed zones are given a new reverb.
    zone.SetEnabled(true);
    manager->ReloadFMOD();
    // The reverb is fetched from the zone again: the unit pointers taken above belong to the
    // system that the reload replaced.
    ASSERT_NE(zone.GetFMODReverb(), nullptr);
    ASSERT_EQ(zone.GetFMODReverb()->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
    zone.ReleaseReverb();
    EXPECT_EQ(zone.GetFMODReverb(), nullptr);
    EXPECT_FALSE(zone.IsRegistered());
    // Leaving out the first letter matches both "Error" and "error".
    EXPECT_EQ(CountLogged("rror"), 0);
}
} // namespace audiofiltertests

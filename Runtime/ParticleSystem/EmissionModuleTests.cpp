// The emission counts (accumulation, rate over time with wrapping spans, bursts, rate over
// distance) and the module's stored form through the real transfer classes, older layouts
// included, with the checks after a read.
#include "Runtime/ParticleSystem/EmissionModule.h"
#include "Runtime/ParticleSystem/ParticleSystemLayoutsTestSupport.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace
{
// Each step adds 10 * 0.016 = 0.16 particles: 0.96 after six steps, 1.12 after the seventh. So the
// first particle is due in step 7, and 0.12 is carried on.
TEST(EmissionModule, AccumulationCarriesFractionsAndSetsTheInterval)
{
    EmissionModule module;
    module.rateOverTime.SetScalar(10.0f);
    EmissionState state;
    uint32_t rateCount = 0;
    int firstStep = -1;
    // Stops at the first emission, so the accumulator and interval checked below are those of that
    // very step.
    for (int step = 0; step < 7 && firstStep < 0; ++step)
    {
        const uint32_t emitted =
            EmissionModule::EmitOverTime(state, rateCount, module, step * 0.016f, (step + 1) * 0.016f, 5.0f);
        if (emitted > 0)
        {
            firstStep = step + 1;
            EXPECT_EQ(emitted, 1u);
            EXPECT_EQ(rateCount, 1u);
        }
    }
    EXPECT_EQ(firstStep, 7);
    EXPECT_NEAR(state.accumulator, 0.12f, 1e-5f);
    // The interval comes from the step's own amount, 0.16, and not from the 1.12 accumulated; that
    // makes it 6.25.
    EXPECT_NEAR(state.interval, 1.0f / 0.16f, 1e-3f);

    EmissionState quiet;
    // An amount under 0.0001 takes the fixed interval of 1 instead of a reciprocal of 20000, and
    // the three extras come back although no whole particle has gathered.
    EXPECT_EQ(EmissionModule::Accumulate(quiet, rateCount, 0.00005f, 3), 3u);
    EXPECT_EQ(quiet.interval, 1.0f);
    // A NaN amount emits nothing (the truncation gives the integer indefinite).
    EXPECT_EQ(EmissionModule::Accumulate(quiet, rateCount, std::nanf(""), 0), 0u);

    // A rate that evaluates negative gives nothing.
    EmissionModule negative;
    negative.rateOverTime.SetMode(kMinMaxTwoConstants);
    negative.rateOverTime.GetMinCurve().GetKey(0).value = -1.0f;
    negative.rateOverTime.GetMaxCurve().GetKey(0).value = -1.0f;
    // The scalar has to be positive here: `EmitOverTime` skips the curve at a scalar of 0, and the
    // clamp on the evaluated rate would never be reached.
    negative.rateOverTime.SetScalar(10.0f);
    EmissionState none;
    EXPECT_EQ(EmissionModule::EmitOverTime(none, rateCount, negative, 0.0f, 1.0f, 5.0f), 0u);
    // An accumulator of exactly 0 shows that the negative rate was cut off before accumulating;
    // otherwise it would hold a debt that delays later particles.
    EXPECT_EQ(none.accumulator, 0.0f);
}

TEST(EmissionModule, BurstsCountInTheirSpanAndDrawBetweenMinimumAndMaximum)
{
    struct Case
    {
        float burstTime;
        float t0, t1;
        bool counted;
    };
    // A 5-second cycle, no rate: each case one burst of exactly 30.
    for (const Case& c : {Case{0.0f, 4.9f, 0.1f, true}, Case{4.95f, 4.9f, 0.1f, true}, Case{0.1f, 4.9f, 0.1f, false},
                          Case{5.0f, 4.9f, 0.1f, true}, Case{5.0f, 4.0f, 4.99f, false}, Case{1.0f, 0.5f, 1.0f, false},
                          Case{1.0f, 1.0f, 1.5f, true}})
    {
        EmissionModule module;
        // With no rate the result is the bursts alone. The default minimum and maximum are both
        // 30, so the random draw can give nothing but 30.
        module.rateOverTime.SetScalar(0.0f);
        module.burstCount = 1;
        module.burstTime[0] = c.burstTime;
        EmissionState state;
        uint32_t rateCount = 0;
        EXPECT_EQ(EmissionModule::EmitOverTime(state, rateCount, module, c.t0, c.t1, 5.0f), c.counted ? 30u : 0u)
            << c.burstTime << " in " << c.t0 << ".." << c.t1;
        // Bursts reach `Accumulate` as the extra, so the count for the rate stays 0 even when 30
        // are emitted.
        EXPECT_EQ(rateCount, 0u);
    }

    EmissionModule ranged;
    ranged.burstCount = 1;
    ranged.burstMinCount[0] = 0;
    ranged.burstMaxCount[0] = 3;
    EmissionState state;
    std::set<uint32_t> seen;
    // One state serves all the calls, so each draw moves the generator on. Four distinct values,
    // none above 3, mean that 0, 1, 2 and 3 all came up, both ends included.
    for (int i = 0; i < 200; ++i)
    {
        const uint32_t n = EmissionModule::CountBursts(state, ranged, 0.0f, 1.0f);
        EXPECT_LE(n, 3u);
        seen.insert(n);
    }
    EXPECT_EQ(seen.size(), 4u);
}

TEST(EmissionModule, RateOverDistanceFollowsTheEmitterSpeedAndZeroLeavesTheStateAlone)
{
    EmissionModule module;
    EmissionState state;
    state.accumulator = 0.25f;
    // A copy taken before the call; comparing its words afterwards shows that a rate of 0 spends
    // no random number.
    const ParticleSeedGenerator before = state.random;
    EXPECT_EQ(EmissionModule::EmitOverDistance(state, module.rateOverDistance, Vector3f(0, 3, 4), 0.0f, 0.1f, 5.0f), 0u);
    EXPECT_EQ(state.accumulator, 0.25f);
    EXPECT_EQ(state.random.x, before.x);
    EXPECT_EQ(state.random.w, before.w);

    module.rateOverDistance.SetScalar(2.0f);
    // 2 per unit, speed 5, a step of 0.5: 5 particles on top of the carried quarter.
    EXPECT_EQ(EmissionModule::EmitOverDistance(state, module.rateOverDistance, Vector3f(0, 3, 4), 0.0f, 0.5f, 5.0f), 5u);
    // 5.25 accumulated less the 5 emitted leaves the quarter where it was.
    EXPECT_NEAR(state.accumulator, 0.25f, 1e-6f);
}

// ---- The stored form

std::vector<std::string> EmissionFieldNames(const TypeTreeIterator& node)
{
    std::vector<std::string> names;
    // Lists direct children in stored order without descending, so the comparison below pins the
    // order of the fields as well as their names.
    for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
        names.push_back(child.Name());
    return names;
}

TEST(EmissionModule, StoredFormRoundTripsAndOlderLayoutsConvert)
{
    EmissionModule written;
    // The values differ from the defaults of 10, 0 and 30, so a field that was not read back would
    // show.
    written.rateOverTime.SetScalar(20.0f);
    written.burstCount = 2;
    written.burstMaxCount[1] = 44;
    StoredForm form;
    MakeStoredForm(written, form);
    EXPECT_EQ(form.tree.Root().GetNode().m_Version, 3);
    EXPECT_EQ(EmissionFieldNames(form.tree.Root()),
              (std::vector<std::string>{"enabled", "rateOverTime", "rateOverDistance", "cnt0", "cnt1", "cnt2", "cnt3",
                                        "cntmax0", "cntmax1", "cntmax2", "cntmax3", "time0", "time1", "time2",
                                        "time3", "m_BurstCount"}));
    EmissionModule read;
    ASSERT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.rateOverTime.GetScalar(), 20.0f);
    EXPECT_EQ(read.burstCount, 2);
    EXPECT_EQ(read.burstMaxCount[1], 44);

    struct Case
    {
        int version;
        int32_t type;
        float wantTime, wantDistance;
        int32_t wantBursts, wantMaximum;
    };
    // Version 2 with type 1 turns the single rate of 7 into a distance rate and drops the bursts;
    // with type 0 it becomes the rate over time and both bursts stay. Version 1 has no maximum
    // counts, so the maximum takes the minimum's 12 rather than 17.
    for (const Case& c : {Case{2, 1, 0.0f, 7.0f, 0, 17}, Case{2, 0, 7.0f, 0.0f, 2, 17}, Case{1, 0, 7.0f, 0.0f, 2, 12}})
    {
        OldEmissionLayout old;
        old.version = c.version;
        old.type = c.type;
        StoredForm oldForm;
        MakeStoredForm(old, oldForm);
        EmissionModule converted;
        ASSERT_TRUE(SafeReadStoredForm(oldForm, converted));
        EXPECT_EQ(converted.rateOverTime.GetScalar(), c.wantTime) << c.version << " " << c.type;
        EXPECT_EQ(converted.rateOverDistance.GetScalar(), c.wantDistance) << c.version << " " << c.type;
        EXPECT_EQ(converted.burstCount, c.wantBursts) << c.version << " " << c.type;
        EXPECT_EQ(converted.burstMaxCount[0], c.wantMaximum) << c.version << " " << c.type;
    }
}

TEST(EmissionModule, ChecksClampScalarsBurstsAndTheStoredBurstCount)
{
    EmissionModule module;
    module.rateOverTime.SetScalar(-3.0f);
    module.rateOverDistance.SetScalar(std::nanf(""));
    // Above the array size on purpose: the count is clamped to 4 before the loop over the bursts
    // uses it, so all four slots are corrected and none beyond them is touched.
    module.burstCount = 7;
    for (int i = 0; i < 4; ++i)
    {
        module.burstTime[i] = -1.0f;
        module.burstMinCount[i] = -4;
        module.burstMaxCount[i] = -9;
    }
    module.CheckConsistency();
    EXPECT_EQ(module.rateOverTime.GetScalar(), 0.0f);
    EXPECT_EQ(module.rateOverDistance.GetScalar(), 0.0f);
    EXPECT_EQ(module.burstCount, 4) << "the arrays hold four bursts";
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(module.burstTime[i], 0.0f);
        EXPECT_EQ(module.burstMinCount[i], 0);
        EXPECT_EQ(module.burstMaxCount[i], 0);
    }
    // A negative count goes to 0, which also makes the loop over the bursts run no times.
    module.burstCount = -3;
    module.CheckConsistency();
    EXPECT_EQ(module.burstCount, 0);
}
} // namespace

// The particle buffer: the managed record's copies both ways, switching optional streams on,
// swap removal, the trail rings, and what the streams ask of the allocator.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Serves two cases below: the inverse stored for a start lifetime of 0, and a start lifetime that
// never ends.
constexpr float kInf = std::numeric_limits<float>::infinity();

// n live particles, capacity 32; slot i has position (i, 10 + i, 20 + i), size x 1 + i, colour
// i, seed 100 + i, lifetime 10 × i %, start lifetime 2 s.
void FillBuffer(ParticleSystemParticles& particles, size_t n)
{
    // Capacity is set apart from the count, so the tests can check that streams switched on later
    // follow both numbers: 32 slots, n of them live.
    particles.Reserve(32);
    particles.Resize(n);
    for (size_t i = 0; i < n; ++i)
    {
        const float f = float(i);
        for (int c = 0; c < 3; ++c)
        {
            // The first index picks the component and the second the slot, so slot 2 has z = 2 +
            // 20 = 22 and, one line down, y velocity −2 − 1 = −3.
            particles.position[c][i] = f + 10.0f * c;
            particles.velocity[c][i] = -f - c;
            particles.animatedVelocity[c][i] = 0.5f * f + c;
        }
        // Only rotation z and size x are filled, because the other components have no stream until
        // SetUsesRotation3D or SetUsesSize3D is called.
        particles.rotation[2][i] = 0.1f * f;
        particles.size[0][i] = 1.0f + f;
        particles.color[i] = uint32_t(i);
        particles.randomSeed[i] = 100u + uint32_t(i);
        // This is the elapsed share of the life in percent, not seconds: slot 2 stores 20, which
        // with a 2 s start lifetime leaves 1.6 s.
        particles.lifetime[i] = 10.0f * f;
        particles.inverseStartLifetime[i] = 0.5f;
    }
}

ParticleSystemParticle RecordWithLifetime(float remaining, float start)
{
    // The braces zero every word a test doesn't set. The size differs on each axis, so a check can
    // tell which component reached the buffer.
    ParticleSystemParticle record{};
    record.size = Vector3f(1.0f, 2.0f, 3.0f);
    record.remainingLifetime = remaining;
    record.startLifetime = start;
    return record;
}

TEST(ParticleSystemParticles, CopyOutOfTwoDimensionalBufferFillsAbsentStreamsWithNeutralValues)
{
    ParticleSystemParticles particles;
    FillBuffer(particles, 3);
    ParticleSystemParticle records[2];
    // A recognisable value goes in first; with zeros here the check below couldn't tell words left
    // alone from words written as zero.
    for (ParticleSystemParticle& r : records)
        r.angularVelocity = Vector3f(7.0f, 8.0f, 9.0f);
    // The arguments are the record count and the first slot, so slots 1 and 2 land in records[0]
    // and records[1].
    particles.CopyToScriptParticles(records, 2, 1);
    const ParticleSystemParticle& r = records[1]; // slot 2
    EXPECT_EQ(r.position.x, 2.0f);
    EXPECT_EQ(r.position.z, 22.0f);
    EXPECT_EQ(r.velocity.y, -3.0f);
    EXPECT_EQ(r.animatedVelocity.x, 1.0f);
    EXPECT_EQ(r.initialVelocity, Vector3f(0.0f, 0.0f, 0.0f));
    // The neutral axis is y up rather than zero, unlike the neutral initial velocity.
    EXPECT_EQ(r.axisOfRotation, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(r.rotation, Vector3f(0.0f, 0.0f, 0.2f));
    EXPECT_EQ(r.angularVelocity, Vector3f(7.0f, 8.0f, 9.0f)) << "absent angular velocity leaves the words";
    // Size x alone is present, and its value 1 + 2 = 3 is spread over all three axes.
    EXPECT_EQ(r.size, Vector3f(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(r.color, 2u);
    EXPECT_EQ(r.randomSeed, 102u);
    // Slot 2 has used 20 % of 2 s, so (1 − 0.2) × 2 = 1.6 s remain.
    EXPECT_FLOAT_EQ(r.remainingLifetime, 1.6f);
    EXPECT_EQ(r.startLifetime, 2.0f);
    EXPECT_EQ(r.emitAccumulator[0], 0.0f);
    EXPECT_EQ(r.emitAccumulator[1], 0.0f);

    // Present streams are copied as they are, accumulators only the ones in use.
    particles.SetUsesAngularVelocity();
    particles.SetUsesRotation3D();
    particles.SetUsesSize3D();
    particles.SetNumEmitAccumulators(1);
    // Size y and z began as copies of x when the streams were switched on, so changing z alone
    // must read back as (3, 3, 5).
    particles.size[2][2] = 5.0f;
    particles.angularVelocity[0][2] = 4.0f;
    particles.emitAccumulator[0][2] = 0.25f;
    particles.CopyToScriptParticles(records, 1, 2);
    EXPECT_EQ(records[0].angularVelocity, Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(records[0].size, Vector3f(3.0f, 3.0f, 5.0f));
    EXPECT_EQ(records[0].emitAccumulator[0], 0.25f);
    // One accumulator is in use, so the second word of the record still reads as zero.
    EXPECT_EQ(records[0].emitAccumulator[1], 0.0f);
}

TEST(ParticleSystemParticles, LifetimesRoundTripThroughTheRecord)
{
    // Each row gives a record's lifetimes, what the buffer must hold after the copy in, and what
    // the copy out must return. With 2 s and 0.5 s left, (1 − 0.5 / 2) × 100 = 75 is stored with
    // inverse 0.5, and the way back gives 0.5 s again. The trip isn't lossless at the ends: a
    // start of 0 stores an infinite inverse and drops the 3 s remaining, and an infinite start
    // stores inverse 0 and returns infinity for both.
    struct Case
    {
        float start, remaining;
        float storedLifetime, storedInverse;
        float backRemaining, backStart;
    } cases[] = {
        {2.0f, 0.5f, 75.0f, 0.5f, 0.5f, 2.0f},
        {0.0f, 3.0f, 0.0f, kInf, 0.0f, 0.0f},
        {kInf, 1.0f, 0.0f, 0.0f, kInf, kInf},
    };
    for (const Case& c : cases)
    {
        // A new buffer for each row keeps the values of one case from satisfying the checks of the
        // next.
        ParticleSystemParticles particles;
        FillBuffer(particles, 1);
        const ParticleSystemParticle in = RecordWithLifetime(c.remaining, c.start);
        particles.CopyFromScriptParticles(&in, 1, 0);
        EXPECT_FLOAT_EQ(particles.lifetime[0], c.storedLifetime) << c.start;
        EXPECT_EQ(particles.inverseStartLifetime[0], c.storedInverse) << c.start;
        ParticleSystemParticle out{};
        particles.CopyToScriptParticles(&out, 1, 0);
        EXPECT_FLOAT_EQ(out.remainingLifetime, c.backRemaining) << c.start;
        EXPECT_EQ(out.startLifetime, c.backStart) << c.start;
    }
}

TEST(ParticleSystemParticles, CopyFromRecordsStoresOnlyPresentStreamsAndClearsPerParticleBits)
{
    ParticleSystemParticles particles;
    FillBuffer(particles, 4);
    particles.SetUsesLights();
    particles.SetUsesTriggerState(true);
    for (size_t i = 0; i < 4; ++i)
    {
        // Both bits start set in all four slots, so a cleared bit can only come from the copy.
        particles.lightBits.Set(i, true);
        particles.triggerInsideBits.Set(i, true);
    }
    ParticleSystemParticle records[2];
    for (ParticleSystemParticle& r : records)
    {
        r = RecordWithLifetime(1.0f, 2.0f);
        r.rotation = Vector3f(1.0f, 2.0f, 3.0f);
        // No accumulator is in use in this buffer, so this value has no stream to go to.
        r.emitAccumulator[0] = 9.0f;
    }
    // Two records from slot 1 on overwrite slots 1 and 2; slots 0 and 3 must keep their bits.
    particles.CopyFromScriptParticles(records, 2, 1);
    // Rotation x and y have no stream here, so just the z value 3 of (1, 2, 3) is kept.
    EXPECT_EQ(particles.rotation[2][1], 3.0f);
    EXPECT_EQ(particles.size[0][2], 1.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        const bool written = i == 1 || i == 2;
        EXPECT_EQ(particles.lightBits.Test(i), !written) << i;
        EXPECT_EQ(particles.triggerInsideBits.Test(i), !written) << i;
    }
}

TEST(ParticleSystemParticles, SwitchingStreamsOnKeepsTheLookOfExistingParticles)
{
    ParticleSystemParticles particles;
    FillBuffer(particles, 5);

    particles.SetUsesSize3D();
    for (size_t i = 0; i < 5; ++i)
    {
        // A particle that was uniform in size must stay so, hence y and z start from x and not
        // from zero.
        EXPECT_EQ(particles.size[1][i], particles.size[0][i]);
        EXPECT_EQ(particles.size[2][i], particles.size[0][i]);
    }

    particles.SetUsesAngularVelocity();
    // The z values are made non-zero before the switch to 3D rotation, to show that the switch
    // resets them as well.
    for (size_t i = 0; i < 5; ++i)
        particles.angularVelocity[2][i] = 3.0f;
    particles.SetUsesRotation3D();
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(particles.angularVelocity[c][i], 0.0f) << c << " " << i << ": z included";
            // Rotation z is left out of the check because it existed before the switch and holds
            // 0.1 × i.
            if (c < 2)
            {
                EXPECT_EQ(particles.rotation[c][i], 0.0f);
            }
        }

    particles.SetUsesAxisOfRotation();
    particles.SetUsesInitialVelocity();
    particles.SetNumEmitAccumulators(2);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(particles.axisOfRotation[1][i], 1.0f);
        EXPECT_EQ(particles.axisOfRotation[0][i] + particles.axisOfRotation[2][i], 0.0f);
        EXPECT_EQ(particles.initialVelocity[2][i], 0.0f);
        EXPECT_EQ(particles.emitAccumulator[0][i] + particles.emitAccumulator[1][i], 0.0f);
    }
    // Every present stream follows the count and the capacity.
    for (const ParticleFloatStream* stream :
         {&particles.size[2], &particles.angularVelocity[0], &particles.rotation[1], &particles.axisOfRotation[2],
          &particles.initialVelocity[0], &particles.emitAccumulator[1]})
    {
        EXPECT_EQ(stream->size(), 5u);
        EXPECT_EQ(stream->capacity(), 32u);
    }
    particles.SetNumEmitAccumulators(1);
    EXPECT_EQ(particles.numEmitAccumulators, 1);
}

TEST(ParticleSystemParticles, ResizeToTheCountAndReserveBelowTheCapacityChangeNothing)
{
    ParticleSystemParticles particles;
    FillBuffer(particles, 6);
    // The block's address is kept because a needless reallocation could leave the values intact
    // and show only as a moved pointer.
    const float* block = particles.position[0].data();
    particles.Resize(6);
    particles.Reserve(16);
    EXPECT_EQ(particles.array_size(), 6u);
    EXPECT_EQ(particles.array_capacity(), 32u);
    EXPECT_EQ(particles.position[0].data(), block);
    EXPECT_EQ(particles.size[0][5], 6.0f);

    // Growing keeps the live values; custom data joins with zeros.
    particles.EnsureCustomData(1);
    // Going past the old capacity of 32 makes the streams grow, and a count of 40 reaches slots
    // that the old blocks didn't have.
    particles.Reserve(64);
    particles.Resize(40);
    EXPECT_EQ(particles.size[0][5], 6.0f);
    EXPECT_EQ(particles.customData[1].size(), 40u);
    EXPECT_EQ(particles.customData[1][39].w, 0.0f);
    // Custom data streams are switched on one by one: asking for stream 1 leaves stream 0 absent.
    EXPECT_FALSE(particles.HasCustomData(0));
}

TEST(ParticleSystemParticles, SwapRemovalMovesEveryPresentStreamWithItsParticle)
{
    ParticleSystemParticles particles;
    FillBuffer(particles, 4);
    particles.SetUsesLights();
    particles.SetUsesTriggerState(true);
    particles.SetUsesTrails();
    particles.EnsureCustomData(0);
    particles.lightBits.Set(3, true);
    particles.triggerInsideBits.Set(3, true);
    // Slot 0 is given the opposite state to slot 3, so the check after the removal can tell a
    // moved bit from one left behind.
    particles.triggerInsideBits.Set(0, false);
    particles.customData[0][3] = Vector4f{1.0f, 2.0f, 3.0f, 4.0f};
    particles.trails.pointCount[3] = 1;
    // Rings lie one after another, so slot p starts at p × ringLength and this is position 0 of
    // the last particle's ring.
    particles.trails.data[3 * particles.trails.ringLength].data[0] = 42.0f;

    // The last particle, slot 3, fills the hole, so slot 0 must now show its values, such as y =
    // 10 + 3 = 13 and seed 103.
    particles.RemoveParticle(0);
    EXPECT_EQ(particles.array_size(), 3u);
    EXPECT_EQ(particles.position[1][0], 13.0f);
    EXPECT_EQ(particles.randomSeed[0], 103u);
    EXPECT_TRUE(particles.lightBits.Test(0));
    EXPECT_TRUE(particles.triggerInsideBits.Test(0)) << "the inside state moves with the particle";
    EXPECT_EQ(particles.customData[0][0].w, 4.0f);
    EXPECT_EQ(particles.trails.pointCount[0], 1u);
    EXPECT_EQ(particles.trails.data[0].data[0], 42.0f);

    // Switching the trigger state off frees its words; on again starts clear.
    particles.SetUsesTriggerState(false);
    EXPECT_EQ(particles.triggerInsideBits.GetWordCount(), 0u);
    particles.SetUsesTriggerState(true);
    // The bits are sized to the live count, which is 3 after the removal.
    EXPECT_EQ(particles.triggerInsideBits.GetBitCount(), 3u);
    EXPECT_FALSE(particles.triggerInsideBits.Test(0));
}

TEST(ParticleSystemParticles, BatchedMovesEqualOneCopyPerParticle)
{
    ParticleSystemParticles one, batched;
    for (ParticleSystemParticles* particles : {&one, &batched})
    {
        FillBuffer(*particles, 12);
        particles->SetUsesTriggerState(true);
        particles->SetUsesRotation3D();
        particles->SetNumEmitAccumulators(2);
        particles->EnsureCustomData(1);
        for (size_t i = 0; i < 12; ++i)
        {
            // Sources 11, 9 and 6 hold false, true and true, while targets 0, 2 and 5 hold true,
            // false and false. Each move therefore flips its target's bit, and a missed one shows.
            particles->triggerInsideBits.Set(i, i % 3 == 0);
            particles->rotation[0][i] = float(i) * 2.0f;
            particles->emitAccumulator[1][i] = float(i) * 3.0f;
            particles->customData[1][i].y = float(i) * 4.0f;
        }
    }
    // No slot is in both lists, so no copy reads a slot that another has overwritten, and the
    // batch may handle streams in any order with the same result.
    const uint32_t dst[] = {0, 2, 5}, src[] = {11, 9, 6};
    for (size_t i = 0; i < 3; ++i)
        one.CopyParticle(dst[i], src[i]);
    batched.CopyParticles(dst, src, 3);
    // Both arrays start zeroed because memcmp compares every byte, including any the copy out
    // leaves alone.
    ParticleSystemParticle a[12]{}, b[12]{};
    one.CopyToScriptParticles(a, 12, 0);
    batched.CopyToScriptParticles(b, 12, 0);
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(a[i])), 0) << i;
        EXPECT_EQ(one.triggerInsideBits.Test(i), batched.triggerInsideBits.Test(i)) << i;
        EXPECT_EQ(one.customData[1][i].y, batched.customData[1][i].y) << i;
    }
    // Slot 2 took slot 9's rotation x, 9 × 2 = 18.
    EXPECT_EQ(batched.rotation[0][2], 18.0f);
    EXPECT_TRUE(batched.triggerInsideBits.Test(5)) << "slot 6's state moved to 5";
}

TEST(ParticleTrails, GrowingLaysEveryRingOutOldestFirst)
{
    ParticleTrails trails;
    trails.Resize(2, -1);
    ASSERT_EQ(trails.ringLength, 4u) << "ring length −1 gives at least 4";
    ASSERT_EQ(trails.particleCapacity, 2u);
    // An empty ring keeps the rule newest = (oldest + count − 1) mod length: with oldest 0, count
    // 0 and length 4 that gives 3.
    EXPECT_EQ(trails.newestIndex[1], 3u);
    EXPECT_EQ(trails.pointCount[1], 0u);

    // Slot 0: a full ring whose oldest point sits at position 2; slot 1: two points at 3 and 0.
    for (uint32_t i = 0; i < 8; ++i)
        trails.data[i].data[0] = float(i);
    trails.oldestIndex[0] = 2;
    trails.newestIndex[0] = 1;
    trails.pointCount[0] = 4;
    // Slot 1's ring starts at data index 4, so its positions 3 and 0 hold the values 7 and 4, in
    // that order of age.
    trails.oldestIndex[1] = 3;
    trails.newestIndex[1] = 0;
    trails.pointCount[1] = 2;

    // CopyTrail keeps ring positions.
    ParticleTrails copy;
    copy.Resize(2, 4);
    for (uint32_t i = 0; i < 8; ++i)
        copy.data[i].data[0] = -1.0f;
    for (uint32_t i = 0; i < 8; ++i)
        copy.data[i] = trails.data[i];
    copy.oldestIndex[1] = trails.oldestIndex[1];
    copy.newestIndex[1] = trails.newestIndex[1];
    copy.pointCount[1] = trails.pointCount[1];
    // The target comes first: slot 1's ring goes to slot 0. Positions stay as they are, so the
    // wrapped pair sits at 3 and 0 again with the values 7 and 4.
    copy.CopyTrail(0, 1);
    EXPECT_EQ(copy.oldestIndex[0], 3u);
    EXPECT_EQ(copy.pointCount[0], 2u);
    EXPECT_EQ(copy.data[3].data[0], 7.0f);
    EXPECT_EQ(copy.data[0].data[0], 4.0f);

    // The ring length and the slot count grow together, so each ring has to move to a new start,
    // and unrolling it there puts its oldest point at position 0.
    trails.Resize(3, 8);
    EXPECT_EQ(trails.ringLength, 8u);
    EXPECT_EQ(trails.particleCapacity, 3u);
    const std::vector<float> ring0 = {2, 3, 0, 1};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(trails.data[i].data[0], ring0[i]) << i;
    // With length 8, slot 1's ring begins at index 8.
    EXPECT_EQ(trails.data[8].data[0], 7.0f);
    EXPECT_EQ(trails.data[9].data[0], 4.0f);
    for (uint32_t p = 0; p < 3; ++p)
    {
        EXPECT_EQ(trails.oldestIndex[p], 0u);
        // The counts 4, 2 and 0 give newest indices 3, 1 and 7.
        EXPECT_EQ(trails.newestIndex[p], (trails.pointCount[p] + 7) % 8) << p;
    }
    EXPECT_EQ(trails.newestIndex[2], 7u) << "an empty ring's newest index is ring length − 1";

    trails.ResetAll();
    EXPECT_EQ(trails.pointCount[0], 0u);
    EXPECT_EQ(trails.newestIndex[0], 7u);
}

struct AllocationLog
{
    std::vector<MemoryTestEvent> events;
    // The observer is a plain function with a context pointer, so the log comes in as self and
    // must outlive the time it is installed.
    static void Observe(void* self, const MemoryTestEvent& event)
    {
        // Frees are left out, so the list counts requests for memory alone.
        if (event.kind != MemoryTestEvent::kFree)
            static_cast<AllocationLog*>(self)->events.push_back(event);
    }
};

TEST(ParticleSystemParticles, StreamsAndTrailBlocksAreLabelledAndSixteenByteAligned)
{
    AllocationLog log;
    ParticleSystemParticles particles;
    // The optional streams are switched on before the observer is set, so that Reserve's requests
    // for them fall inside the observed span.
    particles.SetUsesTrails();
    particles.SetUsesLights();
    const MemoryTestObserver previous = SetMemoryTestObserver(&AllocationLog::Observe, &log);
    particles.Reserve(32);
    // Eight particles fit the reserved 32, so this call must add no request; one more would break
    // the exact counts below.
    particles.Resize(8);
    SetMemoryTestObserver(previous, nullptr);
    size_t streams = 0, bits = 0;
    for (const MemoryTestEvent& event : log.events)
    {
        EXPECT_GE(event.alignment, 16);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(event.ptr) % 16, 0u);
        if (event.label == kMemDynamicArray)
            ++streams;
        else
        {
            EXPECT_EQ(event.label, kMemDefault);
            ++bits;
        }
    }
    // 9 vector components, rotation z, size x, colour, seed, lifetime, inverse lifetime, then
    // the trail data and its three index arrays.
    EXPECT_EQ(streams, 15u + 4u);
    // The light bits are the one bit array in use here, since the trigger state was never switched
    // on.
    EXPECT_EQ(bits, 1u);
}
} // namespace

/*
 * Keeps one system's live particles as parallel streams, all indexed by the same slot, and grows,
 * resizes, moves and converts them together. ForEachPresentStream decides from the uses flags
 * which float and integer streams exist; Reserve, Resize and the copy methods go through it, then
 * handle bit sets, custom data and trails on their own. The SetUses methods raise a flag and bring
 * the newly present streams to the buffer's current capacity and count. Callers reserve first,
 * then resize, then write the new slots, whose float and integer values start out undefined. The
 * script copies translate between slots and whole records, and ParticleTrails stores one ring of
 * points per slot.
 */
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"

#include <algorithm>
#include <limits>

ParticleSystemParticles::ParticleSystemParticles()
{
    // The array's lists are default constructed, so they get their label here, while they are
    // still empty.
    for (dynamic_array<uint32_t>& list : triggerParticleIndices)
        list.set_memory_label(kMemDynamicArray);
}

// The one place that defines which float and integer streams are present. A stream left out here
// would be neither grown, resized nor moved with its particle. Since f receives both float and
// integer streams, callers pass a generic lambda.
template <typename F>
void ParticleSystemParticles::ForEachPresentStream(F&& f)
{
    for (int c = 0; c < 3; ++c)
    {
        f(position[c]);
        f(velocity[c]);
        f(animatedVelocity[c]);
    }
    for (int c = 0; c < 3; ++c)
    {
        if (usesInitialVelocity)
            f(initialVelocity[c]);
        if (usesAxisOfRotation)
            f(axisOfRotation[c]);
    }
    // Rotation about z exists for every system; x and y join it only in the 3D form.
    f(rotation[2]);
    if (usesRotation3D)
    {
        f(rotation[0]);
        f(rotation[1]);
    }
    if (usesAngularVelocity)
    {
        f(angularVelocity[2]);
        // Angular x and y need both flags, which is why SetUsesAngularVelocity and
        // SetUsesRotation3D each test the other's flag.
        if (usesRotation3D)
        {
            f(angularVelocity[0]);
            f(angularVelocity[1]);
        }
    }
    f(size[0]);
    if (usesSize3D)
    {
        f(size[1]);
        f(size[2]);
    }
    f(color);
    f(randomSeed);
    f(lifetime);
    f(inverseStartLifetime);
    for (int i = 0; i < numEmitAccumulators; ++i)
        f(emitAccumulator[i]);
}

void ParticleSystemParticles::Reserve(size_t n)
{
    // Only the x position stream is asked, which is enough because each present stream has at
    // least its capacity.
    if (array_capacity() >= n)
        return;
    ForEachPresentStream([n](auto& stream) { stream.reserve(n); });
    // Bit sets and trails get n as given, while streams round up to groups of 4. With n = 30 the
    // streams would hold 32 slots and the trails 30, so n has to be a multiple of 4 for them to
    // agree.
    if (usesLights && lightBits.GetBitCount() < n)
        lightBits.Resize(n, false);
    if (usesTriggerState && triggerInsideBits.GetBitCount() < n)
        triggerInsideBits.Resize(n, false);
    for (ParticleStream<Vector4f>& data : customData)
        if (data.capacity() != 0)
            data.reserve(n);
    if (usesTrails)
        trails.Resize(static_cast<uint32_t>(n), -1);
}

// Trails are not grown here, only in Reserve and SetUsesTrails, so n must stay within the reserved
// capacity while trails are in use. Bit sets grow but never shrink, so bits past the live count
// may be stale.
void ParticleSystemParticles::Resize(size_t n)
{
    if (n == array_size())
        return;
    ForEachPresentStream([n](auto& stream) { stream.resize_uninitialized(n); });
    if (usesLights && lightBits.GetBitCount() < n)
        lightBits.Resize(n, false);
    if (usesTriggerState && triggerInsideBits.GetBitCount() < n)
        triggerInsideBits.Resize(n, false);
    // A custom stream counts as present once it has capacity; there is no separate flag.
    for (ParticleStream<Vector4f>& data : customData)
        if (data.capacity() != 0)
            data.resize_zeroed(n);
}

void ParticleSystemParticles::CopyParticle(size_t dst, size_t src)
{
    ForEachPresentStream([dst, src](auto& stream) { stream[dst] = stream[src]; });
    if (usesLights)
        lightBits.Set(dst, lightBits.Test(src));
    // The inside state moves with its particle, or a swap removal would hand the dead one's
    // state to the moved particle and fake or miss its enter and exit events.
    if (usesTriggerState)
        triggerInsideBits.Set(dst, triggerInsideBits.Test(src));
    if (usesTrails)
        trails.CopyTrail(static_cast<uint32_t>(dst), static_cast<uint32_t>(src));
    for (ParticleStream<Vector4f>& data : customData)
        if (data.capacity() != 0)
            data[dst] = data[src];
}

// Pairs are applied in order, and in the same order for each stream, so the result equals n calls
// of CopyParticle. Chained moves therefore stay consistent: (1, 5) then (2, 1) leaves particle 5
// in both slots 1 and 2, in every stream.
void ParticleSystemParticles::CopyParticles(const uint32_t* dst, const uint32_t* src, size_t n)
{
    ForEachPresentStream([dst, src, n](auto& stream) {
        auto* data = stream.data();
        for (size_t i = 0; i < n; ++i)
            data[dst[i]] = data[src[i]];
    });
    for (size_t i = 0; i < n; ++i)
    {
        if (usesLights)
            lightBits.Set(dst[i], lightBits.Test(src[i]));
        if (usesTriggerState)
            triggerInsideBits.Set(dst[i], triggerInsideBits.Test(src[i]));
        if (usesTrails)
            trails.CopyTrail(dst[i], src[i]);
    }
    for (ParticleStream<Vector4f>& data : customData)
        if (data.capacity() != 0)
            for (size_t i = 0; i < n; ++i)
                data[dst[i]] = data[src[i]];
}

// Copies upwards from the first slot, so overlapping ranges work only when dst is below src. With
// dst 2, src 4 and n 4, slot 4 is read into slot 2 before slot 6 overwrites it. The live count is
// left alone.
void ParticleSystemParticles::CopyParticleRange(size_t dst, size_t src, size_t n)
{
    ForEachPresentStream([dst, src, n](auto& stream) {
        auto* data = stream.data();
        for (size_t i = 0; i < n; ++i)
            data[dst + i] = data[src + i];
    });
    for (size_t i = 0; i < n; ++i)
    {
        if (usesLights)
            lightBits.Set(dst + i, lightBits.Test(src + i));
        if (usesTriggerState)
            triggerInsideBits.Set(dst + i, triggerInsideBits.Test(src + i));
        if (usesTrails)
            trails.CopyTrail(static_cast<uint32_t>(dst + i), static_cast<uint32_t>(src + i));
    }
    for (ParticleStream<Vector4f>& data : customData)
        if (data.capacity() != 0)
            for (size_t i = 0; i < n; ++i)
                data[dst + i] = data[src + i];
}

// Slots start to start + count - 1 must be live. Absent streams are replaced by neutral values,
// the same ones the SetUses methods fill in: axis (0, 1, 0), zero initial velocity, and x size
// repeated on all axes.
void ParticleSystemParticles::CopyToScriptParticles(ParticleSystemParticle* records, size_t count, size_t start) const
{
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle& r = records[i];
        const size_t p = start + i;
        r.position = Vector3f(position[0][p], position[1][p], position[2][p]);
        r.velocity = Vector3f(velocity[0][p], velocity[1][p], velocity[2][p]);
        r.animatedVelocity = Vector3f(animatedVelocity[0][p], animatedVelocity[1][p], animatedVelocity[2][p]);
        r.initialVelocity = usesInitialVelocity
                                ? Vector3f(initialVelocity[0][p], initialVelocity[1][p], initialVelocity[2][p])
                                : Vector3f(0.0f, 0.0f, 0.0f);
        r.axisOfRotation = usesAxisOfRotation
                               ? Vector3f(axisOfRotation[0][p], axisOfRotation[1][p], axisOfRotation[2][p])
                               : Vector3f(0.0f, 1.0f, 0.0f);
        r.rotation = usesRotation3D ? Vector3f(rotation[0][p], rotation[1][p], rotation[2][p])
                                    : Vector3f(0.0f, 0.0f, rotation[2][p]);
        if (usesAngularVelocity)
            r.angularVelocity = usesRotation3D
                                    ? Vector3f(angularVelocity[0][p], angularVelocity[1][p], angularVelocity[2][p])
                                    : Vector3f(0.0f, 0.0f, angularVelocity[2][p]);
        r.size = usesSize3D ? Vector3f(size[0][p], size[1][p], size[2][p]) : Vector3f(size[0][p], size[0][p], size[0][p]);
        r.color = color[p];
        r.randomSeed = randomSeed[p];
        const double inverse = inverseStartLifetime[p];
        // The lifetime stream holds the percentage of life already spent. At 25 with an inverse of
        // 0.2, the remaining time is (1 - 0.25) / 0.2 = 3.75 s of a 5 s life. An inverse of 0
        // yields infinity for both times.
        r.remainingLifetime = static_cast<float>((1.0 - lifetime[p] * static_cast<double>(0.01f)) / inverse);
        r.startLifetime = static_cast<float>(1.0 / inverse);
        for (int a = 0; a < 2; ++a)
            r.emitAccumulator[a] = a < numEmitAccumulators ? emitAccumulator[a][p] : 0.0f;
    }
}

// The buffer must already be resized to hold start + count particles. Record fields whose stream
// is absent are dropped. Custom data and trails are not written, so those slots keep what they
// had.
void ParticleSystemParticles::CopyFromScriptParticles(const ParticleSystemParticle* records, size_t count,
                                                      size_t start)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ParticleSystemParticle& r = records[i];
        const size_t p = start + i;
        position[0][p] = r.position.x;
        position[1][p] = r.position.y;
        position[2][p] = r.position.z;
        velocity[0][p] = r.velocity.x;
        velocity[1][p] = r.velocity.y;
        velocity[2][p] = r.velocity.z;
        animatedVelocity[0][p] = r.animatedVelocity.x;
        animatedVelocity[1][p] = r.animatedVelocity.y;
        animatedVelocity[2][p] = r.animatedVelocity.z;
        if (usesInitialVelocity)
        {
            initialVelocity[0][p] = r.initialVelocity.x;
            initialVelocity[1][p] = r.initialVelocity.y;
            initialVelocity[2][p] = r.initialVelocity.z;
        }
        if (usesAxisOfRotation)
        {
            axisOfRotation[0][p] = r.axisOfRotation.x;
            axisOfRotation[1][p] = r.axisOfRotation.y;
            axisOfRotation[2][p] = r.axisOfRotation.z;
        }
        rotation[2][p] = r.rotation.z;
        if (usesRotation3D)
        {
            rotation[0][p] = r.rotation.x;
            rotation[1][p] = r.rotation.y;
        }
        if (usesAngularVelocity)
        {
            angularVelocity[2][p] = r.angularVelocity.z;
            if (usesRotation3D)
            {
                angularVelocity[0][p] = r.angularVelocity.x;
                angularVelocity[1][p] = r.angularVelocity.y;
            }
        }
        size[0][p] = r.size.x;
        if (usesSize3D)
        {
            size[1][p] = r.size.y;
            size[2][p] = r.size.z;
        }
        color[p] = r.color;
        randomSeed[p] = r.randomSeed;
        const double startLife = r.startLifetime;
        // Inverse of the conversion in CopyToScriptParticles: 3.75 s left of 5 s gives (5 - 3.75)
        // / 5 * 100 = 25. A start lifetime of zero or infinity would divide 0 by 0 or infinity by
        // infinity and could store NaN, so it counts as 0 percent spent.
        lifetime[p] = (r.startLifetime == 0.0f || r.startLifetime == std::numeric_limits<float>::infinity())
                          ? 0.0f
                          : static_cast<float>((startLife - r.remainingLifetime) / startLife * 100.0);
        inverseStartLifetime[p] = 1.0f / r.startLifetime;
        for (int a = 0; a < numEmitAccumulators; ++a)
            emitAccumulator[a][p] = r.emitAccumulator[a];
        // The slot may have belonged to another particle, so its inside and light bits are cleared
        // rather than inherited.
        if (usesTriggerState)
            triggerInsideBits.Set(p, false);
        if (usesLights)
            lightBits.Set(p, false);
    }
}

namespace
{
// Reserves the full capacity before sizing: a later Reserve looks only at the x position stream
// and would not notice a shorter one.
void ReserveAndSize(ParticleFloatStream& stream, size_t capacity, size_t count)
{
    stream.reserve(capacity);
    stream.resize_uninitialized(count);
}
void ReserveSizeFill(ParticleFloatStream& stream, size_t capacity, size_t count, float value)
{
    ReserveAndSize(stream, capacity, count);
    stream.fill(value);
}
} // namespace

// Existing particles get the y axis. Each call refills the streams, so calling it again discards
// the stored axes.
void ParticleSystemParticles::SetUsesAxisOfRotation()
{
    usesAxisOfRotation = true;
    const size_t capacity = array_capacity(), count = array_size();
    ReserveSizeFill(axisOfRotation[0], capacity, count, 0.0f);
    ReserveSizeFill(axisOfRotation[1], capacity, count, 1.0f);
    ReserveSizeFill(axisOfRotation[2], capacity, count, 0.0f);
}

void ParticleSystemParticles::SetUsesAngularVelocity()
{
    usesAngularVelocity = true;
    const size_t capacity = array_capacity(), count = array_size();
    ReserveSizeFill(angularVelocity[2], capacity, count, 0.0f);
    if (usesRotation3D)
    {
        ReserveSizeFill(angularVelocity[0], capacity, count, 0.0f);
        ReserveSizeFill(angularVelocity[1], capacity, count, 0.0f);
    }
}

// While the 3D form is off, the x and y streams are not resized or moved with their particles, so
// their contents are stale. Switching it on therefore sizes and zeroes them again.
void ParticleSystemParticles::SetUsesRotation3D()
{
    usesRotation3D = true;
    const size_t capacity = array_capacity(), count = array_size();
    ReserveSizeFill(rotation[0], capacity, count, 0.0f);
    ReserveSizeFill(rotation[1], capacity, count, 0.0f);
    if (usesAngularVelocity)
        for (ParticleFloatStream& stream : angularVelocity)
            ReserveSizeFill(stream, capacity, count, 0.0f);
}

// Existing particles keep their look: y and z start as copies of the x size. The count test avoids
// a memcpy on null blocks in an empty buffer.
void ParticleSystemParticles::SetUsesSize3D()
{
    usesSize3D = true;
    const size_t capacity = array_capacity(), count = array_size();
    for (int c = 1; c < 3; ++c)
    {
        ReserveAndSize(size[c], capacity, count);
        if (count != 0)
            std::memcpy(size[c].data(), size[0].data(), count * sizeof(float));
    }
}

void ParticleSystemParticles::SetUsesInitialVelocity()
{
    usesInitialVelocity = true;
    for (ParticleFloatStream& stream : initialVelocity)
        ReserveSizeFill(stream, array_capacity(), array_size(), 0.0f);
}

void ParticleSystemParticles::SetUsesLights()
{
    usesLights = true;
    if (lightBits.GetBitCount() < array_capacity())
        lightBits.Resize(array_capacity(), false);
}

// Sized by capacity, not live count, because Resize leaves trails alone and a particle added
// within the capacity needs its ring ready.
void ParticleSystemParticles::SetUsesTrails()
{
    usesTrails = true;
    trails.Resize(static_cast<uint32_t>(array_capacity()), -1);
}

void ParticleSystemParticles::SetUsesTriggerState(bool on)
{
    // Repeating the current setting must not reach the code below, which would wipe the inside
    // state of live particles.
    if (on == usesTriggerState)
        return;
    usesTriggerState = on;
    triggerInsideBits.Resize(0, false);
    if (on)
        triggerInsideBits.Resize(array_size(), false);
}

void ParticleSystemParticles::SetUsesCollisionEvents(bool on)
{
    usesCollisionEvents = on;
    if (!on)
        collisionEvents.clear();
}

void ParticleSystemParticles::SetNumEmitAccumulators(int n)
{
    n = std::clamp(n, 0, 2);
    // Starts at the current number, so accumulators in use keep their values. Going from 1 to 2
    // zeroes only the second; going down just hides streams, and they are zeroed when raised
    // again.
    for (int i = numEmitAccumulators; i < n; ++i)
        ReserveSizeFill(emitAccumulator[i], array_capacity(), array_size(), 0.0f);
    numEmitAccumulators = n;
}

void ParticleSystemParticles::EnsureCustomData(int stream)
{
    ParticleStream<Vector4f>& data = customData[stream];
    // At least one slot is requested even for an empty buffer, since a capacity of 0 means absent.
    // Elements already in the stream keep their values; only added ones are zeroed.
    data.reserve(std::max<size_t>(array_capacity(), 1));
    data.resize_zeroed(array_size());
}

// The stream must have been set up by EnsureCustomData and hold at least n elements; nothing is
// checked here.
void ParticleSystemParticles::WriteCustomData(const Vector4f* values, int stream, size_t n)
{
    if (n != 0)
        std::memcpy(customData[stream].data(), values, n * sizeof(Vector4f));
}

void ParticleSystemParticles::ReadCustomData(Vector4f* values, int stream, size_t n) const
{
    if (n != 0)
        std::memcpy(values, customData[stream].data(), n * sizeof(Vector4f));
}

void ParticleTrails::Resize(uint32_t particles, int newRingLength)
{
    // With -1, a fresh object gets rings of 4 and a ring length of 10 stays 10. The length is used
    // as a divisor below, so an explicit one must be positive.
    const uint32_t ring = newRingLength < 0 ? std::max<uint32_t>(ringLength, 4u) : static_cast<uint32_t>(newRingLength);
    const bool grew = particles > particleCapacity;
    if (grew)
    {
        const uint32_t oldSlots = static_cast<uint32_t>(newestIndex.size());
        newestIndex.resize_uninitialized(particles);
        oldestIndex.resize_uninitialized(particles);
        pointCount.resize_uninitialized(particles);
        for (uint32_t p = oldSlots; p < particles; ++p)
        {
            newestIndex[p] = ring - 1;
            oldestIndex[p] = 0;
            pointCount[p] = 0;
        }
    }
    if (!grew && ring == ringLength)
        return;
    // Slots never shrink, so a call with fewer particles but a new ring length still lays out all
    // existing rings.
    const uint32_t slots = std::max(particles, particleCapacity);
    ParticleStream<ParticleTrailPoint> fresh(data.get_memory_label());
    fresh.resize_uninitialized(static_cast<size_t>(slots) * ring);
    // Runs over the old slots with the old ring length, so both members may be updated only at the
    // end. For a ring of 4 with oldest 3 and 3 points, positions 3, 0 and 1 move to 0, 1 and 2.
    for (uint32_t p = 0; p < particleCapacity; ++p)
    {
        const uint32_t n = std::min(pointCount[p], ring);
        for (uint32_t i = 0; i < n; ++i)
            fresh[static_cast<size_t>(p) * ring + i] =
                data[static_cast<size_t>(p) * ringLength + (oldestIndex[p] + i) % ringLength];
        pointCount[p] = n;
    }
    for (uint32_t p = 0; p < slots; ++p)
    {
        oldestIndex[p] = 0;
        // Three points in a ring of 8 give (3 + 7) % 8 = 2. An empty ring gives ring - 1, the same
        // state ResetSlot sets, whose successor is position 0.
        newestIndex[p] = (pointCount[p] + ring - 1) % ring;
    }
    // After the swap, the local stream owns the old block and frees it on return.
    data.swap(fresh);
    particleCapacity = slots;
    ringLength = ring;
}

// Points keep their positions within the ring, because the indices are copied unchanged. Only the
// live points are copied, wrapping past the ring's end.
void ParticleTrails::CopyTrail(uint32_t dst, uint32_t src)
{
    newestIndex[dst] = newestIndex[src];
    oldestIndex[dst] = oldestIndex[src];
    pointCount[dst] = pointCount[src];
    const size_t from = static_cast<size_t>(src) * ringLength;
    const size_t to = static_cast<size_t>(dst) * ringLength;
    for (uint32_t i = 0; i < pointCount[src]; ++i)
    {
        const uint32_t at = (oldestIndex[src] + i) % ringLength;
        data[to + at] = data[from + at];
    }
}

void ParticleTrails::ResetAll()
{
    for (size_t p = 0; p < newestIndex.size(); ++p)
        ResetSlot(static_cast<uint32_t>(p));
}

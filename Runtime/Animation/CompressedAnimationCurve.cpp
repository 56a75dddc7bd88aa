/*
 * Converts a rotation curve to and from three packed vectors that line up by key: times, rotations
 * and slopes. Compression lays out the in slopes of all keys as one block, four floats per key,
 * and adds an equal block of out slopes only when some key needs it. No flag records that choice,
 * so decompression infers it from the slope count.
 */
#include "Runtime/Animation/CompressedAnimationCurve.h"

#include <algorithm>

namespace
{
constexpr int kSlopeBits = 6;
constexpr int kComponents = 4;
} // namespace

void CompressedAnimationCurve::CompressQuatCurve(const QuaternionCurve& curve)
{
    const AnimationCurveQuat& keys = curve.curve;
    const int keyCount = keys.GetKeyCount();
    m_Times.PackKeyTimes(keys);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    values.resize_uninitialized(size_t(keyCount));
    // One differing component in a single key makes the whole curve store both blocks.
    bool separateOutSlopes = false;
    for (int i = 0; i < keyCount; ++i)
    {
        const AnimationCurveQuat::Keyframe& key = keys.GetKey(i);
        values[size_t(i)] = key.value;
        for (int c = 0; c < kComponents; ++c)
            separateOutSlopes = separateOutSlopes || key.inSlope[c] != key.outSlope[c];
    }
    m_Values.PackQuaternions(values.data(), uint32_t(keyCount));

    // Three keys give 12 in slopes; with out slopes there are 24, and the out slope z of key 1
    // sits at 12 + 1 * 4 + 2 = 18.
    const size_t perSlope = size_t(keyCount) * kComponents;
    dynamic_array<float> slopes(kMemTempAlloc);
    slopes.resize_uninitialized(separateOutSlopes ? perSlope * 2 : perSlope);
    for (int i = 0; i < keyCount; ++i)
        for (int c = 0; c < kComponents; ++c)
        {
            slopes[size_t(i) * kComponents + size_t(c)] = keys.GetKey(i).inSlope[c];
            if (separateOutSlopes)
                slopes[perSlope + size_t(i) * kComponents + size_t(c)] = keys.GetKey(i).outSlope[c];
        }
    m_Slopes.PackFloats(slopes.data(), 1, sizeof(float), int(slopes.size()), kSlopeBits, false);

    m_PreInfinity = keys.GetPreInfinityInternal();
    m_PostInfinity = keys.GetPostInfinityInternal();
    m_Path = curve.path;
}

void CompressedAnimationCurve::DecompressQuatCurve(QuaternionCurve& curve) const
{
    // Every key needs a stored rotation, which takes real bytes: that bounds the key count
    // whatever the times' count says.
    const uint32_t rotations = m_Values.IsBackedAsQuaternions() ? m_Values.m_NumItems : 0;
    const uint32_t keyCount = m_Times.IsBacked() ? std::min(m_Times.m_NumItems, rotations) : 0;
    AnimationCurveQuat& keys = curve.curve;
    // This creates the keys, so it has to run before the loops that write into them through
    // GetKey.
    m_Times.UnpackKeyTimes(keys, keyCount);

    dynamic_array<Quaternionf> values(kMemTempAlloc);
    // Sized by the stored rotations, not by keyCount, because the unpack takes no count and writes
    // them all.
    values.resize_uninitialized(rotations);
    if (rotations != 0)
        m_Values.UnpackQuaternions(values.data());
    for (uint32_t i = 0; i < keyCount; ++i)
        keys.GetKey(int(i)).value = values[i];

    // Computed in 64 bits so that a large count cannot wrap: 0x40000000 * 4 would be 0 in 32 bits
    // and match an empty vector.
    const uint64_t perSlope = uint64_t(keyCount) * kComponents;
    const bool separate = m_Slopes.m_NumItems == perSlope * 2;
    if (m_Slopes.IsBacked() && keyCount != 0 && (separate || m_Slopes.m_NumItems == perSlope))
    {
        dynamic_array<float> slopes(kMemTempAlloc);
        slopes.resize_uninitialized(m_Slopes.m_NumItems);
        m_Slopes.UnpackFloats(slopes.data(), 1, sizeof(float));
        for (uint32_t i = 0; i < keyCount; ++i)
        {
            AnimationCurveQuat::Keyframe& key = keys.GetKey(int(i));
            for (int c = 0; c < kComponents; ++c)
            {
                key.inSlope[c] = slopes[size_t(i) * kComponents + size_t(c)];
                // With a single block the offset is 0, so the out slope repeats the in slope.
                key.outSlope[c] = slopes[(separate ? perSlope : 0) + size_t(i) * kComponents + size_t(c)];
            }
        }
    }
    // The loops above changed the keys in place, so nothing cached from their earlier values may
    // be used.
    keys.InvalidateCache();
    keys.SetPreInfinity(InternalToWrapMode(m_PreInfinity));
    keys.SetPostInfinity(InternalToWrapMode(m_PostInfinity));
    curve.path = m_Path;
}

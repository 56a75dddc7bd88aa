/*
 * Combines whole human poses part by part: copying, masking, weighted sums, layers, differences,
 * scaling and mirroring. Small helpers walk the parts in mask bit order, so the public operations
 * mostly supply the arithmetic for a transform and for a muscle. Rotations are quaternions that
 * are summed or interpolated as plain four-vectors and then normalised, which is why signs are
 * aligned before adding. A mixer's sum is valid as a pose once HumanPoseClear, the
 * HumanPoseAddWeighted calls and HumanPoseFinishBlend have run in that order. No state is kept
 * between calls.
 */
#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"

#include "Runtime/Animation/Evaluation/BlendLanes.h"

#include <utility>

namespace
{
constexpr int kGoals = HumanPose::kGoalCount;
constexpr int kBodyMuscles = HumanPose::kDoFCount;
constexpr int kFingerMuscles = HandPose::kDoFCount;
constexpr int kTDoFs = HumanPose::kTDoFCount;

// The neutral transform: translation 0, rotation identity, scale 1 in all four lanes.
xform IdentityX()
{
    // The default transform already has the other lanes right; the scale's fourth lane is the one
    // that must be set.
    xform x;
    x.s.lane3 = 1.0f;
    return x;
}

bool AllBitsSet(const HumanPoseMask& mask)
{
    // Bits 64 and 65 are the two used bits of word2, hence 3. A mask with further bits of word2
    // set is not recognised here, and HumanPoseCopyMasked then reaches the same result through the
    // slower part-by-part path.
    return mask.word0 == 0xFFFFFFFFu && mask.word1 == 0xFFFFFFFFu && mask.word2 == 3u;
}

// Calls f(root or goal X, its bit), root first.
template <typename Pose, typename F>
void ForEachX(Pose& pose, F f)
{
    f(pose.m_RootX, kHumanPoseMaskRootBit);
    for (int g = 0; g < kGoals; ++g)
        f(pose.m_GoalArray[g].m_X, kHumanPoseMaskFirstGoalBit + g);
}

// Calls f(value, source value) over the body and finger muscles, then t(translation muscle,
// source translation muscle), each only where the mask sets the part's bit.
template <typename F, typename T>
void ForMaskedMuscles(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, F f, T t)
{
    // Body muscle i sits at bit 1 + i because bit 0 is the root: muscle 4 is tested with bit 5.
    for (int i = 0; i < kBodyMuscles; ++i)
        if (HumanPoseMaskTest(mask, kHumanPoseMaskFirstMuscleBit + i))
            f(d.m_DoFArray[i], s.m_DoFArray[i]);
    // One bit governs all finger muscles of a hand, so it is tested once outside the loop.
    if (HumanPoseMaskTest(mask, kHumanPoseMaskLeftHandBit))
        for (int i = 0; i < kFingerMuscles; ++i)
            f(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i]);
    if (HumanPoseMaskTest(mask, kHumanPoseMaskRightHandBit))
        for (int i = 0; i < kFingerMuscles; ++i)
            f(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i]);
    for (int i = 0; i < kTDoFs; ++i)
        if (HumanPoseMaskTest(mask, kHumanPoseMaskFirstTDoFBit + i))
            t(d.m_TDoFArray[i], s.m_TDoFArray[i]);
}

// Every body and finger muscle through f(a, b) and every translation muscle lane by lane.
template <typename F>
void CombineMuscles(HumanPose& d, const HumanPose& a, const HumanPose& b, F f)
{
    // Every element is read and written at the same index, so d may be the same pose as a or b.
    for (int i = 0; i < kBodyMuscles; ++i)
        d.m_DoFArray[i] = f(a.m_DoFArray[i], b.m_DoFArray[i]);
    for (int i = 0; i < kFingerMuscles; ++i)
    {
        d.m_LeftHandPose.m_DoFArray[i] = f(a.m_LeftHandPose.m_DoFArray[i], b.m_LeftHandPose.m_DoFArray[i]);
        d.m_RightHandPose.m_DoFArray[i] = f(a.m_RightHandPose.m_DoFArray[i], b.m_RightHandPose.m_DoFArray[i]);
    }
    // The fourth lane is combined too, unlike in the weighted sum and the additive layer, which go
    // through AddWeightedXYZ.
    for (int i = 0; i < kTDoFs; ++i)
        for (int lane = 0; lane < 4; ++lane)
            SlotLanes(d.m_TDoFArray[i])[lane] = f(SlotLanes(a.m_TDoFArray[i])[lane], SlotLanes(b.m_TDoFArray[i])[lane]);
}

void ZeroMuscles(HumanPose& pose)
{
    for (int i = 0; i < kBodyMuscles; ++i)
        pose.m_DoFArray[i] = 0.0f;
    for (int i = 0; i < kFingerMuscles; ++i)
        pose.m_LeftHandPose.m_DoFArray[i] = pose.m_RightHandPose.m_DoFArray[i] = 0.0f;
    for (int i = 0; i < kTDoFs; ++i)
        pose.m_TDoFArray[i] = float3();
}

// Parts whose bit is clear become neutral; with copy set, parts whose bit is set come from source.
void MaskParts(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask, bool copy)
{
    // A clear bit wins whatever copy says. With a set bit and copy false the value is left alone,
    // which lets HumanPoseApplyMask pass one pose as both d and s.
    const auto part = [&](auto& value, const auto& from, uint32_t bit, const auto& neutral) {
        if (!HumanPoseMaskTest(mask, bit))
            value = neutral;
        else if (copy)
            value = from;
    };
    const xform identity = IdentityX();
    part(d.m_RootX, s.m_RootX, kHumanPoseMaskRootBit, identity);
    for (int g = 0; g < kGoals; ++g)
        part(d.m_GoalArray[g].m_X, s.m_GoalArray[g].m_X, kHumanPoseMaskFirstGoalBit + g, identity);
    for (int i = 0; i < kBodyMuscles; ++i)
        part(d.m_DoFArray[i], s.m_DoFArray[i], kHumanPoseMaskFirstMuscleBit + i, 0.0f);
    for (int i = 0; i < kFingerMuscles; ++i)
    {
        part(d.m_LeftHandPose.m_DoFArray[i], s.m_LeftHandPose.m_DoFArray[i], kHumanPoseMaskLeftHandBit, 0.0f);
        part(d.m_RightHandPose.m_DoFArray[i], s.m_RightHandPose.m_DoFArray[i], kHumanPoseMaskRightHandBit, 0.0f);
    }
    for (int i = 0; i < kTDoFs; ++i)
        part(d.m_TDoFArray[i], s.m_TDoFArray[i], kHumanPoseMaskFirstTDoFBit + i, float3());
}

// Negates x (fourth lane 0) of a translation and y and z of a rotation: the image in the mirror plane x = 0.
void MirrorX(xform& x)
{
    // A mirror in x = 0 keeps a turn about x and reverses turns about y and z, so q.x and q.w stay
    // as they are. The scale is not touched.
    x.t.x = -x.t.x;
    x.t.lane3 = 0.0f;
    x.q.y = -x.q.y;
    x.q.z = -x.q.z;
}
} // namespace

bool HumanPoseMaskTest(const HumanPoseMask& mask, uint32_t bit)
{
    // Without this check, bits from 66 up would read the spare bits of word2 and could come out
    // set.
    if (bit >= kHumanPoseMaskBitCount)
        return false;
    // Bit 57, for example, is in word1 at position 57 % 32 = 25. The remainder also keeps the
    // shift below the word's width.
    const uint32_t word = bit < 32 ? mask.word0 : (bit < 64 ? mask.word1 : mask.word2);
    return (word >> (bit % 32)) & 1u;
}

void HumanPoseMaskFull(HumanPoseMask& mask)
{
    mask.word0 = 0xFFFFFFFFu;
    mask.word1 = 0xFFFFFFFFu;
    mask.word2 = 3u;
}

void HumanPoseInit(HumanPose& pose)
{
    pose = HumanPose();
}

void HumanPoseReset(HumanPose& pose)
{
    const xform identity = IdentityX();
    ForEachX(pose, [&](xform& x, uint32_t) { x = identity; });
    ZeroMuscles(pose);
}

void HumanPoseClear(HumanPose& pose)
{
    xform zero = IdentityX();
    // The rotation has to start at zero: an identity here would count as an extra input of weight
    // 1. The scale stays 1 because HumanPoseAddWeighted never adds scales.
    zero.q = float4();
    ForEachX(pose, [&](xform& x, uint32_t) { x = zero; });
    ZeroMuscles(pose);
}

void HandPoseCopy(const HandPose& source, HandPose& destination)
{
    destination.m_DoFArray = source.m_DoFArray;
}

void HumanPoseCopy(HumanPose& d, const HumanPose& s, bool musclesOnly)
{
    if (!musclesOnly)
    {
        d.m_RootX = s.m_RootX;
        for (int g = 0; g < kGoals; ++g)
            d.m_GoalArray[g].m_X = s.m_GoalArray[g].m_X;
    }
    d.m_DoFArray = s.m_DoFArray;
    HandPoseCopy(s.m_LeftHandPose, d.m_LeftHandPose);
    HandPoseCopy(s.m_RightHandPose, d.m_RightHandPose);
    d.m_TDoFArray = s.m_TDoFArray;
}

void HumanPoseCopyMasked(HumanPose& d, const HumanPose& s, const HumanPoseMask& mask)
{
    // A shortcut for the full mask: whole arrays are assigned instead of testing a bit for every
    // part.
    if (AllBitsSet(mask))
        HumanPoseCopy(d, s, false);
    else
        MaskParts(d, s, mask, true);
}

void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask)
{
    MaskParts(pose, pose, mask, false);
}

void HumanPoseAddWeighted(HumanPose& a, const HumanPose& s, float w)
{
    // The mixer's inner loop: plain passes over the muscle arrays, no mask.
    for (int i = 0; i < kBodyMuscles; ++i)
        a.m_DoFArray[i] += w * s.m_DoFArray[i];
    for (int i = 0; i < kFingerMuscles; ++i)
    {
        a.m_LeftHandPose.m_DoFArray[i] += w * s.m_LeftHandPose.m_DoFArray[i];
        a.m_RightHandPose.m_DoFArray[i] += w * s.m_RightHandPose.m_DoFArray[i];
    }
    for (int i = 0; i < kTDoFs; ++i)
        AddWeightedXYZ(a.m_TDoFArray[i], s.m_TDoFArray[i], w);
    // q and -q are the same rotation, so each input is flipped to the side of the running sum
    // before it is added. Two inputs q and -q of weight 0.6 thus give 1.2 q instead of cancelling
    // to 0. The sum is left unnormalised for HumanPoseFinishBlend.
    const auto add = [w](xform& x, const xform& from) {
        AddWeightedXYZ(x.t, from.t, w);
        x.q = x.q + SignAlignedTo(from.q, x.q) * w;
    };
    add(a.m_RootX, s.m_RootX);
    for (int g = 0; g < kGoals; ++g)
        add(a.m_GoalArray[g].m_X, s.m_GoalArray[g].m_X);
}

void HumanPoseFinishBlend(HumanPose& pose, float totalWeight)
{
    const float rest = 1.0f - totalWeight;
    // A total of 0.25 fills with 0.75 of identity; a total of 1.2 leaves -0.2, which is clamped to
    // 0 so that no identity is subtracted. With a total of 0 after HumanPoseClear the rotation
    // becomes (0, 0, 0, 1).
    const float fill = rest < 0.0f ? 0.0f : (rest > 1.0f ? 1.0f : rest);
    ForEachX(pose, [fill](xform& x, uint32_t) { x.q = NormalizeBlend(x.q + float4(0.0f, 0.0f, 0.0f, fill)); });
}

void HumanPoseBlendLayer(HumanPose& d, const HumanPose& s, float w, const HumanPoseMask& mask)
{
    // Written as a negated comparison so that a not-a-number weight returns here as well.
    if (!(w > 0.0f))
        return;
    // Turns a mask bit back into the source transform: bit 0 is the root and bit 53 + g is goal g.
    // ForEachX hands out no other bits.
    const auto sourceX = [&s](uint32_t bit) -> const xform& {
        return bit == kHumanPoseMaskRootBit ? s.m_RootX : s.m_GoalArray[bit - kHumanPoseMaskFirstGoalBit].m_X;
    };
    // From weight 1 the source is assigned rather than interpolated, so it arrives without
    // rounding, sign change or renormalising. Weights above 1 act as 1 and do not extrapolate.
    if (w >= 1.0f)
    {
        ForMaskedMuscles(
            d, s, mask, [](float& v, float from) { v = from; }, [](float3& v, const float3& from) { v = from; });
        ForEachX(d, [&](xform& x, uint32_t bit) {
            if (HumanPoseMaskTest(mask, bit))
                x = sourceX(bit);
        });
        return;
    }
    const float keep = 1.0f - w;
    ForMaskedMuscles(
        d, s, mask, [w, keep](float& v, float from) { v = from * w + v * keep; },
        [w, keep](float3& v, const float3& from) {
            // All four lanes are blended, so the fourth one moves toward the source like the
            // others.
            for (int lane = 0; lane < 4; ++lane)
                SlotLanes(v)[lane] = SlotLanes(from)[lane] * w + SlotLanes(v)[lane] * keep;
        });
    ForEachX(d, [&](xform& x, uint32_t bit) {
        if (!HumanPoseMaskTest(mask, bit))
            return;
        const xform& from = sourceX(bit);
        x.t = LerpSlot(x.t, from.t, w);
        x.s = LerpSlot(x.s, from.s, w);
        // The source is brought to the destination's side first, so the interpolation takes the
        // shorter way round; the result is shorter than unit length and has to be normalised.
        x.q = NormalizeBlend(LerpSlot(x.q, SignAlignedTo(from.q, x.q), w));
    });
}

void HumanPoseAddLayer(HumanPose& d, const HumanPose& s, float w, const HumanPoseMask& mask)
{
    if (!(w > 0.0f))
        return;
    ForMaskedMuscles(
        d, s, mask, [w](float& v, float from) { v += w * from; },
        [w](float3& v, const float3& from) { AddWeightedXYZ(v, from, w); });
    ForEachX(d, [&](xform& x, uint32_t bit) {
        if (!HumanPoseMaskTest(mask, bit))
            return;
        const xform& from = bit == kHumanPoseMaskRootBit ? s.m_RootX : s.m_GoalArray[bit - kHumanPoseMaskFirstGoalBit].m_X;
        // The source's offset is scaled and turned by the destination's transform, so it moves
        // along the destination's own axes. It must be worked out before x.q changes below, or the
        // offset would already be turned by the added rotation. The destination's scale is used
        // but not altered.
        const float3 moved = QuatMulVec(x.q, x.s * (from.t * w));
        x.t.x += moved.x;
        x.t.y += moved.y;
        x.t.z += moved.z;
        // Weighting the vector part and keeping w shortens the turn: at 1 it is the whole source
        // rotation, near 0 almost none. The angle is not exactly proportional, as a 90 degree turn
        // at weight 0.5 becomes about 53 degrees. Multiplying on the right applies it in the
        // destination's frame.
        x.q = QuatMul(x.q, NormalizeBlend(float4(w * from.q.x, w * from.q.y, w * from.q.z, from.q.w)));
    });
}

void HumanPoseAdd(HumanPose& d, const HumanPose& a, const HumanPose& b)
{
    // The order matters: b is applied within the frame of a, which is what makes this undo
    // HumanPoseSub when a's scale is 1.
    d.m_RootX = XFormMul(a.m_RootX, b.m_RootX);
    for (int g = 0; g < kGoals; ++g)
        d.m_GoalArray[g].m_X = XFormMul(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    CombineMuscles(d, a, b, [](float x, float y) { return x + y; });
}

namespace
{
// The transform that leads from b to a, expressed in b's frame. The conjugate equals the inverse
// only for a rotation of unit length, so b.q must be normalised. Neither scale takes part, and the
// result has scale 1.
xform SubX(const xform& a, const xform& b)
{
    const float4 inverse = QuatConj(b.q);
    xform r = IdentityX();
    r.t = QuatMulVec(inverse, a.t - b.t);
    r.q = QuatMul(inverse, a.q);
    return r;
}

// Scales the offset in all four lanes and weakens the rotation by its vector part, as in
// HumanPoseAddLayer. The scale of x is dropped for 1.
xform ScaleX(const xform& x, float w)
{
    xform r = IdentityX();
    for (int lane = 0; lane < 4; ++lane)
        SlotLanes(r.t)[lane] = w * SlotLanes(x.t)[lane];
    r.q = NormalizeBlend(float4(w * x.q.x, w * x.q.y, w * x.q.z, x.q.w));
    return r;
}
} // namespace

void HumanPoseSub(HumanPose& d, const HumanPose& a, const HumanPose& b)
{
    d.m_RootX = SubX(a.m_RootX, b.m_RootX);
    for (int g = 0; g < kGoals; ++g)
        d.m_GoalArray[g].m_X = SubX(a.m_GoalArray[g].m_X, b.m_GoalArray[g].m_X);
    CombineMuscles(d, a, b, [](float x, float y) { return x - y; });
}

void HumanPoseScale(HumanPose& d, const HumanPose& s, float w)
{
    d.m_RootX = ScaleX(s.m_RootX, w);
    for (int g = 0; g < kGoals; ++g)
        d.m_GoalArray[g].m_X = ScaleX(s.m_GoalArray[g].m_X, w);
    // The source is passed twice because CombineMuscles wants two operands; the second is ignored.
    CombineMuscles(d, s, s, [w](float x, float) { return w * x; });
}

void HumanPoseMirror(HumanPose& pose)
{
    // Body muscles: the spine and chest turn and tilt, the head, eye and jaw muscles by their
    // table of signs, then the legs and the arms change sides.
    float* m = pose.m_DoFArray.data;
    for (int i : {1, 2, 4, 5})
        m[i] = -m[i];
    // Entry i belongs to muscle 6 + i, so the table covers muscles 6 to 17: muscle 6 keeps its
    // sign and muscle 7 is negated.
    constexpr float kHeadSigns[12] = {1, -1, -1, 1, -1, -1, 1, -1, 1, -1, 1, -1};
    for (int i = 0; i < 12; ++i)
        m[6 + i] *= kHeadSigns[i];
    // Muscles 18 to 25 trade places with 26 to 33, and below 34 to 42 with 43 to 51. Values keep
    // their signs here, and together with the indices above all 52 body muscles are covered.
    for (int i = 0; i < 8; ++i)
        std::swap(m[18 + i], m[26 + i]);
    for (int i = 0; i < 9; ++i)
        std::swap(m[34 + i], m[43 + i]);

    // The transforms alone change sides; the goals' weights and hints stay at their index.
    std::swap(pose.m_GoalArray[kLeftFootGoal].m_X, pose.m_GoalArray[kRightFootGoal].m_X);
    std::swap(pose.m_GoalArray[kLeftHandGoal].m_X, pose.m_GoalArray[kRightHandGoal].m_X);
    for (int g = 0; g < kGoals; ++g)
    {
        xform& x = pose.m_GoalArray[g].m_X;
        MirrorX(x);
        // The mirrored end bone's frame is turned half round about its y (feet) or z (hands) axis.
        const float4 turn = g < kLeftHandGoal ? float4(0.0f, 1.0f, 0.0f, 0.0f) : float4(0.0f, 0.0f, 1.0f, 0.0f);
        // The turn multiplies from the right, so it acts in the goal's own frame. A second
        // mirroring cancels it, since MirrorX negates the first turn: (0, -1, 0, 0) times (0, 1,
        // 0, 0) is the identity.
        x.q = NormalizeBlend(QuatMul(x.q, turn));
    }
    MirrorX(pose.m_RootX);

    // The muscle arrays are exchanged, while the grab transform and the other hand floats stay
    // with their hand.
    std::swap(pose.m_LeftHandPose.m_DoFArray, pose.m_RightHandPose.m_DoFArray);

    for (int i = 0; i < kTDoFs; ++i)
    {
        pose.m_TDoFArray[i].x = -pose.m_TDoFArray[i].x;
        pose.m_TDoFArray[i].lane3 = 0.0f;
    }
    // Translation muscles 3 and 4, and 5 and 6, are side pairs; 0 to 2 keep their place and just
    // have x negated.
    std::swap(pose.m_TDoFArray[3], pose.m_TDoFArray[4]);
    std::swap(pose.m_TDoFArray[5], pose.m_TDoFArray[6]);
}

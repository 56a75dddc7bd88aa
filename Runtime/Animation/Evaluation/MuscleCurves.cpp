/*
 * Names the muscle curves, finds them by the CRC-32 of their names and turns a clip's sampled or
 * start values into a human pose. The name and id tables are built together on first use and
 * shared by the lookups. EvaluateClipHumanPose reads the pose through MuscleCurveReader, adds the
 * loop correction, mirrors, and only then sets the root from the motion output and moves the goals
 * by it. The motion output must therefore be evaluated beforehand.
 */
#include "Runtime/Animation/Evaluation/MuscleCurves.h"

#include "Runtime/Animation/Evaluation/HumanPoseOperations.h"
#include "Runtime/Animation/Human/HumanMath.h"
#include "Runtime/Animation/Human/HumanTrait.h"
#include "Runtime/Core/Math/CRC32.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Keeps the curve's index beside its id, because sorting moves the pairs away from their original
// positions.
struct MuscleCurveId
{
    int32_t index;
    uint32_t id;
};

struct MuscleCurveTables
{
    char names[kMuscleCurveCount][kMuscleCurveNameLength];
    MuscleCurveId ids[kMuscleCurveCount];
    MuscleCurveTables();
    // A name that does not fit is cut to kMuscleCurveNameLength - 1 characters and still
    // terminated; its id is then that of the cut name.
    void SetName(int index, const char* name) { std::snprintf(names[index], kMuscleCurveNameLength, "%s", name); }
};

// Built once (the first call wins, thread-safe), read-only afterwards.
const MuscleCurveTables& GetMuscleCurveTables()
{
    static const MuscleCurveTables tables;
    return tables;
}

// The order matches the offsets 0 to 6 that MuscleCurveReader::Transform reads, so the two must
// change together.
const char* const kTransformCurveSuffixes[7] = {"T.x", "T.y", "T.z", "Q.x", "Q.y", "Q.z", "Q.w"};
// Also the order of the goal curve groups, which follow one another from kLeftFootCurveGroup in
// steps of seven.
const char* const kGoalCurveBones[4] = {"LeftFoot", "RightFoot", "LeftHand", "RightHand"};
const char* const kTDoFCurveBones[kHumanTDoFCount] = {"Spine",         "Chest",        "Neck",         "LeftUpperLeg",
                                                       "RightUpperLeg", "LeftShoulder", "RightShoulder"};
const char* const kFingerCurveNames[kHumanFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
const char* const kFingerMuscleCurveNames[kHumanFingerMuscleCount] = {"1 Stretched", "Spread", "2 Stretched",
                                                                      "3 Stretched"};

// Reads one slot of a clip's per-slot values.
struct MuscleCurveReader
{
    const ClipMuscleConstant& constant;
    // When this is null the start values in deltas are read instead; count is the length of
    // whichever array is in use.
    const float* values;
    const ValueDelta* deltas;
    uint32_t count;

    // Maps a curve to its slot in the clip's values. A negative slot or one past count yields
    // missing, so a clip need not supply every curve. The curve number itself is not checked.
    float At(int curve, float missing) const
    {
        const int32_t slot = constant.m_IndexArray[curve];
        if (slot < 0 || uint32_t(slot) >= count)
            return missing;
        return values != nullptr ? values[slot] : deltas[slot].m_Start;
    }
    // Reads seven curves in a row. The missing value of 1 for w makes a group without curves the
    // identity rotation instead of a zero quaternion. The scale of x is left alone.
    void Transform(int group, xform& x) const
    {
        x.t = float3(At(group, 0.0f), At(group + 1, 0.0f), At(group + 2, 0.0f));
        x.q = Normalize(float4(At(group + 3, 0.0f), At(group + 4, 0.0f), At(group + 5, 0.0f), At(group + 6, 1.0f)));
    }
};

void MusclePoseFromReader(const MuscleCurveReader& r, HumanPose& pose)
{
    r.Transform(kRootCurveGroup, pose.m_RootX);
    pose.m_RootX.s = float3(1.0f, 1.0f, 1.0f);
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
    {
        const float3 scale = pose.m_GoalArray[goal].m_X.s;
        // Each goal takes seven curves, so goal 2 starts 14 after the left foot's first curve.
        r.Transform(kLeftFootCurveGroup + 7 * goal, pose.m_GoalArray[goal].m_X);
        pose.m_GoalArray[goal].m_X.s = scale;
    }
    for (int j = 0; j < HumanPose::kDoFCount; ++j)
        pose.m_DoFArray[j] = r.At(kBodyMuscleCurveFirst + j, 0.0f);
    for (int j = 0; j < HandPose::kDoFCount; ++j)
    {
        pose.m_LeftHandPose.m_DoFArray[j] = r.At(kLeftHandMuscleCurveFirst + j, 0.0f);
        pose.m_RightHandPose.m_DoFArray[j] = r.At(kRightHandMuscleCurveFirst + j, 0.0f);
    }
    for (int i = 0; i < HumanPose::kTDoFCount; ++i)
    {
        // Three curves per entry: entry 2 uses offsets 6, 7 and 8 from kTDoFCurveFirst.
        const int c = kTDoFCurveFirst + 3 * i;
        pose.m_TDoFArray[i] = float3(r.At(c, 0.0f), r.At(c + 1, 0.0f), r.At(c + 2, 0.0f));
    }
}

MuscleCurveTables::MuscleCurveTables()
{
    char name[kMuscleCurveNameLength];
    for (int k = 0; k < 7; ++k)
    {
        std::snprintf(name, sizeof(name), "Motion%s", kTransformCurveSuffixes[k]);
        SetName(kMotionCurveGroup + k, name);
        std::snprintf(name, sizeof(name), "Root%s", kTransformCurveSuffixes[k]);
        SetName(kRootCurveGroup + k, name);
        for (int goal = 0; goal < 4; ++goal)
        {
            std::snprintf(name, sizeof(name), "%s%s", kGoalCurveBones[goal], kTransformCurveSuffixes[k]);
            SetName(kLeftFootCurveGroup + 7 * goal + k, name);
        }
    }
    for (int j = 0; j < kHumanBodyMuscleCount; ++j)
        SetName(kBodyMuscleCurveFirst + j, GetHumanMuscleName(j).c_str());
    for (int finger = 0; finger < kHumanFingerCount; ++finger)
        for (int muscle = 0; muscle < kHumanFingerMuscleCount; ++muscle)
        {
            // Muscles of one finger are adjacent: finger 1, muscle 1 is kHumanFingerMuscleCount +
            // 1, named "LeftHand.Index.Spread" on the left.
            const int j = finger * kHumanFingerMuscleCount + muscle;
            std::snprintf(name, sizeof(name), "LeftHand.%s.%s", kFingerCurveNames[finger], kFingerMuscleCurveNames[muscle]);
            SetName(kLeftHandMuscleCurveFirst + j, name);
            std::snprintf(name, sizeof(name), "RightHand.%s.%s", kFingerCurveNames[finger], kFingerMuscleCurveNames[muscle]);
            SetName(kRightHandMuscleCurveFirst + j, name);
        }
    const char axes[3] = {'x', 'y', 'z'};
    for (int i = 0; i < kHumanTDoFCount; ++i)
        for (int k = 0; k < 3; ++k)
        {
            // Gives names such as "SpineTDOF.x".
            std::snprintf(name, sizeof(name), "%sTDOF.%c", kTDoFCurveBones[i], axes[k]);
            SetName(kTDoFCurveFirst + 3 * i + k, name);
        }
    // Must come after all names are set, since each id is computed from the finished name.
    for (int i = 0; i < kMuscleCurveCount; ++i)
        ids[i] = {i, ComputeCRC32OfString(names[i])};
    std::sort(ids, ids + kMuscleCurveCount, [](const MuscleCurveId& a, const MuscleCurveId& b) { return a.id < b.id; });
}
} // namespace

// Forces the tables to be built now, so that a later lookup does not pay for it.
void BuildMuscleCurveTable()
{
    GetMuscleCurveTables();
}

// An index out of range gives an empty string, never null. The pointer refers to static storage,
// so the caller must not free it.
const char* GetMuscleCurveName(int index)
{
    return index >= 0 && index < kMuscleCurveCount ? GetMuscleCurveTables().names[index] : "";
}

// Returns -1 for an id that belongs to no muscle curve.
int GetMuscleCurveIndex(uint32_t id)
{
    for (const MuscleCurveId& pair : GetMuscleCurveTables().ids)
        if (pair.id == id)
            return pair.index;
    return -1;
}

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.GetCurveCount();
}

void ClipHumanPoseFromValues(const ClipMuscleConstant& constant, const float* values, uint32_t valueCount,
                             HumanPose& pose)
{
    // With null values the count becomes 0, so every read falls back to its missing value before
    // either null array is touched.
    MusclePoseFromReader(MuscleCurveReader{constant, values, nullptr, values != nullptr ? valueCount : 0}, pose);
}

// Reads m_Start of each delta, so no sampled values are needed.
void ClipHumanPoseFromStartValues(const ClipMuscleConstant& constant, const BlobArray<ValueDelta>& deltas,
                                  HumanPose& pose)
{
    MusclePoseFromReader(MuscleCurveReader{constant, nullptr, deltas.begin(), deltas.size()}, pose);
}

void EvaluateClipHumanPose(const ClipMuscleConstant& c, const ClipTimeInput& input, const float* values,
                           uint32_t valueCount, const MotionOutput& motion, HumanPose& pose)
{
    float n = 0.0f, cycle = 0.0f;
    ComputeClipTime(input.m_NormalizedTime, c.m_StartTime, c.m_StopTime, c.m_CycleOffset + input.m_ExtraCycleOffset,
                    c.m_LoopTime, input.m_PlaybackSpeed, input.m_NormalizedTime < 0.0f, n, cycle);
    // The two flags cancel out: a clip marked as mirrored plays unmirrored when the input asks for
    // mirroring too.
    const bool mirror = c.m_Mirror != input.m_MirrorFlag;
    ClipHumanPoseFromValues(c, values, valueCount, pose);
    // The correction grows with n: at 0.25 a quarter of m_DeltaPose is added. It comes before
    // mirroring, so it is mirrored along with the pose.
    if (c.m_LoopTime && c.m_LoopBlend)
    {
        HumanPose delta;
        HumanPoseReset(delta);
        HumanPoseScale(delta, c.m_DeltaPose, n);
        HumanPoseAdd(pose, pose, delta);
    }
    if (mirror)
        HumanPoseMirror(pose);
    // Replaces the root read from the curves. Done after mirroring, so that the motion's root is
    // not mirrored here.
    pose.m_RootX = motion.m_RootInMotionX;
    // The goals were read relative to the root, so they need the final root set just above.
    for (int goal = 0; goal < HumanPose::kGoalCount; ++goal)
        pose.m_GoalArray[goal].m_X = XFormMul(pose.m_RootX, pose.m_GoalArray[goal].m_X);
}

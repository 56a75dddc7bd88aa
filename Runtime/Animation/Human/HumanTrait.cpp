/*
 * Numbers the humanoid's bones and muscles and answers questions about them from constant tables.
 * Both numberings run through the body first, then the left hand, then the right. Body entries are
 * looked up in tables made from the bone list, while finger entries are computed by division and
 * remainder, since the fingers share one layout. The muscle-to-bone table is derived from the bone
 * list at compile time, which keeps the two directions in step. Names are built on demand;
 * InitializeHumanTraitNames also stores them in lists that last until CleanupHumanTraitNames.
 */
#include "Runtime/Animation/Human/HumanTrait.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

#include <array>

namespace
{
struct BodyBoneRecord
{
    const char* name;
    bool required;
    int32_t parent;
    // The body muscle on the x, y and z degree of freedom; a negative entry means there is none.
    int32_t muscle[3];
};

// Each entry of the included list expands to one record, and its position is the bone number used
// for lookups. The assert below catches a wrong number of entries but not two that are swapped.
constexpr BodyBoneRecord kBodyBones[] = {
#define HUMAN_BODY_BONE(identifier, required, parent, xMuscle, yMuscle, zMuscle)                                   \
    {#identifier, required, kHumanBone##parent, {xMuscle, yMuscle, zMuscle}},
#include "Runtime/Animation/Human/HumanBodyBones.inc"
#undef HUMAN_BODY_BONE
};
static_assert(std::size(kBodyBones) == kHumanBodyBoneCount);

// Indexed by the muscle numbers that the bone list uses. The assert after the table checks only
// the count, so names in the wrong order would still compile.
constexpr const char* kBodyMuscleNames[] = {
    "Spine Front-Back",
    "Spine Left-Right",
    "Spine Twist Left-Right",
    "Chest Front-Back",
    "Chest Left-Right",
    "Chest Twist Left-Right",
    "Neck Nod Down-Up",
    "Neck Tilt Left-Right",
    "Neck Turn Left-Right",
    "Head Nod Down-Up",
    "Head Tilt Left-Right",
    "Head Turn Left-Right",
    "Left Eye Down-Up",
    "Left Eye In-Out",
    "Right Eye Down-Up",
    "Right Eye In-Out",
    "Jaw Close",
    "Jaw Left-Right",
    "Left Upper Leg Front-Back",
    "Left Upper Leg In-Out",
    "Left Upper Leg Twist In-Out",
    "Left Lower Leg Stretch",
    "Left Lower Leg Twist In-Out",
    "Left Foot Up-Down",
    "Left Foot Twist In-Out",
    "Left Toes Up-Down",
    "Right Upper Leg Front-Back",
    "Right Upper Leg In-Out",
    "Right Upper Leg Twist In-Out",
    "Right Lower Leg Stretch",
    "Right Lower Leg Twist In-Out",
    "Right Foot Up-Down",
    "Right Foot Twist In-Out",
    "Right Toes Up-Down",
    "Left Shoulder Down-Up",
    "Left Shoulder Front-Back",
    "Left Arm Down-Up",
    "Left Arm Front-Back",
    "Left Arm Twist In-Out",
    "Left Forearm Stretch",
    "Left Forearm Twist In-Out",
    "Left Hand Down-Up",
    "Left Hand In-Out",
    "Right Shoulder Down-Up",
    "Right Shoulder Front-Back",
    "Right Arm Down-Up",
    "Right Arm Front-Back",
    "Right Arm Twist In-Out",
    "Right Forearm Stretch",
    "Right Forearm Twist In-Out",
    "Right Hand Down-Up",
    "Right Hand In-Out",
};
static_assert(std::size(kBodyMuscleNames) == kHumanBodyMuscleCount);

// Finger rules: names, and per phalanx the muscle offset within the finger on each degree of
// freedom (a proximal phalanx has "Spread" on y and "1 Stretched" on z, the others one stretch on z).
constexpr const char* kFingerNames[kHumanFingerCount] = {"Thumb", "Index", "Middle", "Ring", "Little"};
// Bone and muscle names are both put together from these parts, so a changed word shows up in
// every finger of both hands.
constexpr const char* kPhalanxNames[kHumanPhalanxCount] = {"Proximal", "Intermediate", "Distal"};
constexpr const char* kFingerMuscleNames[kHumanFingerMuscleCount] = {"1 Stretched", "Spread", "2 Stretched",
                                                                     "3 Stretched"};
// Columns are x, y and z; the values index kFingerMuscleNames, and -1 marks a degree of freedom
// without a muscle.
constexpr int32_t kFingerMuscleOnDoF[kHumanPhalanxCount][3] = {{-1, 1, 0}, {-1, -1, 2}, {-1, -1, 3}};
// The way back from a finger's muscle to its phalanx: 0 and 1 both sit on the proximal one. It
// must change together with the table above, or MuscleFromBone and BoneFromMuscle stop being
// inverses.
constexpr int32_t kPhalanxOfFingerMuscle[kHumanFingerMuscleCount] = {0, 0, 1, 2};

// The bone and degree of freedom of each body muscle, inverted from the bone list.
struct MuscleSlot
{
    int32_t bone = -1;
    int32_t dof = -1;
    // How many bone entries name this muscle. A second entry overwrites the bone and degree of
    // freedom of the first, and only this count reveals it.
    int32_t uses = 0;
};
// Evaluated at compile time, so a muscle number beyond the array stops the build instead of
// writing past the end.
constexpr std::array<MuscleSlot, kHumanBodyMuscleCount> kBodyMuscleSlots = [] {
    std::array<MuscleSlot, kHumanBodyMuscleCount> slots{};
    for (int32_t bone = 0; bone < kHumanBodyBoneCount; ++bone)
        for (int32_t dof = 0; dof < 3; ++dof)
            if (const int32_t muscle = kBodyBones[bone].muscle[dof]; muscle >= 0)
                slots[muscle] = {bone, dof, slots[muscle].uses + 1};
    return slots;
}();
// Zero uses would leave a muscle whose bone reads as -1, and two would hide one of its bones; both
// fail the assert below.
constexpr bool EveryBodyMuscleDrivesOneDoF()
{
    for (const MuscleSlot& slot : kBodyMuscleSlots)
        if (slot.uses != 1)
            return false;
    return true;
}
static_assert(EveryBodyMuscleDrivesOneDoF(), "every body muscle names exactly one degree of freedom of one bone");

constexpr int CountRequired()
{
    int count = 0;
    for (const BodyBoneRecord& bone : kBodyBones)
        count += bone.required ? 1 : 0;
    return count;
}

// The offset rotation, main axis, minimum, maximum, sign, axes type and secondary axis.
constexpr BoneAxesDefaults kBodyAxesDefaults[kHumanBodyBoneCount] = {
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},                  // Hips
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {1, 1, 1}, 1, 0},             // LeftUpperLeg
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-60, -60, -90}, {60, 60, 50}, {-1, -1, 1}, 1, 0},           // RightUpperLeg
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1}, 1, 0},                // LeftLowerLeg
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, -1}, 1, 0},               // RightLowerLeg
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, 1, 1}, 1, -2},                     // LeftFoot
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -30, -50}, {0, 30, 50}, {1, -1, 1}, 1, -2},                    // RightFoot
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},                  // Spine
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},                  // Chest
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 0},                  // Neck
    {{0, 0, 0, 1}, {-1, 0, 0}, {-40, -40, -40}, {40, 40, 40}, {1, 1, 1}, 1, 2},                  // Head
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, -1}, 1, 0},                     // LeftShoulder
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -15, -15}, {0, 15, 30}, {1, 1, 1}, 1, 0},                      // RightShoulder
    {{0, 0.268f, 0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {1, 1, -1}, 1, 0},     // LeftUpperArm
    {{0, -0.268f, -0.364f, 1}, {0, 0, 1}, {-90, -100, -60}, {90, 100, 100}, {-1, 1, 1}, 1, 0},   // RightUpperArm
    {{0, 0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {1, 1, -1}, 1, 0},                // LeftLowerArm
    {{0, -0.839f, 0, 1}, {0, 1, 0}, {-90, 0, -80}, {90, 0, 80}, {-1, 1, 1}, 1, 0},               // RightLowerArm
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, -1}, 1, 0},                     // LeftHand
    {{0, 0, 0, 1}, {0, 0, 1}, {0, -40, -80}, {0, 40, 80}, {1, 1, 1}, 1, 0},                      // RightHand
    {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1}, 1, 3},                         // LeftToes
    {{0, 0, 0, 1}, {1, 0, 0}, {0, 0, -50}, {0, 0, 50}, {1, 1, 1}, 1, 3},                         // RightToes
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, 1, -1}, 1, 3},                     // LeftEye
    {{0, 0, 0, 1}, {1, 0, 0}, {0, -20, -10}, {0, 20, 15}, {1, -1, -1}, 1, 3},                    // RightEye
    {{0.09f, 0, 0, 1}, {1, 0, 0}, {0, -10, -10}, {0, 10, 10}, {1, 1, -1}, 1, 3},                 // Jaw
};

// Finger bone records by finger * 3 + phalanx; the intermediate and distal phalanges of the four
// fingers share one record.
constexpr BoneAxesDefaults kFingerSegment = {{0, 0, 0.33f, 1}, {0, 0, 1}, {0, 0, -45}, {0, 0, 45}, {-1, 1, -1}, 1, 0};
// The rows serve both hands: SetupBoneAxes inverts the offset and flips the x and z signs for the
// right one. Angles are in degrees until it converts them, and an offset is the tangent of half
// its angle, so 0.3 on z is about 33 degrees. The order must stay finger by finger, proximal to
// distal, because the lookups compute the index.
constexpr BoneAxesDefaults kFingerAxesDefaults[kHandBoneCount] = {
    {{0, 0.125f, 0.125f, 1}, {0, 1, 0}, {0, -25, -20}, {0, 25, 20}, {-1, -1, 1}, 1, 0}, // Thumb Proximal
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1}, 1, 0},           // Thumb Intermediate
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {0, 0, -40}, {0, 0, 35}, {-1, 1, 1}, 1, 0},           // Thumb Distal
    {{0, 0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, -1, -1}, 1, 0},   // Index Proximal
    kFingerSegment,
    kFingerSegment,
    {{0, 0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, -1, -1}, 1, 0}, // Middle Proximal
    kFingerSegment,
    kFingerSegment,
    {{0, -0.04f, 0.3f, 1}, {0, 0, 1}, {0, -7.5f, -50}, {0, 7.5f, 50}, {-1, 1, -1}, 1, 0}, // Ring Proximal
    kFingerSegment,
    kFingerSegment,
    {{0, -0.08f, 0.3f, 1}, {0, 0, 1}, {0, -20, -50}, {0, 20, 50}, {-1, 1, -1}, 1, 0}, // Little Proximal
    kFingerSegment,
    kFingerSegment,
};

// Translation degrees of freedom: the bone and the bone it is measured against.
constexpr int32_t kTDoFBones[kHumanTDoFCount][2] = {
    {kHumanBoneSpine, kHumanBoneHips},         {kHumanBoneChest, kHumanBoneSpine},
    {kHumanBoneNeck, kHumanBoneChest},         {kHumanBoneLeftUpperLeg, kHumanBoneHips},
    {kHumanBoneRightUpperLeg, kHumanBoneHips}, {kHumanBoneLeftShoulder, kHumanBoneChest},
    {kHumanBoneRightShoulder, kHumanBoneChest},
};

// The two hands form one unbroken run of numbers after the body bones, so a single range test
// covers both.
bool IsFingerBone(int bone)
{
    return bone >= kHumanLeftHandBoneBase && bone < kHumanBoneTotal;
}

// The index of a finger bone within its hand.
int FingerBoneIndex(int bone)
{
    // Expects a finger bone. The fifth bone of either hand gives 4, which is finger 1, phalanx 1:
    // the index finger's intermediate bone.
    return bone < kHumanRightHandBoneBase ? bone - kHumanLeftHandBoneBase : bone - kHumanRightHandBoneBase;
}

// Left and right finger bones lead to the same record; a number outside both ranges gives null.
const BoneAxesDefaults* AxesDefaultsOfBone(int bone)
{
    return IsFingerBone(bone) ? GetFingerBoneAxesDefaults(FingerBoneIndex(bone)) : GetBodyBoneAxesDefaults(bone);
}

// The lane of the muscle's degree of freedom in its bone's records, or -1.
int MuscleDoF(int muscle, int bone)
{
    // The muscle must be a valid number: MuscleFromBone returns -1 for an empty lane, so a muscle
    // of -1 would match the first one. Callers rule this out by checking the bone first.
    for (int dof = 0; dof < 3; ++dof)
        if (HumanTrait::MuscleFromBone(bone, dof) == muscle)
            return dof;
    return -1;
}

core::string SidePrefix(bool left)
{
    return core::string(left ? "Left " : "Right ");
}

// Both arrays sit in one allocation, so the pointers handed out for muscles and bones become
// invalid together.
struct NameLists
{
    core::string muscles[kHumanMuscleTotal];
    core::string bones[kHumanBoneTotal];
};
// Null before InitializeHumanTraitNames and after CleanupHumanTraitNames.
NameLists* s_NameLists = nullptr;
} // namespace

namespace HumanTrait
{
int RequiredBoneCount()
{
    // Counted at compile time from the bone list, so a call does not walk the table.
    static constexpr int kCount = CountRequired();
    return kCount;
}

// Returns -1 for a bad argument as well as for a degree of freedom without a muscle. For the left
// index proximal bone, index 3, the z lane has offset 0, which gives the left hand base + 4 * 1 +
// 0, the finger's "1 Stretched".
int MuscleFromBone(int bone, int dof)
{
    if (bone < 0 || bone >= kHumanBoneTotal || dof < 0 || dof > 2)
        return -1;
    if (bone < kHumanBodyBoneCount)
        return kBodyBones[bone].muscle[dof];
    const int index = FingerBoneIndex(bone);
    const int offset = kFingerMuscleOnDoF[index % kHumanPhalanxCount][dof];
    if (offset < 0)
        return -1;
    const int base = bone < kHumanRightHandBoneBase ? kHumanLeftHandMuscleBase : kHumanRightHandMuscleBase;
    return base + kHumanFingerMuscleCount * (index / kHumanPhalanxCount) + offset;
}

// The inverse of MuscleFromBone, without the degree of freedom. Muscle 7 of a hand is finger 7 / 4
// = 1 with remainder 3, which sits on phalanx 2, so the result is the hand's bone base + 3 * 1 +
// 2, the index finger's distal bone.
int BoneFromMuscle(int muscle)
{
    if (muscle < 0 || muscle >= kHumanMuscleTotal)
        return -1;
    if (muscle < kHumanBodyMuscleCount)
        return kBodyMuscleSlots[muscle].bone;
    const bool left = muscle < kHumanRightHandMuscleBase;
    const int offset = muscle - (left ? kHumanLeftHandMuscleBase : kHumanRightHandMuscleBase);
    const int finger = offset / kHumanFingerMuscleCount;
    const int phalanx = kPhalanxOfFingerMuscle[offset % kHumanFingerMuscleCount];
    return (left ? kHumanLeftHandBoneBase : kHumanRightHandBoneBase) + kHumanPhalanxCount * finger + phalanx;
}

// Finger bones and numbers out of range are never required.
bool RequiredBone(int bone)
{
    return bone >= 0 && bone < kHumanBodyBoneCount && kBodyBones[bone].required;
}

// Gives the parent in the humanoid layout, whether or not a particular character maps that bone.
int GetParentBone(int bone)
{
    if (bone < 0 || bone >= kHumanBoneTotal)
        return -1;
    if (bone < kHumanBodyBoneCount)
        return kBodyBones[bone].parent;
    const int index = FingerBoneIndex(bone);
    // Phalanges of a finger are numbered in sequence, so only the proximal one, at remainder 0,
    // needs the hand as its parent.
    if (index % kHumanPhalanxCount != 0)
        return bone - 1;
    return bone < kHumanRightHandBoneBase ? kHumanBoneLeftHand : kHumanBoneRightHand;
}

// Goes from the muscle to its bone and then searches that bone's lanes, since BoneFromMuscle does
// not report the lane. The result is in degrees without the record's sign: "1 Stretched" of the
// index finger gives -50 on both hands. An invalid muscle gives 0.
float GetMuscleDefaultMin(int muscle)
{
    const int bone = BoneFromMuscle(muscle);
    const int dof = bone < 0 ? -1 : MuscleDoF(muscle, bone);
    return dof < 0 ? 0.0f : AxesDefaultsOfBone(bone)->m_Min[dof];
}

// Follows the same path as GetMuscleDefaultMin, so the two values come from one lane of one
// record; the same index finger muscle gives 50.
float GetMuscleDefaultMax(int muscle)
{
    const int bone = BoneFromMuscle(muscle);
    const int dof = bone < 0 ? -1 : MuscleDoF(muscle, bone);
    return dof < 0 ? 0.0f : AxesDefaultsOfBone(bone)->m_Max[dof];
}
} // namespace HumanTrait

// An out-of-range bone gives an empty string, not null, so the result can be read without a check.
const char* GetHumanBodyBoneName(int bone)
{
    return bone >= 0 && bone < kHumanBodyBoneCount ? kBodyBones[bone].name : "";
}

// Takes an index within the hand: 7 on the left is finger 2, phalanx 1, "Left Middle
// Intermediate". An index out of range leaves only the side prefix with its trailing space.
core::string GetHumanFingerBoneName(int fingerBone, bool left)
{
    core::string name = SidePrefix(left);
    if (fingerBone >= 0 && fingerBone < kHandBoneCount)
    {
        name += kFingerNames[fingerBone / kHumanPhalanxCount];
        name += ' ';
        name += kPhalanxNames[fingerBone % kHumanPhalanxCount];
    }
    return name;
}

// Divides by the four muscles of a finger, not the three phalanges: 13 on the right is finger 3,
// muscle 1, "Right Ring Spread". Out of range, only the prefix is returned.
core::string GetHumanFingerMuscleName(int fingerMuscle, bool left)
{
    core::string name = SidePrefix(left);
    if (fingerMuscle >= 0 && fingerMuscle < kHumanHandMuscleCount)
    {
        name += kFingerNames[fingerMuscle / kHumanFingerMuscleCount];
        name += ' ';
        name += kFingerMuscleNames[fingerMuscle % kHumanFingerMuscleCount];
    }
    return name;
}

core::string GetHumanMuscleName(int muscle)
{
    if (muscle < 0 || muscle >= kHumanMuscleTotal)
        return core::string();
    if (muscle < kHumanBodyMuscleCount)
        return core::string(kBodyMuscleNames[muscle]);
    // The finger helper counts from the start of a hand, so the base of the matching hand comes
    // off first.
    const bool left = muscle < kHumanRightHandMuscleBase;
    return GetHumanFingerMuscleName(muscle - (left ? kHumanLeftHandMuscleBase : kHumanRightHandMuscleBase), left);
}

// Body names are the identifiers of the bone list without added spaces, while finger names are put
// together from separate words.
core::string GetHumanBoneName(int bone)
{
    if (bone < 0 || bone >= kHumanBoneTotal)
        return core::string();
    if (bone < kHumanBodyBoneCount)
        return core::string(kBodyBones[bone].name);
    return GetHumanFingerBoneName(FingerBoneIndex(bone), bone < kHumanRightHandBoneBase);
}

// Null when out of range. SetupHuman dereferences the result directly, which holds because its
// loop stays within the body bones.
const BoneAxesDefaults* GetBodyBoneAxesDefaults(int bone)
{
    return bone >= 0 && bone < kHumanBodyBoneCount ? &kBodyAxesDefaults[bone] : nullptr;
}

// Takes the index within a hand, not a global bone number, and therefore does not tell left from
// right.
const BoneAxesDefaults* GetFingerBoneAxesDefaults(int fingerBone)
{
    return fingerBone >= 0 && fingerBone < kHandBoneCount ? &kFingerAxesDefaults[fingerBone] : nullptr;
}

// Index 3, for example, is the left upper leg, and GetTDoFReferenceBone gives the hips for it.
// Both return -1 when out of range.
int GetTDoFBone(int index)
{
    return index >= 0 && index < kHumanTDoFCount ? kTDoFBones[index][0] : -1;
}

int GetTDoFReferenceBone(int index)
{
    return index >= 0 && index < kHumanTDoFCount ? kTDoFBones[index][1] : -1;
}

// Further calls return at once and keep the existing lists, so pointers handed out earlier stay
// valid. The pointer is set before the names are filled in, so the lists may be read only after
// this returns.
void InitializeHumanTraitNames()
{
    if (s_NameLists != nullptr)
        return;
    s_NameLists = NIMBO_NEW(NameLists, kMemAnimation);
    for (int muscle = 0; muscle < kHumanMuscleTotal; ++muscle)
        s_NameLists->muscles[muscle] = GetHumanMuscleName(muscle);
    for (int bone = 0; bone < kHumanBoneTotal; ++bone)
        s_NameLists->bones[bone] = GetHumanBoneName(bone);
}

// Ends the life of every pointer obtained from the two list getters. Resetting to null lets a
// later InitializeHumanTraitNames build the lists again.
void CleanupHumanTraitNames()
{
    NIMBO_DELETE(s_NameLists, kMemAnimation);
    s_NameLists = nullptr;
}

// Points to kHumanMuscleTotal strings in muscle order, owned by this module; null while the lists
// do not exist.
const core::string* GetHumanMuscleNames()
{
    return s_NameLists != nullptr ? s_NameLists->muscles : nullptr;
}

// Points to kHumanBoneTotal strings in bone order, with the same lifetime as the muscle names.
const core::string* GetHumanBoneNames()
{
    return s_NameLists != nullptr ? s_NameLists->bones : nullptr;
}

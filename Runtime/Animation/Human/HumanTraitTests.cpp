/*
 * Checks the humanoid bone and muscle queries against expected values written out in this file, so
 * a changed name, parent, range or axis default in the source tables fails a test. Body bones and
 * muscles are listed by global id; finger rows hold ids within one hand and are checked on both
 * sides by adding each hand's base. The helpers ExpectMuscle and ExpectAxes compare one row with
 * the answers of the queries. Separate tests cover ids just outside the ranges, the translation
 * bones and the lifetime of the name lists, which is the only global state touched here.
 */
#include "Runtime/Animation/Human/HumanTrait.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Shorthand for the tables below. X, Y and Z are the degree of freedom numbers MuscleFromBone
// takes, and N is its answer for a degree of freedom without a muscle.
constexpr int X = 0, Y = 1, Z = 2, N = -1;

// The body bone rows: id, name, required, parent, x, y and z muscle.
struct BodyBoneRow
{
    int id;
    const char* name;
    bool required;
    int parent;
    // Indexed by degree of freedom, so the x muscle comes first. Muscle ids usually run the other
    // way: Spine is {2, 1, 0} because its z muscle is 0 and its x muscle is 2.
    int muscle[3];
};
// The parent ids skip no optional bone: LeftUpperArm names LeftShoulder (11) although the shoulder
// need not be mapped. Fifteen rows are marked required, the number RequiredBoneCount has to give
// in the edge case test.
constexpr BodyBoneRow kBodyBoneRows[] = {
    {0, "Hips", true, -1, {N, N, N}},           {1, "LeftUpperLeg", true, 0, {20, 19, 18}},
    {2, "RightUpperLeg", true, 0, {28, 27, 26}}, {3, "LeftLowerLeg", true, 1, {22, N, 21}},
    {4, "RightLowerLeg", true, 2, {30, N, 29}},  {5, "LeftFoot", true, 3, {N, 24, 23}},
    {6, "RightFoot", true, 4, {N, 32, 31}},      {7, "Spine", true, 0, {2, 1, 0}},
    {8, "Chest", false, 7, {5, 4, 3}},           {9, "Neck", false, 8, {8, 7, 6}},
    {10, "Head", true, 9, {11, 10, 9}},          {11, "LeftShoulder", false, 8, {N, 35, 34}},
    {12, "RightShoulder", false, 8, {N, 44, 43}}, {13, "LeftUpperArm", true, 11, {38, 37, 36}},
    {14, "RightUpperArm", true, 12, {47, 46, 45}}, {15, "LeftLowerArm", true, 13, {40, N, 39}},
    {16, "RightLowerArm", true, 14, {49, N, 48}}, {17, "LeftHand", true, 15, {N, 42, 41}},
    {18, "RightHand", true, 16, {N, 51, 50}},    {19, "LeftToes", false, 5, {N, N, 25}},
    {20, "RightToes", false, 6, {N, N, 33}},     {21, "LeftEye", false, 10, {N, 13, 12}},
    {22, "RightEye", false, 10, {N, 15, 14}},    {23, "Jaw", false, 10, {N, 17, 16}},
};

// Body ids mean the same bone in GetHumanBodyBoneName and in GetHumanBoneName, so one row checks
// both.
TEST(HumanTrait, BodyBonesMatchTheirTable)
{
    ASSERT_EQ(std::size(kBodyBoneRows), size_t(kHumanBodyBoneCount));
    for (const BodyBoneRow& row : kBodyBoneRows)
    {
        // This query returns a character pointer, so the text has to be compared, not the address.
        EXPECT_STREQ(GetHumanBodyBoneName(row.id), row.name);
        EXPECT_EQ(GetHumanBoneName(row.id), row.name);
        EXPECT_EQ(HumanTrait::RequiredBone(row.id), row.required) << row.name;
        EXPECT_EQ(HumanTrait::GetParentBone(row.id), row.parent) << row.name;
        for (int dof = 0; dof < 3; ++dof)
            EXPECT_EQ(HumanTrait::MuscleFromBone(row.id, dof), row.muscle[dof]) << row.name << " " << dof;
    }
}

// The body muscle rows: id, name, bone, axis, default range.
struct MuscleRow
{
    // A global muscle id in the body table, but an offset within the hand in the finger table. The
    // same holds for the bone field.
    int id;
    const char* name;
    int bone;
    int axis;
    // Degrees, compared exactly with the query results. The values, 7.5 included, are exact in a
    // float, so no tolerance is needed.
    float min, max;
};
// The right side repeats the left at a fixed distance: leg muscles 18 to 25 reappear as 26 to 33,
// eight higher, and arm muscles 34 to 42 as 43 to 51, nine higher. Ranges are equal on both sides,
// and some are not symmetric about zero, such as -90 to 50 for the upper leg.
constexpr MuscleRow kBodyMuscleRows[] = {
    {0, "Spine Front-Back", 7, Z, -40, 40},
    {1, "Spine Left-Right", 7, Y, -40, 40},
    {2, "Spine Twist Left-Right", 7, X, -40, 40},
    {3, "Chest Front-Back", 8, Z, -40, 40},
    {4, "Chest Left-Right", 8, Y, -40, 40},
    {5, "Chest Twist Left-Right", 8, X, -40, 40},
    {6, "Neck Nod Down-Up", 9, Z, -40, 40},
    {7, "Neck Tilt Left-Right", 9, Y, -40, 40},
    {8, "Neck Turn Left-Right", 9, X, -40, 40},
    {9, "Head Nod Down-Up", 10, Z, -40, 40},
    {10, "Head Tilt Left-Right", 10, Y, -40, 40},
    {11, "Head Turn Left-Right", 10, X, -40, 40},
    {12, "Left Eye Down-Up", 21, Z, -10, 15},
    {13, "Left Eye In-Out", 21, Y, -20, 20},
    {14, "Right Eye Down-Up", 22, Z, -10, 15},
    {15, "Right Eye In-Out", 22, Y, -20, 20},
    {16, "Jaw Close", 23, Z, -10, 10},
    {17, "Jaw Left-Right", 23, Y, -10, 10},
    {18, "Left Upper Leg Front-Back", 1, Z, -90, 50},
    {19, "Left Upper Leg In-Out", 1, Y, -60, 60},
    {20, "Left Upper Leg Twist In-Out", 1, X, -60, 60},
    {21, "Left Lower Leg Stretch", 3, Z, -80, 80},
    {22, "Left Lower Leg Twist In-Out", 3, X, -90, 90},
    {23, "Left Foot Up-Down", 5, Z, -50, 50},
    {24, "Left Foot Twist In-Out", 5, Y, -30, 30},
    {25, "Left Toes Up-Down", 19, Z, -50, 50},
    {26, "Right Upper Leg Front-Back", 2, Z, -90, 50},
    {27, "Right Upper Leg In-Out", 2, Y, -60, 60},
    {28, "Right Upper Leg Twist In-Out", 2, X, -60, 60},
    {29, "Right Lower Leg Stretch", 4, Z, -80, 80},
    {30, "Right Lower Leg Twist In-Out", 4, X, -90, 90},
    {31, "Right Foot Up-Down", 6, Z, -50, 50},
    {32, "Right Foot Twist In-Out", 6, Y, -30, 30},
    {33, "Right Toes Up-Down", 20, Z, -50, 50},
    {34, "Left Shoulder Down-Up", 11, Z, -15, 30},
    {35, "Left Shoulder Front-Back", 11, Y, -15, 15},
    {36, "Left Arm Down-Up", 13, Z, -60, 100},
    {37, "Left Arm Front-Back", 13, Y, -100, 100},
    {38, "Left Arm Twist In-Out", 13, X, -90, 90},
    {39, "Left Forearm Stretch", 15, Z, -80, 80},
    {40, "Left Forearm Twist In-Out", 15, X, -90, 90},
    {41, "Left Hand Down-Up", 17, Z, -80, 80},
    {42, "Left Hand In-Out", 17, Y, -40, 40},
    {43, "Right Shoulder Down-Up", 12, Z, -15, 30},
    {44, "Right Shoulder Front-Back", 12, Y, -15, 15},
    {45, "Right Arm Down-Up", 14, Z, -60, 100},
    {46, "Right Arm Front-Back", 14, Y, -100, 100},
    {47, "Right Arm Twist In-Out", 14, X, -90, 90},
    {48, "Right Forearm Stretch", 16, Z, -80, 80},
    {49, "Right Forearm Twist In-Out", 16, X, -90, 90},
    {50, "Right Hand Down-Up", 18, Z, -80, 80},
    {51, "Right Hand In-Out", 18, Y, -40, 40},
};

// The finger muscle rows within a hand: offset, name after the side, phalanx bone within the
// hand, axis, default range.
constexpr MuscleRow kFingerMuscleRows[] = {
    {0, "Thumb 1 Stretched", 0, Z, -20, 20},   {1, "Thumb Spread", 0, Y, -25, 25},
    {2, "Thumb 2 Stretched", 1, Z, -40, 35},   {3, "Thumb 3 Stretched", 2, Z, -40, 35},
    {4, "Index 1 Stretched", 3, Z, -50, 50},   {5, "Index Spread", 3, Y, -20, 20},
    {6, "Index 2 Stretched", 4, Z, -45, 45},   {7, "Index 3 Stretched", 5, Z, -45, 45},
    {8, "Middle 1 Stretched", 6, Z, -50, 50},  {9, "Middle Spread", 6, Y, -7.5f, 7.5f},
    {10, "Middle 2 Stretched", 7, Z, -45, 45}, {11, "Middle 3 Stretched", 8, Z, -45, 45},
    {12, "Ring 1 Stretched", 9, Z, -50, 50},   {13, "Ring Spread", 9, Y, -7.5f, 7.5f},
    {14, "Ring 2 Stretched", 10, Z, -45, 45},  {15, "Ring 3 Stretched", 11, Z, -45, 45},
    {16, "Little 1 Stretched", 12, Z, -50, 50}, {17, "Little Spread", 12, Y, -20, 20},
    {18, "Little 2 Stretched", 13, Z, -45, 45}, {19, "Little 3 Stretched", 14, Z, -45, 45},
};

// The muscle, bone and name come as arguments because a finger row only knows its place within a
// hand; the row itself supplies just the axis and the range. The map is tested in both directions,
// from muscle to bone and from bone and axis back to the muscle.
void ExpectMuscle(const MuscleRow& row, int muscle, int bone, const core::string& name)
{
    EXPECT_EQ(GetHumanMuscleName(muscle), name);
    EXPECT_EQ(HumanTrait::BoneFromMuscle(muscle), bone) << name.c_str();
    EXPECT_EQ(HumanTrait::MuscleFromBone(bone, row.axis), muscle) << name.c_str();
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(muscle), row.min) << name.c_str();
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(muscle), row.max) << name.c_str();
}

// The size checks stop the test first if a table has lost or gained a row, since the loops alone
// would not notice a missing one.
TEST(HumanTrait, MusclesMatchTheirTables)
{
    ASSERT_EQ(std::size(kBodyMuscleRows), size_t(kHumanBodyMuscleCount));
    for (const MuscleRow& row : kBodyMuscleRows)
        ExpectMuscle(row, row.id, row.bone, core::string(row.name));
    ASSERT_EQ(std::size(kFingerMuscleRows), size_t(kHumanHandMuscleCount));
    for (const MuscleRow& row : kFingerMuscleRows)
    {
        // The bases are written as numbers, so a shifted base constant shows up as a failure. Row
        // 9, Middle Spread on phalanx bone 6, becomes left muscle 61 on bone 30 and right muscle
        // 81 on bone 45.
        ExpectMuscle(row, 52 + row.id, 24 + row.bone, core::string("Left ") + row.name);
        ExpectMuscle(row, 72 + row.id, 39 + row.bone, core::string("Right ") + row.name);
        // This query takes the index within the hand, not the global muscle id.
        EXPECT_EQ(GetHumanFingerMuscleName(row.id, true), core::string("Left ") + row.name);
    }
}

TEST(HumanTrait, QueriesAnswerTheirEdgeCases)
{
    EXPECT_EQ(HumanTrait::MuscleCount(), 92);
    EXPECT_EQ(HumanTrait::BoneCount(), 54);
    EXPECT_EQ(HumanTrait::RequiredBoneCount(), 15);
    struct Case
    {
        int bone, dof, muscle;
    };
    // The hips have no muscles, and the left lower leg (3) has none on y. Bone 41 is the third
    // right thumb bone: 41 - 39 = 2, its stretch is offset 3, and 72 + 3 = 75. Bone 25 gives -1 on
    // y because only the first phalanx of a finger spreads. The remaining -1 rows have a bone or
    // degree of freedom out of range.
    const Case fromBone[] = {{0, 0, -1}, {0, 1, -1}, {0, 2, -1}, {3, 1, -1}, {3, 2, 21}, {24, 1, 53}, {41, 2, 75},
                             {25, 1, -1}, {30, 5, -1}, {-1, 0, -1}, {54, 2, -1}, {3, -1, -1}, {53, 2, 91}};
    for (const Case& c : fromBone)
        EXPECT_EQ(HumanTrait::MuscleFromBone(c.bone, c.dof), c.muscle) << c.bone << " " << c.dof;
    // 57 - 52 = 5 is the index finger's spread, which sits on that finger's first phalanx: 24 + 3
    // = 27.
    EXPECT_EQ(HumanTrait::BoneFromMuscle(57), 27);
    EXPECT_EQ(HumanTrait::BoneFromMuscle(91), 53);
    EXPECT_EQ(HumanTrait::BoneFromMuscle(92), -1);
    EXPECT_EQ(HumanTrait::BoneFromMuscle(-1), -1);
    // The first phalanx of a finger hangs from its hand (17 left, 18 right), and the later ones
    // hang from the phalanx before.
    EXPECT_EQ(HumanTrait::GetParentBone(24), 17);
    EXPECT_EQ(HumanTrait::GetParentBone(25), 24);
    EXPECT_EQ(HumanTrait::GetParentBone(26), 25);
    EXPECT_EQ(HumanTrait::GetParentBone(39), 18);
    // An id out of range gives the same -1 as the hips, so -1 alone does not tell a caller that
    // the bone was valid.
    EXPECT_EQ(HumanTrait::GetParentBone(54), -1);
    EXPECT_EQ(HumanTrait::GetParentBone(-1), -1);
    // The chest is an optional body bone, and 30 is a finger bone.
    EXPECT_FALSE(HumanTrait::RequiredBone(8));
    EXPECT_FALSE(HumanTrait::RequiredBone(30));
    EXPECT_FALSE(HumanTrait::RequiredBone(-1));
    // The range of muscle 18 is lopsided, so swapped minimum and maximum tables could not pass
    // here.
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(18), -90.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(18), 50.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(-1), 0.0f);
    EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(92), 0.0f);
    EXPECT_EQ(GetHumanBoneName(24), "Left Thumb Proximal");
    EXPECT_EQ(GetHumanBoneName(53), "Right Little Distal");
    EXPECT_EQ(GetHumanMuscleName(56), "Left Index 1 Stretched");
    EXPECT_EQ(GetHumanMuscleName(72), "Right Thumb 1 Stretched");
    EXPECT_EQ(GetHumanMuscleName(73), "Right Thumb Spread");
    // 15 and 20 are one past the last bone and muscle of a hand; the side's prefix still comes
    // back, with its trailing space.
    EXPECT_EQ(GetHumanFingerBoneName(15, true), "Left ");
    EXPECT_EQ(GetHumanFingerMuscleName(20, false), "Right ");
    // Bone 24 has a name in GetHumanBoneName, but it lies past the body bones that this query
    // covers.
    EXPECT_STREQ(GetHumanBodyBoneName(24), "");

    // Every muscle must be found on exactly one degree of freedom of the bone it maps to. No hit
    // would mean the two maps disagree, and two hits would mean one muscle drives two axes.
    for (int muscle = 0; muscle < HumanTrait::MuscleCount(); ++muscle)
    {
        const int bone = HumanTrait::BoneFromMuscle(muscle);
        int hits = 0;
        for (int dof = 0; dof < 3; ++dof)
            hits += HumanTrait::MuscleFromBone(bone, dof) == muscle ? 1 : 0;
        EXPECT_EQ(hits, 1) << muscle;
    }
}

// The axes defaults rows: offset rotation, main axis, sign and secondary axis (the limits are
// checked through the muscle ranges above); every record has axes type 1.
struct AxesRow
{
    // Stored as x, y, z, w. With w at 1, a component of 0.268 is a turn of 2 atan(0.268), about 30
    // degrees, and 0.839 is about 80 degrees.
    float offset[4];
    float mainAxis[3];
    float sign[3];
    int secondary;
};
// Rows are in bone id order and are found by position, so a row must not be moved. The two sides
// mirror in different ways: the upper legs share one offset and differ in the x and y signs, while
// the upper arms also negate the offset's y and z.
constexpr AxesRow kBodyAxesRows[] = {
    {{0, 0, 0, 1}, {-1, 0, 0}, {1, 1, 1}, 0},           {{-0.268f, 0, 0, 1}, {1, 0, 0}, {1, 1, 1}, 0},
    {{-0.268f, 0, 0, 1}, {1, 0, 0}, {-1, -1, 1}, 0},    {{0.839f, 0, 0, 1}, {1, 0, 0}, {1, 1, -1}, 0},
    {{0.839f, 0, 0, 1}, {1, 0, 0}, {-1, 1, -1}, 0},     {{0, 0, 0, 1}, {1, 0, 0}, {1, 1, 1}, -2},
    {{0, 0, 0, 1}, {1, 0, 0}, {1, -1, 1}, -2},          {{0, 0, 0, 1}, {-1, 0, 0}, {1, 1, 1}, 0},
    {{0, 0, 0, 1}, {-1, 0, 0}, {1, 1, 1}, 0},           {{0, 0, 0, 1}, {-1, 0, 0}, {1, 1, 1}, 0},
    {{0, 0, 0, 1}, {-1, 0, 0}, {1, 1, 1}, 2},           {{0, 0, 0, 1}, {0, 0, 1}, {1, 1, -1}, 0},
    {{0, 0, 0, 1}, {0, 0, 1}, {1, 1, 1}, 0},            {{0, 0.268f, 0.364f, 1}, {0, 0, 1}, {1, 1, -1}, 0},
    {{0, -0.268f, -0.364f, 1}, {0, 0, 1}, {-1, 1, 1}, 0}, {{0, 0.839f, 0, 1}, {0, 1, 0}, {1, 1, -1}, 0},
    {{0, -0.839f, 0, 1}, {0, 1, 0}, {-1, 1, 1}, 0},     {{0, 0, 0, 1}, {0, 0, 1}, {1, 1, -1}, 0},
    {{0, 0, 0, 1}, {0, 0, 1}, {1, 1, 1}, 0},            {{0, 0, 0, 1}, {1, 0, 0}, {1, 1, 1}, 3},
    {{0, 0, 0, 1}, {1, 0, 0}, {1, 1, 1}, 3},            {{0, 0, 0, 1}, {1, 0, 0}, {1, 1, -1}, 3},
    {{0, 0, 0, 1}, {1, 0, 0}, {1, -1, -1}, 3},          {{0.09f, 0, 0, 1}, {1, 0, 0}, {1, 1, -1}, 3},
};
// The second and third phalanges of the index, middle, ring and little fingers share this row; the
// thumb has rows of its own.
constexpr AxesRow kFingerSegmentRow = {{0, 0, 0.33f, 1}, {0, 0, 1}, {-1, 1, -1}, 0};
// Ordered as finger * 3 + phalanx. From index to little, the first phalanx's y offset goes 0.08,
// 0.04, -0.04, -0.08, and the y sign turns from -1 to 1 between middle and ring.
constexpr AxesRow kFingerAxesRows[] = {
    {{0, 0.125f, 0.125f, 1}, {0, 1, 0}, {-1, -1, 1}, 0}, {{0, -0.2f, 0, 1}, {0, 1, 0}, {-1, 1, 1}, 0},
    {{0, -0.2f, 0, 1}, {0, 1, 0}, {-1, 1, 1}, 0},        {{0, 0.08f, 0.3f, 1}, {0, 0, 1}, {-1, -1, -1}, 0},
    kFingerSegmentRow,                                   kFingerSegmentRow,
    {{0, 0.04f, 0.3f, 1}, {0, 0, 1}, {-1, -1, -1}, 0},   kFingerSegmentRow,
    kFingerSegmentRow,                                   {{0, -0.04f, 0.3f, 1}, {0, 0, 1}, {-1, 1, -1}, 0},
    kFingerSegmentRow,                                   kFingerSegmentRow,
    {{0, -0.08f, 0.3f, 1}, {0, 0, 1}, {-1, 1, -1}, 0},   kFingerSegmentRow,
    kFingerSegmentRow,
};

void ExpectAxes(const BoneAxesDefaults* record, const AxesRow& row, int index)
{
    // A fatal failure leaves only this helper, so the null record is not read and the caller's
    // loop goes on to the next bone.
    ASSERT_NE(record, nullptr) << index;
    // The comparison is bit for bit, which is stricter than ==: a -0 in place of 0 would fail.
    EXPECT_EQ(std::memcmp(record->m_OffsetRotation, row.offset, sizeof(row.offset)), 0) << index;
    EXPECT_EQ(std::memcmp(record->m_MainAxis, row.mainAxis, sizeof(row.mainAxis)), 0) << index;
    EXPECT_EQ(std::memcmp(record->m_Sign, row.sign, sizeof(row.sign)), 0) << index;
    EXPECT_EQ(record->m_SecondaryAxis, row.secondary) << index;
    EXPECT_EQ(record->m_AxesType, 1) << index;
}

TEST(HumanTrait, AxesDefaultsMatchTheirTable)
{
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
        ExpectAxes(GetBodyBoneAxesDefaults(bone), kBodyAxesRows[bone], bone);
    // Finger failures are reported from 100 up, so index 103 is finger bone 3 and cannot be
    // mistaken for body bone 3.
    for (int finger = 0; finger < kHandBoneCount; ++finger)
        ExpectAxes(GetFingerBoneAxesDefaults(finger), kFingerAxesRows[finger], 100 + finger);
    // A degree of freedom without a muscle has a zero range.
    EXPECT_EQ(GetBodyBoneAxesDefaults(kHumanBoneLeftFoot)->m_Min[0], 0.0f);
    EXPECT_EQ(GetBodyBoneAxesDefaults(kHumanBoneLeftFoot)->m_Max[0], 0.0f);
    // The two lookups have separate index ranges: 24 is the first finger bone in the global
    // numbering but outside the body table, and finger bones restart at 0 in their own lookup.
    EXPECT_EQ(GetBodyBoneAxesDefaults(24), nullptr);
    EXPECT_EQ(GetFingerBoneAxesDefaults(15), nullptr);
    EXPECT_EQ(GetFingerBoneAxesDefaults(-1), nullptr);
}

TEST(HumanTrait, TranslationDoFsNameTheirBoneAndReference)
{
    // Each pair is a bone and its reference. In these seven rows the reference is also the bone's
    // parent in kBodyBoneRows, for example chest (8) for both shoulders (11 and 12).
    const int bones[][2] = {{7, 0}, {8, 7}, {9, 8}, {1, 0}, {2, 0}, {11, 8}, {12, 8}};
    for (int i = 0; i < kHumanTDoFCount; ++i)
    {
        EXPECT_EQ(GetTDoFBone(i), bones[i][0]) << i;
        EXPECT_EQ(GetTDoFReferenceBone(i), bones[i][1]) << i;
    }
    // 7 is one past the last index.
    EXPECT_EQ(GetTDoFBone(7), -1);
    EXPECT_EQ(GetTDoFBone(-1), -1);
    EXPECT_EQ(GetTDoFReferenceBone(7), -1);
}

TEST(HumanTrait, NameListsLiveFromInitialisationToCleanup)
{
    // The lists may or may not exist when this test starts, so cleaning up first gives a known
    // state and has to work in both cases.
    CleanupHumanTraitNames();
    EXPECT_EQ(GetHumanMuscleNames(), nullptr);
    InitializeHumanTraitNames();
    const core::string* muscles = GetHumanMuscleNames();
    const core::string* bones = GetHumanBoneNames();
    ASSERT_NE(muscles, nullptr);
    ASSERT_NE(bones, nullptr);
    // The second call must leave the lists where they are, because callers may still hold the
    // pointers from the first.
    InitializeHumanTraitNames();
    EXPECT_EQ(GetHumanMuscleNames(), muscles);
    for (int muscle = 0; muscle < kHumanMuscleTotal; ++muscle)
        EXPECT_EQ(muscles[muscle], GetHumanMuscleName(muscle));
    for (int bone = 0; bone < kHumanBoneTotal; ++bone)
        EXPECT_EQ(bones[bone], GetHumanBoneName(bone));
    // The loops above compare the lists with the functions that build names, so a wrong rule could
    // pass them. These literals pin the first muscle and the last bone independently.
    EXPECT_EQ(muscles[0], "Spine Front-Back");
    EXPECT_EQ(bones[53], "Right Little Distal");
    // The pointers in muscles and bones must not be used after this. The test also leaves the
    // lists released, so a later test that needs them has to initialise them itself.
    CleanupHumanTraitNames();
    EXPECT_EQ(GetHumanMuscleNames(), nullptr);
    EXPECT_EQ(GetHumanBoneNames(), nullptr);
}
} // namespace

#pragma once
// The fixed humanoid vocabulary: 54 human bones (24 body bones, then 15 finger bones per hand)
// and 92 muscles (52 body muscles, then 20 finger muscles per hand), which bones a humanoid must
// map, the human bone hierarchy, the map between bones and muscles, the default range of every
// muscle, the per-bone defaults the humanoid setup derives joint axes from, and the bones that
// carry a translation degree of freedom.
//
// Everything is constant and derived from one table each: the body bone list
// (HumanBodyBones.inc), the body muscle names, the finger rules and the axes defaults records;
// the default muscle ranges are read from the axes defaults, so the two always agree. Ids out of
// range never fail: each query states its answer for them. The two name lists are built by
// InitializeHumanTraitNames (the Animator's class initialisation) and released by
// CleanupHumanTraitNames; every other query is a pure function, callable from any thread.
#include "Runtime/Animation/Blobs/AvatarConstant.h"
#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// The parent of the hips.
inline constexpr int32_t kHumanBoneNone = -1;

enum HumanBodyBone : int32_t
{
#define HUMAN_BODY_BONE(identifier, required, parent, xMuscle, yMuscle, zMuscle) kHumanBone##identifier,
#include "Runtime/Animation/Human/HumanBodyBones.inc"
#undef HUMAN_BODY_BONE
    kHumanBodyBoneCount
};
static_assert(kHumanBodyBoneCount == kHumanBoneCount, "the avatar constant's per-bone tables hold the body bones");

inline constexpr int kHumanFingerCount = 5;
inline constexpr int kHumanPhalanxCount = 3;
inline constexpr int kHumanFingerMuscleCount = 4;
inline constexpr int kHumanLeftHandBoneBase = 24;
inline constexpr int kHumanRightHandBoneBase = kHumanLeftHandBoneBase + kHandBoneCount;
inline constexpr int kHumanBoneTotal = kHumanRightHandBoneBase + kHandBoneCount;
inline constexpr int kHumanBodyMuscleCount = 52;
inline constexpr int kHumanHandMuscleCount = kHumanFingerCount * kHumanFingerMuscleCount;
inline constexpr int kHumanLeftHandMuscleBase = kHumanBodyMuscleCount;
inline constexpr int kHumanRightHandMuscleBase = kHumanLeftHandMuscleBase + kHumanHandMuscleCount;
inline constexpr int kHumanMuscleTotal = kHumanRightHandMuscleBase + kHumanHandMuscleCount;
inline constexpr int kHumanTDoFCount = 7;
static_assert(kHumanBoneTotal == 54 && kHumanMuscleTotal == 92);

// The defaults of one bone's joint axes. The offset rotation is in half-angle tangent form (w 1,
// a component c a turn of 2 atan(c) about that axis, not normalised); the main axis is the
// avatar-space direction that fixes the frame's turn about its x axis; limits are degrees per
// degree of freedom; the secondary axis is 0 for none or +-1, +-2, +-3 for +-x, +-y, +-z.
struct BoneAxesDefaults
{
    float m_OffsetRotation[4];
    float m_MainAxis[3];
    float m_Min[3];
    float m_Max[3];
    float m_Sign[3];
    int32_t m_AxesType;
    int32_t m_SecondaryAxis;
};

// The script-facing queries.
namespace HumanTrait
{
inline constexpr int MuscleCount() { return kHumanMuscleTotal; }
inline constexpr int BoneCount() { return kHumanBoneTotal; }
int RequiredBoneCount();
// The muscle on degree of freedom dof (0 x, 1 y, 2 z) of bone, or -1.
int MuscleFromBone(int bone, int dof);
int BoneFromMuscle(int muscle);
bool RequiredBone(int bone);
int GetParentBone(int bone);
// Degrees; 0 outside 0..91.
float GetMuscleDefaultMin(int muscle);
float GetMuscleDefaultMax(int muscle);
} // namespace HumanTrait

// The engine-side queries.
// The name of body bone 0..23 ("" outside).
const char* GetHumanBodyBoneName(int bone);
// "Left " or "Right ", then the finger and phalanx (or muscle) name of an index within one hand;
// an index outside the hand gives the side's prefix alone.
core::string GetHumanFingerBoneName(int fingerBone, bool left);
core::string GetHumanFingerMuscleName(int fingerMuscle, bool left);
// The name of any muscle 0..91 or bone 0..53 ("" outside), built from the rules.
core::string GetHumanMuscleName(int muscle);
core::string GetHumanBoneName(int bone);

// The axes defaults of body bone 0..23, and of finger bone finger * 3 + phalanx (0..14), shared by
// both hands. Null outside.
const BoneAxesDefaults* GetBodyBoneAxesDefaults(int bone);
const BoneAxesDefaults* GetFingerBoneAxesDefaults(int fingerBone);

// The bone with translation degree of freedom index (0..6) and the bone it is measured against;
// -1 for any other index.
int GetTDoFBone(int index);
int GetTDoFReferenceBone(int index);

// The 92 muscle names and 54 bone names in id order, owned from initialisation to cleanup (null
// outside that span). Initialising twice keeps the first lists.
void InitializeHumanTraitNames();
void CleanupHumanTraitNames();
const core::string* GetHumanMuscleNames();
const core::string* GetHumanBoneNames();

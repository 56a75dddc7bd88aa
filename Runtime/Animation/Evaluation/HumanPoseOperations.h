#pragma once
// The operations on whole human poses that clip, mixer and layer evaluation combine them with,
// and the 66-bit HumanPoseMask: bit 0 the root, 1 to 52 body muscle n - 1, 53 to 56 goal n - 53,
// 57 the left and 58 the right hand's finger muscles, 59 to 65 translation muscle n - 59.
//
// Each operation treats the parts of a pose in a fixed way: the root and goal transforms (only
// the goals' m_X), the body, finger and translation muscles. Look-at, goal weights and hints and
// the hand floats other than the muscles are never touched unless said. Destination and source
// may be the same pose. Rotations are normalised by NormalizeBlend, so results are bit for bit
// the same on every CPU. Nothing allocates.
#include "Runtime/Animation/Blobs/ControllerConstant.h"
#include "Runtime/Animation/Human/HumanPose.h"

#include <cstdint>

inline constexpr uint32_t kHumanPoseMaskBitCount = 66;
inline constexpr uint32_t kHumanPoseMaskRootBit = 0;
inline constexpr uint32_t kHumanPoseMaskFirstMuscleBit = 1;
inline constexpr uint32_t kHumanPoseMaskFirstGoalBit = 53;
inline constexpr uint32_t kHumanPoseMaskLeftHandBit = 57;
inline constexpr uint32_t kHumanPoseMaskRightHandBit = 58;
inline constexpr uint32_t kHumanPoseMaskFirstTDoFBit = 59;

// False for an index past the last bit.
bool HumanPoseMaskTest(const HumanPoseMask& mask, uint32_t bit);
void HumanPoseMaskFull(HumanPoseMask& mask);

// The state of a new pose: identity transforms, every weight, hint, hand float and muscle 0.
void HumanPoseInit(HumanPose& pose);
// Identity root and goal transforms and zero muscles; with Clear the rotations are (0, 0, 0, 0),
// the start of a weighted sum.
void HumanPoseReset(HumanPose& pose);
void HumanPoseClear(HumanPose& pose);

void HandPoseCopy(const HandPose& source, HandPose& destination);
// The muscles, and unless musclesOnly the root and goal transforms.
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
// The parts the mask selects are copied, the others set neutral (identity transforms, zero muscles).
void HumanPoseCopyMasked(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
// The parts the mask leaves out are set neutral.
void HumanPoseApplyMask(HumanPose& pose, const HumanPoseMask& mask);

// A mixer: Clear, AddWeighted per input, then FinishBlend with the sum of the weights, which fills
// the missing weight of each rotation with the identity. Muscles and translations stay sums.
void HumanPoseAddWeighted(HumanPose& accumulator, const HumanPose& source, float weight);
void HumanPoseFinishBlend(HumanPose& pose, float totalWeight);

// Layers under a mask: an override layer moves the selected parts toward the source (copies them
// exactly from weight 1), an additive one adds the weighted source on top. Weights not above 0
// change nothing.
void HumanPoseBlendLayer(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);
void HumanPoseAddLayer(HumanPose& destination, const HumanPose& source, float weight, const HumanPoseMask& mask);

// destination = a then b; the difference of a from b; source with its transforms and muscles scaled.
void HumanPoseAdd(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseSub(HumanPose& destination, const HumanPose& a, const HumanPose& b);
void HumanPoseScale(HumanPose& destination, const HumanPose& source, float weight);

// The left-right mirror image, in place.
void HumanPoseMirror(HumanPose& pose);

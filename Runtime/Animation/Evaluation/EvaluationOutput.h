#pragma once
// What one animation node of a playable graph evaluates into, and the constant block every
// animation playable of a bound graph reads: the layout of the animated values, their defaults,
// the clip set the graph was bound with and the avatar's flags.
//
// An output always has values and a mask; the motion output exists when the evaluation has root
// motion or is humanoid, the human pose when humanoid, the base human pose when humanoid and the
// layers do not affect the mass center. m_Flags gathers the bits evaluations OR into it (bit 0:
// some clip asked for foot IK).
#include "Runtime/Animation/Evaluation/MotionOutput.h"
#include "Runtime/Animation/Evaluation/ValueArray.h"

struct AnimationSet;

struct PlayableEvaluationConstant
{
    const ValueArrayConstant* m_ValueArrayConstant = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    const AnimationSet* m_AnimationSet = nullptr;
    bool m_GenericRootMotion = false;
    bool m_Humanoid = false;
    bool m_LayersAffectMassCenter = false;
};

struct EvaluationOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_BaseHumanPose = nullptr;
    uint8_t m_Flags = 0;
};

EvaluationOutput* CreateEvaluationOutput(const ValueArrayConstant& constant, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, RuntimeAllocator& allocator);
// The same from the counts of its constant.
EvaluationOutput* CreateEvaluationOutput(const ValueArrayCounts& counts, bool hasRootMotion, bool isHuman,
                                         bool noBasePose, RuntimeAllocator& allocator);
// Null accepted.
void DestroyEvaluationOutput(EvaluationOutput* output, RuntimeAllocator& allocator);
// Values, mask and motion output; the human poses through the mask when humanoid.
void CopyEvaluationOutput(const EvaluationOutput& source, EvaluationOutput& destination, bool hasRootMotion,
                          bool isHuman, const HumanPoseMask& mask);

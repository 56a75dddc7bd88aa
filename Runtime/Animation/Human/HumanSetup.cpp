/*
 * Turns a humanoid reference pose into joint frames and ragdoll colliders. SetupHuman fills the
 * body transform, scale and local pose, then walks the body bones: for each mapped one BodyChild
 * picks a node to aim at and a factor, and SetupBoneAxes builds the axes record from them.
 * SetupFingerAxes makes the same choice for the phalanges of a hand. BuildHumanColliders reads the
 * finished bone lengths through GetBoneAxes, so it has to run after SetupHuman.
 */
#include "Runtime/Animation/Human/HumanSetup.h"

#include "Runtime/Animation/Human/HumanMuscleSpace.h"
#include "Runtime/Animation/Human/SkeletonPoseUtilities.h"

#include <initializer_list>
#include <utility>

namespace
{
// Lengths at or below this count as zero, which keeps a missing direction out of the division and
// the Normalize calls in SetupBoneAxes.
constexpr float kSetupTiny = 1e-30f;

// Gives a skeleton node index, or -1 for an unmapped bone; test for -1 before indexing a pose or
// the node array with it.
int32_t SetupNode(const Human& human, int bone)
{
    return human.m_HumanBoneIndex[bone];
}

// The first mapped bone of a list of choices, with the factor that goes with it; -1 when none is.
struct SetupChildChoice
{
    int32_t node = -1;
    // Stays 1 when no choice is mapped, so such a bone ends up with length 1.
    float d = 1.0f;
};

// Choices are tried in the order given, so the preferred bone must come first.
SetupChildChoice SetupFirstMapped(const Human& human, std::initializer_list<std::pair<int, float>> choices)
{
    for (const auto& [bone, d] : choices)
        if (SetupNode(human, bone) != -1)
            return {SetupNode(human, bone), d};
    return {};
}

// A negative factor flips a direction that leads back up the chain, so the bone still points
// outward. The bone itself must be mapped, because the foot case indexes the pose with its node.
SetupChildChoice BodyChild(const Human& human, int bone, const SkeletonPose& globalPose)
{
    switch (bone)
    {
    case kHumanBoneHips: return SetupFirstMapped(human, {{kHumanBoneSpine, 1.0f}});
    case kHumanBoneLeftUpperLeg: return SetupFirstMapped(human, {{kHumanBoneLeftLowerLeg, 1.0f}});
    case kHumanBoneRightUpperLeg: return SetupFirstMapped(human, {{kHumanBoneRightLowerLeg, 1.0f}});
    case kHumanBoneLeftLowerLeg: return SetupFirstMapped(human, {{kHumanBoneLeftFoot, 1.0f}});
    case kHumanBoneRightLowerLeg: return SetupFirstMapped(human, {{kHumanBoneRightFoot, 1.0f}});
    case kHumanBoneLeftFoot:
    // Without a child only the size of the factor matters, and it becomes the length: an ankle at
    // y = 0.1 gives -0.1 here and a foot length of 0.1.
    case kHumanBoneRightFoot: return {-1, -globalPose.m_X[SetupNode(human, bone)].t.y};
    case kHumanBoneSpine:
        return SetupFirstMapped(human, {{kHumanBoneChest, 1.0f}, {kHumanBoneNeck, 1.0f}, {kHumanBoneHead, 1.0f}});
    case kHumanBoneChest: return SetupFirstMapped(human, {{kHumanBoneNeck, 1.0f}, {kHumanBoneHead, 1.0f}});
    case kHumanBoneNeck: return SetupFirstMapped(human, {{kHumanBoneHead, 1.0f}});
    case kHumanBoneHead:
        // The factor shrinks as the fallback bone gets farther away. With neither neck nor chest
        // mapped, the head's length is 0.25 * 0.25 = 0.0625 of its distance to the spine.
        return SetupFirstMapped(human, {{kHumanBoneNeck, -1.0f}, {kHumanBoneChest, -0.5f}, {kHumanBoneSpine, -0.25f}});
    case kHumanBoneLeftShoulder: return SetupFirstMapped(human, {{kHumanBoneLeftUpperArm, 1.0f}});
    case kHumanBoneRightShoulder: return SetupFirstMapped(human, {{kHumanBoneRightUpperArm, 1.0f}});
    case kHumanBoneLeftUpperArm: return SetupFirstMapped(human, {{kHumanBoneLeftLowerArm, 1.0f}});
    case kHumanBoneRightUpperArm: return SetupFirstMapped(human, {{kHumanBoneRightLowerArm, 1.0f}});
    case kHumanBoneLeftLowerArm: return SetupFirstMapped(human, {{kHumanBoneLeftHand, 1.0f}});
    case kHumanBoneRightLowerArm: return SetupFirstMapped(human, {{kHumanBoneRightHand, 1.0f}});
    case kHumanBoneLeftHand: return SetupFirstMapped(human, {{kHumanBoneLeftLowerArm, -0.5f}});
    case kHumanBoneRightHand: return SetupFirstMapped(human, {{kHumanBoneRightLowerArm, -0.5f}});
    // The foot lies behind the toes, but the secondary axis in the toes' record replaces that
    // direction, so the foot matters only for the length.
    case kHumanBoneLeftToes: return SetupFirstMapped(human, {{kHumanBoneLeftFoot, 0.5f}});
    case kHumanBoneRightToes: return SetupFirstMapped(human, {{kHumanBoneRightFoot, 0.5f}});
    default: return {-1, 0.1f}; // eyes and jaw
    }
}

// The size of the code picks the axis, counted from 1, and its sign the direction. The caller
// filters out 0, which means no secondary axis; a code without a case, such as -3, gives -z.
float3 SecondaryAxis(int32_t code)
{
    switch (code)
    {
    case 1: return float3(1.0f, 0.0f, 0.0f);
    case -1: return float3(-1.0f, 0.0f, 0.0f);
    case 2: return float3(0.0f, 1.0f, 0.0f);
    case -2: return float3(0.0f, -1.0f, 0.0f);
    case 3: return float3(0.0f, 0.0f, 1.0f);
    default: return float3(0.0f, 0.0f, -1.0f);
    }
}

// The collider of each body bone, in bone order: the shape, size and centre (in units of the
// bone length len, the hip width or the shoulder width, as the kinds say), motion types and
// limits. A negative motion marks fields the allocated record keeps.
enum SizeUnit : uint8_t
{
    kLen,
    kHip,
    kShoulder,
    kKeep
};
struct SetupTerm
{
    float factor;
    SizeUnit unit;
};
struct ColliderShape
{
    uint32_t type;
    SetupTerm size[3];
    SetupTerm centre[2]; // x, y; a y in units of s.y when its unit is kKeep with a factor
    // When true, the y centre is its factor times the collider's own y size, and the unit is not
    // looked at.
    bool centreYOfSizeY;
    int32_t motion[3];
    bool setLimits;
    // Minimum x, maximum x, maximum y and maximum z, the order in which BuildHumanColliders copies
    // them.
    float limits[4];
};
// Leaves the field as it is, unlike {0, kLen}, which writes a zero; the hips row uses both for its
// centre.
constexpr SetupTerm kSetupNone{0.0f, kKeep};
// The row is picked by body bone number, so a new bone needs its row at the same position. Left
// and right rows are equal except for the lower arms, whose x limits are -130 to 0 and 0 to 130.
constexpr ColliderShape kColliderShapes[kHumanBodyBoneCount] = {
    {1, {{1, kLen}, {1, kHip}, {1.5f, kHip}}, {{0, kLen}, kSetupNone}, false, {0, 0, 0}, false, {}},              // Hips
    {4, {{1, kLen}, {0.175f, kLen}, {0.175f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-70, 10, 45, 60}},
    {4, {{1, kLen}, {0.175f, kLen}, {0.175f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-70, 10, 45, 60}},
    {4, {{1, kLen}, {0.175f, kLen}, {0.175f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 1, 2}, true, {0, 130, 0, 10}},
    {4, {{1, kLen}, {0.175f, kLen}, {0.175f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 1, 2}, true, {0, 130, 0, 10}},
    {1, {{1, kLen}, {0.85f, kShoulder}, {0.4f, kShoulder}}, {{0.5f, kLen}, {-0.25f, kKeep}}, true, {2, 2, 2}, true,
     {-45, 20, 30, 50}},
    {1, {{1, kLen}, {0.85f, kShoulder}, {0.4f, kShoulder}}, {{0.5f, kLen}, {-0.25f, kKeep}}, true, {2, 2, 2}, true,
     {-45, 20, 30, 50}},
    {2, {{1, kLen}, {0.8f, kHip}, {1.2f, kHip}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-7, 7, 7, 7}}, // Spine
    {1, {{1, kLen}, {0.6f, kShoulder}, {1, kShoulder}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true,
     {-11, 11, 11, 11}}, // Chest
    {2, {{1, kLen}, {0.33f, kLen}, {0.33f, kLen}}, {{0.5f, kLen}, {0.1f, kLen}}, false, {2, 2, 2}, true,
     {-10, 10, 20, 5}}, // Neck
    {2, {{0.6f, kShoulder}, {0.45f, kShoulder}, {0.4f, kShoulder}}, {{0.5f, kLen}, {0.2f * 0.6f, kShoulder}}, false,
     {2, 2, 2}, true, {-5, 8, 20, 10}}, // Head
    {0, {{1, kLen}, {0.2f, kShoulder}, {0.1f, kShoulder}}, {{0.5f, kLen}, kSetupNone}, false, {0, 0, 0}, false, {}},
    {0, {{1, kLen}, {0.2f, kShoulder}, {0.1f, kShoulder}}, {{0.5f, kLen}, kSetupNone}, false, {0, 0, 0}, false, {}},
    {4, {{1, kLen}, {0.25f, kLen}, {0.25f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-100, 100, 20, 45}},
    {4, {{1, kLen}, {0.25f, kLen}, {0.25f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-100, 100, 20, 45}},
    {4, {{1, kLen}, {0.25f, kLen}, {0.25f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 1, 2}, true, {-130, 0, 5, 20}},
    {4, {{1, kLen}, {0.25f, kLen}, {0.25f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 1, 2}, true, {0, 130, 5, 20}},
    {1, {{1, kLen}, {0.2f, kLen}, {0.5f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-30, 30, 40, 25}},
    {1, {{1, kLen}, {0.2f, kLen}, {0.5f, kLen}}, {{0.5f, kLen}, kSetupNone}, false, {2, 2, 2}, true, {-30, 30, 40, 25}},
    {0, {{1, kLen}, {0.2f, kShoulder}, {0.4f, kShoulder}}, {{0.5f, kLen}, {-0.5f, kKeep}}, true, {0, 0, 0}, false, {}},
    {0, {{1, kLen}, {0.2f, kShoulder}, {0.4f, kShoulder}}, {{0.5f, kLen}, {-0.5f, kKeep}}, true, {0, 0, 0}, false, {}},
    {0, {{1, kLen}, kSetupNone, kSetupNone}, {{0.5f, kLen}, kSetupNone}, false, {0, 0, 0}, false, {}}, // LeftEye
    {0, {{1, kLen}, kSetupNone, kSetupNone}, {{0.5f, kLen}, kSetupNone}, false, {0, 0, 0}, false, {}}, // RightEye
    {0, {{1, kLen}, kSetupNone, kSetupNone}, {{0.5f, kLen}, kSetupNone}, false, {0, 0, 0}, false, {}}, // Jaw
};

// The field comes in by reference so that kKeep can leave its present value untouched.
void ApplyTerm(float& field, const SetupTerm& term, float len, float hipW, float shW)
{
    switch (term.unit)
    {
    case kLen: field = term.factor * len; break;
    case kHip: field = term.factor * hipW; break;
    case kShoulder: field = term.factor * shW; break;
    case kKeep: break;
    }
}
} // namespace

// The frame is built in avatar space: X along the bone, Y perpendicular to X and the main axis,
// and Z what remains of the main axis once its part along X is removed. For an upper leg pointing
// down, X = (0, -1, 0) with main axis (1, 0, 0) gives Y = (0, 0, -1) and Z = (1, 0, 0).
void SetupBoneAxes(Skeleton& skeleton, const SkeletonPose& globalPose, const BoneAxesDefaults& record, int32_t node,
                   int32_t child, bool notMirrored, float d)
{
    const int32_t axesId = skeleton.m_Node[node].m_AxesId;
    if (axesId < 0)
        return;
    Axes& axes = skeleton.m_AxesArray[axesId];
    const int32_t parent = skeleton.m_Node[node].m_ParentId;
    // A root node has no parent rotation, so its joint is expressed in avatar space.
    const float4 P = parent >= 0 ? globalPose.m_X[parent].q : QuatIdentity();
    const float4 N = globalPose.m_X[node].q;

    axes.m_Limit.m_Min = float3(record.m_Min[0], record.m_Min[1], record.m_Min[2]) * kDegToRad;
    axes.m_Limit.m_Max = float3(record.m_Max[0], record.m_Max[1], record.m_Max[2]) * kDegToRad;
    axes.m_Sgn = float3(record.m_Sign[0], record.m_Sign[1], record.m_Sign[2]);
    // Both hands share one set of records, so for the mirrored side the x and z signs turn over
    // here and the offset rotation below is inverted.
    if (!notMirrored)
        axes.m_Sgn = axes.m_Sgn * float3(-1.0f, 1.0f, -1.0f);
    axes.m_Type = static_cast<uint32_t>(record.m_AxesType);
    const float* o = record.m_OffsetRotation;
    // The records store the offset with w = 1, which makes the vector part the tangent of half the
    // angle: 0.839 on x is about 80 degrees. Negating w alone gives the inverse rotation, because
    // q and -q rotate alike.
    const float4 K = Normalize(float4(o[0], o[1], o[2], notMirrored ? o[3] : -o[3]));

    const float3 G(record.m_MainAxis[0], record.m_MainAxis[1], record.m_MainAxis[2]);
    float3 X(1.0f, 0.0f, 0.0f), Y(0.0f, 1.0f, 0.0f), Z(0.0f, 0.0f, 1.0f);
    float length = 1.0f;
    if (child >= 0)
    {
        const float3 v = (globalPose.m_X[child].t - globalPose.m_X[node].t) * d;
        const float lv = Length(v);
        // A child at the node's own position or along the main axis yields no usable cross
        // product. The identity frame and the length of 1 then stand, and the factor alone sets
        // the final length.
        if (lv > kSetupTiny && Length(Cross(G, v)) > kSetupTiny)
        {
            X = v * (1.0f / lv);
            Y = Normalize(Cross(G, X));
            Z = Cross(X, Y);
            length = lv;
        }
    }
    // Comes after the child step because it replaces only the frame and keeps the measured length:
    // the head points along +y but takes its length from the neck distance.
    if (record.m_SecondaryAxis != 0)
    {
        const float3 L = SecondaryAxis(record.m_SecondaryAxis);
        if (Length(Cross(G, L)) > kSetupTiny)
        {
            X = L;
            Y = Normalize(Cross(G, L));
            Z = Cross(X, Y);
        }
    }
    // The child vector was already scaled by d, so the factor counts twice: a hand 0.25 from the
    // elbow with d = -0.5 gets 0.5 * 0.125 = 0.0625.
    axes.m_Length = (d < 0.0f ? -d : d) * length;
    const float4 F = QuaternionFromMatrixColumns(X, Y, Z);
    // Chosen so that the node's global rotation times m_PostQ gives back F.
    axes.m_PostQ = Normalize(QuatMul(QuatConj(N), F));
    // m_PreQ times the inverse of m_PostQ equals conj(P) * K * N: the reference rotation turned by
    // the offset in avatar space, as seen from the parent. That is the joint's rotation at muscle
    // zero.
    axes.m_PreQ = Normalize(QuatMul(QuatMul(QuatConj(P), K), F));
}

void SetupHuman(Human& human, const SkeletonPose& globalPose)
{
    human.m_RootX = xform();
    human.m_RootX.t = BodyPosition(human, globalPose);
    human.m_RootX.q = BodyRotation(human, globalPose);
    // The reference pose stands on y = 0, so this is the height of the body position above the
    // ground.
    human.m_Scale = human.m_RootX.t.y;
    Skeleton& skeleton = *human.m_Skeleton;
    ComputeLocalPose(skeleton, globalPose, *human.m_SkeletonPose);
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        const int32_t node = SetupNode(human, bone);
        if (node == -1)
            continue;
        const SetupChildChoice child = BodyChild(human, bone, globalPose);
        // Body records have separate left and right rows with their own signs and offsets, so
        // notMirrored is true for both sides.
        SetupBoneAxes(skeleton, globalPose, *GetBodyBoneAxesDefaults(bone), node, child.node, true, child.d);
    }
}

void SetupFingerAxes(const Hand& hand, Skeleton& skeleton, const SkeletonPose& globalPose, bool notMirrored)
{
    for (int finger = 0; finger < kHumanFingerCount; ++finger)
        for (int phalanx = 0; phalanx < kHumanPhalanxCount; ++phalanx)
        {
            const int index = finger * kHumanPhalanxCount + phalanx;
            const int32_t node = hand.m_HandBoneIndex[index];
            if (node == -1)
                continue;
            // Stops at the last phalanx, where index + 1 would already be the next finger's
            // proximal bone.
            const int32_t next = phalanx + 1 < kHumanPhalanxCount ? hand.m_HandBoneIndex[index + 1] : -1;
            const int32_t previous = phalanx > 0 ? hand.m_HandBoneIndex[index - 1] : -1;
            int32_t child = -1;
            float d = 1.0f;
            if (next != -1)
                child = next;
            else if (phalanx > 0 && previous != -1)
            {
                // The last mapped phalanx points away from the one before it and gets 0.75 * 0.75
                // = 0.5625 of that distance as its length. A proximal phalanx with no mapped
                // successor has no child and gets length 1.
                child = previous;
                d = -0.75f;
            }
            SetupBoneAxes(skeleton, globalPose, *GetFingerBoneAxesDefaults(index), node, child, notMirrored, d);
        }
}

Axes GetBoneAxes(const Human& human, int bone)
{
    // Finger bone numbers lie outside the body range and get the default axes too.
    if (bone < 0 || bone >= kHumanBodyBoneCount || SetupNode(human, bone) == -1)
        return Axes();
    const Skeleton& skeleton = *human.m_Skeleton;
    const int32_t axesId = skeleton.m_Node[SetupNode(human, bone)].m_AxesId;
    return axesId >= 0 ? skeleton.m_AxesArray[axesId] : Axes();
}

void BuildHumanColliders(Human& human, const SkeletonPose& globalPose)
{
    const auto p = [&](int bone) { return globalPose.m_X[SetupNode(human, bone)].t; };
    // Both upper legs and both upper arms must be mapped, since these widths index the pose
    // without testing for -1.
    const float hipW = Length(p(kHumanBoneLeftUpperLeg) - p(kHumanBoneRightUpperLeg));
    const float shW = Length(p(kHumanBoneLeftUpperArm) - p(kHumanBoneRightUpperArm));
    uint32_t made = 0;
    for (int bone = 0; bone < kHumanBodyBoneCount; ++bone)
    {
        // An unmapped bone takes no record, so the indices of the others stay consecutive: without
        // a neck, the head gets the index the neck would have had.
        if (SetupNode(human, bone) == -1 || made >= human.m_ColliderArray.count)
        {
            human.m_ColliderIndex[bone] = -1;
            continue;
        }
        human.m_ColliderIndex[bone] = static_cast<int32_t>(made);
        human::Collider& collider = human.m_ColliderArray[made++];
        const ColliderShape& shape = kColliderShapes[bone];
        const float len = GetBoneAxes(human, bone).m_Length;
        collider.m_Type = shape.type;
        ApplyTerm(collider.m_X.s.x, shape.size[0], len, hipW, shW);
        ApplyTerm(collider.m_X.s.y, shape.size[1], len, hipW, shW);
        ApplyTerm(collider.m_X.s.z, shape.size[2], len, hipW, shW);
        ApplyTerm(collider.m_X.t.x, shape.centre[0], len, hipW, shW);
        // Reads the y size written just above, so the sizes have to be set first. With a shoulder
        // width of 0.4 a foot gets a y size of 0.34 and a y centre of -0.085.
        if (shape.centreYOfSizeY)
            collider.m_X.t.y = shape.centre[1].factor * collider.m_X.s.y;
        else
            ApplyTerm(collider.m_X.t.y, shape.centre[1], len, hipW, shW);
        // Motion types are stored for every bone that gets a collider, even where the row sets no
        // limits.
        collider.m_XMotionType = static_cast<uint32_t>(shape.motion[0]);
        collider.m_YMotionType = static_cast<uint32_t>(shape.motion[1]);
        collider.m_ZMotionType = static_cast<uint32_t>(shape.motion[2]);
        if (shape.setLimits)
        {
            // Copied as the table has them, without the conversion to radians that the joint
            // limits get.
            collider.m_MinLimitX = shape.limits[0];
            collider.m_MaxLimitX = shape.limits[1];
            collider.m_MaxLimitY = shape.limits[2];
            collider.m_MaxLimitZ = shape.limits[3];
        }
    }
}

/*
 * Builds and updates the engine joints of two components that hold two anchors at a distance: one
 * rigid or a rope, the other a spring. Both CreateJoint methods ask CanCreateJoint, fill a
 * definition through AnchorsAndDistance and hand it to FinishCreateJoint. The setters clamp and
 * store first, then write into the live joint if there is one. Loaded values are clamped by
 * CheckConsistency, and animated ones reach the live joint because AwakeFromLoad passes them
 * through the same setters.
 */
#include "Runtime/Physics2D/DistanceJoint2D.h"

#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics2D/Engine/Dynamics/Joints/b2DistanceJoint.h"
#include "Runtime/Physics2D/SpringJoint2D.h"

#include <type_traits>

namespace
{
// Shared by both Transfer methods, so raising it changes the stored version of both components.
constexpr int kDistanceJoint2DVersion = 4;

// Fills the definition's local anchors and returns the distance to build with: measured between
// the anchors (and stored) while it auto-configures and has not yet, else the stored one.
template <typename Definition>
float AnchorsAndDistance(AnchoredJoint2D& joint, Definition& def, bool autoConfigure, bool autoConfigured,
                         float& distance)
{
    // Has to come first, because the measurement reads the anchors out of def. Anchors 2 apart
    // give 2; anchors at one point give 0, which the clamp lifts to 0.005.
    joint.SetLocalAnchors(def);
    if (autoConfigure && !autoConfigured)
        distance = Joint2DClampDistance(joint.GetWorldAnchorDistance(Vector2f(def.localAnchorA.x, def.localAnchorA.y),
                                                                     Vector2f(def.localAnchorB.x, def.localAnchorB.y)));
    return distance;
}
} // namespace

TypeRecord DistanceJoint2D::s_TypeRecord{};
TypeRecord SpringJoint2D::s_TypeRecord{};

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
    // Set after the base Reset so that this value is the one that stays. The connected anchor is
    // then left where it is and the distance is measured to it.
    m_AutoConfigureConnectedAnchor = false;
}

void DistanceJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = Joint2DClampDistance(m_Distance);
}

template <typename TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kDistanceJoint2DVersion);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance", kMetaFlagAlignBytes);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly", kMetaFlagAlignBytes);
    // Decided at compile time, so the other transfer types need no IsFileVersionAtMost. It has to
    // follow the transfer of the flag, which would otherwise overwrite the false.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        // Joints stored before the distance could measure itself keep the one they had.
        if (transfer.IsFileVersionAtMost(3))
            m_AutoConfigureDistance = false;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(DistanceJoint2D, "DistanceJoint2D")

void DistanceJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    if (m_MaxDistanceOnly)
    {
        b2RopeJointDef def;
        def.maxLength = AnchorsAndDistance(*this, def, m_AutoConfigureDistance, m_AutoConfigured, m_Distance);
        FinishCreateJoint(def);
        return;
    }
    // Always rigid.
    b2DistanceJointDef def;
    def.length = AnchorsAndDistance(*this, def, m_AutoConfigureDistance, m_AutoConfigured, m_Distance);
    // In Box2D a frequency of 0 turns the softness off, and the damping ratio then has no effect.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f;
    FinishCreateJoint(def);
}

void DistanceJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    // An animated distance goes into the live joint of whichever kind it is; an animated switch
    // to or from the rope waits for the next recreation.
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) != 0)
        SetDistance(m_Distance);
}

void DistanceJoint2D::SetDistance(float distance)
{
    // Stored even without a joint, for the next creation to use, unless that creation measures the
    // distance itself.
    m_Distance = Joint2DClampDistance(distance);
    if (m_Joint == nullptr)
        return;
    // Goes by the joint's own type and not by m_MaxDistanceOnly. An animated switch can change the
    // flag while the joint of the old kind is still alive, and a cast chosen by the flag would
    // then be wrong.
    if (m_Joint->GetType() == e_ropeJoint)
        static_cast<b2RopeJoint*>(m_Joint)->SetMaxLength(m_Distance);
    else
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool flag)
{
    // Recreating would throw away the impulse the live joint has built up, so an unchanged value
    // must not get that far.
    if (flag == m_MaxDistanceOnly)
        return;
    // Stored before ReCreate, since CreateJoint chooses between rope and rigid by this flag.
    m_MaxDistanceOnly = flag;
    if (m_Joint != nullptr)
        ReCreate(false);
}

// ---- SpringJoint2D

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
    m_AutoConfigureConnectedAnchor = false;
}

void SpringJoint2D::CheckConsistency()
{
    AnchoredJoint2D::CheckConsistency();
    m_Distance = Joint2DClampDistance(m_Distance);
    m_DampingRatio = Joint2DClamp(m_DampingRatio, 0.0f, 1.0f);
    m_Frequency = Joint2DClamp(m_Frequency, 0.0f, kJoint2DMaxValue);
}

template <typename TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.SetVersion(kDistanceJoint2DVersion);
    transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance", kMetaFlagAlignBytes);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        if (transfer.IsFileVersionAtMost(3))
            m_AutoConfigureDistance = false;
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(SpringJoint2D, "SpringJoint2D")

void SpringJoint2D::CreateJoint()
{
    if (!CanCreateJoint())
        return;
    b2DistanceJointDef def;
    def.length = AnchorsAndDistance(*this, def, m_AutoConfigureDistance, m_AutoConfigured, m_Distance);
    // A frequency of 0 is allowed and makes this spring as rigid as a DistanceJoint2D.
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    FinishCreateJoint(def);
}

void SpringJoint2D::AwakeFromLoad(AwakeFromLoadMode mode)
{
    AnchoredJoint2D::AwakeFromLoad(mode);
    if ((static_cast<int>(mode) & kJoint2DAnimatedAwakeFromLoad) == 0)
        return;
    // The setters clamp again, so an animated damping ratio of 1.5 reaches the joint as 1.
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

void SpringJoint2D::SetDistance(float distance)
{
    m_Distance = Joint2DClampDistance(distance);
    // No type test is needed here, because this class's CreateJoint builds no other kind than
    // b2DistanceJoint.
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetLength(m_Distance);
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    m_DampingRatio = Joint2DClamp(ratio, 0.0f, 1.0f);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetDampingRatio(m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    m_Frequency = Joint2DClamp(frequency, 0.0f, kJoint2DMaxValue);
    if (m_Joint != nullptr)
        static_cast<b2DistanceJoint*>(m_Joint)->SetFrequency(m_Frequency);
}

#pragma once
// Stored forms of the 2D joints that older versions wrote, for tests and fuzz seeds: a hinge of
// version 3, before the connected anchor could configure itself, with the collision flag under
// its former name "m_CollideConnected".
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Joint2D.h"

struct LegacyHingeJoint2DLayout
{
    int version = 3;
    uint8_t enabled = 1;
    bool collideConnected = true;
    float breakForce = 5.0f;
    float breakTorque = kJoint2DInfinity;
    Vector2f anchor{1.0f, 2.0f};
    Vector2f connectedAnchor{3.0f, 4.0f};
    bool useMotor = true;
    JointMotor2D motor;
    bool useLimits = false;
    JointAngleLimits2D limits;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
        transfer.Transfer(collideConnected, "m_CollideConnected", kMetaFlagAlignBytes);
        transfer.Transfer(breakForce, "m_BreakForce");
        transfer.Transfer(breakTorque, "m_BreakTorque");
        transfer.Transfer(anchor, "m_Anchor");
        transfer.Transfer(connectedAnchor, "m_ConnectedAnchor");
        transfer.Transfer(useMotor, "m_UseMotor", kMetaFlagAlignBytes);
        transfer.Transfer(motor, "m_Motor");
        transfer.Transfer(useLimits, "m_UseLimits", kMetaFlagAlignBytes);
        transfer.Transfer(limits, "m_AngleLimits");
    }
};

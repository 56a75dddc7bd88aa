/*
 * Writes physics component data in older field layouts, so that tests can feed it to the present
 * readers. A test keeps or changes the default members, and the struct's Transfer passes them one
 * by one to the transfer object it is given, which does the actual writing. The joint structs hand
 * on their limits and drive as nested structs, whose own Transfer then runs. The names and their
 * order are the stored format itself, so changing either changes what the tests check.
 */
#pragma once
// Stored layouts of the physics components as older versions wrote them, for the serialization
// tests and the fuzz seeds: a Rigidbody of version 2 (constraints) or 1 (the freeze switch), a
// PhysicMaterial with its bounciness under the former name "bouncyness", a BoxCollider of
// version 1 (half size "m_Extents"), a HingeJoint whose limits keep two bounces, "minBounce"
// and "maxBounce", in place of "bounciness", and the D6 joints of version 1 whose limits carry
// their own springs ("SoftJointLimit_Nimbo4") and whose drives have no force limit.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

struct StoredRigidbodyLayout
{
    int version = 2;
    float mass = 1.0f, drag = 0.0f, angularDrag = 0.05f;
    bool useGravity = true, isKinematic = false;
    uint8_t interpolate = 0;
    bool freezeRotation = false;
    int32_t constraints = 0, collisionDetection = 0;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(mass, "m_Mass");
        transfer.Transfer(drag, "m_Drag");
        transfer.Transfer(angularDrag, "m_AngularDrag");
        transfer.Transfer(useGravity, "m_UseGravity");
        transfer.Transfer(isKinematic, "m_IsKinematic");
        // The two switches and this mode take one byte each; the align flag pads those three bytes
        // to the next boundary, where a reader of the same layout expects the rest.
        transfer.Transfer(interpolate, "m_Interpolate", kMetaFlagAlignBytes);
        // Just one of the two members is transferred: with version 1 a value set in constraints is
        // left out, and with another version freezeRotation is.
        if (version == 1)
            transfer.Transfer(freezeRotation, "m_FreezeRotation");
        else
            transfer.Transfer(constraints, "m_Constraints");
        transfer.Transfer(collisionDetection, "m_CollisionDetection");
    }
};

// No version is set here, so a reader can tell this layout only by the field name.
struct FormerPhysicMaterialLayout
{
    float dynamicFriction = 0.4f, staticFriction = 0.5f, bouncyness = 0.3f;
    int32_t frictionCombine = 3, bounceCombine = 1;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The name is a local, so tests cannot vary it, but it still takes its place ahead of the
        // numbers.
        core::string name("Old");
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(dynamicFriction, "dynamicFriction");
        transfer.Transfer(staticFriction, "staticFriction");
        transfer.Transfer(bouncyness, "bouncyness");
        transfer.Transfer(frictionCombine, "frictionCombine");
        transfer.Transfer(bounceCombine, "bounceCombine");
    }
};

struct StoredBoxColliderLayout
{
    int version = 1;
    bool isTrigger = false, enabled = true;
    Vector3f extents{0.5f, 1.0f, 2.0f};
    Vector3f center{0.0f, 0.0f, 0.0f};
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(isTrigger, "m_IsTrigger");
        transfer.Transfer(enabled, "m_Enabled", kMetaFlagAlignBytes);
        // The same member goes out under either name without conversion: the default (0.5, 1, 2)
        // is a half size in version 1, which BoxCollider reads as size (1, 2, 4), but with version
        // 2 it stands for the full size.
        transfer.Transfer(extents, version == 1 ? "m_Extents" : "m_Size");
        transfer.Transfer(center, "m_Center");
    }
};

struct FormerJointLimitsLayout
{
    // The two bounces differ, so a test can see which of them a reader takes for the single
    // bounciness.
    float min = -20.0f, max = 40.0f, minBounce = 0.25f, maxBounce = 0.5f, bounceMinVelocity = 1.0f,
          contactDistance = 0.0f;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
        transfer.Transfer(bounceMinVelocity, "bounceMinVelocity");
        transfer.Transfer(contactDistance, "contactDistance");
    }
    static const char* GetTypeString() { return "JointLimits"; }
};

struct FormerHingeJointLayout
{
    bool useLimits = true;
    FormerJointLimitsLayout limits;
    float breakForce = 12.0f;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(useLimits, "m_UseLimits", kMetaFlagAlignBytes);
        transfer.Transfer(limits, "m_Limits");
        transfer.Transfer(breakForce, "m_BreakForce");
    }
};

struct FormerSoftJointLimitLayout
{
    // The member order matters beyond Transfer: the joints below fill this aggregate by position,
    // so {-30, 0.1, 5, 1} is limit -30, bounciness 0.1, spring 5 and damper 1. Reordering the
    // members would change those values without an error.
    float limit = 0.0f, bounciness = 0.0f, spring = 0.0f, damper = 0.0f;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(limit, "limit");
        transfer.Transfer(bounciness, "bounciness");
        transfer.Transfer(spring, "spring");
        transfer.Transfer(damper, "damper");
    }
    static const char* GetTypeString() { return "SoftJointLimit_Nimbo4"; }
};

struct FormerJointDriveLayout
{
    float positionSpring = 7.0f, positionDamper = 2.0f;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
    }
    static const char* GetTypeString() { return "JointDrive"; }
};

struct FormerCharacterJointLayout
{
    // The low and high twist limits hold different springs, 5 and 8, and dampers, 1 and 0.5, so a
    // test can tell which side a value came from.
    FormerSoftJointLimitLayout low{-30.0f, 0.1f, 5.0f, 1.0f}, high{50.0f, 0.2f, 8.0f, 0.5f};
    FormerSoftJointLimitLayout swing1{20.0f, 0.0f, 2.0f, 3.0f}, swing2{25.0f, 0.0f, 1.0f, 0.0f};
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
    }
};

struct FormerConfigurableJointLayout
{
    // Only these five fields are in the layout; a component read from it finds nothing stored for
    // its other axes.
    int32_t xMotion = 1;
    FormerSoftJointLimitLayout linear{0.5f, 0.25f, 4.0f, 1.0f};
    FormerSoftJointLimitLayout lowTwist{-10.0f, 0.0f, 3.0f, 0.0f}, highTwist{10.0f, 0.0f, 1.0f, 2.0f};
    FormerJointDriveLayout drive;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(xMotion, "m_XMotion");
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(lowTwist, "m_LowAngularXLimit");
        transfer.Transfer(highTwist, "m_HighAngularXLimit");
        transfer.Transfer(drive, "m_XDrive");
    }
};

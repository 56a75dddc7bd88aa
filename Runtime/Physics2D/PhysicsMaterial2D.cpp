/*
 * Keeps a material's friction and bounciness in range on both ways in: the setters clamp at once,
 * and CheckConsistency clamps what Transfer has read. No fixture is touched here, so a change
 * reaches a collider only when that collider copies the values again.
 */
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TypeRegistry.h"

namespace
{
// A NaN fails both tests and is stored as given.
float ClampMaterialValue(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > kPhysicsMaterial2DMaxValue)
        return kPhysicsMaterial2DMaxValue;
    return value;
}
} // namespace

void PhysicsMaterial2D::Reset()
{
    NamedObject::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

// Transfer writes straight into the members, so a stored -1 stays -1 until this turns it into 0.
void PhysicsMaterial2D::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_Friction = ClampMaterialValue(m_Friction);
    m_Bounciness = ClampMaterialValue(m_Bounciness);
}

void PhysicsMaterial2D::SetFriction(float friction)
{
    m_Friction = ClampMaterialValue(friction);
}

void PhysicsMaterial2D::SetBounciness(float bounciness)
{
    m_Bounciness = ClampMaterialValue(bounciness);
}

template <typename TransferFunction>
void PhysicsMaterial2D::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // These strings are the stored field names; changing one cuts existing data off from its
    // member.
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PhysicsMaterial2D, "PhysicsMaterial2D")

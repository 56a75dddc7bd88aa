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
    transfer.Transfer(m_Friction, "friction");
    transfer.Transfer(m_Bounciness, "bounciness");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PhysicsMaterial2D, "PhysicsMaterial2D")

namespace PhysicsMaterial2DBindings
{
void Internal_Create(ScriptingObjectPtr mono, ScriptingStringPtr name)
{
    if (mono == nullptr)
        RaiseNullReferenceException();
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ResetObjectToDefaults(*material);
    material->SetName(name != nullptr ? ScriptingStringToUTF8(name).c_str() : "");
    AttachScriptingWrapper(mono, material);
}
float get_friction(ScriptingObjectPtr self)
{
    return ScriptingSelf<PhysicsMaterial2D>(self).GetFriction();
}
void set_friction(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<PhysicsMaterial2D>(self).SetFriction(value);
}
float get_bounciness(ScriptingObjectPtr self)
{
    return ScriptingSelf<PhysicsMaterial2D>(self).GetBounciness();
}
void set_bounciness(ScriptingObjectPtr self, float value)
{
    ScriptingSelf<PhysicsMaterial2D>(self).SetBounciness(value);
}
} // namespace PhysicsMaterial2DBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(PhysicsMaterial2D,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.PhysicsMaterial2D",
                                                             PhysicsMaterial2DBindings, Internal_Create,
                                                             get_friction, set_friction, get_bounciness,
                                                             set_bounciness))

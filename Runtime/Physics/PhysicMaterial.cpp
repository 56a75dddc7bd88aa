/*
 * Keeps a material's friction, bounciness and combine modes as stored values and mirrors them into
 * a PhysX material. Loading fills the stored values without touching the kit; AwakeFromLoad then
 * creates the kit material if there is none and writes the values into it. Setters store first and
 * forward to the kit material when it exists, so the class also works without a physics SDK.
 * Combine modes are stored in the kit's numbering and converted where scripting values come in or
 * go out.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Physics/PhysicsKitObjects.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

namespace
{
// Brings a value into the kit's restitution range: -0.5 becomes 0 and 1.5 becomes 1.
float ClampBounciness(float value)
{
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

// Reports the rejected value, so callers must call it before they replace that value with the
// corrected one.
void MaterialValueError(const PhysicMaterial& material, const char* field, float value)
{
    ReportLogMessage(Format("Physics material %s cannot have %s = %f", material.GetName(), field, value), 0, "", 0,
                     kLogModeError, 0, 0, 0);
}
} // namespace

TypeRecord PhysicMaterial::s_TypeRecord{};

// The two numberings differ in that 1 and 2 trade places. Any number outside 1 to 3 becomes
// average.
int32_t PhysicMaterial::CombineFromScripting(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return PxCombineMode::eMULTIPLY;
    case 2:
        return PxCombineMode::eMIN;
    case 3:
        return PxCombineMode::eMAX;
    default:
        return PxCombineMode::eAVERAGE;
    }
}

// Undoes CombineFromScripting by swapping 1 and 2 back: scripting 2 (minimum) is stored as 1 and
// returned as 2. Other numbers pass unchanged, including out-of-range ones read from stored data.
int32_t PhysicMaterial::CombineToScripting(int32_t mode)
{
    return mode == 1 ? 2 : (mode == 2 ? 1 : mode);
}

// Changes the stored values alone; an existing kit material keeps its old ones until AwakeFromLoad
// applies these.
void PhysicMaterial::Reset()
{
    NamedObject::Reset();
    m_FrictionCombine = 0;
    m_BounceCombine = 0;
    m_DynamicFriction = 0.6f;
    m_StaticFriction = 0.6f;
    m_Bounciness = 0.0f;
}

template <typename TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    // The strings are the field names in saved data, so renaming one needs an entry like that in
    // InitializeClass. The combine modes are saved in the kit's numbering.
    transfer.Transfer(m_DynamicFriction, "dynamicFriction");
    transfer.Transfer(m_StaticFriction, "staticFriction");
    transfer.Transfer(m_Bounciness, "bounciness");
    transfer.Transfer(m_FrictionCombine, "frictionCombine");
    transfer.Transfer(m_BounceCombine, "bounceCombine");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(PhysicMaterial, "PhysicMaterial")

void PhysicMaterial::InitializeClass()
{
    RegisterRenamedField("PhysicMaterial", "bouncyness", "bounciness");
}

// May run again on a live material: the kit object is then kept, so shapes using it see the new
// values. Without an SDK nothing is created and a later call can still do it.
void PhysicMaterial::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    PxPhysics* physics = GetPhysicsSDK();
    if (m_KitMaterial == nullptr && physics != nullptr)
    {
        // The kit takes static friction before dynamic. Loaded bounciness has not been through the
        // setter, hence the clamp.
        m_KitMaterial = physics->createMaterial(m_StaticFriction, m_DynamicFriction, ClampBounciness(m_Bounciness));
        if (m_KitMaterial == nullptr)
            ReportLogMessage("Could not create Material. Maybe you have too many materials in your scene. Only 65535 "
                             "are allowed.",
                             0, "", 0, kLogModeError, GetInstanceID(), 0, 0);
        else
            m_KitMaterial->userData = this;
    }
    // createMaterial takes no combine modes, so this is needed for a new material as well as for a
    // reloaded one.
    if (m_KitMaterial != nullptr)
        ApplyToKitMaterial(m_KitMaterial);
    CopyToDefaultIfDefault();
}

void PhysicMaterial::CleanupOnMainThread()
{
    ReleaseKitMaterial();
    NamedObject::CleanupOnMainThread();
}

// Can be called repeatedly. The pointer ends up null in either case, which lets the next
// AwakeFromLoad create a new kit material.
void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    // The kit's materials go with its physics object: one released before this one is not touched.
    if (GetPhysicsSDK() != nullptr)
        m_KitMaterial->release();
    m_KitMaterial = nullptr;
}

void PhysicMaterial::SetDynamicFriction(float friction)
{
    if (friction < 0.0f)
    {
        MaterialValueError(*this, "dynamicFriction", friction);
        friction = 0.0f;
    }
    m_DynamicFriction = friction;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setDynamicFriction(friction);
}

void PhysicMaterial::SetStaticFriction(float friction)
{
    if (friction < 0.0f)
    {
        MaterialValueError(*this, "staticFriction", friction);
        friction = 0.0f;
    }
    m_StaticFriction = friction;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setStaticFriction(friction);
}

void PhysicMaterial::SetBounciness(float bounciness)
{
    // The error shows the value as given: 1.5 is reported as 1.5 and then stored as 1.
    if (bounciness < 0.0f || bounciness > 1.0f)
    {
        MaterialValueError(*this, "bounciness", bounciness);
        bounciness = ClampBounciness(bounciness);
    }
    m_Bounciness = bounciness;
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setRestitution(bounciness);
    CopyToDefaultIfDefault();
}

void PhysicMaterial::SetFrictionCombine(int32_t scriptingMode)
{
    // The converted mode is stored, so GetFrictionCombine must convert it back.
    m_FrictionCombine = CombineFromScripting(scriptingMode);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setFrictionCombineMode(static_cast<PxCombineMode::Enum>(m_FrictionCombine));
    CopyToDefaultIfDefault();
}

void PhysicMaterial::SetBounceCombine(int32_t scriptingMode)
{
    m_BounceCombine = CombineFromScripting(scriptingMode);
    if (m_KitMaterial != nullptr)
        m_KitMaterial->setRestitutionCombineMode(static_cast<PxCombineMode::Enum>(m_BounceCombine));
    CopyToDefaultIfDefault();
}

void PhysicMaterial::ApplyToKitMaterial(PxMaterial* material) const
{
    if (material == nullptr)
        material = m_KitMaterial;
    if (material == nullptr)
        return;
    material->setDynamicFriction(m_DynamicFriction);
    material->setStaticFriction(m_StaticFriction);
    material->setRestitution(ClampBounciness(m_Bounciness));
    // Stored data may hold any number: the kit refuses modes outside its four.
    material->setFrictionCombineMode(static_cast<PxCombineMode::Enum>(m_FrictionCombine));
    material->setRestitutionCombineMode(static_cast<PxCombineMode::Enum>(m_BounceCombine));
}

void PhysicMaterial::ApplyToKitDefaultMaterial() const
{
    if (const PhysicsManager* manager = GetPhysicsManager())
        if (PxMaterial* material = manager->GetDefaultMaterial())
            ApplyToKitMaterial(material);
}

void PhysicMaterial::CopyToDefaultIfDefault() const
{
    // Compares identity, not values: a copy with equal numbers does not touch the kit's default.
    const PhysicsManager* manager = GetPhysicsManager();
    if (manager != nullptr && manager->GetDefaultMaterialObject() == this)
        ApplyToKitDefaultMaterial();
}

PhysicMaterial* PhysicMaterial::CreateInstanceFor(PhysicMaterial* current, Object* collider)
{
    // Without a collider the owner is 0, which is also the owner of an ordinary material, so such
    // a current material comes back uncopied.
    const InstanceID owner = collider != nullptr ? collider->GetInstanceID() : 0;
    if (current != nullptr && current->m_InstanceOwner == owner)
        return current;
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    copy->Reset();
    if (current != nullptr)
    {
        copy->SetName((core::string(current->GetName()) + " (Instance)").c_str());
        // The fields are copied directly because they are already in the kit's numbering; going
        // through the combine setters would convert them a second time and turn minimum into
        // multiply.
        copy->m_DynamicFriction = current->m_DynamicFriction;
        copy->m_StaticFriction = current->m_StaticFriction;
        copy->m_Bounciness = current->m_Bounciness;
        copy->m_FrictionCombine = current->m_FrictionCombine;
        copy->m_BounceCombine = current->m_BounceCombine;
    }
    else
        copy->SetName("Default (Instance)");
    copy->m_InstanceOwner = owner;
    // Comes last so that the kit material is created from the copied values.
    copy->AwakeFromLoad(kDefaultAwakeFromLoad);
    return copy;
}

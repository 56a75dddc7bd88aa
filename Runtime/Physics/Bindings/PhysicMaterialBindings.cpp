// The script calls of PhysicMaterial beside its property rows (PhysicsComponentCalls.inc): its
// creation by a script and the obsolete second frictions, which answer 0 and store nothing
// whatever self is; and a collider's material. A call on a managed object without its native
// object raises the null-reference exception.
#include "Runtime/Physics/Bindings/PhysicMaterialBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"

#include <cstdint>

namespace PhysicMaterialBindings
{
void Internal_CreateDynamicsMaterial(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    if (self == nullptr)
        RaiseNullReferenceException();
    PhysicMaterial* material = static_cast<PhysicMaterial*>(
        Object::Produce(TypeOf<PhysicMaterial>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ResetObjectToDefaults(*material);
    material->SetName(name != nullptr ? ScriptingStringToUTF8(name).c_str() : "");
    AttachScriptingWrapper(self, material);
}
// The kit has no second friction direction any more.
float get_dynamicFriction2(ScriptingObjectPtr)
{
    return 0.0f;
}
void set_dynamicFriction2(ScriptingObjectPtr, float) {}
float get_staticFriction2(ScriptingObjectPtr)
{
    return 0.0f;
}
void set_staticFriction2(ScriptingObjectPtr, float) {}
} // namespace PhysicMaterialBindings

namespace ColliderMaterialBindings
{
ScriptingObjectPtr get_sharedMaterial(ScriptingObjectPtr self)
{
    PhysicMaterial* material = ScriptingSelf<Collider>(self).GetMaterial();
    return material != nullptr ? ScriptingWrapperFor(material) : nullptr;
}
void set_sharedMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    Collider& collider = ScriptingSelf<Collider>(self);
    collider.SetMaterial(ScriptingObjectToNative<PhysicMaterial>(material));
}
// The collider's own copy: made on the first read, kept as its material from then on; the shared
// material is never written.
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    Collider& collider = ScriptingSelf<Collider>(self);
    PhysicMaterial* current = collider.GetMaterial();
    PhysicMaterial* own = PhysicMaterial::CreateInstanceFor(current, &collider);
    if (own != current)
        collider.SetMaterial(own);
    return own != nullptr ? ScriptingWrapperFor(own) : nullptr;
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    set_sharedMaterial(self, material);
}
} // namespace ColliderMaterialBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    PhysicMaterials,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.PhysicMaterial", PhysicMaterialBindings, Internal_CreateDynamicsMaterial,
                                 get_dynamicFriction2, set_dynamicFriction2, get_staticFriction2, set_staticFriction2),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Collider", ColliderMaterialBindings, get_sharedMaterial, set_sharedMaterial,
                                 get_material, set_material))

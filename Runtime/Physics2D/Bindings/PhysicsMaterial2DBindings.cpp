// The managed PhysicsMaterial2D class's calls: creation from a script and the two coefficients.
#include "Runtime/Physics2D/PhysicsMaterial2D.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/TypeRegistry.h"

namespace PhysicsMaterial2DBindings
{
// Gives a managed object that already exists its native material. The wrapper is attached last, so
// the managed object is linked to the material only once it has its defaults and its name.
void Internal_Create(ScriptingObjectPtr mono, ScriptingStringPtr name)
{
    // Checked before Produce, so a null managed object raises without a native material having
    // been made.
    if (mono == nullptr)
        RaiseNullReferenceException();
    PhysicsMaterial2D* material = static_cast<PhysicsMaterial2D*>(
        Object::Produce(TypeOf<PhysicsMaterial2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    ResetObjectToDefaults(*material);
    // A null name becomes the empty string. The converted text is a temporary that lives until the
    // end of this statement, which covers the SetName call.
    material->SetName(name != nullptr ? ScriptingStringToUTF8(name).c_str() : "");
    AttachScriptingWrapper(mono, material);
}
float get_friction(ScriptingObjectPtr self)
{
    return ScriptingSelf<PhysicsMaterial2D>(self).GetFriction();
}
void set_friction(ScriptingObjectPtr self, float value)
{
    // The value is passed on as it came; no range is applied at this level.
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

// A function added to the namespace above needs an entry in this list too.
DEFINE_SCRIPTING_INTERNAL_CALLS(PhysicsMaterial2D,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.PhysicsMaterial2D",
                                                             PhysicsMaterial2DBindings, Internal_Create,
                                                             get_friction, set_friction, get_bounciness,
                                                             set_bounciness))

/*
 * Makes terrain colliders available to the engine and to scripts. RegisterModule_TerrainPhysics
 * registers the classes at once and hands the registry three callbacks; the interface object
 * exists only from the initialize callback to the cleanup callback, and in that time terrain code
 * reaches it through the published module slot. Scripts take another path, through the two
 * bindings, which unwrap the managed object and call the native collider directly.
 */
#include "Runtime/Physics/TerrainPhysicsModule.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Physics/TerrainCollider.h"

namespace
{
class TerrainPhysicsModule final : public ITerrainPhysics
{
public:
    void CreateTerrainCollider(GameObject& gameObject, Object* terrainData) override
    {
        // The component is added before the data is looked at, so an object that is null or not a
        // TerrainData still leaves the game object with a collider, just without data.
        Component* added = AddComponentByName(gameObject, "TerrainCollider", nullptr);
        TerrainCollider* collider = dynamic_cast<TerrainCollider*>(added);
        TerrainData* data = dynamic_cast<TerrainData*>(terrainData);
        if (collider != nullptr && data != nullptr)
            collider->SetTerrainData(data);
    }
};

TerrainPhysicsModule* s_TerrainPhysicsModule = nullptr;
} // namespace

ITerrainPhysics& GetTerrainPhysicsModuleObject()
{
    // A separate instance from s_TerrainPhysicsModule; asking for it publishes nothing.
    static TerrainPhysicsModule object;
    return object;
}

void CreateTerrainPhysicsModuleInterface()
{
    // A repeated call keeps the existing object and only publishes it again.
    if (s_TerrainPhysicsModule == nullptr)
        s_TerrainPhysicsModule = NIMBO_NEW(TerrainPhysicsModule, kMemTerrainPhysics);
    SetTerrainPhysicsModule(s_TerrainPhysicsModule);
}

void DestroyTerrainPhysicsModuleInterface()
{
    // The slot is cleared before the delete so that it never points at a freed object, and only if
    // it still holds this one; an interface published by someone else stays.
    if (GetTerrainPhysicsModule() == s_TerrainPhysicsModule)
        SetTerrainPhysicsModule(nullptr);
    NIMBO_DELETE(s_TerrainPhysicsModule, kMemTerrainPhysics);
    s_TerrainPhysicsModule = nullptr;
}

void RegisterClasses_TerrainPhysics()
{
// The included list expands through this macro, one registration per entry, with the class name
// taken from the token itself.
#define ENGINE_CLASS(Class, Base, Namespace, ID, Abstract, Flag)                                             \
    RegisterClassOfType<Class>(&Base::s_TypeRecord, Namespace, ID, Abstract != 0, Flag, #Class);
#include "Runtime/Physics/TerrainPhysicsClasses.inc"
#undef ENGINE_CLASS
}

namespace TerrainColliderBindings
{
ScriptingObjectPtr get_terrainData(ScriptingObjectPtr self)
{
    TerrainData* data = ScriptingSelf<TerrainCollider>(self).GetTerrainData();
    return data != nullptr ? ScriptingWrapperFor(data) : nullptr;
}
void set_terrainData(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    TerrainCollider& collider = ScriptingSelf<TerrainCollider>(self);
    collider.SetTerrainData(ScriptingObjectToNative<TerrainData>(value));
}
} // namespace TerrainColliderBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(TerrainCollider,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.TerrainCollider", TerrainColliderBindings,
                                                             get_terrainData, set_terrainData))

void RegisterModule_TerrainPhysics()
{
    RegisterClasses_TerrainPhysics();
    ModuleRegistry& registry = GetModuleRegistry();
    registry.internalCallCallbacks.Register(&RegisterTerrainColliderInternalCalls);
    registry.initializeCallbacks.Register(&CreateTerrainPhysicsModuleInterface);
    registry.cleanupCallbacks.Register(&DestroyTerrainPhysicsModuleInterface);
}

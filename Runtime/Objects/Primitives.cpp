/*
 * Builds a ready-made shape from one row of a constant table. CreatePrimitive picks the row's name
 * and hands over to CreatePrimitiveNamed, which creates the object with its components, gives the
 * filter its mesh, adjusts the collider and sets the material. The mesh has to come before the
 * collider step. Apart from a bad type or a failed creation, which return null, a missing
 * component or service skips or weakens its own step and the rest still runs.
 */
#include "Runtime/Objects/Primitives.h"

#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/MeshFilterAndRenderer.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"
#include "Runtime/Objects/DefaultMaterial.h"

namespace
{
// What is done to the collider after creation, beyond what adding the component did.
enum class ColliderAdjustment
{
    None,
    CapsuleHeight,
    ResetToDefaults
};

struct PrimitiveDesc
{
    const char* name;
    const char* colliderClass;
    const char* meshResource;
    ColliderAdjustment adjustment;
};

// Indexed directly by PrimitiveType, so the rows must stay in the enum's order: type 3 reads the
// fourth row, the cube.
constexpr PrimitiveDesc kPrimitives[] = {
    {"Sphere", "SphereCollider", "New-Sphere.fbx", ColliderAdjustment::None},
    {"Capsule", "CapsuleCollider", "New-Capsule.fbx", ColliderAdjustment::CapsuleHeight},
    {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx", ColliderAdjustment::CapsuleHeight},
    {"Cube", "BoxCollider", "Cube.fbx", ColliderAdjustment::ResetToDefaults},
    {"Plane", "MeshCollider", "New-Plane.fbx", ColliderAdjustment::ResetToDefaults},
    {"Quad", "MeshCollider", "Quad.fbx", ColliderAdjustment::ResetToDefaults},
};
// Catches a missing or extra row, but not two rows in the wrong order.
static_assert(sizeof(kPrimitives) / sizeof(kPrimitives[0]) == kPrimitiveTypeCount);

// Used for the cylinder as well, whose collider is also a capsule.
constexpr float kPrimitiveCapsuleHeight = 2.0f;

bool IsPrimitiveType(int type)
{
    return type >= 0 && type < kPrimitiveTypeCount;
}

// Null when the class name is not registered or the object has no such component. A base class
// name works too: "Collider" finds a BoxCollider.
Component* FirstComponentOfClass(const GameObject& go, const char* className)
{
    const TypeRecord* type = FindTypeByName(className);
    return type != nullptr ? go.QueryComponentByType(*type) : nullptr;
}
} // namespace

GameObject* CreatePrimitive(int type)
{
    if (!IsPrimitiveType(type))
        return nullptr;
    return CreatePrimitiveNamed(kPrimitives[type].name, type);
}

GameObject* CreatePrimitiveNamed(const char* name, int type)
{
    if (!IsPrimitiveType(type))
        return nullptr;
    const PrimitiveDesc& desc = kPrimitives[type];
    GameObject* go =
        CreateGameObjectWithComponents(name, "MeshFilter", desc.colliderClass, "MeshRenderer", nullptr);
    if (go == nullptr)
        return nullptr;

    // The collider is sized after the mesh is in place, since a reset box or mesh collider
    // fits itself to the filter's mesh.
    if (Component* meshFilter = FirstComponentOfClass(*go, "MeshFilter"))
    {
        const TypeRecord* meshType = FindTypeByName("Mesh");
        // Stays null when the type or the resource is not found; the filter is then given a null
        // mesh.
        Object* mesh = meshType != nullptr ? GetBuiltinResource(*meshType, desc.meshResource) : nullptr;
        MeshFilterSetSharedMesh(*meshFilter, mesh);
    }

    switch (desc.adjustment)
    {
    case ColliderAdjustment::CapsuleHeight:
    {
        // Without a physics module the capsule keeps the height it was created with.
        IPhysics* physics = GetPhysicsModule();
        Component* capsule = FirstComponentOfClass(*go, "CapsuleCollider");
        if (physics != nullptr && capsule != nullptr)
            physics->SetCapsuleHeight(*capsule, kPrimitiveCapsuleHeight);
        break;
    }
    case ColliderAdjustment::ResetToDefaults:
        if (Component* collider = FirstComponentOfClass(*go, "Collider"))
            ResetObjectToDefaults(*collider);
        break;
    case ColliderAdjustment::None:
        break;
    }

    // The material goes into slot 0 and may be null; the setter is called all the same.
    if (Component* renderer = FirstComponentOfClass(*go, "Renderer"))
        RendererSetMaterial(*renderer, GetDefaultMaterial(), 0);
    return go;
}

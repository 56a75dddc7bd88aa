/*
 * Keeps a table of the engine's built-in resources and turns a type and a name into a loaded
 * object. Registration pairs each row with an instance id derived from the resource file's path
 * and the row's local identifier, then sorts the table for binary search. GetResource looks up
 * that id, prefers an object already in memory and otherwise loads it through the persistent
 * manager. UnloadAll deletes the loaded objects and returns to the unregistered state. One
 * instance is created and destroyed through the runtime static hooks and is offered to the global
 * slot.
 */
#include "Runtime/Objects/BuiltinResourceManager.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/PathTablePersistentManager.h"

#include "Runtime/Loading/LoadingReferencedClassIDs.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace
{
constexpr const char* kResourceFilePath = "Library/nimbo default resources";

constexpr int32_t kShaderClassID = LoadingReferencedClassIDs::kShader;
constexpr int32_t kMaterialClassID = LoadingReferencedClassIDs::kMaterial;
constexpr int32_t kTexture2DClassID = LoadingReferencedClassIDs::kTexture2D;
constexpr int32_t kFontClassID = LoadingReferencedClassIDs::kFont;
constexpr int32_t kMeshClassID = LoadingReferencedClassIDs::kMesh;
constexpr int32_t kSpriteClassID = LoadingReferencedClassIDs::kSprite;
constexpr int32_t kBuiltinMonoBehaviourClassID = LoadingReferencedClassIDs::kMonoBehaviour;
constexpr int32_t kMonoScriptClassID = LoadingReferencedClassIDs::kMonoScript;

struct BuiltinResourceRow
{
    // Not unique on its own: "Arial.ttf" stands for a material, a font and a texture, so only name
    // and class together identify a row.
    const char* name;
    int32_t classID;
    // Identifies the object inside the resource file; with the file path it forms the key from
    // which the instance id is made.
    int32_t localIdentifier;
};

// In registration order; classes by persistent id, so the subsystems that own them need not be
// linked for their keys to exist.
constexpr BuiltinResourceRow kBuiltinResources[] = {
    {"Internal-ErrorShader.shader", kShaderClassID, 17},
    {"Internal-Clear.shader", kShaderClassID, 68},
    {"Internal-Colored.shader", kShaderClassID, 69},
    {"Soft.psd", kTexture2DClassID, 10001},
    {"Arial.ttf", kMaterialClassID, 10100},
    {"Font.shader", kShaderClassID, 10101},
    {"Arial.ttf", kFontClassID, 10102},
    {"Arial.ttf", kTexture2DClassID, 10103},
    {"Cube.fbx", kMeshClassID, 10202},
    {"New-Cylinder.fbx", kMeshClassID, 10206},
    {"New-Sphere.fbx", kMeshClassID, 10207},
    {"New-Capsule.fbx", kMeshClassID, 10208},
    {"New-Plane.fbx", kMeshClassID, 10209},
    {"Quad.fbx", kMeshClassID, 10210},
    {"icosphere.fbx", kMeshClassID, 10211},
    {"icosahedron.fbx", kMeshClassID, 10212},
    {"pyramid.fbx", kMeshClassID, 10213},
    {"Sphere.fbx", kMeshClassID, 10200},
    {"Cylinder.fbx", kMeshClassID, 10203},
    {"Plane.fbx", kMeshClassID, 10204},
    {"Capsule.fbx", kMeshClassID, 10205},
    {"EscToExit_back.png", kTexture2DClassID, 10401},
    {"EscToExit_text.png", kTexture2DClassID, 10402},
    {"WarningSign.psd", kTexture2DClassID, 10411},
    {"NimboSplash-cube.png", kTexture2DClassID, 10403},
    {"NimboSplash-cube.png", kSpriteClassID, 10404},
    {"GameSkin/GameSkin.guiskin", kBuiltinMonoBehaviourClassID, 11000},
    {"DeveloperConsole", kMonoScriptClassID, 11998},
    {"UserAuthorizationDialog", kMonoScriptClassID, 11999},
    {"GUISkin", kMonoScriptClassID, 12001},
    {"GameSkin/box.png", kTexture2DClassID, 11001},
    {"GameSkin/button active.png", kTexture2DClassID, 11002},
    {"GameSkin/button hover.png", kTexture2DClassID, 11003},
    {"GameSkin/button on hover.png", kTexture2DClassID, 11004},
    {"GameSkin/button on.png", kTexture2DClassID, 11005},
    {"GameSkin/button.png", kTexture2DClassID, 11006},
    {"GameSkin/horizontal scrollbar thumb.png", kTexture2DClassID, 11007},
    {"GameSkin/horizontal scrollbar.png", kTexture2DClassID, 11008},
    {"GameSkin/horizontalslider.png", kTexture2DClassID, 11009},
    {"GameSkin/slider thumb active.png", kTexture2DClassID, 11010},
    {"GameSkin/slider thumb.png", kTexture2DClassID, 11011},
    {"GameSkin/slidert humb hover.png", kTexture2DClassID, 11012},
    {"GameSkin/toggle active.png", kTexture2DClassID, 11013},
    {"GameSkin/toggle hover.png", kTexture2DClassID, 11014},
    {"GameSkin/toggle on hover.png", kTexture2DClassID, 11015},
    {"GameSkin/toggle on.png", kTexture2DClassID, 11016},
    {"GameSkin/toggle on active.png", kTexture2DClassID, 11017},
    {"GameSkin/toggle.png", kTexture2DClassID, 11018},
    {"GameSkin/vertical scrollbar thumb.png", kTexture2DClassID, 11019},
    {"GameSkin/vertical scrollbar.png", kTexture2DClassID, 11020},
    {"GameSkin/verticalslider.png", kTexture2DClassID, 11021},
    {"GameSkin/window on.png", kTexture2DClassID, 11022},
    {"GameSkin/window.png", kTexture2DClassID, 11023},
    {"GameSkin/textfield.png", kTexture2DClassID, 11024},
    {"GameSkin/textfield on.png", kTexture2DClassID, 11025},
    {"GameSkin/textfield hover.png", kTexture2DClassID, 11026},
};
// Guards against rows lost or added by accident; an intended change to the table has to change
// this count too.
static_assert(std::size(kBuiltinResources) == 56);

// Never passes on the null of a failed lookup, because sorting and searching read the persistent
// id through the record without a check.
const TypeRecord* TypeOfClassID(int32_t classID)
{
    const TypeRecord* type = FindTypeByPersistentID(classID);
    return type != nullptr ? type : GetUnregisteredTypeRecord(classID);
}

// Names byte-wise, then persistent class ids.
bool KeyLess(const char* nameA, int32_t classA, const char* nameB, int32_t classB)
{
    // Compares bytes, so capitals precede small letters: "WarningSign.psd" comes before
    // "icosphere.fbx". Registration and FindInstanceID both use this order, and the binary search
    // works only while they agree.
    const int order = std::strcmp(nameA, nameB);
    return order != 0 ? order < 0 : classA < classB;
}

void CreateStatic(void*)
{
    CreateBuiltinResourceManager();
}
void DestroyStatic(void*)
{
    DestroyBuiltinResourceManager();
}
// The instance created here, kept apart from the global slot because the slot may hold a manager
// installed by someone else.
BuiltinResourceManager* s_Instance = nullptr;

// Hooks creation and destruction into the runtime's static handling, so nothing else here has to
// call them.
const RuntimeStaticRegistrar s_BuiltinResourceManagerStatic =
    RegisterRuntimeStaticUnnamed(&CreateStatic, &DestroyStatic, 0, nullptr);
} // namespace

void CreateBuiltinResourceManager()
{
    // A repeated call keeps the existing instance and the table it may already hold.
    if (s_Instance != nullptr)
        return;
    s_Instance = new BuiltinResourceManager();
    // A manager that was installed earlier stays in charge; this instance then exists without
    // being the one that lookups reach.
    if (GetBuiltinResourceManager() == nullptr)
        SetBuiltinResourceManager(s_Instance);
}

void DestroyBuiltinResourceManager()
{
    if (s_Instance == nullptr)
        return;
    // The slot is emptied only if it points to this instance, and before the delete, so it neither
    // drops another manager nor keeps the address of a destroyed one.
    if (GetBuiltinResourceManager() == s_Instance)
        SetBuiltinResourceManager(nullptr);
    delete s_Instance;
    s_Instance = nullptr;
}

void BuiltinResourceManager::RegisterBuiltinResources()
{
    m_ResourceFilePath = kResourceFilePath;
    m_Registered = true;
    // Makes a second registration rebuild the table instead of doubling its rows.
    m_Resources.clear();
    PathTablePersistentManager* manager = GetPersistentManager();
    for (const BuiltinResourceRow& row : kBuiltinResources)
    {
        // Without a persistent manager each id is 0, which lookups treat as not found. Registering
        // again once the manager exists fills in real ids.
        const InstanceID id =
            manager != nullptr ? manager->SerializedObjectKeyToInstanceID(m_ResourceFilePath, row.localIdentifier) : 0;
        m_Resources.push_back({row.name, TypeOfClassID(row.classID), row.localIdentifier, id});
    }
    // The rows are declared in registration order, not key order, so the search in FindInstanceID
    // depends on this sort. For equal names, as with the two "NimboSplash-cube.png" rows, the
    // class id decides.
    std::stable_sort(m_Resources.begin(), m_Resources.end(),
                     [](const Resource& a, const Resource& b) {
                         return KeyLess(a.name, a.type->persistentTypeID, b.name, b.type->persistentTypeID);
                     });
}

InstanceID BuiltinResourceManager::FindInstanceID(const TypeRecord& type, const char* name) const
{
    const int32_t classID = type.persistentTypeID;
    // The search value 0 is a placeholder: the comparison ignores its second argument and uses the
    // captured name and class id.
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), 0,
                               [&](const Resource& entry, int)
                               { return KeyLess(entry.name, entry.type->persistentTypeID, name, classID); });
    // lower_bound gives the first entry not below the key, which may be a different one, so both
    // parts are checked again. The class must match exactly; asking by a base class finds nothing.
    // Ids are compared, not record addresses.
    if (it != m_Resources.end() && std::strcmp(it->name, name) == 0 && it->type->persistentTypeID == classID)
        return it->instanceID;
    return 0;
}

Object* BuiltinResourceManager::GetResource(const TypeRecord& type, const char* name)
{
    if (name == nullptr)
        return nullptr;
    // Only the soft texture is asked for before graphics registers the table.
    if (!m_Registered && std::strcmp(name, "Soft.psd") != 0)
        return nullptr;
    // A name missing from the table gives 0, which skips both the memory lookup and the load and
    // leads to the report below.
    const InstanceID id = FindInstanceID(type, name);
    Object* object = id != 0 ? Object::IDToPointer(id) : nullptr;
    PathTablePersistentManager* manager = GetPersistentManager();
    // The file is examined only when the object is not in memory yet. A non-empty description
    // means that it cannot be read, and then no load is attempted.
    const core::string unreadable = object == nullptr && manager != nullptr
                                        ? manager->DescribeUnreadableFile(m_ResourceFilePath)
                                        : core::string();
    if (object == nullptr && id != 0 && unreadable.empty())
        object = LoadPersistentObjectByInstanceID(id);
    // The type is checked on the object itself too, since what the file holds under that
    // identifier could be of another class. Such an object is reported as missing and not
    // returned.
    if (object != nullptr && object->IsDerivedFrom(type))
        return object;
    // Every user of a missing resource asks again: one report (and a count) names the file.
    if (TakeRepeatedCause(Format("built-in resource %s", name),
                          Format("The error about the resource %s", name), kLogModeError))
    {
        ErrorString(Format("The resource %s could not be loaded from the resource file!", name));
        // A non-empty description can only have come from the persistent manager, so the pointer
        // needs no check in this branch. The other branch can be reached without a manager and
        // then falls back to the bare path.
        if (!unreadable.empty())
            manager->ReportUnreadableFile(m_ResourceFilePath, "It holds the engine's built-in resources.");
        else
            ErrorString(Format("'%s' holds no %s named '%s'.",
                               manager != nullptr ? manager->GetPathInDataFolder(m_ResourceFilePath).c_str()
                                                  : m_ResourceFilePath.c_str(),
                               type.className, name));
    }
    return nullptr;
}

void BuiltinResourceManager::UnloadAll()
{
    // Only objects already in memory are deleted. Entries with id 0 or without a loaded object are
    // passed over, so unloading does not load anything.
    for (const Resource& entry : m_Resources)
        if (Object* object = entry.instanceID != 0 ? Object::IDToPointer(entry.instanceID) : nullptr)
            DeleteObjectImmediate(object);
    // Cleared after the loop, which needs the ids. Until the next registration, GetResource
    // answers null without a report for all names but the soft texture's.
    m_Resources.clear();
    // As before the first registration: a later start-up of the engine registers the table again.
    m_Registered = false;
}

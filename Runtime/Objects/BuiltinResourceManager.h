#pragma once
// The engine's own assets (error and clear shaders, the default font, primitive meshes, the GUI
// skin's textures, a few scripts), kept in one serialized file, "Library/nimbo default
// resources", that the persistent manager remaps into the data folder. The manager knows each
// one's name, class and local identifier in that file and hands out the object for a (class,
// name) pair, loading it on first request. A class and its base class are different keys, and
// names are compared byte for byte.
//
// One instance exists from runtime-statics initialization to shutdown; graphics initialization
// registers the table and engine clean-up unloads it. The primitives beside it and the shaders
// and script bindings above reach it through GetBuiltinResource; a test may install a double in
// its place. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>
#include <vector>

struct TypeRecord;
class Object;

class BuiltinResourceManager
{
public:
    struct Resource
    {
        const char* name;
        const TypeRecord* type;
        int32_t localIdentifier;
        InstanceID instanceID;
    };

    virtual ~BuiltinResourceManager() = default;

    // Fills the table from the built-in list (ids taken from the persistent manager, nothing
    // loaded) and sorts it by name and then by persistent class id.
    void RegisterBuiltinResources();
    // 0 when the pair has no entry; never loads.
    InstanceID FindInstanceID(const TypeRecord& type, const char* name) const;
    // The resource loaded on demand; null with an error logged when it has no entry or cannot
    // be loaded. Before registration every name but "Soft.psd" answers null silently.
    virtual Object* GetResource(const TypeRecord& type, const char* name);
    // Deletes the loaded resources at once and empties the table; the manager is unregistered
    // again until the next registration.
    void UnloadAll();

    bool IsRegistered() const { return m_Registered; }
    const std::vector<Resource>& GetResources() const { return m_Resources; }
    const core::string& GetResourceFilePath() const { return m_ResourceFilePath; }

private:
    std::vector<Resource> m_Resources;
    core::string m_ResourceFilePath;
    bool m_Registered = false;
};

inline BuiltinResourceManager*& BuiltinResourceManagerSlot()
{
    static BuiltinResourceManager* manager = nullptr;
    return manager;
}
// The singleton (null outside runtime-statics initialization and shutdown), or the double a
// test installed.
inline BuiltinResourceManager* GetBuiltinResourceManager()
{
    return BuiltinResourceManagerSlot();
}
// Installs manager (null for none); answers the one before.
inline BuiltinResourceManager* SetBuiltinResourceManager(BuiltinResourceManager* manager)
{
    BuiltinResourceManager* previous = BuiltinResourceManagerSlot();
    BuiltinResourceManagerSlot() = manager;
    return previous;
}
// The runtime static's pair; the runtime statics call them, tests may too.
void CreateBuiltinResourceManager();
void DestroyBuiltinResourceManager();

// The resource, or null when there is no manager or no such resource.
inline Object* GetBuiltinResource(const TypeRecord& type, const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResource(type, name) : nullptr;
}

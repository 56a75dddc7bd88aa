#pragma once
// The built-in resources shipped with the player, found by type and name. Until the resource
// loading exists the manager is an interface that the loader (or a test double) installs; with
// none installed no built-in resource exists. The manager is not owned here. Main thread only.
struct TypeRecord;
class Object;

class BuiltinResourceManager
{
public:
    virtual ~BuiltinResourceManager() = default;
    // The built-in resource of that type and name, or null.
    virtual Object* GetResource(const TypeRecord& type, const char* name) = 0;
};

inline BuiltinResourceManager*& BuiltinResourceManagerSlot()
{
    static BuiltinResourceManager* manager = nullptr;
    return manager;
}
inline BuiltinResourceManager* GetBuiltinResourceManager()
{
    return BuiltinResourceManagerSlot();
}
inline void SetBuiltinResourceManager(BuiltinResourceManager* manager)
{
    BuiltinResourceManagerSlot() = manager;
}

// The resource, or null when there is no manager or no such resource.
inline Object* GetBuiltinResource(const TypeRecord& type, const char* name)
{
    BuiltinResourceManager* manager = GetBuiltinResourceManager();
    return manager != nullptr ? manager->GetResource(type, name) : nullptr;
}

#pragma once
// The scripting host's script lookups, as the object model uses them until the host exists:
// scripts by managed class and by class name, the class of a script, the managed class of a
// native type, and making a MonoScript for a script class that has none. Everything but the
// making is answered by the host's table (null without one). Main thread only.
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClass.h"

struct ScriptingImage; // a loaded assembly image of the runtime
using ScriptingImagePtr = ScriptingImage*;

// What the scripting runtime layer asks of the manager before the assembly loading exists: whether
// the manager is there, and the loaded assembly images (the engine assembly's first). A test
// installs its own images here; the assembly loading replaces it.
struct MonoManagerRuntime
{
    bool exists = false;
    ScriptingImagePtr (*getAssemblyImage)(int index) = nullptr;
    ScriptingClassPtr (*getScriptingClassFromAssembly)(const char* assembly, const char* classNamespace,
                                                       const char* className) = nullptr;
};

inline MonoManagerRuntime& GetMonoManagerRuntime()
{
    static MonoManagerRuntime runtime{};
    return runtime;
}

class MonoManager
{
public:
    // The class of that name in the loaded assembly of that name, or null.
    ScriptingClassPtr GetScriptingClassFromAssembly(const char* assembly, const char* classNamespace,
                                                    const char* className) const
    {
        const MonoManagerRuntime& runtime = GetMonoManagerRuntime();
        return runtime.getScriptingClassFromAssembly
                   ? runtime.getScriptingClassFromAssembly(assembly, classNamespace, className)
                   : nullptr;
    }
    // The image of the loaded assembly at that index (0 is the engine assembly), or null.
    ScriptingImagePtr GetAssemblyImage(int index) const
    {
        const MonoManagerRuntime& runtime = GetMonoManagerRuntime();
        return runtime.getAssemblyImage ? runtime.getAssemblyImage(index) : nullptr;
    }

    MonoScript* GetScript(ScriptingClassPtr klass) const
    {
        const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
        return klass && runtime.scriptForClass ? runtime.scriptForClass(klass) : nullptr;
    }
    MonoScript* FindScriptForClassName(const char* name) const
    {
        const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
        return name && runtime.scriptForClassName ? runtime.scriptForClassName(name) : nullptr;
    }
    ScriptingClassPtr GetScriptingClass(const MonoScript* script) const
    {
        return script != nullptr ? script->GetScriptingClass() : nullptr;
    }
    ScriptingClassPtr GetScriptingClassForTypeIndex(uint32_t runtimeTypeIndex) const
    {
        const ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
        return runtime.classForTypeIndex ? runtime.classForTypeIndex(runtimeTypeIndex) : nullptr;
    }
    // New object, new id, Reset, set from the class, AwakeFromLoad with mode 4; null when the
    // class is none or the object cannot be made.
    MonoScript* CreateScriptForClass(ScriptingClassPtr klass) const
    {
        if (klass == nullptr)
            return nullptr;
        MonoScript* script = static_cast<MonoScript*>(
            Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        if (script == nullptr)
            return nullptr;
        script->Reset();
        script->InitializeFromClass(klass);
        script->AwakeFromLoad(kDidLoadFromCode);
        if (GetScriptingHostRuntime().scriptCreated != nullptr)
            GetScriptingHostRuntime().scriptCreated(script);
        return script;
    }
};

inline MonoManager& GetMonoManager()
{
    static MonoManager manager;
    return manager;
}

// The manager when it exists, else null.
inline MonoManager* GetMonoManagerPtr()
{
    return GetMonoManagerRuntime().exists ? &GetMonoManager() : nullptr;
}

#pragma once
// A scripting host double: managed classes are plain records made by the test (name,
// namespace, parent, which per-frame methods they have, the one-instance attribute, required
// types), scripts are real MonoScript objects filed under their class, each holding a record of
// its own that names the class (no runtime builds one), and engine classes map
// to the native type they stand for; wrappers are records holding their native object. Installing it fills
// the host table; it restores the previous table and deletes the scripts it made when it goes.
#include "Runtime/Mono/MonoClassRegistration.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <deque>
#include <string>
#include <vector>

struct ScriptingClass
{
    std::string name;
    std::string classNamespace;
    ScriptingClass* parent = nullptr;
    bool methods[kScriptMethodKindCount] = {};
    bool disallowMultiple = false;
    bool hasRequiredTypes = false;
    std::vector<ScriptingClass*> required;
    MonoScript* script = nullptr;
    const TypeRecord* nativeType = nullptr;
};

struct ScriptingType
{
    ScriptingClass* klass;
};

class FakeScriptingHost
{
public:
    FakeScriptingHost()
    {
        EnsureObjectModelInitialized();
        m_Previous = GetScriptingHostRuntime();
        s_Active = this;
        ScriptingHostRuntime& runtime = GetScriptingHostRuntime();
        runtime.classGetName = [](ScriptingClassPtr k) { return k->name.c_str(); };
        runtime.classGetNamespace = [](ScriptingClassPtr k) { return k->classNamespace.c_str(); };
        runtime.classIsSubclassOf = [](ScriptingClassPtr k, ScriptingClassPtr parent)
        {
            for (ScriptingClass* c = k->parent; c != nullptr; c = c->parent)
                if (c == parent)
                    return true;
            return false;
        };
        runtime.typeToClass = [](ScriptingTypePtr type) { return type->klass; };
        runtime.classHasMethod = [](ScriptingClassPtr k, ScriptingMethodKind m) { return k->methods[m]; };
        runtime.monoBehaviourClass = [] { return s_Active->monoBehaviour; };
        runtime.oneInstanceRestrictingClass = [](ScriptingClassPtr k) -> ScriptingClassPtr
        {
            for (ScriptingClass* c = k; c != nullptr; c = c->parent)
                if (c->disallowMultiple)
                    return c;
            return nullptr;
        };
        runtime.requiredManagedTypes = [](ScriptingClassPtr k, dynamic_array<ScriptingClassPtr>& out)
        {
            if (!k->hasRequiredTypes)
                return false;
            for (ScriptingClass* c : k->required)
                out.push_back(c);
            return true;
        };
        runtime.scriptForClass = [](ScriptingClassPtr k) { return k->script; };
        runtime.scriptForClassName = [](const char* name) -> MonoScript*
        {
            for (ScriptingClass& c : s_Active->m_Classes)
                if (c.script != nullptr && c.name == name)
                    return c.script;
            return nullptr;
        };
        runtime.classForTypeIndex = [](uint32_t index) -> ScriptingClassPtr
        {
            const RuntimeTypeArray& table = GetTypeRegistry()->GetRuntimeTypes();
            const TypeRecord* type = index < table.count ? table.types[index] : nullptr;
            for (; type != nullptr; type = type->baseType)
                for (ScriptingClass& c : s_Active->m_Classes)
                    if (c.nativeType == type)
                        return &c;
            return nullptr;
        };
        runtime.createScriptForClass = [](ScriptingClassPtr k) -> MonoScript*
        {
            MonoScript* script = static_cast<MonoScript*>(
                Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            if (script == nullptr)
                return nullptr;
            script->Reset();
            script->Init("", k->name.c_str(), k->classNamespace.c_str(), "", false);
            script->SetName(k->name.c_str());
            BindScript(*script, k);
            k->script = script;
            s_Active->m_Scripts.push_back(script);
            return script;
        };
        m_PreviousWrappers = GetScriptingWrapperRuntime();
        GetScriptingWrapperRuntime().createWrapper = [](Object* object)
        {
            FakeScriptingObject& wrapper = s_Active->m_Wrappers.emplace_back();
            wrapper.nativeObject = object;
            return FakeScriptingGCRuntime::AsScripting(wrapper);
        };
        GetScriptingWrapperRuntime().getWrapperNativeObject = [](ScriptingObjectPtr wrapper)
        { return static_cast<Object*>(reinterpret_cast<FakeScriptingObject*>(wrapper)->nativeObject); };
        monoBehaviour = MakeEngineClass(TypeOf<MonoBehaviour>(), nullptr);
    }
    ~FakeScriptingHost()
    {
        for (MonoScript* script : m_Scripts)
            DeleteObjectImmediate(script);
        GetScriptingHostRuntime() = m_Previous;
        GetScriptingWrapperRuntime() = m_PreviousWrappers;
        s_Active = nullptr;
    }
    FakeScriptingHost(const FakeScriptingHost&) = delete;
    FakeScriptingHost& operator=(const FakeScriptingHost&) = delete;

    // The managed class "NimboEngine.<name>" of a native class.
    ScriptingClass* MakeEngineClass(const TypeRecord* type, ScriptingClass* parent)
    {
        ScriptingClass& c = m_Classes.emplace_back();
        c.name = type->className;
        c.classNamespace = "NimboEngine";
        c.parent = parent;
        c.nativeType = type;
        return &c;
    }
    // A script class derived from parent (MonoBehaviour when null); with a script unless told.
    ScriptingClass* MakeScriptClass(const char* name, ScriptingClass* parent = nullptr,
                                    bool withScript = true)
    {
        ScriptingClass& c = m_Classes.emplace_back();
        c.name = name;
        c.parent = parent != nullptr ? parent : monoBehaviour;
        if (withScript)
            CreateScriptForClass(&c);
        return &c;
    }

    // Gives the script a record of its own for the class, of a usable script type.
    static void BindScript(MonoScript& script, ScriptingClass* klass)
    {
        MonoScriptCache* cache = NIMBO_NEW(MonoScriptCache, kMemScriptManager);
        cache->klass = klass;
        cache->registryClass = klass;
        cache->scriptType = kScriptTypeMonoBehaviourDerived;
        script.SetScriptCache(cache);
    }
    // What the script's record says of its class (a check code of the object model).
    static void SetScriptType(MonoScript& script, int32_t type)
    {
        if (MonoScriptCache* cache = script.GetScriptCache())
            cache->scriptType = type;
    }

    // A managed System.Type of a class.
    ScriptingTypePtr TypeFor(ScriptingClass* klass) { return &m_Types.emplace_back(ScriptingType{klass}); }

    ScriptingClass* monoBehaviour = nullptr;

private:
    static inline FakeScriptingHost* s_Active = nullptr;
    std::deque<ScriptingClass> m_Classes;
    std::vector<MonoScript*> m_Scripts;
    std::deque<FakeScriptingObject> m_Wrappers;
    std::deque<ScriptingType> m_Types;
    ScriptingHostRuntime m_Previous{};
    ScriptingWrapperRuntime m_PreviousWrappers{};
};

#pragma once
// The native half of a script component: its script (by instance id) and managed class, its
// three behaviour-list nodes and its being-destroyed flag, until the scripting host exists. It
// joins each manager whose method its class has, keyed by its script's execution order (0
// without a script). Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Mono/ManagedObjectWalk.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Objects/Behaviour.h"

class MonoBehaviour : public Behaviour
{
public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this)
    {
    }

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    void AddToManager() override
    {
        ScriptingClassPtr klass = GetScriptingClass();
        if (klass == nullptr)
            return;
        const MonoScript* script = GetScript();
        const int32_t key = script != nullptr ? script->GetExecutionOrder() : 0;
        if (ScriptingClassHasMethod(klass, kScriptMethodUpdate))
            GetUpdateBehaviourManager().AddBehaviour(m_UpdateNode, key);
        if (ScriptingClassHasMethod(klass, kScriptMethodFixedUpdate))
            GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, key);
        if (ScriptingClassHasMethod(klass, kScriptMethodLateUpdate))
            GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, key);
    }
    void RemoveFromManager() override
    {
        BehaviourManager::RemoveBehaviour(m_UpdateNode);
        BehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
        BehaviourManager::RemoveBehaviour(m_LateUpdateNode);
    }

    // The script by id; its managed class comes with it (none when the id is not a script).
    void SetScript(InstanceID scriptID)
    {
        m_Script = scriptID;
        m_ScriptingClass = GetScriptingClassOfScript(GetScript());
    }
    // The script reference as read from a file; the script may not be published yet.
    void SetScriptReference(InstanceID scriptID) { m_Script = scriptID; }
    InstanceID GetScriptReference() const { return m_Script; }
    // Binds the behaviour to its script's class (none without a script); runs on the loading
    // thread, so it never looks the script up in the id map.
    void CreateScriptInstance(ScriptingClassPtr klass, MonoScript* script)
    {
        if (script != nullptr)
            m_Script = script->GetInstanceID();
        m_ScriptingClass = klass;
    }
    // A managed class without a script object.
    void SetScriptingClass(ScriptingClassPtr klass) { m_ScriptingClass = klass; }
    // A fresh clone takes this behaviour's script (its class alone when the script is gone)
    // before any data is copied, so that reading the data makes the matching managed instance.
    void TransferScriptToClone(MonoBehaviour& clone) const
    {
        if (const MonoScript* script = GetScript())
            clone.SetScript(script->GetInstanceID());
        else
            clone.SetScriptingClass(m_ScriptingClass);
    }
    MonoScript* GetScript() const
    {
        Object* object = Object::IDToPointer(m_Script);
        return object != nullptr && object->IsDerivedFrom(*TypeOf<MonoScript>())
                   ? static_cast<MonoScript*>(object)
                   : nullptr;
    }
    ScriptingClassPtr GetScriptingClass() const { return m_ScriptingClass; }
    // The display name of the script class; empty without one.
    const char* GetScriptClassName() const { return ScriptingClassGetName(m_ScriptingClass); }
    // The namespace and class name of the script class joined by "."; the name alone without a
    // namespace, empty without a class.
    core::string GetScriptFullClassName() const
    {
        core::string name = ScriptingClassGetNamespace(m_ScriptingClass);
        if (!name.empty())
            name += '.';
        name += ScriptingClassGetName(m_ScriptingClass);
        return name;
    }

    // The host's step before an unreachable behaviour is unloaded.
    void WillUnload()
    {
        if (GetManagedObjectWalkRuntime().willUnload != nullptr)
            GetManagedObjectWalkRuntime().willUnload(*this);
    }

    bool IsBeingDestroyed() const { return m_IsBeingDestroyed; }
    void SetBeingDestroyed(bool destroying) { m_IsBeingDestroyed = destroying; }

    BehaviourListNode& GetUpdateNode() { return m_UpdateNode; }
    BehaviourListNode& GetFixedUpdateNode() { return m_FixedUpdateNode; }
    BehaviourListNode& GetLateUpdateNode() { return m_LateUpdateNode; }

    static TypeRecord s_TypeRecord;

private:
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    InstanceID m_Script = 0;
    ScriptingClassPtr m_ScriptingClass = nullptr;
    bool m_IsBeingDestroyed = false;
};

#pragma once
// The native half of a script component: its script ("m_Script"), its name, the script's shared
// record and the behaviour's message state, and the nodes of the manager lists it joins. The
// lower libraries include this header without linking the scripting host: the lifecycle, the
// script instance and the script fields go through the MonoBehaviourRuntime table, which the
// host fills when it registers its classes. With no host installed the behaviour only joins the
// managers whose method its class has, keyed by its script's execution order, and sends nothing.
// Main thread, except that the loader binds the script and reads the fields on its thread.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/ManagedObjectWalk.h"
#include "Runtime/Objects/Scripting/MonoManager.h"

#include <type_traits>

class MonoBehaviour;
class AudioCustomFilter;
struct MonoScriptCache;

// The transfer classes in the order of the field hooks below.
enum MonoBehaviourTransferKind : int
{
    kMonoBehaviourSafeRead,
    kMonoBehaviourSwappedRead,
    kMonoBehaviourTypeTree,
    kMonoBehaviourRemap,
    kMonoBehaviourStreamRead,
    kMonoBehaviourStreamWrite,
    kMonoBehaviourTransferKindCount,
};

template <typename TransferFunction>
constexpr int MonoBehaviourTransferKindOf()
{
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        return kMonoBehaviourSafeRead;
    else if constexpr (std::is_same_v<TransferFunction, SwappedStreamReadTransfer>)
        return kMonoBehaviourSwappedRead;
    else if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        return kMonoBehaviourTypeTree;
    else if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return kMonoBehaviourRemap;
    else if constexpr (std::is_same_v<TransferFunction, StreamReadTransfer>)
        return kMonoBehaviourStreamRead;
    else
        return kMonoBehaviourStreamWrite;
}

// Filled by the scripting host while its classes are registered.
struct MonoBehaviourRuntime
{
    void (*createScriptInstance)(MonoBehaviour& behaviour, ScriptingClassPtr klass, MonoScript* script) = nullptr;
    void (*setScript)(MonoBehaviour& behaviour, InstanceID script) = nullptr;
    void (*setScriptClass)(MonoBehaviour& behaviour, ScriptingClassPtr klass) = nullptr;
    void (*awakeFromLoad)(MonoBehaviour& behaviour, AwakeFromLoadMode mode) = nullptr;
    void (*addToManager)(MonoBehaviour& behaviour) = nullptr;
    void (*removeFromManager)(MonoBehaviour& behaviour) = nullptr;
    // slot: the script message slot of Update, LateUpdate or FixedUpdate.
    void (*perFrame)(MonoBehaviour& behaviour, int slot) = nullptr;
    void (*willDestroyComponent)(MonoBehaviour& behaviour) = nullptr;
    void (*deactivate)(MonoBehaviour& behaviour, int operation) = nullptr;
    uint32_t (*componentFlags)(const MonoBehaviour& behaviour) = nullptr;
    // The class hooks: engine-message delivery and the former field names.
    void (*initializeClass)() = nullptr;
    void (*cleanupClass)() = nullptr;
    // Unlinks the nodes and drops the record; also run by the destructor.
    void (*cleanup)(MonoBehaviour& behaviour) = nullptr;
    // The script's fields with the transfer of that kind (the behaviour's own fields are done).
    void (*transferScriptFields[kMonoBehaviourTransferKindCount])(MonoBehaviour& behaviour, void* transfer) = {};
};

inline MonoBehaviourRuntime& GetMonoBehaviourRuntime()
{
    static MonoBehaviourRuntime runtime{};
    return runtime;
}

class MonoBehaviour : public Behaviour
{
public:
    MonoBehaviour(MemoryLabel label, ObjectCreationMode mode)
        : Behaviour(label, mode), m_UpdateNode(this), m_FixedUpdateNode(this), m_LateUpdateNode(this),
          m_GUINode(this), m_RenderObjectNode(this)
    {
    }
    ~MonoBehaviour() override
    {
        if (GetMonoBehaviourRuntime().cleanup != nullptr)
            GetMonoBehaviourRuntime().cleanup(*this);
    }

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void CleanupOnMainThread() override
    {
        if (GetMonoBehaviourRuntime().cleanup != nullptr)
            GetMonoBehaviourRuntime().cleanup(*this);
        Behaviour::CleanupOnMainThread();
    }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        if (GetMonoBehaviourRuntime().awakeFromLoad != nullptr)
            GetMonoBehaviourRuntime().awakeFromLoad(*this, mode);
        else
            Behaviour::AwakeFromLoad(mode);
    }
    // The game object's name when attached, else "m_Name".
    const char* GetName() const override
    {
        GameObject* owner = GetGameObjectPtr();
        return owner != nullptr ? owner->GetName() : m_Name.c_str();
    }
    void SetName(const char* name) override
    {
        if (GameObject* owner = GetGameObjectPtr())
            owner->SetName(name);
        else
            m_Name = name != nullptr ? name : "";
    }
    // A direct call of the managers holds the script object it calls: a new one (or none) must
    // go through the hooks again.
    void SetCachedScriptingObject(ScriptingObjectPtr object) override
    {
        BehaviourManager::ClearDirectCall(m_UpdateNode);
        BehaviourManager::ClearDirectCall(m_FixedUpdateNode);
        BehaviourManager::ClearDirectCall(m_LateUpdateNode);
        Behaviour::SetCachedScriptingObject(object);
    }
    // The layout depends on the script.
    bool HasPerInstanceTypeTree() const override { return true; }
    uint32_t GetComponentFlags() const override
    {
        return GetMonoBehaviourRuntime().componentFlags != nullptr ? GetMonoBehaviourRuntime().componentFlags(*this)
                                                                   : 0;
    }
    void WillDestroyComponent() override
    {
        if (GetMonoBehaviourRuntime().willDestroyComponent != nullptr)
            GetMonoBehaviourRuntime().willDestroyComponent(*this);
        else
            m_IsBeingDestroyed = true;
    }
    void Deactivate(int operation) override
    {
        if (GetMonoBehaviourRuntime().deactivate != nullptr)
            GetMonoBehaviourRuntime().deactivate(*this, operation);
        Behaviour::Deactivate(operation);
    }
    void Update() override { PerFrame(0); }
    void LateUpdate() override { PerFrame(1); }
    void FixedUpdate() override { PerFrame(2); }

    void AddToManager() override
    {
        if (GetMonoBehaviourRuntime().addToManager != nullptr)
        {
            GetMonoBehaviourRuntime().addToManager(*this);
            return;
        }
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
        if (GetMonoBehaviourRuntime().removeFromManager != nullptr)
        {
            GetMonoBehaviourRuntime().removeFromManager(*this);
            return;
        }
        UnlinkManagerNodes();
    }
    void UnlinkManagerNodes()
    {
        BehaviourManager::RemoveBehaviour(m_UpdateNode);
        BehaviourManager::RemoveBehaviour(m_FixedUpdateNode);
        BehaviourManager::RemoveBehaviour(m_LateUpdateNode);
        m_GUINode.Unlink();
        m_RenderObjectNode.Unlink();
    }

    // The Behaviour fields, "m_Script", "m_Name" (aligned), then the script's fields. Every
    // read binds the script it has just read before the script's fields are read, so that they
    // land in an instance of the right class.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
        PPtr<MonoScript> script = PPtr<MonoScript>::FromInstanceID(m_Script);
        transfer.Transfer(script, "m_Script");
        if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        {
            if (transfer.GetWriteBack() && script.GetInstanceID() != m_Script)
                SetScript(script.GetInstanceID());
        }
        else
        {
            if constexpr (TransferFunction::IsReading())
                SetScript(script.GetInstanceID());
            core::string name(m_Name.c_str());
            transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
            if constexpr (TransferFunction::IsReading())
                m_Name = name.c_str();
        }
        auto fields = GetMonoBehaviourRuntime().transferScriptFields[MonoBehaviourTransferKindOf<TransferFunction>()];
        if (fields != nullptr && GetCachedScriptingObject() != nullptr)
            fields(*this, &transfer);
    }
    void VirtualTransfer(SafeReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "MonoBehaviour"); }
    void VirtualTransfer(SwappedStreamReadTransfer& transfer) override
    {
        TransferObjectRoot(transfer, *this, "MonoBehaviour");
    }
    void VirtualTransfer(TypeTreeTransfer& transfer) override { TransferObjectRoot(transfer, *this, "MonoBehaviour"); }
    void VirtualTransfer(RemapTransfer& transfer) override { TransferObjectRoot(transfer, *this, "MonoBehaviour"); }
    void VirtualTransfer(StreamReadTransfer& transfer) override { TransferObjectRoot(transfer, *this, "MonoBehaviour"); }
    void VirtualTransfer(StreamWriteTransfer& transfer) override { TransferObjectRoot(transfer, *this, "MonoBehaviour"); }

    // The script by id; with the host, the script instance is made for it.
    void SetScript(InstanceID scriptID)
    {
        if (GetMonoBehaviourRuntime().setScript != nullptr)
        {
            GetMonoBehaviourRuntime().setScript(*this, scriptID);
            return;
        }
        // The script just read is the one already bound (or the class alone, with none).
        if (scriptID == m_Script)
            return;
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
        if (GetMonoBehaviourRuntime().createScriptInstance != nullptr)
        {
            GetMonoBehaviourRuntime().createScriptInstance(*this, klass, script);
            return;
        }
        m_ScriptingClass = klass;
    }
    // A managed class without a script object.
    void SetScriptingClass(ScriptingClassPtr klass)
    {
        if (GetMonoBehaviourRuntime().setScriptClass != nullptr)
        {
            GetMonoBehaviourRuntime().setScriptClass(*this, klass);
            return;
        }
        m_ScriptingClass = klass;
    }
    // A fresh clone takes this behaviour's script (its class alone when the script is gone)
    // before any data is copied, so that reading the data makes the matching managed instance.
    void TransferScriptToClone(MonoBehaviour& clone) const
    {
        // A standalone behaviour (a scriptable object) is bound as the loader binds a stored one:
        // assigning a script checks it is a component's, which would refuse it.
        MonoScript* script = GetScript();
        if (script != nullptr && GetGameObjectPtr() == nullptr)
            clone.CreateScriptInstance(m_ScriptingClass, script);
        else if (script != nullptr)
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
    // The script's "m_ClassName" when the script lives, else the script class's name; empty
    // without either.
    const char* GetScriptClassName() const
    {
        if (const MonoScript* script = GetScript())
            return script->GetClassName().c_str();
        return ScriptingClassGetName(m_ScriptingClass);
    }
    // The script's full name when it lives, else the namespace and class name of the script
    // class joined by "." (the name alone without a namespace); empty without a class.
    core::string GetScriptFullClassName() const
    {
        if (const MonoScript* script = GetScript())
            return script->GetScriptFullClassName();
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
    BehaviourListNode& GetGUINode() { return m_GUINode; }
    BehaviourListNode& GetRenderObjectNode() { return m_RenderObjectNode; }

    // A link of the circular list of the behaviour's running coroutines; the head points to
    // itself when the list is empty, a record's links are null while it is unlinked.
    struct CoroutineLink
    {
        CoroutineLink* next = nullptr;
        CoroutineLink* previous = nullptr;
    };
    struct CoroutineListHead : CoroutineLink
    {
        CoroutineListHead()
        {
            next = this;
            previous = this;
        }
        CoroutineListHead(const CoroutineListHead&) = delete;
        CoroutineListHead& operator=(const CoroutineListHead&) = delete;
        bool IsEmpty() const { return next == this; }
    };

    // The host's state of the behaviour; only the scripting host writes it.
    struct HostState
    {
        CoroutineListHead coroutines;
        MonoScriptCache* scriptCache = nullptr;
        void* guiState = nullptr;
        int32_t guiClassValue = 1;
        AudioCustomFilter* audioFilter = nullptr;
        bool awakeCalled = false;
        bool startCalled = false;
        bool useGUILayout = true;
    };
    HostState& GetHostState() { return m_Host; }
    const HostState& GetHostState() const { return m_Host; }
    // For the host, which sets the script after its checks.
    void SetScriptFields(InstanceID scriptID, ScriptingClassPtr klass)
    {
        m_Script = scriptID;
        m_ScriptingClass = klass;
    }
    const core::string& GetStoredName() const { return m_Name; }

    static void InitializeClass()
    {
        if (GetMonoBehaviourRuntime().initializeClass != nullptr)
            GetMonoBehaviourRuntime().initializeClass();
    }
    static void CleanupClass()
    {
        if (GetMonoBehaviourRuntime().cleanupClass != nullptr)
            GetMonoBehaviourRuntime().cleanupClass();
    }

    static TypeRecord s_TypeRecord;

private:
    void PerFrame(int slot)
    {
        if (GetMonoBehaviourRuntime().perFrame != nullptr)
            GetMonoBehaviourRuntime().perFrame(*this, slot);
    }

    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    InstanceID m_Script = 0;
    ScriptingClassPtr m_ScriptingClass = nullptr;
    core::string m_Name;
    HostState m_Host;
    bool m_IsBeingDestroyed = false;
};

#pragma once
// Brings the object model up once per test process: runtime statics, every class registered,
// type indices assigned, message ids given, the class init hooks run and the message tables
// resolved. Also a small object class that records what the deletion sequence does to it, and
// a fake managed runtime for wrapper handles.
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/TagManager.h"
#include "Runtime/Objects/Transform/RectTransform.h"

#include <string>
#include <vector>

inline void EnsureObjectModelInitialized()
{
    static bool initialized = false;
    if (initialized)
        return;
    ExecutePendingRuntimeStaticInitializers();
    RegisterAllClasses();
    GetTypeRegistry()->InitializeAllTypes();
    GetMessageHandler().Initialize(GetTypeRegistry(), TypeOf<Object>());
    GetTypeRegistry()->CallClassInitHooks();
    GetMessageHandler().ResolveCallbacks();
    initialized = true;
}

// A Component as far as the registry knows; records its clean-up and destruction.
class RecordingComponent : public Component
{
public:
    struct Log
    {
        int cleanupCalls = 0;
        bool inMapAtCleanup = true;
        InstanceID idAtCleanup = 0;
        bool destroyed = false;
        InstanceID idAtDestruction = -1;
    };

    RecordingComponent(MemoryLabel label, ObjectCreationMode mode, Log* log)
        : Component(label, mode), m_Log(log)
    {
    }
    ~RecordingComponent() override
    {
        m_Log->destroyed = true;
        m_Log->idAtDestruction = GetInstanceID();
    }
    void CleanupOnMainThread() override
    {
        ++m_Log->cleanupCalls;
        m_Log->idAtCleanup = GetInstanceID();
        m_Log->inMapAtCleanup = Object::IDToPointer(GetInstanceID()) == this;
    }

    // Allocated with the label, given a new id like any run-time object.
    static RecordingComponent* Create(Log* log, MemoryLabel label = kMemBaseObject)
    {
        void* memory =
            AllocateWithLabel(sizeof(RecordingComponent), label, kDefaultMemoryAlignment, __FILE__, __LINE__);
        RecordingComponent* object =
            new (memory) RecordingComponent(label, ObjectCreationMode::RegisterLocked, log);
        Object::AssignNewInstanceID(object);
        return object;
    }

private:
    Log* m_Log;
};

// A behaviour that joins no list: for tests that only need the Behaviour record.
class PlainBehaviour : public Behaviour
{
public:
    using Behaviour::Behaviour;
    void AddToManager() override {}
    void RemoveFromManager() override {}
};

// Managed wrappers are plain records here; handles count up from 1.
struct FakeScriptingObject
{
    void* nativeObject = nullptr;
};

class FakeScriptingGCRuntime
{
public:
    FakeScriptingGCRuntime()
    {
        s_Active = this;
        m_Previous = GetScriptingGCHandleRuntime();
        GetScriptingGCHandleRuntime() = ScriptingGCHandleRuntime{&NewPinned, &Free, &SetNative};
    }
    ~FakeScriptingGCRuntime()
    {
        GetScriptingGCHandleRuntime() = m_Previous;
        s_Active = nullptr;
    }

    static ScriptingObjectPtr AsScripting(FakeScriptingObject& object)
    {
        return reinterpret_cast<ScriptingObjectPtr>(&object);
    }

    std::vector<uint32_t> created;
    std::vector<uint32_t> freed;

private:
    static uint32_t NewPinned(ScriptingObjectPtr)
    {
        s_Active->created.push_back(static_cast<uint32_t>(s_Active->created.size() + 1));
        return s_Active->created.back();
    }
    static void Free(uint32_t handle) { s_Active->freed.push_back(handle); }
    static void SetNative(ScriptingObjectPtr wrapper, void* native)
    {
        reinterpret_cast<FakeScriptingObject*>(wrapper)->nativeObject = native;
    }

    static inline FakeScriptingGCRuntime* s_Active = nullptr;
    ScriptingGCHandleRuntime m_Previous{};
};

// Run-time objects a test makes, deleted by DeleteTestObjects (the fixture's TearDown decides
// when, since deletion may deliver messages).
class TestObjectOwner
{
protected:
    template <typename T>
    T* Make()
    {
        void* memory =
            AllocateWithLabel(sizeof(T), kMemBaseObject, kDefaultMemoryAlignment, __FILE__, __LINE__);
        T* object = new (memory) T(kMemBaseObject, ObjectCreationMode::RegisterLocked);
        Object::AssignNewInstanceID(object);
        m_Objects.push_back(object);
        return object;
    }
    GameObject* MakeNamedGameObject(const char* name)
    {
        GameObject* go = static_cast<GameObject*>(
            Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_Objects.push_back(go);
        go->SetName(name);
        return go;
    }
    void DeleteTestObjects()
    {
        for (Object* object : m_Objects)
            DeleteObjectImmediate(object);
        m_Objects.clear();
    }

    std::vector<Object*> m_Objects;
};

// Managed strings as UTF-16 records.
struct FakeManagedString
{
    std::u16string units;
};
inline ScriptingStringPtr ManagedString(FakeManagedString& string)
{
    return reinterpret_cast<ScriptingStringPtr>(&string);
}
class FakeStringRuntime
{
public:
    FakeStringRuntime() : m_Previous(GetScriptingStringRuntime())
    {
        ScriptingStringRuntime runtime{};
        runtime.stringChars = [](ScriptingStringPtr s)
        { return reinterpret_cast<const uint16_t*>(reinterpret_cast<FakeManagedString*>(s)->units.data()); };
        runtime.stringLength = [](ScriptingStringPtr s)
        { return static_cast<int32_t>(reinterpret_cast<FakeManagedString*>(s)->units.size()); };
        GetScriptingStringRuntime() = runtime;
    }
    ~FakeStringRuntime() { GetScriptingStringRuntime() = m_Previous; }

private:
    ScriptingStringRuntime m_Previous;
};

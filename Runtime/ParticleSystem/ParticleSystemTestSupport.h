#pragma once
// The fixture of the particle component tests: the landed start-up (classes, the module's
// registration, its class initialization), a time manager in its slot whose clock a test sets,
// game objects made and destroyed through the object model, and the stored forms of a system
// written by the engine's own writers and read back through the tolerant reader.
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

inline bool StartParticleEngineOnce()
{
    static const bool started = [] {
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

struct ParticleStoredForm
{
    std::unique_ptr<TypeTree> tree = std::make_unique<TypeTree>();
    dynamic_array<uint8_t> bytes{kMemSerialization};
};

// An object's type tree and stream bytes, without the owner reference.
inline ParticleStoredForm WriteParticleObject(Object& object)
{
    ParticleStoredForm form;
    TypeTreeTransfer generate(*form.tree, kSkipOwnerReferences);
    object.VirtualTransfer(generate);
    MemoryCacheWriter sink(form.bytes);
    StreamWriteTransfer write(kSkipOwnerReferences);
    write.SetupWrite(sink);
    object.VirtualTransfer(write);
    write.CompleteWriting();
    return form;
}

// A layout struct's form under the root "Base" of type typeName.
template <typename Layout>
ParticleStoredForm WriteParticleLayout(Layout& layout, const char* typeName)
{
    ParticleStoredForm form;
    TypeTreeTransfer generate(*form.tree, kSkipOwnerReferences);
    TransferObjectRoot(generate, layout, typeName);
    MemoryCacheWriter sink(form.bytes);
    StreamWriteTransfer write(kSkipOwnerReferences);
    write.SetupWrite(sink);
    TransferObjectRoot(write, layout, typeName);
    write.CompleteWriting();
    return form;
}

inline void SafeReadParticleForm(const ParticleStoredForm& form, Object& object)
{
    MemoryCacheReader source(form.bytes);
    SafeReadTransfer transfer;
    transfer.Init(form.tree->Root(), 0, form.bytes.size(), kSkipOwnerReferences, kMemSerialization)
        .InitRead(source, 0, form.bytes.size());
    object.VirtualTransfer(transfer);
}

inline void StreamReadParticleForm(const ParticleStoredForm& form, Object& object)
{
    MemoryCacheReader source(form.bytes);
    StreamReadTransfer transfer(kSkipOwnerReferences);
    transfer.SetupRead(source, 0, form.bytes.size());
    object.VirtualTransfer(transfer);
}

class ParticleSystemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartParticleEngineOnce());
        ASSERT_NE(GetParticleSystemManager(), nullptr);
        if (GetTimeManager() == nullptr)
        {
            time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        SetNow(0.0);
    }
    void TearDown() override
    {
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        objects.clear();
        for (ParticleSystem* loose : looseSystems)
            DeleteObjectImmediate(loose);
        looseSystems.clear();
        if (time != nullptr)
        {
            GetManagerContext().SetManager(kManagerTimeManager, nullptr);
            DeleteObjectImmediate(time);
        }
    }

    static void SetNow(double now) { GetTimeManager()->SetClocksForTests(now, now, false, 0); }

    // An active game object (a child of parent when given) with a particle system, woken as an
    // added component is; its renderer comes with it.
    ParticleSystem* MakeSystem(const char* name, Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        if (parent == nullptr)
            objects.push_back(object);
        else
            static_cast<Transform*>(object->QueryComponentByType(*TypeOf<Transform>()))
                ->SetParent(parent, Transform::kWorldPositionStays);
        AddComponentsByName(*object, "ParticleSystem", nullptr);
        return static_cast<ParticleSystem*>(object->QueryComponentByType(*TypeOf<ParticleSystem>()));
    }
    // A system made by its class alone: no game object, never woken.
    ParticleSystem* MakeLooseSystem()
    {
        auto* system = static_cast<ParticleSystem*>(
            Object::Produce(TypeOf<ParticleSystem>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        looseSystems.push_back(system);
        return system;
    }
    static Transform* TransformOf(Component& component)
    {
        return static_cast<Transform*>(component.GetGameObject().QueryComponentByType(*TypeOf<Transform>()));
    }

    TimeManager* time = nullptr;
    std::vector<GameObject*> objects;
    std::vector<ParticleSystem*> looseSystems;
};

// Frames of the live systems through the two player-loop hooks, on the real job system's workers,
// at 50 frames a second; systems other tests left live are stopped first.
class ParticleLiveFrameTest : public ParticleSystemTest
{
protected:
    void SetUp() override
    {
        ParticleSystemTest::SetUp();
        if (GetJobQueue() == nullptr)
            InitializeJobSystem(4);
        GetTimeManager()->SetCaptureFramerate(50);
        GetTimeManager()->SetTimeScale(1.0f);
        ParticleSystem::SyncJobs(true);
        dynamic_array<ParticleSystem*>& live = GetParticleSystemManager()->liveSystems;
        while (!live.empty())
            live.back()->Stop(true);
    }
    void TearDown() override
    {
        ParticleSystem::SyncJobs(true);
        GetTimeManager()->SetCaptureFramerate(0);
        GetTimeManager()->SetFixedDeltaTime(0.02f);
        GetTimeManager()->SetTimeScale(1.0f);
        ParticleSystemTest::TearDown();
    }
    // A playing system that emits nothing by itself: lifetime 5, speed 0, no shape.
    ParticleSystem* MakeQuiet(const char* name)
    {
        ParticleSystem* system = MakeSystem(name);
        system->GetInitialModule().startLifetime.SetScalar(5.0f);
        system->GetInitialModule().startSpeed.SetScalar(0.0f);
        system->GetShapeModule().SetEnabled(false);
        system->GetEmissionModule().SetEnabled(false);
        system->Play(false);
        return system;
    }
    // One frame of 0.02 s through the two hooks.
    static void Frame()
    {
        GetTimeManager()->Update();
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
};


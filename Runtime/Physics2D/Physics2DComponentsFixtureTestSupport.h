#pragma once
// The fixture of the 2D component tests: the landed start-up with its 2D world, the settings in
// their slot, a time manager with a fixed step of 0.02 s, game objects made and destroyed through
// the object model, and the warnings and errors the components log, with their mode and context.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2World.h"
#include "Runtime/Physics2D/Physics2DClasses.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Player/EngineStartup.h"
#include "Runtime/Objects/TimeManager.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

struct Physics2DLogged
{
    std::string text;
    int32_t mode;
    int32_t context;
};

// One engine start per test process, shared by every 2D test: a second start would publish a
// second manager. The player resolves the message tables with its graphics start; these tests
// have none, so they resolve them here.
inline bool StartPhysics2DEngineOnce()
{
    static const bool started = [] {
        const bool engine = InitializeEngine();
        GetMessageHandler().ResolveCallbacks();
        return engine;
    }();
    return started;
}

class Physics2DComponentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartPhysics2DEngineOnce());
        settings = static_cast<Physics2DSettings*>(
            Object::Produce(TypeOf<Physics2DSettings>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        settings->Reset();
        GetManagerContext().SetManager(kManagerPhysics2DSettings, settings);
        // The world outlives the tests: it takes the fresh settings' gravity, whatever a test set.
        settings->SetGravity(settings->GetGravity());
        if (GetTimeManager() == nullptr)
        {
            time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, time);
        }
        GetTimeManager()->SetFixedDeltaTime(0.02f);
        Logged().clear();
        for (int type : {LogType_Warning, LogType_Error})
            SetStackTraceLogType(type, StackTraceLogType_ScriptOnly);
        SetScriptingStackTraceCallback(&Record);
    }
    void TearDown() override
    {
        SetScriptingStackTraceCallback(nullptr);
        for (int type : {LogType_Warning, LogType_Error})
            SetStackTraceLogType(type, StackTraceLogType_None);
        for (auto it = objects.rbegin(); it != objects.rend(); ++it)
            DestroyObjectChecked(*it, true);
        objects.clear();
        if (time != nullptr)
        {
            GetManagerContext().SetManager(kManagerTimeManager, nullptr);
            DeleteObjectImmediate(time);
        }
        GetManagerContext().SetManager(kManagerPhysics2DSettings, nullptr);
        DeleteObjectImmediate(settings);
    }

    static std::vector<Physics2DLogged>& Logged()
    {
        static std::vector<Physics2DLogged> logged;
        return logged;
    }
    static void Record(const core::string& message, core::string&, core::string&, int, core::string&, int*,
                       int32_t mode, int32_t instanceID)
    {
        Logged().push_back({message.c_str(), mode, instanceID});
    }

    // A root (or child) game object at a position, with the named components added in order.
    GameObject* Make(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        GameObject* object = CreateGameObjectWithComponents(name, "Transform", nullptr);
        if (parent == nullptr)
            objects.push_back(object);
        Transform* transform = TransformOf(*object);
        if (parent != nullptr)
            transform->SetParent(parent, Transform::kWorldPositionStays);
        transform->SetPosition(position);
        return object;
    }
    template <typename T>
    static T* Add(GameObject& object)
    {
        AddComponentsByName(object, T::s_TypeRecord.className, nullptr);
        return Get<T>(object);
    }
    template <typename T>
    static T* Get(GameObject& object)
    {
        return static_cast<T*>(object.QueryComponentByType(T::s_TypeRecord));
    }
    static Transform* TransformOf(GameObject& object) { return Get<Transform>(object); }
    static void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            GetPhysics2DManager()->FixedUpdate();
    }

    Physics2DSettings* settings = nullptr;
    TimeManager* time = nullptr;
    std::vector<GameObject*> objects;
};

// The joint kinds' tests: the standard gravity whatever earlier tests left (restored after), and
// dynamic unit boxes with a Rigidbody2D to put joints on.
class Physics2DJointKindsTest : public Physics2DComponentsTest
{
protected:
    void SetUp() override
    {
        Physics2DComponentsTest::SetUp();
        m_Gravity = GetPhysics2DWorld()->GetGravity();
        GetPhysics2DWorld()->SetGravity(b2Vec2(0.0f, -9.81f));
    }
    void TearDown() override
    {
        GetPhysics2DWorld()->SetGravity(m_Gravity);
        Physics2DComponentsTest::TearDown();
    }

    static Quaternionf ZRotation(float degrees)
    {
        const float half = 0.5f * degrees * kPhysics2DDegreesToRadians;
        return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
    }
    // A box at a position, turned by an angle in degrees.
    GameObject* Body(const char* name, const Vector3f& position, float degrees = 0.0f)
    {
        GameObject* object = Make(name, position);
        TransformOf(*object)->SetRotation(ZRotation(degrees));
        Add<Rigidbody2D>(*object);
        Add<BoxCollider2D>(*object);
        return object;
    }
    static b2Body* EngineBody(GameObject& object) { return Get<Rigidbody2D>(object)->GetBody(); }

private:
    b2Vec2 m_Gravity;
};

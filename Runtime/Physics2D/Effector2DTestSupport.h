#pragma once
// The fixture of the effector tests: the 2D components' fixture without gravity (tests that want
// it set it), an effector on a static box collider marked used by the effector, and dynamic
// boxes or circles on their own rigidbodies, all stepped through the manager's fixed step.
#include "Runtime/Physics2D/Effector2DKinds.h"
#include "Runtime/Physics2D/Engine/Dynamics/b2Body.h"
#include "Runtime/Physics2D/Physics2DComponentsFixtureTestSupport.h"

class Effector2DTest : public Physics2DComponentsTest
{
protected:
    void SetUp() override
    {
        Physics2DComponentsTest::SetUp();
        settings->SetGravity(Vector2f(0.0f, 0.0f));
    }
    void TearDown() override
    {
        settings->SetGravity(Vector2f(0.0f, -9.81f));
        Physics2DComponentsTest::TearDown();
    }

    // A static box of the given size feeding an effector of kind T, a trigger unless told.
    template <typename T>
    T* MakeEffector(const char* name, const Vector3f& position, const Vector2f& size, bool trigger = true,
                    BoxCollider2D** outBox = nullptr)
    {
        GameObject* object = Make(name, position);
        BoxCollider2D* box = Add<BoxCollider2D>(*object);
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        box->SetUsedByEffector(true);
        if (outBox != nullptr)
            *outBox = box;
        return Add<T>(*object);
    }
    // A dynamic body of mass 1 with a unit box (or a circle of the given radius), on a layer.
    Rigidbody2D* MakeBody(const char* name, const Vector3f& position, int layer = 0, float circleRadius = 0.0f)
    {
        GameObject* object = Make(name, position);
        object->SetLayer(layer);
        Rigidbody2D* body = Add<Rigidbody2D>(*object);
        if (circleRadius > 0.0f)
            Add<CircleCollider2D>(*object)->SetRadius(circleRadius);
        else
            Add<BoxCollider2D>(*object);
        return body;
    }
    // A further component of a kind the game object already has.
    template <typename T>
    static T* AddAnother(GameObject& object)
    {
        AddComponentsByName(object, T::s_TypeRecord.className, nullptr);
        return static_cast<T*>(&object.GetComponentAtIndex(object.GetComponentCount() - 1));
    }
    static b2Body& Engine(Rigidbody2D* body) { return *body->GetBody(); }
};

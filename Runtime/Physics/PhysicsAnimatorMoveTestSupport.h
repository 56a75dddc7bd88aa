#pragma once
// Recording doubles of the physics bodies that take an animator's built-in root motion, until the
// physics module exists: each records every "OnAnimatorMoveBuiltin" record it receives and marks
// it applied by the rules of AnimatorMoveHandlers.h (they move nothing themselves). A test adds
// RegisterPhysicsAnimatorMoveTestClasses before the object model starts.
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/Component.h"
#include "Runtime/Physics/AnimatorMoveHandlers.h"

#include <vector>

inline constexpr int32_t kRecordingRigidbodyClassID = 5251;
inline constexpr int32_t kRecordingCharacterControllerClassID = 5252;

class RecordingRigidbody : public Component
{
public:
    RecordingRigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void InitializeClass() { RegisterAnimatorMoveHandler<RecordingRigidbody>(s_TypeRecord); }
    void OnAnimatorMove(RootMotionData& motion)
    {
        received.push_back(motion);
        if (RigidbodyTakesAnimatorMove(hasPhysicsBody, motion))
            motion.didApply = true;
    }

    bool hasPhysicsBody = true;
    std::vector<RootMotionData> received;
    static inline TypeRecord s_TypeRecord{};
};

class RecordingCharacterController : public Behaviour
{
public:
    RecordingCharacterController(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static void InitializeClass() { RegisterAnimatorMoveHandler<RecordingCharacterController>(s_TypeRecord); }
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void OnAnimatorMove(RootMotionData& motion)
    {
        received.push_back(motion);
        if (CharacterControllerTakesAnimatorMove(GetEnabled()))
            motion.didApply = true;
    }

    std::vector<RootMotionData> received;
    static inline TypeRecord s_TypeRecord{};
};

inline void RegisterPhysicsAnimatorMoveTestClasses()
{
    RegisterClassOfType<RecordingRigidbody>(&Component::s_TypeRecord, "", kRecordingRigidbodyClassID, false, 0,
                                            "RecordingRigidbody");
    RegisterClassOfType<RecordingCharacterController>(&Behaviour::s_TypeRecord, "",
                                                      kRecordingCharacterControllerClassID, false, 0,
                                                      "RecordingCharacterController");
}

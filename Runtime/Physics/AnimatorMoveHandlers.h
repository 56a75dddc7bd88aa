#pragma once
// How the physics components take an animator's built-in root motion, until the physics module
// exists. The animator sends "OnAnimatorMoveBuiltin" to its game object with a RootMotionData
// {delta position, target rotation, gravity weight, didApply = false}; a component that moves the
// object physically applies it and sets didApply, and the animator then leaves the Transform
// alone. The module's Rigidbody and CharacterController register their OnAnimatorMove for the
// message with RegisterAnimatorMoveHandler and decide with the rules below whether they take a
// record. Header only; main thread.
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/RootMotionData.h"

// A rigid body takes the record unless it has no physics body or a receiver already applied it.
inline bool RigidbodyTakesAnimatorMove(bool hasPhysicsBody, const RootMotionData& motion)
{
    return hasPhysicsBody && !motion.didApply;
}

// A character controller takes the record while it is enabled.
inline bool CharacterControllerTakesAnimatorMove(bool enabled)
{
    return enabled;
}

// T::OnAnimatorMove(RootMotionData&) receives the message for objects of T's class.
template <typename T>
void RegisterAnimatorMoveHandler(const TypeRecord& type)
{
    GetMessageHandler().RegisterMessageCallback(
        type, kOnAnimatorMoveBuiltin,
        [](Object* receiver, int, MessageData& data)
        {
            if (RootMotionData* motion = data.GetData<RootMotionData*>())
                static_cast<T*>(receiver)->OnAnimatorMove(*motion);
        },
        kOnAnimatorMoveBuiltin.parameterType);
}

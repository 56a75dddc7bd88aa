// The script half of an IK pass: between the IK job groups of the write pass, each humanoid
// Animator whose controller flags the layer lets its scripts place goals, hints and the look-at
// target on the evaluated human pose; the next IK job solves them and clears their weights.
#include "Runtime/Animation/Animator/Animator.h"

#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"

void Animator::SendAnimatorIK(int layer)
{
    m_InIKPass = true;
    // Scripts may destroy components here: the pass runs with whatever mask its caller had.
    if (GameObject* go = GetGameObjectPtr(); go != nullptr && go->WillHandleMessage(kOnAnimatorIK))
    {
        MessageData data;
        data.SetData<int32_t>(layer, kOnAnimatorIK.parameterType);
        go->SendMessageAny(kOnAnimatorIK, data);
    }
    const uint32_t previous = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
    SendStateMachineBehaviourMessages(0x10);
    SetRestrictedOperations(previous);
    m_InIKPass = false;
}

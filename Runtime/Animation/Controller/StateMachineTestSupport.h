#pragma once
// A behaviour context that records the selector messages it is sent and can report the
// controller lost from a given message on (as a behaviour script destroying it would).
#include "Runtime/Animation/Controller/StateMachine.h"

#include <vector>

struct RecordedStateMachineMessage
{
    int32_t message = 0;
    uint32_t fullPathID = 0;
    int32_t layerIndex = 0;
    bool operator==(const RecordedStateMachineMessage&) const = default;
};

class RecordingStateMachineBehaviourContext final : public StateMachineBehaviourContext
{
public:
    bool IsControllerValid() const override { return m_Valid; }
    bool HasBuiltGraph() const override { return m_HasGraph; }
    void SendStateMachineMessage(int32_t message, uint32_t fullPathID, int32_t layerIndex) override
    {
        m_Messages.push_back({message, fullPathID, layerIndex});
        if (m_LoseOnMessage)
            m_Valid = false;
    }

    std::vector<RecordedStateMachineMessage> m_Messages;
    bool m_Valid = true;
    bool m_HasGraph = true;
    bool m_LoseOnMessage = false;
};

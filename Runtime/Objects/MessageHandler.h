#pragma once
// The message handler: message ids, each class's callbacks by message id, and after
// ResolveCallbacks a bit table (message x runtime type index) so that delivery to a component
// costs one bit test. Start-up order: Initialize (ids), the class init hooks register their
// callbacks, ResolveCallbacks (inheritance and the bit table). Nothing may be sent before
// ResolveCallbacks. Main thread only; the tables are read-only once resolved.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/MessageIdentifier.h"

#include <map>
#include <string>
#include <vector>

class Object;
class TypeRegistry;

using MessageCallback = void (*)(Object* receiver, int messageID, MessageData& data);
using CanHandleMessageCallback = bool (*)(Object* receiver, int messageID, MessageData& data);

struct ClassMessageTable
{
    dynamic_array<MessageCallback> callbacks{kMemPermanent};
    dynamic_array<const TypeRecord*> parameterTypes{kMemPermanent};
    MessageCallback scriptHandler = nullptr;
    CanHandleMessageCallback canHandle = nullptr;
};

class MessageHandler
{
public:
    // Assigns ids from the global list of records.
    void Initialize(TypeRegistry* registry, const TypeRecord* objectRecord);
    // The same over a given list (its records receive the ids).
    void Initialize(TypeRegistry* registry, const TypeRecord* objectRecord,
                    const dynamic_array<MessageIdentifier*>& list);

    void RegisterMessageCallback(const TypeRecord& type, const MessageIdentifier& message,
                                 MessageCallback callback, const TypeRecord* parameterType);
    void RegisterScriptMessageHandler(const TypeRecord& type, MessageCallback handler,
                                      CanHandleMessageCallback canHandle);
    void ResolveCallbacks();
    void Cleanup();

    // The bit of (message, class); false for an id or index outside the tables.
    bool HasMessageCallback(int messageID, uint32_t runtimeTypeIndex) const
    {
        if (messageID < 0 || messageID >= m_MessageCount ||
            runtimeTypeIndex >= static_cast<uint32_t>(m_ClassCount))
            return false;
        const size_t bit = static_cast<size_t>(messageID) * m_ClassCount + runtimeTypeIndex;
        return (m_Bits[bit >> 5] >> (bit & 31)) & 1u;
    }
    // Switches delivery of one message to one class off and on again (a module that writes many
    // transforms silences its own handlers for the pass); ignored outside the tables.
    void SetMessageCallbackBit(int messageID, uint32_t runtimeTypeIndex, bool on)
    {
        if (messageID < 0 || messageID >= m_MessageCount ||
            runtimeTypeIndex >= static_cast<uint32_t>(m_ClassCount))
            return;
        const size_t bit = static_cast<size_t>(messageID) * m_ClassCount + runtimeTypeIndex;
        if (on)
            m_Bits[bit >> 5] |= 1u << (bit & 31);
        else
            m_Bits[bit >> 5] &= ~(1u << (bit & 31));
    }
    const ClassMessageTable& GetClassTable(uint32_t runtimeTypeIndex) const
    {
        return m_Classes[runtimeTypeIndex];
    }

    static void HandleMessage(const ClassMessageTable& table, Object* receiver, int messageID,
                              MessageData& data);
    bool CanHandleMessage(Object* receiver, uint32_t runtimeTypeIndex, int messageID) const;

    const char* GetMessageName(int messageID) const;
    const TypeRecord* GetMessageParameterType(int messageID) const;
    const MessageIdentifier* GetMessageIdentifier(int messageID) const;
    // -1 when the name is not a registered message.
    int GetMessageID(const char* name) const;

    int GetMessageCount() const { return m_MessageCount; }
    int GetClassCount() const { return m_ClassCount; }

private:
    ClassMessageTable& EnsureClassTable(uint32_t runtimeTypeIndex);

    TypeRegistry* m_Registry = nullptr;
    const TypeRecord* m_ObjectRecord = nullptr;
    dynamic_array<uint32_t> m_Bits{kMemPermanent};
    std::vector<ClassMessageTable> m_Classes;
    int m_ClassCount = 0;
    int m_MessageCount = 0;
    std::vector<MessageIdentifier> m_Messages;
    std::map<std::string, int> m_MessageIDs;
};

// The engine's handler. Tests may put their own in its place; null restores the engine's.
MessageHandler& GetMessageHandler();
MessageHandler* SetMessageHandlerForTests(MessageHandler* handler);

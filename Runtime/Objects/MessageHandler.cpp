/*
 * Turns the list of message records into dense ids, collects callbacks per class under those ids,
 * and flattens inheritance so that delivery need not walk the base types. Initialize sorts and
 * numbers the messages, the two Register methods write into m_Classes by runtime type index, and
 * ResolveCallbacks copies base entries down and condenses the result into m_Bits. A callback
 * registered after ResolveCallbacks is neither inherited nor given a bit until that runs again.
 * HandleMessage and CanHandleMessage read the class tables, not the bits.
 */
#include "Runtime/Objects/MessageHandler.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/TypeRegistry.h"

#include <algorithm>

namespace
{
MessageHandler* s_TestHandler = nullptr;
} // namespace

MessageHandler& GetMessageHandler()
{
    static MessageHandler handler;
    return s_TestHandler != nullptr ? *s_TestHandler : handler;
}

// Returns the handler that was in place so that a test can put it back. The pointer is not owned,
// so it must be reset before the test's handler is destroyed.
MessageHandler* SetMessageHandlerForTests(MessageHandler* handler)
{
    MessageHandler* previous = s_TestHandler;
    s_TestHandler = handler;
    return previous;
}

void MessageHandler::Initialize(TypeRegistry* registry, const TypeRecord* objectRecord)
{
    Initialize(registry, objectRecord, GetMessageIdentifierList());
}

void MessageHandler::Initialize(TypeRegistry* registry, const TypeRecord* objectRecord,
                                const dynamic_array<MessageIdentifier*>& list)
{
    m_Registry = registry;
    m_ObjectRecord = objectRecord;

    // Parameter types name classes that register after the message records exist.
    for (MessageIdentifier* record : list)
        if (record->parameterTypeName != nullptr && record->parameterType == nullptr && registry != nullptr)
            record->parameterType = registry->FindTypeByName(record->parameterTypeName, false);

    // The map finds repeated names and also fixes the id order, which therefore does not depend on
    // the order of the list.
    std::map<std::string, const MessageIdentifier*> byName;
    for (const MessageIdentifier* record : list)
    {
        if (record->options & MessageIdentifier::kExcludedMessage)
            continue;
        // On a repeated name emplace keeps the existing entry, so the first record wins and later
        // ones are only compared with it.
        auto [it, inserted] = byName.emplace(record->name, record);
        if (inserted)
            continue;
        const MessageIdentifier& first = *it->second;
        // Two null class names match and a single null does not; strcmp is reached only when both
        // are set, because it cannot take null.
        const bool sameScriptClass =
            (first.scriptParameterClassName == nullptr) == (record->scriptParameterClassName == nullptr) &&
            (first.scriptParameterClassName == nullptr ||
             std::strcmp(first.scriptParameterClassName, record->scriptParameterClassName) == 0);
        if (first.parameterType != record->parameterType || !sameScriptClass)
            ErrorString(
                Format("There are conflicting definitions of the message: %s. The parameter of one message "
                       "has to be the same across all definitions of that message.",
                       record->name));
        if (first.options != record->options)
            ErrorString(Format("There are conflicting options of the message: %s", record->name));
    }

    m_Messages.clear();
    m_MessageIDs.clear();
    m_Messages.reserve(byName.size());
    int counter = 0;
    for (const auto& [name, record] : byName)
    {
        // An id is also the index into m_Messages, which the lookups by id rely on. With OnSample
        // and OnAnother in the list, OnAnother gets 0 and OnSample 1.
        m_MessageIDs[name] = counter;
        // This is a copy, so parameterType has to be resolved before this point. The name pointer
        // is shared and must outlive the handler.
        m_Messages.push_back(*record);
        m_Messages.back().messageID = counter;
        ++counter;
    }
    // Looking up by name gives duplicates the same id as the first record, so a callback can be
    // registered through either.
    for (MessageIdentifier* record : list)
    {
        auto it = m_MessageIDs.find(record->name);
        if (it != m_MessageIDs.end())
            record->messageID = it->second;
    }
}

// Covers the whole Object range at once: with Object at index 0 and a descendantCount of 300, the
// first call makes 300 tables. Growth can move the tables, so a returned reference must not be
// kept across another call.
ClassMessageTable& MessageHandler::EnsureClassTable(uint32_t runtimeTypeIndex)
{
    size_t needed = static_cast<size_t>(runtimeTypeIndex) + 1;
    if (m_ObjectRecord != nullptr)
        needed = std::max<size_t>(needed, m_ObjectRecord->runtimeTypeIndex + m_ObjectRecord->descendantCount);
    if (m_Classes.size() < needed)
        m_Classes.resize(needed);
    return m_Classes[runtimeTypeIndex];
}

// Registering the same class and message again replaces the callback. A null parameterType exempts
// the callback from the type check in ResolveCallbacks.
void MessageHandler::RegisterMessageCallback(const TypeRecord& type, const MessageIdentifier& message,
                                             MessageCallback callback, const TypeRecord* parameterType)
{
    // An excluded or unassigned message has no slot to fill.
    if (message.messageID < 0 || type.runtimeTypeIndex > kMaxRuntimeTypeIndex)
        return;
    ClassMessageTable& table = EnsureClassTable(type.runtimeTypeIndex);
    const size_t id = static_cast<size_t>(message.messageID);
    // Both arrays grow together because one id indexes both; the gaps are filled with null,
    // meaning no callback.
    if (table.callbacks.size() <= id)
    {
        table.callbacks.resize_initialized(id + 1, nullptr);
        table.parameterTypes.resize_initialized(id + 1, nullptr);
    }
    table.callbacks[id] = callback;
    table.parameterTypes[id] = parameterType;
}

void MessageHandler::RegisterScriptMessageHandler(const TypeRecord& type, MessageCallback handler,
                                                  CanHandleMessageCallback canHandle)
{
    if (type.runtimeTypeIndex > kMaxRuntimeTypeIndex)
        return;
    ClassMessageTable& table = EnsureClassTable(type.runtimeTypeIndex);
    table.scriptHandler = handler;
    table.canHandle = canHandle;
}

void MessageHandler::ResolveCallbacks()
{
    // Creates the tables even if nothing was registered. It has to come before the loops, which
    // hold references into m_Classes and need its size to stay fixed.
    if (m_ObjectRecord != nullptr)
        EnsureClassTable(m_ObjectRecord->runtimeTypeIndex);
    const RuntimeTypeArray* types = m_Registry != nullptr ? &m_Registry->GetRuntimeTypes() : nullptr;

    for (size_t i = 0; i < m_Classes.size(); ++i)
    {
        if (types == nullptr || i >= types->count || types->types[i] == nullptr)
            continue;
        ClassMessageTable& table = m_Classes[i];
        // Goes from the nearest base outwards and fills only empty slots, so the closest
        // definition wins. The order of classes does not matter, since a base merged earlier
        // already holds its own nearest entries.
        for (const TypeRecord* base = types->types[i]->baseType; base != nullptr; base = base->baseType)
        {
            if (base->runtimeTypeIndex >= m_Classes.size())
                continue;
            const ClassMessageTable& inherited = m_Classes[base->runtimeTypeIndex];
            if (table.callbacks.size() < inherited.callbacks.size())
            {
                table.callbacks.resize_initialized(inherited.callbacks.size(), nullptr);
                table.parameterTypes.resize_initialized(inherited.callbacks.size(), nullptr);
            }
            for (size_t m = 0; m < inherited.callbacks.size(); ++m)
                if (table.callbacks[m] == nullptr)
                {
                    table.callbacks[m] = inherited.callbacks[m];
                    // The type travels with the callback, so the check below also covers inherited
                    // callbacks.
                    table.parameterTypes[m] = inherited.parameterTypes[m];
                }
            // The handler and its query are taken as a pair from one class, so they cannot come
            // from different bases.
            if (table.scriptHandler == nullptr)
            {
                table.scriptHandler = inherited.scriptHandler;
                table.canHandle = inherited.canHandle;
            }
        }
    }

    m_MessageCount = static_cast<int>(m_Messages.size());
    m_ClassCount = static_cast<int>(m_Classes.size());
    const size_t bitCount = static_cast<size_t>(m_MessageCount) * m_ClassCount;
    m_Bits.clear();
    // Rounds up to whole words: 70 messages by 3 classes are 210 bits, and (210 + 31) / 32 gives 7
    // words.
    m_Bits.resize_initialized((bitCount + 31) / 32, 0u);

    for (int c = 0; c < m_ClassCount; ++c)
    {
        const ClassMessageTable& table = m_Classes[c];
        for (int m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& message = m_Messages[m];
            const bool hasCallback =
                static_cast<size_t>(m) < table.callbacks.size() && table.callbacks[m] != nullptr;
            bool handles = hasCallback || (table.scriptHandler != nullptr &&
                                           (message.options & MessageIdentifier::kScriptMessage));
            const TypeRecord* callbackType =
                static_cast<size_t>(m) < table.parameterTypes.size() ? table.parameterTypes[m] : nullptr;
            // A mismatch clears only this message for this class. Each derived class that
            // inherited the callback logs its own error.
            if (handles && callbackType != nullptr && callbackType != message.parameterType)
            {
                ErrorString(
                    Format("The message: %s in the class with type index: %d uses a parameter type that is "
                           "different from the message's parameter type: %s != %s.",
                           message.name, c, callbackType->className,
                           message.parameterType != nullptr ? message.parameterType->className : "null"));
                handles = false;
            }
            if (handles)
            {
                // One row per message and one column per class, as HasMessageCallback reads it:
                // with 300 classes, message 60 and class 5 give bit 18005, which is bit 21 of word
                // 562.
                const size_t bit = static_cast<size_t>(m) * m_ClassCount + c;
                m_Bits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

// Checks neither options nor parameter types, so callers test the bit first. A native callback
// takes precedence and the script handler does not run as well.
void MessageHandler::HandleMessage(const ClassMessageTable& table, Object* receiver, int messageID,
                                   MessageData& data)
{
    const size_t id = static_cast<size_t>(messageID);
    if (id < table.callbacks.size() && table.callbacks[id] != nullptr)
        table.callbacks[id](receiver, messageID, data);
    else if (table.scriptHandler != nullptr)
        table.scriptHandler(receiver, messageID, data);
}

bool MessageHandler::CanHandleMessage(Object* receiver, uint32_t runtimeTypeIndex, int messageID) const
{
    if (runtimeTypeIndex >= m_Classes.size() || messageID < 0 ||
        messageID >= static_cast<int>(m_Messages.size()))
        return false;
    const ClassMessageTable& table = m_Classes[runtimeTypeIndex];
    const size_t id = static_cast<size_t>(messageID);
    if (id < table.callbacks.size() && table.callbacks[id] != nullptr)
        return true;
    // For script messages the answer can depend on the receiver, which a bit per class cannot
    // express, so the class's query is asked with an empty parameter block.
    if (table.scriptHandler != nullptr && (m_Messages[id].options & MessageIdentifier::kScriptMessage) &&
        table.canHandle != nullptr)
    {
        MessageData empty;
        return table.canHandle(receiver, messageID, empty);
    }
    return false;
}

const MessageIdentifier* MessageHandler::GetMessageIdentifier(int messageID) const
{
    if (messageID < 0 || messageID >= static_cast<int>(m_Messages.size()))
        return nullptr;
    // Points into m_Messages, so it is valid only until the next Initialize or Cleanup.
    return &m_Messages[messageID];
}

const char* MessageHandler::GetMessageName(int messageID) const
{
    const MessageIdentifier* message = GetMessageIdentifier(messageID);
    return message != nullptr ? message->name : "";
}

const TypeRecord* MessageHandler::GetMessageParameterType(int messageID) const
{
    const MessageIdentifier* message = GetMessageIdentifier(messageID);
    // Null means either an unknown id or a message without a parameter type.
    return message != nullptr ? message->parameterType : nullptr;
}

int MessageHandler::GetMessageID(const char* name) const
{
    auto it = m_MessageIDs.find(name != nullptr ? name : "");
    return it != m_MessageIDs.end() ? it->second : -1;
}

// With the counts at zero, HasMessageCallback returns false before it touches the freed bits. The
// message records themselves keep their ids.
void MessageHandler::Cleanup()
{
    m_Registry = nullptr;
    m_ObjectRecord = nullptr;
    m_Bits.clear_dealloc();
    m_Classes.clear();
    m_ClassCount = 0;
    m_MessageCount = 0;
    m_Messages.clear();
    m_MessageIDs.clear();
}

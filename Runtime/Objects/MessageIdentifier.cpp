/*
 * Expands the message table twice, first into one global record per message and then into an array
 * of their addresses, which keeps both in the same order. A runtime static copies that array into
 * the list that GetMessageIdentifierList hands out.
 */
#include "Runtime/Objects/MessageIdentifier.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"

// The record's fields are in a different order from the macro's parameters, so a change to either
// must be matched here.
#define MESSAGE(identifier, name, parameterTypeName, scriptParameterClassName, options)                      \
    MessageIdentifier k##identifier{name, scriptParameterClassName, -1, nullptr, options, parameterTypeName};
#include "Runtime/Objects/MessageIdentifiers.inc"
#undef MESSAGE

namespace
{
MessageIdentifier* const kAllMessages[] = {
#define MESSAGE(identifier, name, parameterTypeName, scriptParameterClassName, options) &k##identifier,
#include "Runtime/Objects/MessageIdentifiers.inc"
#undef MESSAGE
};
// Adding a message to the table requires raising kMessageIdentifierCount, or the build stops here.
static_assert(sizeof(kAllMessages) / sizeof(kAllMessages[0]) == kMessageIdentifierCount);

dynamic_array<MessageIdentifier*>* s_MessageList = nullptr;

void InitializeMessageList(void*)
{
    s_MessageList = new dynamic_array<MessageIdentifier*>(kMemPermanent);
    s_MessageList->assign(kAllMessages, kAllMessages + kMessageIdentifierCount);
}
void CleanupMessageList(void*)
{
    delete s_MessageList;
    s_MessageList = nullptr;
}
const RuntimeStaticRegistrar s_MessageListRegistrar =
    RegisterRuntimeStaticUnnamed(&InitializeMessageList, &CleanupMessageList, 0, nullptr);
} // namespace

const dynamic_array<MessageIdentifier*>& GetMessageIdentifierList()
{
    // Static because a reference to it is returned.
    static const dynamic_array<MessageIdentifier*> empty(kMemPermanent);
    return s_MessageList != nullptr ? *s_MessageList : empty;
}

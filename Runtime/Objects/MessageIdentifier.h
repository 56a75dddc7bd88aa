#pragma once
// Engine messages: one static record per message, put on the global list by a runtime static
// in table order. Ids are assigned once by MessageHandler::Initialize (byte-wise name order);
// until then, and for excluded messages forever, a record's id is -1. Main thread only.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

struct TypeRecord;

struct MessageIdentifier
{
    enum Options : uint32_t
    {
        kNoOptions = 0,
        kScriptMessage = 1,   // also delivered to script methods of the same name
        kExcludedMessage = 2, // never registered: its id stays -1
        kEnabledOnly = 4,     // not delivered to disabled script behaviours
    };

    const char* name;
    const char* scriptParameterClassName;
    int32_t messageID;
    const TypeRecord* parameterType;
    uint32_t options;
    // Resolved into parameterType when ids are assigned, once every class is registered.
    const char* parameterTypeName;
};

// The parameter block of a message: parameter type (or null), the value, and a word native
// senders leave at 0.
struct MessageData
{
    const TypeRecord* type = nullptr;
    intptr_t data = 0;
    intptr_t extra = 0;

    MessageData() = default;
    MessageData(const TypeRecord* parameterType, intptr_t value) : type(parameterType), data(value) {}

    template <typename T>
    void SetData(T value, const TypeRecord* parameterType)
    {
        type = parameterType;
        data = 0;
        if constexpr (std::is_pointer_v<T>)
            data = reinterpret_cast<intptr_t>(value);
        else
        {
            static_assert(sizeof(T) <= sizeof(intptr_t));
            std::memcpy(&data, &value, sizeof(T));
        }
    }
    template <typename T>
    T GetData() const
    {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<T>(data);
        else
        {
            T value;
            std::memcpy(&value, &data, sizeof(T));
            return value;
        }
    }
};

#define MESSAGE(identifier, name, parameterTypeName, scriptParameterClassName, options)                      \
    extern MessageIdentifier k##identifier;
#include "Runtime/Objects/MessageIdentifiers.inc"
#undef MESSAGE

inline constexpr int kMessageIdentifierCount = 71;

// The records in table order; empty before the runtime statics ran.
const dynamic_array<MessageIdentifier*>& GetMessageIdentifierList();

#pragma once
// The RapidJSON document type shared by the JSON transfers, its storage on the engine
// allocator, and the parse and write options: parsing is iterative (deep nesting in outside
// text costs heap, never stack) and both sides use the NaN and Infinity tokens, so a
// non-finite double never fails a write and reads back as written.
#include "Runtime/Serialization/Json/JsonAllocator.h"

#include <rapidjson/document.h>

using JsonPoolAllocator = rapidjson::MemoryPoolAllocator<JsonAllocator>;
using JsonDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JsonPoolAllocator, JsonAllocator>;
using JsonValue = JsonDocument::ValueType;

inline constexpr unsigned kJsonParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
inline constexpr unsigned kJsonParseInPlaceFlags = kJsonParseFlags | rapidjson::kParseInsituFlag;

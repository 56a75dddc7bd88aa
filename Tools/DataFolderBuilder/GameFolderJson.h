#pragma once
// The game folder's JSON texts, parsed into a tree that keeps where each value stood (line and
// column, both from 1), so that every error the builder reports names the spot in the user's file.
// The text is outside data: nesting is bounded, numbers are checked, and a parse error names its
// own position. Objects keep their members in the text's order; a member named twice is refused.
#include "Runtime/Core/Containers/String.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GameJsonPosition
{
    uint32_t line = 1;
    uint32_t column = 1;
};

struct GameJsonValue
{
    enum Kind : uint8_t
    {
        kNull,
        kBool,
        kNumber,
        kString,
        kArray,
        kObject,
    };
    struct Member;

    Kind kind = kNull;
    bool boolean = false;
    // Numbers: the value, and whether the text wrote an integer (no fraction or exponent).
    double number = 0.0;
    bool integer = false;
    core::string text; // strings (decoded) and numbers (as written)
    std::vector<GameJsonValue> elements;
    std::vector<Member> members;
    GameJsonPosition position;

    bool IsObject() const { return kind == kObject; }
    bool IsArray() const { return kind == kArray; }
    bool IsString() const { return kind == kString; }
    bool IsNumber() const { return kind == kNumber; }
    // The member's value, or null.
    const GameJsonValue* Find(const char* name) const;
    const Member* FindMember(const char* name) const;
};

struct GameJsonValue::Member
{
    core::string name;
    GameJsonPosition position; // of the name
    GameJsonValue value;
};

// The kind as messages name it ("a number", "an object", ...).
const char* GameJsonKindName(GameJsonValue::Kind kind);

// Nesting deeper than this is refused.
inline constexpr uint32_t kGameJsonMaxDepth = 64;

// Parses the whole text; false with "LINE:COLUMN: what" in error.
bool ParseGameJson(const char* text, size_t length, GameJsonValue& root, core::string& error);

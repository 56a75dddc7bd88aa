#pragma once
// The game folder's JSON texts, parsed into a tree that keeps where each value stood (line and
// column, both from 1), so that every error the builder reports names the spot in the user's file.
// A document's values are made in one arena, in runs of siblings, and freed with it: a scene of
// thousands of objects costs a few large allocations, not several per value.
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

class GameJsonArena;

// A run of a value's children, held by its document's arena.
template <typename T>
class GameJsonSpan
{
public:
    GameJsonSpan() = default;
    GameJsonSpan(T* data, uint32_t size) : m_Data(data), m_Size(size) {}
    T* begin() const { return m_Data; }
    T* end() const { return m_Data + m_Size; }
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    T& operator[](size_t index) const { return m_Data[index]; }
    T& front() const { return m_Data[0]; }
    T& back() const { return m_Data[m_Size - 1]; }

private:
    T* m_Data = nullptr;
    uint32_t m_Size = 0;
};

// A value of a parsed document. Its children live in the document's arena, which the root holds:
// a value is used while its root lives (copies share the arena; a copied child does not keep it).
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
    bool integer = false;
    double number = 0.0;
    core::string text; // strings (decoded) and numbers (as written)
    GameJsonSpan<GameJsonValue> elements;
    GameJsonSpan<Member> members;
    GameJsonPosition position;
    std::shared_ptr<GameJsonArena> arena; // the root's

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

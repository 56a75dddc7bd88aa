/*
 * Turns JSON text into a tree of values by recursive descent, straight from the bytes, with no
 * separate token stage. While a container is being read, its children collect in a scratch vector
 * kept for that depth; at the closing bracket the finished run of siblings moves into the arena
 * and the value gets a span over it, so children are stored before their parents. The first error
 * ends the parse and travels up as false, with its line and column in the message. The root owns
 * the arena, so the tree is readable while that root lives.
 */
#include "Tools/DataFolderBuilder/GameFolderJson.h"

#include "Runtime/Core/Utilities/Word.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

// Runs of sibling values and members, moved in once their container is parsed, destroyed with the
// arena; the memory comes in blocks that grow to a megabyte.
class GameJsonArena
{
public:
    GameJsonArena() = default;
    GameJsonArena(const GameJsonArena&) = delete;
    GameJsonArena& operator=(const GameJsonArena&) = delete;
    // The strings inside the values can own memory outside the blocks, so the destructors have to
    // run before the blocks are released. Going backwards ends containers before the children they
    // span, since children were taken first.
    ~GameJsonArena()
    {
        for (auto run = m_Runs.rbegin(); run != m_Runs.rend(); ++run)
        {
            if (run->members)
                Destroy(static_cast<GameJsonValue::Member*>(run->data), run->count);
            else
                Destroy(static_cast<GameJsonValue*>(run->data), run->count);
        }
        for (char* block : m_Blocks)
            ::operator delete(block);
    }

    // Moves the vector's contents into one contiguous run and records that run for the destructor.
    // An empty vector gives an empty span and records nothing. The vector is cleared but keeps its
    // capacity, which the next container at the same depth reuses.
    template <typename T>
    GameJsonSpan<T> Take(std::vector<T>& from)
    {
        if (from.empty())
            return {};
        T* run = static_cast<T*>(Allocate(sizeof(T) * from.size()));
        for (size_t i = 0; i < from.size(); ++i)
            new (run + i) T(std::move(from[i]));
        const uint32_t count = static_cast<uint32_t>(from.size());
        // A run is stored as a void pointer, so this flag is what later tells the destructor which
        // type to destroy.
        m_Runs.push_back({run, count, std::is_same_v<T, GameJsonValue::Member>});
        from.clear();
        return {run, count};
    }

private:
    template <typename T>
    static void Destroy(T* run, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
            run[i].~T();
    }
    // Hands out memory by moving a cursor through the current block. Sizes are rounded up so that
    // the next run starts aligned: with an alignment of 16, a request for 50 bytes takes 64.
    void* Allocate(size_t bytes)
    {
        constexpr size_t kAlignment = alignof(std::max_align_t);
        bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
        if (bytes > m_Left)
        {
            // The size doubles before it is used, so the first block is 64 KB, then 128 KB, up to
            // 1 MB. A request larger than the current block size gets a block of exactly its own
            // size. The rest of the previous block is given up.
            m_BlockSize = m_BlockSize < (1u << 20) ? m_BlockSize * 2 : m_BlockSize;
            const size_t size = bytes > m_BlockSize ? bytes : m_BlockSize;
            m_Blocks.push_back(static_cast<char*>(::operator new(size)));
            m_Cursor = m_Blocks.back();
            m_Left = size;
        }
        void* at = m_Cursor;
        m_Cursor += bytes;
        m_Left -= bytes;
        return at;
    }

    struct Run
    {
        void* data;
        uint32_t count;
        bool members;
    };
    std::vector<Run> m_Runs;
    std::vector<char*> m_Blocks;
    char* m_Cursor = nullptr;
    size_t m_Left = 0;
    size_t m_BlockSize = 32 * 1024;
};

namespace
{
class GameJsonParser
{
public:
    // The outer vectors get their full size here and are not resized, because ParseObject and
    // ParseArray hold a reference to their own slot while deeper calls fill later ones. Containers
    // run from depth 1 to kGameJsonMaxDepth, 64, which the 66 slots cover.
    GameJsonParser(const char* text, size_t length, GameJsonArena& arena)
        : m_At(text), m_End(text + length), m_Arena(arena), m_Values(kGameJsonMaxDepth + 2), m_Members(kGameJsonMaxDepth + 2)
    {
    }

    bool ParseDocument(GameJsonValue& root, core::string& error)
    {
        SkipSpace();
        if (!ParseValue(root, 0))
        {
            error = m_Error;
            return false;
        }
        SkipSpace();
        if (m_At != m_End)
        {
            Fail("unexpected text after the end of the document");
            error = m_Error;
            return false;
        }
        return true;
    }

private:
    // Keeps the first message and returns false, so a caller can return it directly. The position
    // reported is the current one; a caller that means another place sets m_Position first.
    bool Fail(const char* what)
    {
        if (m_Error.empty())
            m_Error = Format("%u:%u: %s", m_Position.line, m_Position.column, what);
        return false;
    }
    // Reads the current byte, so it must not be called at the end of the text. UTF-8 continuation
    // bytes leave the column alone: "é" is two bytes and moves it by one.
    void Advance()
    {
        if (*m_At == '\n')
        {
            ++m_Position.line;
            m_Position.column = 1;
        }
        else if ((static_cast<unsigned char>(*m_At) & 0xC0) != 0x80)
            ++m_Position.column; // a column per character, not per byte
        ++m_At;
    }
    void SkipSpace()
    {
        while (m_At != m_End && (*m_At == ' ' || *m_At == '\t' || *m_At == '\n' || *m_At == '\r'))
            Advance();
    }
    // The comparison comes before any advance, so a failure points at the word's first letter.
    // What follows the word is left to the caller: in "truex" the word passes and the 'x' is
    // refused afterwards.
    bool Literal(const char* word)
    {
        const size_t length = std::strlen(word);
        if (static_cast<size_t>(m_End - m_At) < length || std::memcmp(m_At, word, length) != 0)
            return Fail("invalid value");
        for (size_t i = 0; i < length; ++i)
            Advance();
        return true;
    }

    // Spaces must be skipped beforehand, so that the recorded position is the value's first
    // character. The value must be freshly made: "false" relies on the default boolean, "null" on
    // the default kind, and a string is appended to the text.
    bool ParseValue(GameJsonValue& value, uint32_t depth)
    {
        value.position = m_Position;
        if (m_At == m_End)
            return Fail("unexpected end of the text");
        switch (*m_At)
        {
        case '{': return ParseObject(value, depth + 1);
        case '[': return ParseArray(value, depth + 1);
        case '"':
            value.kind = GameJsonValue::kString;
            return ParseString(value.text);
        case 't':
            value.kind = GameJsonValue::kBool;
            value.boolean = true;
            return Literal("true");
        case 'f':
            value.kind = GameJsonValue::kBool;
            return Literal("false");
        case 'n': return Literal("null");
        default: return ParseNumber(value);
        }
    }

    bool ParseObject(GameJsonValue& value, uint32_t depth)
    {
        // Bounds both the recursion and the index into the scratch slots: 64 containers inside one
        // another pass, the 65th is refused at its opening bracket.
        if (depth > kGameJsonMaxDepth)
            return Fail("nesting too deep");
        value.kind = GameJsonValue::kObject;
        Advance();
        SkipSpace();
        if (m_At != m_End && *m_At == '}')
        {
            Advance();
            return true;
        }
        // The members of this object, parsed before they move into the arena together. Past a few
        // members the names are checked through a set, so a huge object costs no quadratic time.
        std::vector<GameJsonValue::Member>& members = m_Members[depth];
        members.clear();
        std::unordered_set<std::string_view> names;
        constexpr size_t kLinearNameCheck = 16;
        for (;;)
        {
            SkipSpace();
            if (m_At == m_End || *m_At != '"')
                return Fail("expected a member name in double quotes");
            // The reference below holds while the member's value is parsed, because nested
            // containers fill other slots. The next emplace_back may move the members and end it.
            members.emplace_back();
            GameJsonValue::Member& member = members.back();
            member.position = m_Position;
            if (!ParseString(member.name))
                return false;
            bool twice = false;
            // Up to 16 members, a new name is compared with those before it. The 17th puts the 16
            // earlier names into the set and then its own; from there on a name costs one lookup.
            if (members.size() <= kLinearNameCheck)
            {
                for (size_t i = 0; i + 1 < members.size() && !twice; ++i)
                    twice = members[i].name == member.name;
            }
            else
            {
                // The names are copied into the set's own storage: the members may move as they grow.
                if (names.empty())
                    for (size_t i = 0; i + 1 < members.size(); ++i)
                        names.insert(Keep(members[i].name));
                twice = names.count(std::string_view(member.name.data(), member.name.size())) != 0;
                if (!twice)
                    names.insert(Keep(member.name));
            }
            if (twice)
            {
                // Goes back to the name, so the message points at the second naming and not at the
                // text behind it.
                m_Position = member.position;
                return Fail(Format("the member '%s' is given twice", member.name.c_str()).c_str());
            }
            SkipSpace();
            if (m_At == m_End || *m_At != ':')
                return Fail("expected ':' after the member name");
            Advance();
            SkipSpace();
            if (!ParseValue(member.value, depth))
                return false;
            SkipSpace();
            // After a comma the loop asks for another name, so {"a": 1,} is refused at the brace.
            if (m_At != m_End && *m_At == ',')
            {
                Advance();
                continue;
            }
            if (m_At != m_End && *m_At == '}')
            {
                Advance();
                value.members = m_Arena.Take(members);
                return true;
            }
            return Fail("expected ',' or '}'");
        }
    }

    // A deque that grows at its end leaves its strings where they are, so the views in the set
    // stay valid. In a vector, the characters of a short string could move along with the string
    // object.
    std::string_view Keep(const core::string& name)
    {
        m_KeptNames.emplace_back(name.c_str(), name.size());
        return m_KeptNames.back();
    }

    bool ParseArray(GameJsonValue& value, uint32_t depth)
    {
        if (depth > kGameJsonMaxDepth)
            return Fail("nesting too deep");
        value.kind = GameJsonValue::kArray;
        Advance();
        SkipSpace();
        if (m_At != m_End && *m_At == ']')
        {
            Advance();
            return true;
        }
        // Nested arrays use deeper slots, so the element being parsed stays put during the call.
        // In "[1,]" the comma sends the loop to ']' as if it began a value, and ParseNumber
        // refuses it.
        std::vector<GameJsonValue>& elements = m_Values[depth];
        elements.clear();
        for (;;)
        {
            SkipSpace();
            elements.emplace_back();
            if (!ParseValue(elements.back(), depth))
                return false;
            SkipSpace();
            if (m_At != m_End && *m_At == ',')
            {
                Advance();
                continue;
            }
            if (m_At != m_End && *m_At == ']')
            {
                Advance();
                value.elements = m_Arena.Take(elements);
                return true;
            }
            return Fail("expected ',' or ']'");
        }
    }

    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // Takes exactly four digits, highest first: "00e9" gives 0xE9. A failure points at the digit
    // that was wrong.
    bool ParseHex4(uint32_t& code)
    {
        code = 0;
        for (int i = 0; i < 4; ++i)
        {
            if (m_At == m_End || HexDigit(*m_At) < 0)
                return Fail("invalid \\u escape");
            code = code * 16 + static_cast<uint32_t>(HexDigit(*m_At));
            Advance();
        }
        return true;
    }
    // Splits the code into groups of six bits behind a length prefix: 0xE9 becomes C3 A9, and
    // 0x20AC becomes E2 82 AC. ParseString refuses lone surrogates before they can get here.
    static void AppendUTF8(core::string& out, uint32_t code)
    {
        if (code < 0x80)
            out += static_cast<char>(code);
        else if (code < 0x800)
        {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else if (code < 0x10000)
        {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
        else
        {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // The caller has already seen the opening quote. Decoded text is appended, so out must start
    // empty. Bytes from 0x20 up, other than quote and backslash, are copied unchanged, which lets
    // UTF-8 text pass through.
    bool ParseString(core::string& out)
    {
        Advance(); // the opening quote
        for (;;)
        {
            if (m_At == m_End)
                return Fail("unterminated string");
            const char c = *m_At;
            if (c == '"')
            {
                Advance();
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return Fail("a control character in a string");
            if (c != '\\')
            {
                out += c;
                Advance();
                continue;
            }
            Advance();
            if (m_At == m_End)
                return Fail("unterminated string");
            const char escape = *m_At;
            Advance();
            switch (escape)
            {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
            {
                uint32_t code = 0;
                if (!ParseHex4(code))
                    return false;
                if (code >= 0xD800 && code < 0xDC00)
                {
                    uint32_t low = 0;
                    if (m_End - m_At < 2 || m_At[0] != '\\' || m_At[1] != 'u')
                        return Fail("a lone surrogate in a \\u escape");
                    Advance();
                    Advance();
                    if (!ParseHex4(low))
                        return false;
                    if (low < 0xDC00 || low > 0xDFFF)
                        return Fail("a lone surrogate in a \\u escape");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                else if (code >= 0xDC00 && code <= 0xDFFF)
                    return Fail("a lone surrogate in a \\u escape");
                AppendUTF8(out, code);
                break;
            }
            default: return Fail("invalid escape in a string");
            }
        }
    }

    // Checks the form first and then converts a copy, because strtod needs a terminator and the
    // source text comes with a length instead. Whatever begins no other kind of value ends up here
    // too, hence the general "invalid value".
    bool ParseNumber(GameJsonValue& value)
    {
        const char* start = m_At;
        bool integer = true;
        auto digits = [&] {
            const char* before = m_At;
            while (m_At != m_End && *m_At >= '0' && *m_At <= '9')
                Advance();
            return m_At != before;
        };
        if (m_At != m_End && *m_At == '-')
            Advance();
        if (!digits())
            return Fail("invalid value");
        if (m_At != m_End && *m_At == '.')
        {
            integer = false;
            Advance();
            if (!digits())
                return Fail("invalid number");
        }
        if (m_At != m_End && (*m_At == 'e' || *m_At == 'E'))
        {
            integer = false;
            Advance();
            if (m_At != m_End && (*m_At == '+' || *m_At == '-'))
                Advance();
            if (!digits())
                return Fail("invalid number");
        }
        value.kind = GameJsonValue::kNumber;
        value.text.assign(start, static_cast<size_t>(m_At - start));
        // "12" sets this, while "2.0" and "1e3" do not, although they are whole. It tells a reader
        // whether the digits in text can be converted directly.
        value.integer = integer;
        errno = 0;
        value.number = std::strtod(value.text.c_str(), nullptr);
        // strtod turns "1e999" into infinity, which is refused here.
        if (!std::isfinite(value.number))
            return Fail("a number out of range");
        return true;
    }

    const char* m_At;
    const char* m_End;
    GameJsonPosition m_Position;
    core::string m_Error;
    GameJsonArena& m_Arena;
    // Per depth, the container being parsed there.
    std::vector<std::vector<GameJsonValue>> m_Values;
    std::vector<std::vector<GameJsonValue::Member>> m_Members;
    std::deque<std::string> m_KeptNames;
};
} // namespace

// A linear search; the parser refuses repeated names, so the first match is the sole one. A value
// that is not an object has an empty span and gives null.
const GameJsonValue::Member* GameJsonValue::FindMember(const char* name) const
{
    for (const Member& member : members)
        if (member.name == name)
            return &member;
    return nullptr;
}

const GameJsonValue* GameJsonValue::Find(const char* name) const
{
    const Member* member = FindMember(name);
    return member != nullptr ? &member->value : nullptr;
}

const char* GameJsonKindName(GameJsonValue::Kind kind)
{
    switch (kind)
    {
    case GameJsonValue::kNull: return "null";
    case GameJsonValue::kBool: return "a boolean";
    case GameJsonValue::kNumber: return "a number";
    case GameJsonValue::kString: return "a string";
    case GameJsonValue::kArray: return "an array";
    case GameJsonValue::kObject: return "an object";
    }
    return "a value";
}

// Resetting the root first lets go of its earlier arena and restores the defaults ParseValue
// relies on. The arena pointer is set on the root alone; a child holding it would keep the arena
// alive from within. After a failure the root can be partly filled.
bool ParseGameJson(const char* text, size_t length, GameJsonValue& root, core::string& error)
{
    root = GameJsonValue();
    root.arena = std::make_shared<GameJsonArena>();
    GameJsonParser parser(text, length, *root.arena);
    return parser.ParseDocument(root, error);
}

// The JSON transfers over hand-written text and over their own output: parse errors, the
// conversions of every scalar kind, containers and nested records, former names, versions,
// the writer's layout, numbers, escaping and flags.
#include "Runtime/Core/Allocator/MemoryTestHooks.h"
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// One field "f" of type T, read or written with the given meta flags.
template <typename T>
struct One
{
    T f{};
    uint32_t meta = 0;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(f, "f", meta);
    }
};

// Owns the reader that Parse hands out. For refused text the reader is null and error holds the
// message, so a test has to check the pointer before it uses the reader.
struct ParsedReader
{
    explicit ParsedReader(const char* text, uint32_t flags = 0)
        : reader(JsonReadTransfer::Parse(text, flags, error))
    {
    }
    ~ParsedReader() { JsonReadTransfer::Destroy(reader); }
    // Declared before reader because members are initialised in declaration order: Parse writes
    // into error while reader is being initialised, so the string has to exist by then.
    core::string error;
    JsonReadTransfer* reader;
};

// Reads one JSON value into a T by wrapping it as the member f: 5 becomes {"f":5}. The initial
// value comes back if the read leaves the field alone, so the callers pass something other than
// the expected result, mostly 9, to tell a converted 0 from an untouched field.
template <typename T>
T ReadInto(const std::string& memberText, T initial, uint32_t meta = 0)
{
    const std::string text = "{\"f\":" + memberText + "}";
    ParsedReader parsed(text.c_str());
    EXPECT_NE(parsed.reader, nullptr) << text << ": " << parsed.error;
    One<T> value;
    value.f = initial;
    value.meta = meta;
    if (parsed.reader != nullptr)
        value.Transfer(*parsed.reader);
    return value.f;
}

template <typename T>
std::string Write(T& value, bool pretty = false, uint32_t flags = 0)
{
    JsonWriteTransfer writer(flags);
    value.Transfer(writer);
    core::string out;
    writer.OutputToString(out, pretty);
    // The constructor puts one entry on the flag stack and each Transfer pops what it pushed, so a
    // depth other than 1 means an unbalanced push.
    EXPECT_EQ(writer.GetMetaFlagDepth(), 1u);
    return std::string(out.c_str(), out.size());
}

template <typename T>
std::string WriteOne(T value, uint32_t meta = 0, uint32_t flags = 0)
{
    One<T> one;
    one.f = value;
    one.meta = meta;
    return Write(one, false, flags);
}
} // namespace

TEST(JsonReadTransfer, ParseRefusesBadTextWithTheKnownMessages)
{
    // The first two texts are valid JSON and are refused for the kind of their root; the others
    // fail in the parser, whose message follows the prefix. In {"a":[1 2]} the 2 stands where a
    // comma or a bracket has to come.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"[1,2]", "JSON must represent an object type."},
        {"5", "JSON must represent an object type."},
        {"", "JSON parse error: The document is empty."},
        {"{} x", "JSON parse error: The document root must not follow by other values."},
        {"{\"a\":}", "JSON parse error: Invalid value."},
        {"{\"a\" 1}", "JSON parse error: Missing a colon after a name of object member."},
        {"{\"a\":1 \"b\":2}", "JSON parse error: Missing a comma or '}' after an object member."},
        {"{\"a\":[1 2]}", "JSON parse error: Missing a comma or ']' after an array element."},
        {"{\"a\":\"\\x\"}", "JSON parse error: Invalid escape character in string."},
        {"{\"a\":\"abc", "JSON parse error: Missing a closing quotation mark in string."},
        {"{\"a\":1.}", "JSON parse error: Miss fraction part in number."},
    };
    for (const auto& c : cases)
    {
        ParsedReader parsed(c.text);
        EXPECT_EQ(parsed.reader, nullptr) << c.text;
        EXPECT_EQ(std::string(parsed.error.c_str()), c.error) << c.text;
    }
    EXPECT_STREQ(JsonReadTransfer::GetParseErrorMessage(0), "No error.");
    EXPECT_STREQ(JsonReadTransfer::GetParseErrorMessage(18), "Unknown error.");
}

TEST(JsonReadTransfer, DeeplyNestedTextParsesWithoutRecursion)
{
    std::string deep = "{\"a\":";
    deep += std::string(100000, '[');
    deep += std::string(100000, ']');
    deep += "}";
    ParsedReader parsed(deep.c_str());
    ASSERT_NE(parsed.reader, nullptr) << parsed.error;
    // In the broken text the closing brace arrives where the innermost array still expects a value
    // or its own bracket, so the parser calls it an invalid value instead of a missing bracket.
    std::string broken = "{\"a\":" + std::string(100000, '[') + "}";
    ParsedReader refused(broken.c_str());
    EXPECT_EQ(std::string(refused.error.c_str()), "JSON parse error: Invalid value.");
}

TEST(JsonReadTransfer, EmptyObjectChangesNothingAndAbsentMembersKeepValues)
{
    One<int> value;
    value.f = 7;
    ParsedReader parsed("{}");
    ASSERT_NE(parsed.reader, nullptr);
    value.Transfer(*parsed.reader);
    EXPECT_EQ(value.f, 7);
    // The 7 above stays because absence is no error; this flag is how a caller tells a missing
    // member from one that was read.
    EXPECT_FALSE(parsed.reader->DidReadLastField());
    EXPECT_EQ(ReadInto<int>("5", 1), 5);
}

TEST(JsonReadTransfer, ConvertsEveryJsonKindIntoIntegers)
{
    EXPECT_EQ(ReadInto<int>("3.9", 9), 3);
    EXPECT_EQ(ReadInto<int>("-3.9", 9), -3);
    // A bool, null or object still counts as a value for the member: it stores 0 over the initial
    // 9 instead of leaving the field alone.
    EXPECT_EQ(ReadInto<int>("true", 9), 0);
    EXPECT_EQ(ReadInto<int>("null", 9), 0);
    EXPECT_EQ(ReadInto<int>("{}", 9), 0);
    EXPECT_EQ(ReadInto<int>("\"12abc\"", 9), 12);
    // Too large for a signed 32-bit integer, the number wraps: 3000000000 - 4294967296 =
    // -1294967296.
    EXPECT_EQ(ReadInto<int>("3000000000", 9), -1294967296);
    EXPECT_EQ(ReadInto<int>("1e300", 9), -1); // saturated to 64 bits, then cut
    // Narrow types keep the low bits: 300 - 256 = 44, -1 + 256 = 255, 200 - 256 = -56 and 70000 -
    // 65536 = 4464.
    EXPECT_EQ(ReadInto<uint8_t>("300", 9), 44);
    EXPECT_EQ(ReadInto<uint8_t>("-1", 9), 255);
    EXPECT_EQ(ReadInto<int8_t>("200", 9), -56);
    EXPECT_EQ(ReadInto<uint16_t>("70000", 9), 4464);
    EXPECT_EQ(ReadInto<unsigned>("4294967295", 9), 4294967295u);
    // Without the flag a byte treats true as the int above does and becomes 0. The flag turns true
    // into 1 and false into 0, and leaves a number such as 7 as it is.
    EXPECT_EQ(ReadInto<uint8_t>("true", 9), 0);
    EXPECT_EQ(ReadInto<uint8_t>("true", 9, kJsonMetaFlagBoolAsByte), 1);
    EXPECT_EQ(ReadInto<uint8_t>("false", 9, kJsonMetaFlagBoolAsByte), 0);
    EXPECT_EQ(ReadInto<uint8_t>("7", 9, kJsonMetaFlagBoolAsByte), 7);
}

TEST(JsonReadTransfer, ConvertsIntoBoolsRealsAndStrings)
{
    EXPECT_TRUE(ReadInto<bool>("\"TRUE\"", false));
    EXPECT_FALSE(ReadInto<bool>("\"yes\"", true));
    // 0.5 is true, so the number is tested as a real: cut to an integer first, it would be 0 and
    // false.
    EXPECT_TRUE(ReadInto<bool>("0.5", false));
    EXPECT_FALSE(ReadInto<bool>("null", true));
    // Text and number part ways on exponents: the scan of the string stops at the e and gives 1,
    // while the JSON number 1e5 is 100000.
    EXPECT_EQ(ReadInto<float>("\"1e5\"", 9), 1.0f);
    EXPECT_EQ(ReadInto<float>("1e5", 9), 100000.0f);
    EXPECT_EQ(ReadInto<double>("\"-2.5\"", 9), -2.5);
    EXPECT_EQ(ReadInto<double>("false", 9), 0.0);
    EXPECT_TRUE(std::isnan(ReadInto<double>("NaN", 9)));
    EXPECT_EQ(ReadInto<double>("-Infinity", 9), -std::numeric_limits<double>::infinity());
    // Reals turn into text with six decimals, integers into plain digits up to the full unsigned
    // 64-bit range. Null and an array replace the old text with an empty string. The comparison
    // goes through c_str, so it sees the last text up to its embedded zero.
    const struct
    {
        const char* json;
        const char* text;
    } strings[] = {
        {"7", "7"},
        {"1.5", "1.500000"},
        {"false", "false"},
        {"null", ""},
        {"[1]", ""},
        {"4294967295", "4294967295"},
        {"-5000000000", "-5000000000"},
        {"18446744073709551615", "18446744073709551615"},
        {"\"a\\u0000b\"", "a"},
    };
    for (const auto& s : strings)
        EXPECT_EQ(std::string(ReadInto<core::string>(s.json, "old").c_str()), s.text) << s.json;
}

TEST(JsonReadTransfer, Reads64BitIntegersAndTheirHexForm)
{
    EXPECT_EQ(ReadInto<int64_t>("-5000000000", 9), -5000000000);
    EXPECT_EQ(ReadInto<uint64_t>("18446744073709551615", 9), UINT64_MAX);
    EXPECT_EQ(ReadInto<int64_t>("2.5", 9), 2);
    // Unlike an int, which parses text, a 64-bit integer reads this string as 0 when the hex flag
    // is not set.
    EXPECT_EQ(ReadInto<int64_t>("\"12\"", 9), 0);
    EXPECT_EQ(ReadInto<int64_t>("\"0100000000000000\"", 9, kJsonMetaFlagHex64), 1);
    // Sixteen digits are used and the text after them is ignored; fewer digits, a character that
    // is not hex, or a plain number in place of the string give 0.
    EXPECT_EQ(ReadInto<uint64_t>("\"FFFFFFFFFFFFFFFFxyz\"", 9, kJsonMetaFlagHex64), UINT64_MAX);
    EXPECT_EQ(ReadInto<int64_t>("\"01\"", 9, kJsonMetaFlagHex64), 0);
    EXPECT_EQ(ReadInto<int64_t>("\"010000000000000g\"", 9, kJsonMetaFlagHex64), 0);
    EXPECT_EQ(ReadInto<int64_t>("1", 9, kJsonMetaFlagHex64), 0);
}

namespace
{
struct Inner
{
    int a = 1;
    float b = 2;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
    }
};

struct Outer
{
    Inner inner;
    dynamic_array<int> numbers{kMemTempAlloc};
    std::vector<core::string> names;
    std::vector<Inner> inners;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(inner, "inner");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(names, "names");
        transfer.Transfer(inners, "inners");
    }
};

// Starts from value, so a test can pass a filled record and see what the text leaves in place. The
// frame depth has to be back at the root's 1 once Transfer returns.
Outer Read(const char* text, Outer value = Outer())
{
    ParsedReader parsed(text);
    EXPECT_NE(parsed.reader, nullptr) << parsed.error;
    if (parsed.reader != nullptr)
    {
        value.Transfer(*parsed.reader);
        EXPECT_EQ(parsed.reader->GetFrameDepth(), 1u);
    }
    return value;
}
} // namespace

TEST(JsonReadTransfer, ReadsContainersAndNestedRecords)
{
    const Outer read = Read(R"({"inner":{"a":5,"b":"0.5"},"numbers":[1,2.7,"3"],"names":["x",1,null],)"
                            R"("inners":[{"a":9},5,{"b":4}]})");
    EXPECT_EQ(read.inner.a, 5);
    EXPECT_EQ(read.inner.b, 0.5f);
    ASSERT_EQ(read.numbers.size(), 3u);
    EXPECT_EQ(read.numbers[1], 2);
    EXPECT_EQ(read.numbers[2], 3);
    ASSERT_EQ(read.names.size(), 3u);
    EXPECT_EQ(read.names[1], "1");
    EXPECT_EQ(read.names[2], "");
    ASSERT_EQ(read.inners.size(), 3u);
    EXPECT_EQ(read.inners[0].a, 9);
    EXPECT_EQ(read.inners[0].b, 2.0f);
    EXPECT_EQ(read.inners[1].a, 1); // not an object: stays default
    EXPECT_EQ(read.inners[2].b, 4.0f);
}

// Null and a wrong kind differ: null empties a container, while a number leaves the old elements
// in place and is reported.
TEST(JsonReadTransfer, ContainerOfTheWrongKindIsKeptAndReported)
{
    Outer value;
    value.numbers.push_back(4);
    value.names.push_back("kept");
    {
        const Outer fromNull = Read(R"({"numbers":null,"names":null})", value);
        EXPECT_EQ(fromNull.numbers.size(), 0u);
        EXPECT_EQ(fromNull.names.size(), 0u);
    }
    // Capturing starts after the null case, so the counts below cover the second read alone. Two
    // of its members have the wrong kind, numbers and inner, yet one message is expected in total.
    LogCapture log;
    const Outer fromNumber = Read(R"({"numbers":5,"inner":5})", value);
    ASSERT_EQ(fromNumber.numbers.size(), 1u);
    EXPECT_EQ(fromNumber.numbers[0], 4);
    EXPECT_EQ(fromNumber.inner.a, 1);
    EXPECT_EQ(fromNumber.inner.b, 2.0f);
    EXPECT_EQ(log.CountContaining("Unexpected node type."), 1u);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(JsonReadTransfer, MemberNamesAreExactAndTheFirstOfTwoWins)
{
    EXPECT_EQ(Read(R"({"inner":{"A":5}})").inner.a, 1);
    // The writer can produce a name twice, as Twice below shows; the reader then takes the first.
    EXPECT_EQ(Read(R"({"inner":{"a":5,"a":6}})").inner.a, 5);
}

namespace
{
// GetTypeString supplies the type name under which the former name is registered below; the two
// strings have to match for the old member to be found.
struct Renamed
{
    int current = 0;
    static constexpr const char* GetTypeString() { return "JsonRenamedProbe"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(current, "current");
    }
};
struct HoldsRenamed
{
    Renamed r;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(r, "r");
    }
};
} // namespace

TEST(JsonReadTransfer, FormerNameIsUsedOnlyWhenTheNewNameIsAbsent)
{
    // The registry may exist already, so the test creates it only if there is none and cleans it
    // up only if it made it.
    const bool made = GetRenamedFieldRegistry() == nullptr;
    if (made)
        InitializeRenamedFieldRegistry();
    RegisterRenamedField("JsonRenamedProbe", "old", "current");
    // The new name wins in either order of the members. In the last case old sits beside r instead
    // of inside it, so the rename, which belongs to the record's type, does not apply and current
    // stays 0.
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {R"({"r":{"old":3}})", 3},
        {R"({"r":{"old":3,"current":4}})", 4},
        {R"({"r":{"current":4,"old":3}})", 4},
        {R"({"old":3})", 0},
    };
    for (const auto& c : cases)
    {
        HoldsRenamed value;
        ParsedReader parsed(c.text);
        ASSERT_NE(parsed.reader, nullptr);
        value.Transfer(*parsed.reader);
        EXPECT_EQ(value.r.current, c.expected) << c.text;
    }
    if (made)
        CleanupRenamedFieldRegistry();
}

namespace
{
struct VersionProbe
{
    int version = -5;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        version = transfer.GetSerializedVersion();
    }
};
struct HoldsProbe
{
    VersionProbe p;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(p, "p");
    }
};
} // namespace

TEST(JsonReadTransfer, SerializedVersionCountsOnlyIntegers)
{
    const struct
    {
        const char* text;
        int expected;
    } cases[] = {
        {R"({"p":{"serializedVersion":1}})", 1},
        {R"({"p":{"serializedVersion":3}})", 3},
        {R"({"p":{}})", 1},
    };
    for (const auto& c : cases)
    {
        HoldsProbe value;
        ParsedReader parsed(c.text);
        value.Transfer(*parsed.reader);
        EXPECT_EQ(value.p.version, c.expected) << c.text;
    }
    // Text is not an integer: "1" gives a version other than 1, unlike both a stored 1 and an
    // absent member.
    HoldsProbe text;
    ParsedReader parsed(R"({"p":{"serializedVersion":"1"}})");
    text.Transfer(*parsed.reader);
    EXPECT_NE(text.p.version, 1);
}

// The constructor accepts text that Parse would refuse with a null reader: the object exists,
// carries a nonzero error code, and the read leaves the field alone.
TEST(JsonReadTransfer, DirectReaderOverBadTextReadsNothing)
{
    JsonReadTransfer reader("{\"f\": 1", 0, kMemTempAlloc);
    EXPECT_EQ(reader.GetParseErrorCode(), 6);
    One<int> value;
    value.f = 3;
    value.Transfer(reader);
    EXPECT_EQ(value.f, 3);
}

TEST(JsonReadTransfer, UnnamedReadsWalkAnArrayAndStopAtItsEnd)
{
    // An array root is allowed here, though Parse insists on an object. With a null name each read
    // takes the next element; the third finds none and leaves -1.
    JsonReadTransfer reader("[10, 20]", 0, kMemTempAlloc);
    int values[3] = {-1, -1, -1};
    for (int& v : values)
        reader.Transfer(v, nullptr);
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(values[1], 20);
    EXPECT_EQ(values[2], -1);
}

// Skipping takes both the reader's flag and the field's: with the mark alone, as in the ReadInto
// call, the field is read as usual.
TEST(JsonReadTransfer, SkippableFieldsAreIgnoredUnderTheSkipFlag)
{
    ParsedReader skipping("{\"f\":5}", kJsonSkipFlaggedFields);
    One<int> value;
    value.meta = kJsonMetaFlagSkippable;
    value.Transfer(*skipping.reader);
    EXPECT_EQ(value.f, 0);
    EXPECT_EQ(ReadInto<int>("5", 0, kJsonMetaFlagSkippable), 5);
}

namespace
{
struct Point
{
    Vector2f v;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v");
    }
};
struct Empty
{
    template <typename TransferFunction>
    void Transfer(TransferFunction&)
    {
    }
};
struct EmptyHolder
{
    dynamic_array<int> list{kMemTempAlloc};
    Empty record;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(list, "list");
        transfer.Transfer(record, "record");
    }
};
} // namespace

TEST(JsonWriteTransfer, CompactAndPrettyLayout)
{
    Point point;
    point.v = Vector2f(1.0f, 0.5f);
    EXPECT_EQ(Write(point), R"({"v":{"x":1.0,"y":0.5}})");
    EXPECT_EQ(Write(point, true), "{\n    \"v\": {\n        \"x\": 1.0,\n        \"y\": 0.5\n    }\n}");
    // An empty container and an empty record differ in the text: a node starts as an object, and
    // TransferArray turns the container's into an array. Neither gets a line break inside when
    // pretty-printed.
    EmptyHolder empty;
    EXPECT_EQ(Write(empty), R"({"list":[],"record":{}})");
    EXPECT_EQ(Write(empty, true), "{\n    \"list\": [],\n    \"record\": {}\n}");
    Empty nothing;
    EXPECT_EQ(Write(nothing), "{}");
}

TEST(JsonWriteTransfer, NumbersInTheirShortestForm)
{
    // A float is widened to double before it is rendered, so the text is the shortest one for the
    // double equal to 0.1f, which is not the double 0.1.
    EXPECT_EQ(WriteOne(0.1f), R"({"f":0.10000000149011612})");
    EXPECT_EQ(WriteOne(0.1), R"({"f":0.1})");
    EXPECT_EQ(WriteOne(0.0f), R"({"f":0.0})");
    EXPECT_EQ(WriteOne(0.0), R"({"f":0.0})");
    EXPECT_EQ(WriteOne(0), R"({"f":0})");
    EXPECT_EQ(WriteOne(uint32_t(4294967295u)), R"({"f":4294967295})");
    EXPECT_EQ(WriteOne(int8_t(-5)), R"({"f":-5})");
    EXPECT_EQ(WriteOne(int64_t(-5000000000)), R"({"f":-5000000000})");
    EXPECT_EQ(WriteOne(true), R"({"f":true})");
    // Under the flag a nonzero byte is written as true, so a 2 would come back as 1.
    EXPECT_EQ(WriteOne(uint8_t(2), kJsonMetaFlagBoolAsByte), R"({"f":true})");
    EXPECT_EQ(WriteOne(uint8_t(0), kJsonMetaFlagBoolAsByte), R"({"f":false})");
}

TEST(JsonWriteTransfer, NonFiniteDoublesWriteTokensThatReadBack)
{
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double v : values)
    {
        One<double> one;
        one.f = v;
        const std::string text = Write(one);
        // Cuts the value out of {"f":NaN}: the five characters in front and the closing brace go,
        // 9 - 6 = 3 remain, and ReadInto wraps them again. NaN equals nothing, itself included,
        // hence the second half of the condition.
        EXPECT_EQ(ReadInto<double>(text.substr(5, text.size() - 6), 0) == v || std::isnan(v), true) << text;
        ParsedReader parsed(text.c_str());
        ASSERT_NE(parsed.reader, nullptr) << text;
        One<double> back;
        back.Transfer(*parsed.reader);
        if (std::isnan(v))
            EXPECT_TRUE(std::isnan(back.f));
        else
            EXPECT_EQ(back.f, v);
    }
}

TEST(JsonWriteTransfer, EscapesStringsAsJsonRequires)
{
    const struct
    {
        core::string value;
        const char* json;
    } cases[] = {
        {"\t\"\xC3\xA9", R"({"f":"\t\"é"})"},
        {"\x01", R"({"f":"\u0001"})"},
        {"a/b\\", R"({"f":"a/b\\"})"},
        {"\b\f\n\r\x1f", R"({"f":"\b\f\n\r\u001F"})"},
        {core::string("ab\0cd", 5), R"({"f":"ab"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteOne(c.value), c.json);
}

TEST(JsonWriteTransfer, HexForm64BitIntegersRoundTrip)
{
    // The digits follow the bytes as they lie in memory, low byte first, so 1 begins with 01.
    const std::string text = WriteOne(int64_t(1), kJsonMetaFlagHex64);
    EXPECT_EQ(text, R"({"f":"0100000000000000"})");
    ParsedReader parsed(text.c_str());
    One<int64_t> back;
    back.meta = kJsonMetaFlagHex64;
    back.Transfer(*parsed.reader);
    EXPECT_EQ(back.f, 1);
}

namespace
{
struct Twice
{
    int a = 1, b = 2;
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "x");
        transfer.Transfer(b, "x");
        transfer.Transfer(a, "hidden", kJsonMetaFlagSkippable);
    }
};
} // namespace

TEST(JsonWriteTransfer, DuplicateNamesAndSkippableFields)
{
    Twice twice;
    EXPECT_EQ(Write(twice), R"({"x":1,"x":2,"hidden":1})");
    EXPECT_EQ(Write(twice, false, kJsonSkipFlaggedFields), R"({"x":1,"x":2})");
}

TEST(JsonWriteTransfer, ValueUnderAScalarParentIsDroppedAndReported)
{
    JsonWriteTransfer writer;
    JsonValue scalar(5);
    JsonValue value(7);
    LogCapture log;
    // A number cannot hold members, so AddMember sets the value to null itself, the state
    // RapidJSON leaves a moved value in; the parent keeps its 5.
    writer.AddMember(scalar, "x", value);
    EXPECT_EQ(log.CountContaining("Unexpected node type."), 1u);
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(scalar.GetInt(), 5);
}

TEST(JsonTransfers, RecordsRoundTripThroughText)
{
    Outer value;
    value.inner.a = -4;
    value.inner.b = 0.25f;
    value.numbers.push_back(3);
    value.numbers.push_back(-2);
    value.names = {"one", "t\"wo"};
    value.inners.resize(2);
    value.inners[1].a = 11;
    for (bool pretty : {false, true})
    {
        const std::string text = Write(value, pretty);
        const Outer back = Read(text.c_str());
        EXPECT_EQ(back.inner.a, -4);
        EXPECT_EQ(back.inner.b, 0.25f);
        ASSERT_EQ(back.numbers.size(), 2u);
        EXPECT_EQ(back.numbers[1], -2);
        EXPECT_EQ(back.names, value.names);
        ASSERT_EQ(back.inners.size(), 2u);
        EXPECT_EQ(back.inners[1].a, 11);
    }
}

TEST(JsonTransfers, ContainerMetaFlagsApplyToEveryElement)
{
    One<dynamic_array<uint64_t>> hexes;
    hexes.f = dynamic_array<uint64_t>(kMemTempAlloc);
    hexes.f.push_back(1);
    hexes.f.push_back(0x0123456789abcdefull);
    // The elements are transferred without flags of their own; they get the container's because
    // Transfer joins its flags with the top of the stack.
    hexes.meta = kJsonMetaFlagHex64;
    const std::string text = Write(hexes);
    EXPECT_EQ(text, R"({"f":["0100000000000000","efcdab8967452301"]})");
    ParsedReader parsed(text.c_str());
    One<dynamic_array<uint64_t>> back;
    back.f = dynamic_array<uint64_t>(kMemTempAlloc);
    back.meta = kJsonMetaFlagHex64;
    back.Transfer(*parsed.reader);
    ASSERT_EQ(back.f.size(), 2u);
    EXPECT_EQ(back.f[1], 0x0123456789abcdefull);

    One<dynamic_array<uint8_t>> flags;
    flags.f = dynamic_array<uint8_t>(kMemTempAlloc);
    flags.meta = kJsonMetaFlagBoolAsByte;
    ParsedReader bools(R"({"f":[true,false,3]})");
    flags.Transfer(*bools.reader);
    ASSERT_EQ(flags.f.size(), 3u);
    EXPECT_EQ(flags.f[0], 1);
    EXPECT_EQ(flags.f[1], 0);
    EXPECT_EQ(flags.f[2], 3);
    EXPECT_EQ(Write(flags), R"({"f":[true,false,true]})");
}

namespace
{
struct LabelTally
{
    size_t tempAllocations = 0;
    size_t otherAllocationsFromJson = 0;
    size_t frees = 0;
};
// Allocations under other labels count only when their source file name contains Json, so those
// made elsewhere do not fail the test; an allocation under another label without a file name is
// passed over.
void CountLabels(void* userData, const MemoryTestEvent& event)
{
    LabelTally& tally = *static_cast<LabelTally*>(userData);
    if (event.kind == MemoryTestEvent::kFree)
        ++tally.frees;
    else if (event.label == kMemTempAlloc)
        ++tally.tempAllocations;
    else if (event.file != nullptr && std::string(event.file).find("Json") != std::string::npos)
        ++tally.otherAllocationsFromJson;
}
} // namespace

TEST(JsonTransfers, DocumentsLiveInTempAllocMemory)
{
    LabelTally tally;
    const MemoryTestObserver previous = SetMemoryTestObserver(&CountLabels, &tally);
    {
        Outer value;
        ParsedReader parsed(R"({"inner":{"a":5},"names":["a","b"],"numbers":[1,2,3]})");
        value.Transfer(*parsed.reader);
        JsonWriteTransfer writer;
        value.Transfer(writer);
        core::string out;
        writer.OutputToString(out, true);
    }
    // The previous observer goes back once the inner block has destroyed the reader and the
    // writer, so their frees are seen too.
    SetMemoryTestObserver(previous, nullptr);
    EXPECT_GT(tally.tempAllocations, 3u);
    EXPECT_EQ(tally.otherAllocationsFromJson, 0u);
}

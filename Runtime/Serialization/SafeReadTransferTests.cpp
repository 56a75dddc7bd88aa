#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Objects/Scripting/ScriptingSerialization.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/ConversionRegistry.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/Serialization/SerializationTestSupport.h"
#include "Runtime/Serialization/TypeTreeTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <tuple>

namespace
{
constexpr char kCorruptedSafeReadTransfer[] = "is corrupted! Remove it and launch nimbo again!";

class SafeReadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        if (GetConversionRegistry()->GetCount() == 0)
            RegisterAllowedConversions();
    }
};

// OneSafeReadTransfer field "v" of any type, under the struct type name given.
template <typename V>
struct OneSafeReadTransfer
{
    V v;
    static const char* GetTypeString() { return "One"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

template <typename Stored, typename Requested>
Requested ReadAs(Stored stored, Requested initial)
{
    OneSafeReadTransfer<Stored> old{stored};
    StoredForm form;
    MakeStoredForm(old, form);
    OneSafeReadTransfer<Requested> read{initial};
    EXPECT_TRUE(SafeReadStoredForm(form, read));
    return read.v;
}

TEST_F(SafeReadTest, StoredTypesAreConvertedOrLeftAlone)
{
    EXPECT_EQ((ReadAs<int32_t, float>(7, 0.5f)), 7.0f);
    EXPECT_EQ((ReadAs<float, int32_t>(2.5f, 42)), 42); // no conversion registered: unchanged
    EXPECT_EQ((ReadAs<float, double>(0.25f, 0.0)), 0.25);
    EXPECT_EQ((ReadAs<double, float>(1.5, 0.0f)), 1.5f);
    EXPECT_EQ((ReadAs<int8_t, int32_t>(-1, 0)), -1);                      // sign-extended
    EXPECT_EQ((ReadAs<uint8_t, int16_t>(0xFF, 0)), 0xFF);                 // zero-extended
    EXPECT_EQ((ReadAs<int16_t, uint64_t>(-2, 0)), 0xFFFFFFFFFFFFFFFEull); // sign-extended
    EXPECT_EQ((ReadAs<uint16_t, int32_t>(0xFFFF, 0)), 0xFFFF);            // zero-extended
    EXPECT_EQ((ReadAs<int32_t, uint64_t>(-1, 0)), 0xFFFFFFFFFFFFFFFFull); // sign-extended
    EXPECT_EQ((ReadAs<uint32_t, int64_t>(0xFFFFFFFFu, 0)), 0xFFFFFFFFll); // zero-extended
    EXPECT_EQ((ReadAs<uint64_t, uint16_t>(0x100000003ull, 0)), 3);        // low bits
    EXPECT_EQ((ReadAs<uint64_t, int32_t>(0x1FFFFFFFEull, 0)), -2);        // low bits
    EXPECT_EQ((ReadAs<uint64_t, bool>(0x100000000ull, false)), true);     // != 0
    EXPECT_EQ((ReadAs<bool, int32_t>(true, 5)), 1);
    EXPECT_EQ((ReadAs<int16_t, bool>(0, true)), false);
    EXPECT_EQ((ReadAs<int64_t, int32_t>(5, 9)), 9); // nothing stored as SInt64 converts
    EXPECT_EQ((ReadAs<int32_t, core::string>(5, core::string("kept"))), "kept");
}

TEST_F(SafeReadTest, ConversionsApplyOnlyWhileRegistered)
{
    CleanupAllowedConversions();
    EXPECT_EQ(GetConversionRegistry()->GetCount(), 0u);
    EXPECT_EQ((ReadAs<int32_t, float>(7, 0.5f)), 0.5f);
    RegisterAllowedConversions();
    EXPECT_EQ(GetConversionRegistry()->GetCount(), 79u);
    EXPECT_EQ((ReadAs<int32_t, float>(7, 0.5f)), 7.0f);
}

// A field read as a persistent type pointer.
struct TypeField
{
    const TypeRecord* type = reinterpret_cast<const TypeRecord*>(1);
    static const char* GetTypeString() { return "One"; }
    void Transfer(SafeReadTransfer& transfer)
    {
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        const int result = transfer.BeginTransfer("v", "Type*", &conversion, false);
        if (result == SafeReadTransfer::kFieldAbsent)
            return;
        EXPECT_EQ(result, SafeReadTransfer::kFieldNeedsConversion);
        if (conversion != nullptr)
            conversion(&type, transfer);
        transfer.EndTransfer();
    }
};

template <typename Stored>
const TypeRecord* ReadTypeRecord(Stored stored)
{
    OneSafeReadTransfer<Stored> old{stored};
    StoredForm form;
    MakeStoredForm(old, form);
    TypeField read;
    SafeReadStoredForm(form, read);
    return read.type;
}

TEST_F(SafeReadTest, StoredTypeIDsBecomeTypeRecords)
{
    EXPECT_EQ((ReadTypeRecord<uint16_t>(0xFFFF)), nullptr);
    EXPECT_EQ((ReadTypeRecord<int32_t>(-1)), nullptr);
    const TypeRecord* placeholder = ReadTypeRecord<int16_t>(-2);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_STREQ(placeholder->className, "[UNREGISTERED]");
    EXPECT_EQ(placeholder, GetUnregisteredTypeRecord(-2));
    EXPECT_EQ((ReadTypeRecord<uint32_t>(4)), FindTypeByPersistentID(4));
    EXPECT_EQ((ReadTypeRecord<uint16_t>(0xFFFE)), GetUnregisteredTypeRecord(0xFFFE));
}

struct Nested
{
    int16_t a = 0;
    core::string b;
    static const char* GetTypeString() { return "Nested"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b", kMetaFlagAlignBytes);
    }
    bool operator==(const Nested& o) const { return a == o.a && b == o.b; }
};

// A fixed-size record element.
struct Pod
{
    int16_t a;
    Vector2f v;
    static const char* GetTypeString() { return "Pod"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(v, "v");
    }
    bool operator==(const Pod& o) const { return a == o.a && v.x == o.v.x && v.y == o.v.y; }
};

// Every kind of field; Reversed visits them backwards.
template <bool Reversed>
struct Everything
{
    int32_t count = 0;
    uint8_t flag = 0;
    core::string name;
    dynamic_array<int32_t> ints{kMemSerialization};
    Vector3f position{0, 0, 0};
    dynamic_array<Vector2f> points{kMemSerialization};
    PPtr<Object> target;
    Nested nested;
    dynamic_array<Pod> items{kMemSerialization};
    bool enabled = false;
    uint64_t big = 0;

    static const char* GetTypeString() { return "Everything"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        auto fields = [&](int i)
        {
            switch (i)
            {
            case 0:
                transfer.Transfer(count, "m_Count");
                break;
            case 1:
                transfer.Transfer(flag, "m_Flag", kMetaFlagAlignBytes);
                break;
            case 2:
                transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
                break;
            case 3:
                transfer.Transfer(ints, "m_Ints");
                break;
            case 4:
                transfer.Transfer(position, "m_Position");
                break;
            case 5:
                transfer.Transfer(points, "m_Points");
                break;
            case 6:
                transfer.Transfer(target, "m_Target");
                break;
            case 7:
                transfer.Transfer(nested, "m_Nested");
                break;
            case 8:
                transfer.Transfer(items, "m_Items");
                break;
            case 9:
                transfer.Transfer(enabled, "m_Enabled");
                break;
            case 10:
                transfer.Transfer(big, "m_Big");
                break;
            }
        };
        for (int i = 0; i < 11; ++i)
            fields(Reversed ? 10 - i : i);
    }
};

template <bool A, bool B>
void ExpectSame(const Everything<A>& a, const Everything<B>& b)
{
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(std::vector<int32_t>(a.ints.begin(), a.ints.end()),
              std::vector<int32_t>(b.ints.begin(), b.ints.end()));
    EXPECT_EQ(a.position.z, b.position.z);
    ASSERT_EQ(a.points.size(), b.points.size());
    for (size_t i = 0; i < a.points.size(); ++i)
        EXPECT_EQ(a.points[i].y, b.points[i].y);
    EXPECT_EQ(a.target.GetInstanceID(), b.target.GetInstanceID());
    EXPECT_TRUE(a.nested == b.nested);
    ASSERT_EQ(a.items.size(), b.items.size());
    for (size_t i = 0; i < a.items.size(); ++i)
        EXPECT_TRUE(a.items[i] == b.items[i]) << i;
    EXPECT_EQ(a.enabled, b.enabled);
    EXPECT_EQ(a.big, b.big);
}

Everything<false> MakeEverything()
{
    Everything<false> e;
    e.count = -7;
    e.flag = 3;
    e.name = "hello";
    for (int32_t i : {5, 6, 7})
        e.ints.push_back(i);
    e.position = Vector3f(1, 2, 3);
    e.points.push_back(Vector2f(4, 5));
    e.points.push_back(Vector2f(6, 7));
    e.target = PPtr<Object>::FromInstanceID(1234);
    e.nested.a = 11;
    e.nested.b = "odd";
    e.items.push_back(Pod{1, Vector2f(2, 3)});
    e.items.push_back(Pod{-4, Vector2f(5, 6)});
    e.items.push_back(Pod{7, Vector2f(8, 9)});
    e.enabled = true;
    e.big = 0x123456789ull;
    return e;
}

TEST_F(SafeReadTest, FieldsAreFoundInStoredOrderAndInAnyOtherOrder)
{
    Everything<false> written = MakeEverything();
    StoredForm form;
    MakeStoredForm(written, form);

    Everything<false> inOrder;
    EXPECT_TRUE(SafeReadStoredForm(form, inOrder));
    ExpectSame(written, inOrder);

    Everything<true> reversed;
    EXPECT_TRUE(SafeReadStoredForm(form, reversed));
    ExpectSame(written, reversed);

    // Read again over values already there: arrays take the stored counts.
    EXPECT_TRUE(SafeReadStoredForm(form, reversed));
    ExpectSame(written, reversed);
}

TEST_F(SafeReadTest, MissingFieldsKeepTheirValuesAndTheRootNameIsOnlyReported)
{
    OneSafeReadTransfer<int32_t> old{17};
    StoredForm form;
    MakeStoredForm(old, form);

    Everything<false> other;
    other.count = 99;
    other.name = "keep";
    LogCapture log;
    EXPECT_TRUE(SafeReadStoredForm(form, other));
    EXPECT_EQ(other.count, 99);
    EXPECT_EQ(other.name, "keep");
    EXPECT_EQ(log.Count(), 0u);

    OneSafeReadTransfer<int32_t> read{0};
    EXPECT_TRUE(SafeReadStoredForm(form, read, 0, "Renamed Root"));
    EXPECT_EQ(read.v, 17);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text, "name != m_OldBaseType.Name ()");
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
}

struct OldNames
{
    int32_t before = 1;
    int32_t m_OldName = 0;
    int32_t after = 3;
    static const char* GetTypeString() { return "Light"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(before, "before");
        transfer.Transfer(m_OldName, "m_IndirectIntensity");
        transfer.Transfer(after, "after");
    }
};

// Reads the field "m_BounceIntensity" (and the neighbours) under the struct type name given.
struct NewNames
{
    const char* typeName;
    int32_t before = 0, value = 0, after = 0;
    void Transfer(SafeReadTransfer& transfer)
    {
        transfer.SetTypeNameOfCurrent(typeName);
        transfer.Transfer(after, "after");
        transfer.Transfer(value, "m_BounceIntensity");
        transfer.Transfer(before, "before");
    }
    static const char* GetTypeString() { return "Light"; }
};

TEST_F(SafeReadTest, FormerNamesOfFieldsAndOfBaseClassFields)
{
    OldNames old;
    old.m_OldName = 42;
    StoredForm form;
    MakeStoredForm(old, form);

    ASSERT_TRUE(RegisterRenamedField("Light", "m_IndirectIntensity", "m_BounceIntensity"));
    ASSERT_TRUE(RegisterRenamedFieldForDescendants("Transform", "m_IndirectIntensity", "m_BounceIntensity"));
    struct Case
    {
        const char* typeName;
        int32_t expected;
    };
    const Case cases[] = {{"Light", 42}, {"Transform", 42}, {"RectTransform", 42}, {"GameObject", 0}};
    for (const Case& c : cases)
    {
        NewNames read{c.typeName};
        EXPECT_TRUE(SafeReadStoredForm(form, read)) << c.typeName;
        EXPECT_EQ(read.value, c.expected) << c.typeName;
        EXPECT_EQ(read.before, 1) << c.typeName;
        EXPECT_EQ(read.after, 3) << c.typeName;
    }
}

TEST_F(SafeReadTest, ScriptFieldsUseTheHostsOwnRegistry)
{
    // The host's registry copies the names it is given.
    RenamedFieldRegistry scriptRenames(kMemSerialization, true);
    {
        std::string type = "PlayerScript", former = "m_IndirectIntensity", current = "m_BounceIntensity";
        EXPECT_TRUE(scriptRenames.Register(type.c_str(), former.c_str(), current.c_str()));
        EXPECT_TRUE(scriptRenames.Register(type.c_str(), former.c_str(), current.c_str()));
    }
    EXPECT_EQ(scriptRenames.GetFieldCount(), 1u);
    EXPECT_EQ(scriptRenames.FindFormerNames("PlayerScript", "m_BounceIntensity")->size(), 1u);

    static const RenamedFieldRegistry* s_Registry = nullptr;
    s_Registry = &scriptRenames;
    ScriptingSerializationRuntime& runtime = GetScriptingSerializationRuntime();
    const ScriptingSerializationRuntime previous = runtime;
    runtime.scriptRenamedFields = [](const Object*) { return s_Registry; };
    const RenamedFieldRegistry* handed = GetScriptRenamedFieldRegistry(nullptr);
    runtime = previous;
    EXPECT_EQ(GetScriptRenamedFieldRegistry(nullptr), nullptr);

    OldNames old;
    old.m_OldName = 8;
    StoredForm form;
    MakeStoredForm(old, form);
    NewNames script{"PlayerScript"};
    EXPECT_TRUE(SafeReadStoredForm(form, script, 0, "Base", handed));
    EXPECT_EQ(script.value, 8);
    NewNames withoutRegistry{"PlayerScript"};
    EXPECT_TRUE(SafeReadStoredForm(form, withoutRegistry));
    EXPECT_EQ(withoutRegistry.value, 0);
}

struct Strings
{
    StringList list;
    int32_t tail = 0;
    static const char* GetTypeString() { return "Strings"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(list, "m_List");
        transfer.Transfer(tail, "m_Tail");
    }
};

TEST_F(SafeReadTest, ArrayElementsOfVariableSizeAreFoundFromTheLastOne)
{
    Strings written;
    written.list.items = {"zero", "one", "two", "three"};
    written.tail = 77;
    StoredForm form;
    MakeStoredForm(written, form);

    // While elements 2 and 3 are read, element 0's length is destroyed: they are found from the
    // position cached for the element before them, never by skipping from the start.
    Strings read;
    StoredForm& stored = form;
    uint8_t length[4];
    std::memcpy(length, form.bytes.data() + 4, 4);
    read.list.afterElement = [&stored, &length](size_t i)
    {
        if (i == 1)
            std::memset(stored.bytes.data() + 4, 0xFF, 4);
        if (i == 3)
            std::memcpy(stored.bytes.data() + 4, length, 4);
    };
    EXPECT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.list.items, (std::vector<core::string>{"zero", "one", "two", "three"}));
    EXPECT_EQ(read.tail, 77);
}

struct ListPeek
{
    StringList list;
    static const char* GetTypeString() { return "Strings"; }
    core::string first, third, again;
    void Transfer(SafeReadTransfer& transfer)
    {
        if (transfer.BeginTransfer("m_List", "vector", nullptr, false) != SafeReadTransfer::kFieldMatchesType)
            return;
        int32_t count = 0;
        ASSERT_TRUE(transfer.BeginArrayTransfer("Array", "Array", count));
        EXPECT_EQ(count, 4);
        core::string skipped;
        transfer.Transfer(skipped, "data");
        transfer.Transfer(first, "data");
        // Element 2 only visited, not read.
        EXPECT_EQ(transfer.BeginTransfer("data", "string", nullptr, false),
                  SafeReadTransfer::kFieldMatchesType);
        transfer.EndTransfer();
        transfer.Transfer(third, "data");
        // Numbering restarted: element 1 is found again from element 0.
        transfer.ResetArrayPosition();
        transfer.Transfer(skipped, "data");
        transfer.Transfer(again, "data");
        transfer.EndArrayTransfer();
        transfer.EndTransfer();
    }
};

TEST_F(SafeReadTest, ElementsVisitedOutOfTurn)
{
    Strings written;
    written.list.items = {"zero", "one", "two", "three"};
    StoredForm form;
    MakeStoredForm(written, form);
    ListPeek read;
    EXPECT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.first, "one");
    EXPECT_EQ(read.third, "three");
    EXPECT_EQ(read.again, "one");
}

template <typename Lead>
struct AlignedLead
{
    Lead lead;
    int32_t x;
    static const char* GetTypeString() { return "Aligned"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(lead, "m_Lead", kMetaFlagAlignBytes);
        transfer.Transfer(x, "m_X");
    }
};

TEST_F(SafeReadTest, AFieldAfterAnAlignedFieldStartsOnAMultipleOfFour)
{
    AlignedLead<uint8_t> byte{9, 0x11223344};
    AlignedLead<core::string> text{"fives", 0x55667788};
    AlignedLead<Nested> record{Nested{1, "abc"}, 0x0A0B0C0D};
    StoredForm forms[3];
    MakeStoredForm(byte, forms[0]);
    MakeStoredForm(text, forms[1]);
    MakeStoredForm(record, forms[2]);
    EXPECT_EQ(forms[0].bytes.size(), 8u);
    EXPECT_EQ(forms[1].bytes.size(), 16u);
    const int32_t expected[] = {0x11223344, 0x55667788, 0x0A0B0C0D};
    for (int i = 0; i < 3; ++i)
    {
        struct OnlyX
        {
            int32_t x = 0;
            static const char* GetTypeString() { return "Aligned"; }
            void Transfer(SafeReadTransfer& transfer) { transfer.Transfer(x, "m_X"); }
        } read;
        EXPECT_TRUE(SafeReadStoredForm(forms[i], read));
        EXPECT_EQ(read.x, expected[i]) << i;
    }
}

struct Swapped
{
    int32_t a = 0;
    uint16_t b = 0;
    dynamic_array<int32_t> values{kMemSerialization};
    StringList names;
    int32_t tail = 0;
    static const char* GetTypeString() { return "Swapped"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        transfer.Transfer(values, "values");
        transfer.Transfer(names, "names");
        transfer.Transfer(tail, "tail");
    }
};

std::vector<uint8_t> BigEndianSwapped()
{
    return {
        0x01, 0x02, 0x03, 0x04, 0x05, 0x06,                               // a, b
        0,    0,    0,    2,    0,    0,    0, 7, 0,   0,   0,   8,       // values
        0,    0,    0,    1,    0,    0,    0, 3, 'h', 'e', 'y', 0, 0, 0, // names, each element aligned
        0,    0,    0,    9,                                              // tail at 32
    };
}

TEST_F(SafeReadTest, OppositeByteOrderReversesEveryStoredScalarAndCount)
{
    Swapped layout;
    StoredForm form;
    TypeTreeTransfer generate(form.tree, 0);
    generate.Transfer(layout, "Base");
    const std::vector<uint8_t> bytes = BigEndianSwapped();
    form.bytes.assign(bytes.data(), bytes.data() + bytes.size());

    Swapped read;
    EXPECT_TRUE(SafeReadStoredForm(form, read, kSwapEndianess));
    EXPECT_EQ(read.a, 0x01020304);
    EXPECT_EQ(read.b, 0x0506);
    EXPECT_EQ(std::vector<int32_t>(read.values.begin(), read.values.end()), (std::vector<int32_t>{7, 8}));
    EXPECT_EQ(read.names.items, (std::vector<core::string>{"hey"}));
    EXPECT_EQ(read.tail, 9);

    // Only the tail: both counts are skipped byte-reversed.
    struct OnlyTail
    {
        int32_t tail = 0;
        static const char* GetTypeString() { return "Swapped"; }
        void Transfer(SafeReadTransfer& transfer) { transfer.Transfer(tail, "tail"); }
    } tailOnly;
    EXPECT_TRUE(SafeReadStoredForm(form, tailOnly, kSwapEndianess));
    EXPECT_EQ(tailOnly.tail, 9);
}

TEST_F(SafeReadTest, CountsTheDataCannotBackAreRefused)
{
    Swapped layout;
    layout.values.push_back(5);
    layout.names.items = {"ab"};
    layout.tail = 3;
    StoredForm form;
    MakeStoredForm(layout, form);
    // Layout: a 4, b 2, values count at 6, names count at 14.
    struct Case
    {
        const char* what;
        size_t countAt;
    };
    for (const Case& c : {Case{"fixed-size elements", 6}, Case{"variable-size elements", 14}})
    {
        StoredForm corrupt;
        corrupt.tree.CopyFrom(form.tree);
        corrupt.bytes = form.bytes;
        const uint32_t huge = 0x7FFFFFFF;
        std::memcpy(corrupt.bytes.data() + c.countAt, &huge, 4);

        LogCapture log;
        Swapped read;
        read.values.push_back(1);
        EXPECT_TRUE(SafeReadStoredForm(corrupt, read)) << c.what;
        EXPECT_TRUE(log.Contains(kCorruptedSafeReadTransfer)) << c.what;
        EXPECT_EQ(read.a, layout.a) << c.what;
        if (c.countAt == 6)
            EXPECT_TRUE(read.values.empty());
        else
            EXPECT_TRUE(read.names.items.empty());
        EXPECT_NE(read.tail, 3) << c.what; // lies past the data: zeros
    }
}

// A count that passes at one byte per element but not at what each element takes at least (a
// string takes its 4-byte length): refused before anything is allocated.
TEST_F(SafeReadTest, CountsAreCheckedAtTheElementsLeastStoredSize)
{
    Swapped layout;
    layout.names.items = {"ab"};
    layout.tail = 3;
    StoredForm form;
    MakeStoredForm(layout, form);
    // names count at 10 (a 4, b 2, no values 4); 12 bytes follow it.
    const uint32_t count = 10;
    std::memcpy(form.bytes.data() + 10, &count, 4);
    LogCapture log;
    Swapped read;
    EXPECT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_TRUE(log.Contains(kCorruptedSafeReadTransfer));
    EXPECT_TRUE(read.names.items.empty());
}

// The tolerant reader reads what aligns (a Gradient) like any other field.
TEST_F(SafeReadTest, AGradientReadsThroughTheTolerantReader)
{
    Gradient gradient;
    gradient.m_Keys[1] = ColorRGBA32(1, 2, 3, 4);
    gradient.m_ColorTimes[1] = 0x1234;
    gradient.m_NumColorKeys = 3;
    StoredForm form;
    MakeStoredForm(gradient, form);
    Gradient read;
    EXPECT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.m_Keys[1], gradient.m_Keys[1]);
    EXPECT_EQ(read.m_ColorTimes[1], 0x1234);
    EXPECT_EQ(read.m_NumColorKeys, 3);
}

// Skipping a stored array whose elements hold only arrays of elements that take no bytes takes
// one step per outer element: tens of thousands of each still reach the field behind them.
TEST_F(SafeReadTest, ArraysOfElementsThatTakeNoBytesAreSkippedWithoutWalkingThem)
{
    TypeTree tree;
    auto add = [&tree](size_t parent, const char* type, const char* name, int32_t size, bool isArray)
    {
        const size_t index = tree.AddChildNode(parent);
        TypeTreeNode& node = tree.GetNode(index);
        node.m_TypeOffset = tree.FindOrAddString(type);
        node.m_NameOffset = tree.FindOrAddString(name);
        node.m_ByteSize = size;
        node.m_IsArray = isArray;
        return index;
    };
    TypeTreeNode& root = tree.GetNode(0);
    root.m_TypeOffset = tree.FindOrAddString("One");
    root.m_NameOffset = tree.FindOrAddString("Base");
    root.m_ByteSize = -1;
    const size_t outer = add(0, "vector", "a", -1, false);
    const size_t outerArray = add(outer, "Array", "Array", -1, true);
    add(outerArray, "int", "size", 4, false);
    const size_t element = add(outerArray, "Holder", "data", -1, false);
    const size_t inner = add(element, "vector", "b", -1, false);
    const size_t innerArray = add(inner, "Array", "Array", -1, true);
    add(innerArray, "int", "size", 4, false);
    const size_t empty = add(innerArray, "Empty", "data", -1, false);
    add(empty, "Nothing", "nothing", -1, false);
    add(0, "int", "v", 4, false);

    constexpr uint32_t kCount = 30000;
    StoredForm form;
    form.tree.CopyFrom(tree);
    form.bytes.resize((2 + kCount) * 4 + kCount);
    uint32_t* words = reinterpret_cast<uint32_t*>(form.bytes.data());
    words[0] = kCount;
    for (uint32_t i = 1; i <= kCount; ++i)
        words[i] = kCount; // each inner count; the padding behind keeps every one backed
    words[kCount + 1] = 42;
    OneSafeReadTransfer<int32_t> read{0};
    EXPECT_TRUE(SafeReadStoredForm(form, read));
    EXPECT_EQ(read.v, 42);
}

struct Versioned
{
    int version;
    int32_t value = 0;
    bool current = false, fileIs2 = false, atMost2 = false, atMost1 = true;
    static const char* GetTypeString() { return "Versioned"; }
    template <typename T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(version);
        if constexpr (T::IsReading())
        {
            current = transfer.IsCurrentVersion();
            fileIs2 = transfer.IsFileVersion(2);
            atMost2 = transfer.IsFileVersionAtMost(2);
            atMost1 = transfer.IsFileVersionAtMost(1);
        }
        transfer.Transfer(value, "m_Value");
    }
};

struct Blob
{
    dynamic_array<uint8_t> data{kMemSerialization};
    int32_t tail = 0;
    static const char* GetTypeString() { return "Blob"; }
    void Transfer(TypeTreeTransfer& transfer)
    {
        transfer.TransferTypelessData("m_Data");
        transfer.Transfer(tail, "m_Tail");
    }
    void Transfer(StreamWriteTransfer& transfer)
    {
        transfer.TransferTypelessDataHeader(static_cast<uint32_t>(data.size()));
        transfer.TransferTypelessData(static_cast<uint32_t>(data.size()), data.data());
        transfer.Transfer(tail, "m_Tail");
    }
    void Transfer(SafeReadTransfer& transfer)
    {
        uint32_t size = 0;
        transfer.ReadTypelessDataHeader("m_Data", size);
        data.resize(size);
        transfer.ReadTypelessData(size, data.data());
        transfer.Transfer(tail, "m_Tail");
    }
};

TEST_F(SafeReadTest, VersionsAndTypelessData)
{
    Versioned old{2};
    old.value = 5;
    StoredForm form;
    MakeStoredForm(old, form);
    Versioned newer{3};
    EXPECT_TRUE(SafeReadStoredForm(form, newer));
    EXPECT_FALSE(newer.current);
    EXPECT_TRUE(newer.fileIs2);
    EXPECT_TRUE(newer.atMost2);
    EXPECT_FALSE(newer.atMost1);
    EXPECT_EQ(newer.value, 5);
    Versioned same{2};
    EXPECT_TRUE(SafeReadStoredForm(form, same));
    EXPECT_TRUE(same.current);

    Blob blob;
    for (uint8_t b : {1, 2, 3, 4, 5})
        blob.data.push_back(b);
    blob.tail = 66;
    StoredForm blobForm;
    MakeStoredForm(blob, blobForm);
    EXPECT_EQ(blobForm.bytes.size(), 4u + 8u + 4u);
    Blob read;
    EXPECT_TRUE(SafeReadStoredForm(blobForm, read));
    EXPECT_EQ(std::vector<uint8_t>(read.data.begin(), read.data.end()),
              (std::vector<uint8_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(read.tail, 66);
}

// Fixed-size fields written by hand, served in blocks of 16 bytes so that "b" straddles two:
// Base { a @0, gap @4 (10 bytes), b @14, w @18 (8 bytes), f @26, i @30, z @34 }, 34 bytes stored.
// "z" lies past the stored bytes.
struct FixedLayout
{
    static constexpr size_t kObjectSize = 34;
    TypeTree tree;
    CountingCacheReader source{{
                                   0x11, 0x22, 0x33, 0x44,                   // a
                                   0,    0,    0,    0,    0, 0, 0, 0, 0, 0, // gap
                                   0x55, 0x66, 0x77, 0x88,                   // b, across 16
                                   1,    2,    3,    4,    5, 6, 7, 8,       // w
                                   0x99, 0,    0,    0,                      // f
                                   7,    0,    0,    0,                      // i
                               },
                               16};

    FixedLayout()
    {
        tree.GetNode(0).m_NameOffset = tree.FindOrAddString("Base");
        tree.GetNode(0).m_TypeOffset = tree.FindOrAddString("Fixed");
        for (const auto& [name, type, size] :
             {std::tuple{"a", "unsigned int", 4}, std::tuple{"gap", "Gap", 10},
              std::tuple{"b", "unsigned int", 4}, std::tuple{"w", "UInt64", 8}, std::tuple{"f", "float", 4},
              std::tuple{"i", "int", 4}, std::tuple{"z", "unsigned int", 4}})
        {
            const size_t node = tree.AddChildNode(0);
            tree.GetNode(node).m_NameOffset = tree.FindOrAddString(name);
            tree.GetNode(node).m_TypeOffset = tree.FindOrAddString(type);
            tree.GetNode(node).m_ByteSize = size;
        }
    }
    // Leaves the root open.
    void Open(SafeReadTransfer& transfer, uint32_t flags)
    {
        transfer.Init(tree.Root(), 0, kObjectSize, flags, kMemSerialization).InitRead(source, 0, kObjectSize);
        ASSERT_EQ(transfer.BeginTransfer("Base", "Fixed", nullptr, false),
                  SafeReadTransfer::kFieldMatchesType);
    }
};

template <typename T>
T ReadAtNode(SafeReadTransfer& transfer, const char* name, const char* typeName)
{
    T out;
    out.fill(0xEE);
    EXPECT_EQ(transfer.BeginTransfer(name, typeName, nullptr, false),
              SafeReadTransfer::kFieldMatchesTypeFixedSize)
        << name;
    if constexpr (sizeof(T) == 8)
        transfer.Read8BytesAtNode(out);
    else
        transfer.ReadUInt32AtNode(out);
    EXPECT_EQ(transfer.GetCachedReader().GetPosition(), transfer.GetCurrentFieldPosition() + sizeof(T))
        << name;
    transfer.EndTransfer();
    return out;
}

TEST_F(SafeReadTest, FixedSizeReadsTakeTheStoredBytesWhereverTheCursorStands)
{
    using Bytes4 = std::array<uint8_t, 4>;
    using Bytes8 = std::array<uint8_t, 8>;
    struct Case
    {
        uint32_t flags;
        Bytes8 w;
        Bytes4 b, a;
    };
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8}, {0x55, 0x66, 0x77, 0x88}, {0x11, 0x22, 0x33, 0x44}},
        {kSwapEndianess, {8, 7, 6, 5, 4, 3, 2, 1}, {0x88, 0x77, 0x66, 0x55}, {0x44, 0x33, 0x22, 0x11}},
    };
    for (const Case& c : cases)
    {
        FixedLayout layout;
        SafeReadTransfer transfer;
        layout.Open(transfer, c.flags);
        LogCapture log;
        // Backwards: the straddling field from the later block, then the first one from block 0.
        EXPECT_EQ(ReadAtNode<Bytes8>(transfer, "w", "UInt64"), c.w);
        EXPECT_EQ(ReadAtNode<Bytes4>(transfer, "b", "unsigned int"), c.b);
        EXPECT_EQ(layout.source.lockedBlocks.back(), 1u);
        EXPECT_EQ(ReadAtNode<Bytes4>(transfer, "a", "unsigned int"), c.a);
        EXPECT_EQ(layout.source.lockedBlocks.back(), 0u);
        EXPECT_EQ(log.CountContaining(kCorruptedSafeReadTransfer), 0u);

        // Past the stored bytes: zeros, in either byte order, and the corruption report.
        EXPECT_EQ(transfer.BeginTransfer("z", "unsigned int", nullptr, false),
                  SafeReadTransfer::kFieldMatchesTypeFixedSize);
        uint32_t beyond = 0xEEEEEEEE;
        transfer.ReadUInt32AtNode(beyond);
        transfer.EndTransfer();
        EXPECT_EQ(beyond, 0u);
        EXPECT_TRUE(log.Contains(kCorruptedSafeReadTransfer));
        transfer.EndTransfer();
        transfer.GetCachedReader().End();
    }
}

TEST_F(SafeReadTest, WholeFourByteFieldsKeepTheValueUnlessStoredOrConverted)
{
    struct Case
    {
        const char* what;
        const char* name;
        const char* typeName; // null: TransferUInt32
        uint32_t flags;
        uint32_t expected;
        bool endsField;
    };
    const Case cases[] = {
        {"not stored", "missing", nullptr, 0, 77, false},
        {"not stored, named type", "missing", "int", 0, 77, false},
        {"stored as float: no conversion", "f", nullptr, 0, 77, true},
        {"stored as int: converted", "i", nullptr, 0, 7, true},
        {"same type", "a", nullptr, 0, 0x44332211u, true},
        {"named type across blocks, opposite order", "b", "unsigned int", kSwapEndianess, 0x55667788u, true},
        {"named type int", "i", "int", 0, 7, true},
    };
    for (const Case& c : cases)
    {
        FixedLayout layout;
        SafeReadTransfer transfer;
        layout.Open(transfer, c.flags);
        uint32_t value = 77;
        if (c.typeName == nullptr)
            transfer.TransferUInt32(value, c.name);
        else
            transfer.TransferNamed4Bytes(value, c.name, c.typeName);
        EXPECT_EQ(value, c.expected) << c.what;
        // An EndTransfer without a field would have closed the root.
        EXPECT_EQ(transfer.GetFieldStackDepth(), 1u) << c.what;
        EXPECT_EQ(transfer.DidReadLastField(), c.endsField) << c.what;
        transfer.EndTransfer();
        transfer.GetCachedReader().End();
    }
}
} // namespace

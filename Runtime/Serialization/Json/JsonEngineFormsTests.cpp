// The JSON forms of the engine value types, references and the GUI style, written by our
// writer and read back, and read from hand-written text.
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Gives a bare value the named member that a transfer needs. The JSON is then an object such as
// {"v":...}, which matters because JsonReadTransfer::Parse refuses a root that is not an object.
template <typename T>
struct Field
{
    T v{};
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(v, "v");
    }
};

// The value is copied into a Field first, since Transfer takes its data by non-const reference.
// The result is built with an explicit length, so a zero byte in the output would not cut it
// short.
template <typename T>
std::string WriteJsonField(const T& value, uint32_t flags = 0)
{
    Field<T> field;
    field.v = value;
    JsonWriteTransfer writer(flags);
    field.Transfer(writer);
    core::string out;
    writer.OutputToString(out, false);
    return std::string(out.c_str(), out.size());
}

// The field starts from the given initial value, so a test can tell a member that was overwritten
// from one that was left alone. If parsing fails, the expectation reports the text and the error,
// and the transfer is skipped.
template <typename T>
T ReadField(const std::string& text, const T& initial, uint32_t flags = 0)
{
    Field<T> field;
    field.v = initial;
    core::string error;
    JsonReadTransfer* reader = JsonReadTransfer::Parse(text.c_str(), flags, error);
    EXPECT_NE(reader, nullptr) << text << ": " << error.c_str();
    if (reader != nullptr)
        field.Transfer(*reader);
    JsonReadTransfer::Destroy(reader);
    return field.v;
}

// Reading starts from T() and not from the value, so a member matches only if it came through the
// text or equals the default. Both directions use the same flags, because flags can change the
// form, as they do for PPtr.
template <typename T>
T RoundTrip(const T& value, uint32_t flags = 0)
{
    return ReadField(WriteJsonField(value, flags), T(), flags);
}
} // namespace

TEST(JsonEngineForms, FloatRecordsWriteNamedMembersAndRoundTrip)
{
    // Whole strings are compared, which pins member order, number format and the presence of a
    // version. Rectf carries "serializedVersion" as text, while the vector and colour forms have
    // none.
    EXPECT_EQ(WriteJsonField(Rectf(1, 2, 3, 4)),
              R"({"v":{"serializedVersion":"2","x":1.0,"y":2.0,"width":3.0,"height":4.0}})");
    EXPECT_EQ(WriteJsonField(Vector3f(1, 2, 3)), R"({"v":{"x":1.0,"y":2.0,"z":3.0}})");
    EXPECT_EQ(WriteJsonField(ColorRGBAf(0.5f, 0, 1, 0.25f)), R"({"v":{"r":0.5,"g":0.0,"b":1.0,"a":0.25}})");
    EXPECT_EQ(WriteJsonField(ColorRGBA32(1, 2, 3, 255)), R"({"v":{"r":1,"g":2,"b":3,"a":255}})");
    const Rectf rect = RoundTrip(Rectf(1, -2, 3.5f, 4));
    EXPECT_EQ(rect.y, -2.0f);
    EXPECT_EQ(rect.width, 3.5f);
    const Quaternionf q = RoundTrip(Quaternionf(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(q.z, 0.3f);
    const ColorRGBA32 c = RoundTrip(ColorRGBA32(9, 8, 7, 6));
    // Comparing the packed value checks all four channels at once.
    EXPECT_EQ(c.GetUInt32(), ColorRGBA32(9, 8, 7, 6).GetUInt32());
    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    EXPECT_EQ(WriteJsonField(box),
              R"({"v":{"m_Center":{"x":1.0,"y":2.0,"z":3.0},"m_Extent":{"x":4.0,"y":5.0,"z":6.0}}})");
    EXPECT_EQ(RoundTrip(box).m_Extent.y, 5.0f);
}

TEST(JsonEngineForms, MatrixMembersAreRowThenColumn)
{
    Matrix4x4f matrix;
    // Flat indices 0, 5, 10 and 15 are the diagonal, so this builds an identity matrix.
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i == 0 || i == 5 || i == 10 || i == 15);
    // The flat index is row + 4 * column, while the member name is "e", row, column. Index 12 is
    // therefore row 0, column 3 and appears as "e03"; index 3 is row 3, column 0 and appears as
    // "e30". Each off-diagonal value is distinct, so a transposed form would fail.
    matrix[12] = 5;
    matrix[13] = 6;
    matrix[14] = 7;
    matrix[3] = 9;
    const std::string text = WriteJsonField(matrix);
    EXPECT_NE(text.find(R"("e03":5.0)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("e13":6.0)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("e23":7.0)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("e30":9.0)"), std::string::npos) << text;
    // The text runs row by row although storage runs column by column: "e01" follows "e00", and
    // row 0 ends before "e10" starts.
    EXPECT_LT(text.find("\"e00\""), text.find("\"e01\""));
    EXPECT_LT(text.find("\"e03\""), text.find("\"e10\""));
    const Matrix4x4f back = RoundTrip(matrix);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back[i], matrix[i]) << i;
}

TEST(JsonEngineForms, BitFieldWidensOnlyVersionOneMasks)
{
    // A missing version counts as 1, and there a mask of 32 gains the upper sixteen bits:
    // 0x00000020 becomes 0xFFFF0020, which is 4294901792. A mask of 31 stays 31 even then. The
    // text "2" reads as version 0, which is not 1 either, so it leaves the mask alone just as the
    // integer 2 does.
    const struct
    {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {R"({"v":{"m_Bits":32}})", 4294901792u},
        {R"({"v":{"m_Bits":32,"serializedVersion":1}})", 4294901792u},
        {R"({"v":{"m_Bits":32,"serializedVersion":2}})", 32},
        {R"({"v":{"m_Bits":32,"serializedVersion":"2"}})", 32},
        {R"({"v":{"m_Bits":31}})", 31},
        {R"({"v":{"m_Bits":31,"serializedVersion":2}})", 31},
        {R"({"v":{"m_Bits":31,"serializedVersion":"2"}})", 31},
    };
    // The initial mask of 7 matches no expected value, so a read that changed nothing would fail.
    for (const auto& c : cases)
        EXPECT_EQ(ReadField(c.text, BitField(7)).m_Bits, c.expected) << c.text;
    EXPECT_EQ(WriteJsonField(BitField(32)), R"({"v":{"serializedVersion":"2","m_Bits":32}})");
    // The writer's version is text, so its own output keeps every bit as written.
    EXPECT_EQ(RoundTrip(BitField(32)).m_Bits, 32u);
}

TEST(JsonEngineForms, ArrayOfBitFieldsSharesTheFirstElementsVersion)
{
    // TransferArray pushes no frame per element, so the version found for the first element is
    // cached in the array's frame and reused. The second element has no version and read alone
    // would widen to 4294901792; here it stays 32.
    Field<std::vector<BitField>> field;
    core::string error;
    JsonReadTransfer* reader =
        JsonReadTransfer::Parse(R"({"v":[{"m_Bits":32,"serializedVersion":2},{"m_Bits":32}]})", 0, error);
    ASSERT_NE(reader, nullptr);
    field.Transfer(*reader);
    JsonReadTransfer::Destroy(reader);
    ASSERT_EQ(field.v.size(), 2u);
    EXPECT_EQ(field.v[0].m_Bits, 32u);
    EXPECT_EQ(field.v[1].m_Bits, 32u);
}

TEST(JsonEngineForms, CurvesAndKeysCarryTheirVersion)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 3.0f));
    const std::string text = WriteJsonField(curve);
    // rfind with position 0 can match only at the start, so this is a prefix test. It shows that
    // the curve and its first key each write their own version.
    EXPECT_EQ(
        text.rfind(R"({"v":{"serializedVersion":"2","m_Curve":[{"serializedVersion":"2","time":0.0,)", 0), 0u)
        << text;
    EXPECT_NE(text.find(R"("m_PreInfinity")"), std::string::npos);
    const AnimationCurve back = ReadField(text, AnimationCurve());
    ASSERT_EQ(back.GetKeyCount(), 2);
    EXPECT_EQ(back.GetKey(1).value, 3.0f);
    EXPECT_EQ(back.Evaluate(1.0f), 3.0f);
}

TEST(JsonEngineForms, GradientGetsTwoKeysAfterReading)
{
    // An empty object names no member, so the counts, mode and times stay as they were in the
    // initial gradient.
    Gradient fresh;
    const Gradient kept = ReadField("{\"v\":{}}", fresh);
    EXPECT_EQ(kept.m_NumColorKeys, fresh.m_NumColorKeys);
    EXPECT_EQ(kept.m_Mode, fresh.m_Mode);
    EXPECT_EQ(kept.m_ColorTimes[1], fresh.m_ColorTimes[1]);

    // Counts of 1 and 0 are both raised to 2. The single colour key is repeated as the second key,
    // so its 20 and 40 turn up in m_Keys[1], at time 65535, the largest 16-bit value.
    const Gradient one = ReadField(
        R"({"v":{"m_NumColorKeys":1,"m_NumAlphaKeys":0,"key0":{"r":10,"g":20,"b":30,"a":40}}})", fresh);
    EXPECT_EQ(one.m_NumColorKeys, 2);
    EXPECT_EQ(one.m_NumAlphaKeys, 2);
    EXPECT_EQ(one.m_Keys[1].g, 20);
    EXPECT_EQ(one.m_Keys[1].a, 40);
    EXPECT_EQ(one.m_ColorTimes[1], 65535);

    Gradient custom;
    custom.m_Mode = kGradientModeFixed;
    custom.m_Keys[0] = ColorRGBA32(1, 2, 3, 4);
    custom.m_ColorTimes[0] = 100;
    const Gradient back = RoundTrip(custom);
    EXPECT_EQ(back.m_Mode, kGradientModeFixed);
    EXPECT_EQ(back.m_Keys[0].GetUInt32(), custom.m_Keys[0].GetUInt32());
    EXPECT_EQ(back.m_ColorTimes[0], 100);
}

class JsonPPtrForm : public ::testing::Test
{
protected:
    // The object model has to be up before a test calls Object::Produce.
    void SetUp() override { EnsureObjectModelInitialized(); }
};

TEST_F(JsonPPtrForm, WithoutTheFileFlagTheInstanceIdIsTheFileId)
{
    CountingPersistentManager manager;
    Object* object =
        Object::Produce(TypeOf<Transform>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    ASSERT_NE(object, nullptr);
    const PPtr<Object> pointer(object);
    // Without kReadWriteFromSerializedFile the instance ID itself is written as "m_FileID", with a
    // path ID of 0.
    const std::string text = WriteJsonField(pointer, kSkipOwnerReferences);
    EXPECT_EQ(text, "{\"v\":{\"m_FileID\":" + std::to_string(object->GetInstanceID()) + ",\"m_PathID\":0}}");
    const PPtr<Object> back = ReadField(text, PPtr<Object>(), kSkipOwnerReferences);
    EXPECT_EQ(static_cast<Object*>(back), object);
    // An absent "m_FileID" leaves the pointer as it was.
    EXPECT_EQ(ReadField(R"({"v":{"m_PathID":5}})", pointer).GetInstanceID(), object->GetInstanceID());
    // The count of 0 shows that neither the write nor the reads asked the manager for an
    // identifier.
    EXPECT_EQ(manager.identifierCalls, 0);
    // The test produced this object, so it also deletes it.
    DeleteObjectImmediate(object);
}

TEST_F(JsonPPtrForm, WithTheFileFlagThePairGoesThroughThePersistentManager)
{
    CountingPersistentManager manager;
    // 0x100000005 is 4294967301, or 2^32 + 5. A path ID cut to 32 bits would come out as 5 and
    // fail the comparison.
    manager.identifiers[42] = SerializedObjectIdentifier{3, 0x100000005ll};
    const std::string text = WriteJsonField(PPtr<Object>::FromInstanceID(42), kReadWriteFromSerializedFile);
    EXPECT_EQ(text, R"({"v":{"m_FileID":3,"m_PathID":4294967301}})");
    EXPECT_EQ(ReadField(text, PPtr<Object>(), kReadWriteFromSerializedFile).GetInstanceID(), 42);
    // With the file flag an empty object resets the pointer to 0, unlike the form without the
    // flag, which keeps the old pointer.
    EXPECT_EQ(ReadField(R"({"v":{}})", PPtr<Object>::FromInstanceID(42), kReadWriteFromSerializedFile)
                  .GetInstanceID(),
              0);
    // One write and two reads leave the count at 1.
    EXPECT_EQ(manager.identifierCalls, 1);
}

namespace
{
// Most members get a value of their own, so two swapped members would show up. m_Hover is not set,
// which lets the tests look at a state left at its defaults.
GUIStyle MakeStyle()
{
    GUIStyle style;
    // The quotation marks must be escaped on writing and decoded again on reading.
    style.m_Name = "button \"main\"";
    style.m_Normal.background = PPtr<Object>::FromInstanceID(-12);
    style.m_OnFocused.textColor = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    style.m_Padding = RectOffset{1, 2, 3, 4};
    style.m_Overflow.bottom = -7;
    style.m_Font = PPtr<Object>::FromInstanceID(-20);
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(3, -3);
    style.m_FixedWidth = 64;
    style.m_FixedHeight = 32;
    style.m_FontSize = 14;
    style.m_FontStyle = 1;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}
} // namespace

TEST(JsonGUIStyleForm, WrittenStyleReadsBackWhole)
{
    const GUIStyle style = MakeStyle();
    const std::string text = WriteJsonField(style);
    // Inside a style a reference is written as {"instanceID":...}, not as the "m_FileID" and
    // "m_PathID" pair used for a PPtr field elsewhere.
    EXPECT_NE(text.find(R"("m_Background":{"instanceID":-12})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("m_Font":{"instanceID":-20},"m_FontSize":14,"m_FontStyle":1,"m_Alignment":4,)"),
              std::string::npos)
        << text;
    // Reading into a default style means the non-default values below can only come from the text.
    const GUIStyle back = ReadField(text, GUIStyle());
    EXPECT_EQ(back.m_Name, style.m_Name);
    EXPECT_EQ(back.m_Normal.background.GetInstanceID(), -12);
    EXPECT_EQ(back.m_Hover.background.GetInstanceID(), 0);
    EXPECT_EQ(back.m_OnFocused.textColor.g, 0.5f);
    // MakeStyle does not set this colour, so the opaque alpha is the style's own default.
    EXPECT_EQ(back.m_Normal.textColor.a, 1.0f);
    // RectOffset is filled in the order left, right, top, bottom, so top is the third value, 3.
    EXPECT_EQ(back.m_Padding.top, 3);
    EXPECT_EQ(back.m_Overflow.bottom, -7);
    EXPECT_EQ(back.m_Font.GetInstanceID(), -20);
    EXPECT_EQ(back.m_Alignment, 4);
    EXPECT_TRUE(back.m_WordWrap);
    EXPECT_FALSE(back.m_RichText);
    EXPECT_EQ(back.m_TextClipping, 1);
    EXPECT_EQ(back.m_ImagePosition, 2);
    EXPECT_EQ(back.m_ContentOffset.y, -3.0f);
    EXPECT_EQ(back.m_FixedWidth, 64.0f);
    EXPECT_EQ(back.m_FixedHeight, 32.0f);
    EXPECT_EQ(back.m_FontSize, 14);
    EXPECT_EQ(back.m_FontStyle, 1);
    EXPECT_FALSE(back.m_StretchWidth);
    EXPECT_TRUE(back.m_StretchHeight);
}

TEST(JsonGUIStyleForm, HandWrittenMembersConvert)
{
    // The text is laid over a filled style, so members it names are converted and the others keep
    // what MakeStyle gave them. "TRUE" counts as true because ReadBool ignores case.
    const GUIStyle style = ReadField(
        R"({"v":{"m_WordWrap":"TRUE","m_Normal":{"m_Background":5},"m_Hover":{"m_Background":{"instanceID":8}},)"
        R"("m_Active":{"m_Background":{}},"m_Margin":7}})",
        MakeStyle());
    EXPECT_TRUE(style.m_WordWrap);
    // The bare number 5 is not an object holding an "instanceID", so it is not taken as an ID; the
    // earlier -12 is replaced by 0.
    EXPECT_EQ(style.m_Normal.background.GetInstanceID(), 0);
    EXPECT_EQ(style.m_Hover.background.GetInstanceID(), 8);
    EXPECT_EQ(style.m_Active.background.GetInstanceID(), 0);
    EXPECT_EQ(style.m_Name, MakeStyle().m_Name); // absent: kept
    // "m_Font" is absent too, so its reference survives.
    EXPECT_EQ(style.m_Font.GetInstanceID(), -20);
}

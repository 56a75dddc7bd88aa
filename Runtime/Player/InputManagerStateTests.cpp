// The input snapshot of cluster frame synchronization: written by one manager into memory,
// its bytes read back by hand for the layout, read by a second manager as a node would, and
// malformed snapshots from a peer rejected whole.
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerTestSupport.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The object is made from the type record of T itself, which is what makes the downcast correct.
// The caller owns the result and ends it with DeleteObjectImmediate.
template <typename T>
T* ProduceForState()
{
    return static_cast<T*>(
        Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Joystick rows, three bit arrays, six mouse floats and two reserved words.
constexpr size_t kTailBytes = 4 + 12 * (4 + 28 * 4) + 3 * (4 + 4 + 72) + 6 * 4 + 2 * 4;
// Measured from the start of the tail, this skips the row count and 12 rows of 116 bytes each (a
// length word and 28 floats), so the first bit array begins at 4 + 1392 = 1396. The whole tail is
// 1668 bytes.
constexpr size_t kBitArraysOffset = 4 + 12 * (4 + 28 * 4);

dynamic_array<uint8_t> WriteSnapshot(const InputManager& input)
{
    dynamic_array<uint8_t> bytes(kMemSerialization);
    MemoryCacheWriter sink(bytes);
    StreamWriteTransfer transfer;
    transfer.SetupWrite(sink);
    input.WriteState(transfer);
    // EXPECT rather than ASSERT, since gtest's fatal assertions need a function returning void.
    // After a failure the bytes are still returned and the caller's own checks go on.
    EXPECT_TRUE(transfer.CompleteWriting());
    return bytes;
}

bool ReadSnapshot(InputManager& input, const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader source(bytes);
    StreamReadTransfer transfer;
    transfer.SetupRead(source, 0, bytes.size());
    // The result is kept first so that EndRead runs for a rejected snapshot as well as for an
    // accepted one.
    const bool read = input.ReadState(transfer);
    transfer.EndRead();
    return read;
}

// An independent reader of the bytes, with padding measured from the start.
struct Cursor
{
    // A reference, so the snapshot must outlive the cursor.
    const dynamic_array<uint8_t>& bytes;
    size_t position = 0;

    // Past the end this yields 0 but still advances, so a short snapshot is never read out of
    // bounds and shows up as a wrong value or a wrong final position.
    uint32_t U32()
    {
        uint32_t value = 0;
        if (position + 4 <= bytes.size())
            std::memcpy(&value, bytes.data() + position, 4);
        position += 4;
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32()
    {
        const uint32_t bits = U32();
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    uint8_t U8()
    {
        const uint8_t value = position < bytes.size() ? bytes[position] : 0;
        ++position;
        return value;
    }
    // Rounds up to the next multiple of 4 and leaves an aligned position alone: 18 becomes 20, 20
    // stays 20. It counts from the first byte of the snapshot, so a cursor that starts in the
    // middle must be given its absolute position.
    void Align() { position = (position + 3) & ~size_t(3); }
    // A length word, the characters without a terminator, then padding. For "Horizontal" at offset
    // 4 the length is at 4, the text takes 8 to 17 and the next field starts at 20. An empty
    // string is just its length word.
    std::string String()
    {
        const uint32_t length = U32();
        std::string text;
        if (position + length <= bytes.size())
            text.assign(reinterpret_cast<const char*>(bytes.data() + position), length);
        position += length;
        Align();
        return text;
    }
};

// Everything of an axis the snapshot carries.
void ExpectSameSettings(const InputAxis& a, const InputAxis& b)
{
    EXPECT_EQ(a.GetName(), b.GetName());
    // By-name queries compare the hash before the bytes, so an axis that arrived with the right
    // name but an old hash would not be found.
    EXPECT_EQ(a.GetNameHash(), b.GetNameHash());
    EXPECT_EQ(a.descriptiveName, b.descriptiveName);
    EXPECT_EQ(a.descriptiveNegativeName, b.descriptiveNegativeName);
    EXPECT_EQ(a.positiveButton, b.positiveButton);
    EXPECT_EQ(a.negativeButton, b.negativeButton);
    EXPECT_EQ(a.altPositiveButton, b.altPositiveButton);
    EXPECT_EQ(a.altNegativeButton, b.altNegativeButton);
    // Floats are compared exactly because the snapshot copies their bits. The computed value and
    // rawValue are left out of this function, as they are not part of the snapshot.
    EXPECT_EQ(a.gravity, b.gravity);
    EXPECT_EQ(a.dead, b.dead);
    EXPECT_EQ(a.sensitivity, b.sensitivity);
    EXPECT_EQ(a.snap, b.snap);
    EXPECT_EQ(a.invert, b.invert);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.axis, b.axis);
    EXPECT_EQ(a.joyNum, b.joyNum);
}

// Works through the public queries only. GetKey is true for a held or a down bit, so a difference
// in the held bit alone is seen only for keys that are not down in this frame.
void ExpectSameRawState(const InputManager& a, const InputManager& b)
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        SCOPED_TRACE(code);
        EXPECT_EQ(a.GetKey(code), b.GetKey(code));
        EXPECT_EQ(a.GetKeyDown(code), b.GetKeyDown(code));
        EXPECT_EQ(a.GetKeyUp(code), b.GetKeyUp(code));
    }
    for (int row = 0; row < kJoystickAxisRows; ++row)
        for (int column = 0; column < kJoystickAxisColumns; ++column)
            EXPECT_EQ(a.GetJoystickAxis(row, column), b.GetJoystickAxis(row, column));
    EXPECT_EQ(a.GetMouseDelta(), b.GetMouseDelta());
    EXPECT_EQ(a.GetMouseScrollDelta(), b.GetMouseScrollDelta());
    EXPECT_EQ(a.GetMousePosition(), b.GetMousePosition());
}

// Two managers as two cluster nodes, and a TimeManager in slot 7 whose frames last 0.01 s for
// their ProcessInput.
class InputManagerStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        master = ProduceForState<InputManager>();
        node = ProduceForState<InputManager>();
        time = ProduceForState<TimeManager>();
        // ProcessInput needs a frame delta, and a capture rate of 100 frames per second makes it 1
        // / 100 = 0.01 s. The expected axis values in the tests rest on this number.
        GetManagerContext().SetManager(kManagerTimeManager, time);
        time->SetCaptureFramerate(100);
        time->Update();
        time->Update();
    }
    void TearDown() override
    {
        // The slot is emptied before the TimeManager is deleted, so that the context is not left
        // pointing at a dead object.
        GetManagerContext().SetManager(kManagerTimeManager, nullptr);
        DeleteObjectImmediate(master);
        DeleteObjectImmediate(node);
        DeleteObjectImmediate(time);
    }

    InputManager* master = nullptr;
    InputManager* node = nullptr;
    TimeManager* time = nullptr;
};

TEST_F(InputManagerStateTest, TheSnapshotOfADefaultManagerHasTheFixedLayout)
{
    const dynamic_array<uint8_t> bytes = WriteSnapshot(*master);
    Cursor in{bytes};
    ASSERT_EQ(in.I32(), 18);
    for (const InputAxis& axis : master->GetAxes())
    {
        SCOPED_TRACE(axis.GetName().c_str());
        EXPECT_EQ(in.String(), axis.GetName().c_str());
        EXPECT_EQ(in.String(), "");
        EXPECT_EQ(in.String(), "");
        // Buttons travel as key names, not as codes, with the negative one before the positive one
        // in each pair.
        EXPECT_EQ(in.String(), KeyCodeToName(axis.negativeButton));
        EXPECT_EQ(in.String(), KeyCodeToName(axis.positiveButton));
        EXPECT_EQ(in.String(), KeyCodeToName(axis.altNegativeButton));
        EXPECT_EQ(in.String(), KeyCodeToName(axis.altPositiveButton));
        EXPECT_EQ(in.F32(), axis.gravity);
        EXPECT_EQ(in.F32(), axis.dead);
        EXPECT_EQ(in.F32(), axis.sensitivity);
        EXPECT_EQ(in.U8(), axis.snap ? 1 : 0);
        EXPECT_EQ(in.U8(), axis.invert ? 1 : 0);
        // The two flags take one byte each, so two bytes of padding follow before the next 32-bit
        // field.
        in.Align();
        EXPECT_EQ(in.I32(), axis.type);
        EXPECT_EQ(in.I32(), axis.axis);
        EXPECT_EQ(in.I32(), axis.joyNum);
    }
    // The first axis spelled out, so the comparison above cannot agree with itself by accident.
    {
        // Starts at 4, just behind the axis count, where the first axis begins.
        Cursor first{bytes, 4};
        EXPECT_EQ(first.String(), "Horizontal");
        first.String();
        first.String();
        EXPECT_EQ(first.String(), "left");
        EXPECT_EQ(first.String(), "right");
        EXPECT_EQ(first.String(), "a");
        EXPECT_EQ(first.String(), "d");
        EXPECT_EQ(first.F32(), 3.0f);
    }

    // The axis part varies with the length of the names, but what follows has a fixed size.
    // Checking it here separates a fault in the axes from one in the tables.
    ASSERT_EQ(bytes.size() - in.position, kTailBytes);
    ASSERT_EQ(in.I32(), 12);
    for (int row = 0; row < 12; ++row)
    {
        ASSERT_EQ(in.I32(), 28) << row;
        for (int column = 0; column < 28; ++column)
            EXPECT_EQ(in.U32(), 0u);
    }
    // Each array states its size twice, in bits and in bytes, and then holds 18 words. 570 bits
    // need 18 words of 32, which is 576 bits or 72 bytes, so the last word has 6 spare bits.
    for (int array = 0; array < 3; ++array)
    {
        EXPECT_EQ(in.I32(), 570);
        EXPECT_EQ(in.I32(), 72);
        for (int word = 0; word < 18; ++word)
            EXPECT_EQ(in.U32(), 0u);
    }
    for (int value = 0; value < 6 + 2; ++value)
        EXPECT_EQ(in.U32(), 0u);
    EXPECT_EQ(in.position, bytes.size());
}

TEST_F(InputManagerStateTest, ANodeReadsTheMastersSettingsAndRawStateExactly)
{
    InputAxis dash("Dash");
    dash.descriptiveName = "Dash forward";
    dash.descriptiveNegativeName = "Dash back";
    dash.positiveButton = NameToKeyCode("joystick 11 button 19");
    dash.negativeButton = NameToKeyCode("mouse 6");
    dash.altPositiveButton = NameToKeyCode("[+]");
    dash.altNegativeButton = 600; // no key name: travels as "" and arrives as no button
    dash.gravity = 7.5f;
    dash.dead = 0.25f;
    dash.sensitivity = 0.125f;
    dash.snap = true;
    dash.invert = true;
    dash.type = InputAxis::kJoystickAxis;
    dash.axis = 27;
    dash.joyNum = 11;
    master->GetAxes().push_back(dash);
    master->GetAxes()[0].sensitivity = 4.0f;

    // The codes include both sides of the first word boundary (31 and 32) and the last valid code,
    // 569, where a slip in packing the bits would show.
    for (const int code : {1, 31, 32, 275, 323, 569})
        master->SetKeyState(code, true);
    // Ends the frame, so the keys above stay held but are no longer down. The release and the
    // press that follow then belong to the new frame, and held, down and up bits all have
    // something to carry. Releasing 569 before this call would lose its up bit.
    master->ClearInputFrameState();
    master->SetKeyState(569, false);
    master->SetKeyState(NameToKeyCode("q"), true);
    // Puts one value in each row, at a column that moves by 5 and wraps at 28: row 6 uses 30 % 28
    // = 2. Row 11 lands on 55 % 28 = 27, the last cell, which the next statement overwrites with
    // -1.
    for (int row = 0; row < kJoystickAxisRows; ++row)
        master->SetJoystickAxis(row, (row * 5) % kJoystickAxisColumns, 0.01f * (row + 1) - 0.05f);
    master->SetJoystickAxis(11, 27, -1.0f);
    master->SetMouseDelta(Vector2f(1.5f, -2.25f));
    master->SetMouseScrollDelta(Vector2f(0.0f, 3.0f));
    master->SetMousePosition(Vector2f(640.5f, 12.0f));

    // State of the node's own that the master lacks. It must be gone afterwards, which shows that
    // a read replaces the raw state and does not merge into it.
    node->SetKeyState(100, true);
    node->SetMousePosition(Vector2f(1, 1));
    ASSERT_TRUE(ReadSnapshot(*node, WriteSnapshot(*master)));

    ASSERT_EQ(node->GetAxes().size(), 19u);
    for (size_t i = 0; i < 18; ++i)
        ExpectSameSettings(node->GetAxes()[i], master->GetAxes()[i]);
    InputAxis expected = dash;
    expected.altNegativeButton = 0;
    ExpectSameSettings(node->GetAxes()[18], expected);
    EXPECT_EQ(node->GetAxes()[18].positiveButton, 569);
    ExpectSameRawState(*node, *master);
    EXPECT_FALSE(node->GetKey(100));
    EXPECT_TRUE(node->GetKeyUp(569));

    // Fewer axes shrink the node's list.
    master->GetAxes().resize(2);
    ASSERT_TRUE(ReadSnapshot(*node, WriteSnapshot(*master)));
    ASSERT_EQ(node->GetAxes().size(), 2u);
    ExpectSameSettings(node->GetAxes()[1], master->GetAxes()[1]);
}

TEST_F(InputManagerStateTest, TheNodesAxisValuesWaitForItsOwnProcessInput)
{
    const int right = NameToKeyCode("right");
    master->SetKeyState(right, true);
    master->ProcessInput();
    ASSERT_FLOAT_EQ(master->GetAxis("Horizontal"), 0.03f);
    // Marks computed values on the node directly, so that a read that touched them would be
    // noticed.
    node->GetAxes()[1].value = -0.5f;
    node->GetAxes()[6].rawValue = 2.0f;

    ASSERT_TRUE(ReadSnapshot(*node, WriteSnapshot(*master)));
    // The key bits have arrived, but the axis stays at 0 until the node evaluates it.
    EXPECT_EQ(node->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(node->GetAxes()[1].value, -0.5f);
    EXPECT_EQ(node->GetAxes()[6].rawValue, 2.0f);

    // From the received key bits and the same 0.01 s delta the node reaches the master's 0.03.
    // Axis 1 has no key pressed and moves from -0.5 to -0.47.
    node->ProcessInput();
    EXPECT_FLOAT_EQ(node->GetAxis("Horizontal"), 0.03f);
    EXPECT_FLOAT_EQ(node->GetAxes()[1].value, -0.5f + 3.0f * 0.01f) << "gravity pulls toward 0";
}

TEST_F(InputManagerStateTest, AKeyPressedOnTheMasterThisFrameIsDownOnTheNodeInTheSameFrame)
{
    const int space = NameToKeyCode("space");
    master->SetKeyState(space, true);
    ASSERT_TRUE(ReadSnapshot(*node, WriteSnapshot(*master)));
    for (InputManager* input : {master, node})
    {
        EXPECT_TRUE(input->GetKey(space));
        EXPECT_TRUE(input->GetKeyDown(space));
        // Neither manager has run ProcessInput here, so the button query has to answer from the
        // key bits and not from an axis value.
        EXPECT_TRUE(input->GetButtonDown("Jump"));
    }

    // Next frame: still held, no longer down, on both.
    master->ClearInputFrameState();
    node->ClearInputFrameState();
    ASSERT_TRUE(ReadSnapshot(*node, WriteSnapshot(*master)));
    EXPECT_TRUE(node->GetKey(space));
    EXPECT_FALSE(node->GetKeyDown(space));
}

TEST_F(InputManagerStateTest, AMalformedSnapshotIsRejectedWholeAndTheNodeKeepsItsState)
{
    master->SetKeyState(NameToKeyCode("x"), true);
    master->SetJoystickAxis(3, 3, 0.75f);
    master->SetMousePosition(Vector2f(9, 9));
    const dynamic_array<uint8_t> good = WriteSnapshot(*master);
    // Counted back from the end, because the length of the axis part depends on the names in it.
    const size_t tail = good.size() - kTailBytes;
    const size_t bits = tail + kBitArraysOffset;

    auto put = [](dynamic_array<uint8_t>& bytes, size_t offset, int32_t value)
    { std::memcpy(bytes.data() + offset, &value, 4); };
    struct Case
    {
        const char* what;
        std::function<void(dynamic_array<uint8_t>&)> spoil;
    };
    // Offsets follow the layout: a joystick row is 116 bytes, so tail + 4 + 5 * 116 is the length
    // of the sixth row. A bit array is 80 bytes, so bits + 80 is the bit count of the down array
    // and bits + 84 its byte count. An axis takes at least 56 bytes even with empty strings, so
    // 1000 axes would need 56000, and a cut at 40 falls inside the first axis.
    const Case cases[] = {
        {"axis count beyond the bytes", [&](auto& b) { put(b, 0, 0x7fffffff); }},
        {"axis count a little beyond the bytes", [&](auto& b) { put(b, 0, 1000); }},
        {"negative axis count", [&](auto& b) { put(b, 0, -1); }},
        {"13 joystick rows", [&](auto& b) { put(b, tail, 13); }},
        {"11 joystick rows", [&](auto& b) { put(b, tail, 11); }},
        {"a row of 29 values", [&](auto& b) { put(b, tail + 4 + 5 * 116, 29); }},
        {"a row of 27 values", [&](auto& b) { put(b, tail + 4, 27); }},
        {"held bits 571", [&](auto& b) { put(b, bits, 571); }},
        {"down bits 569", [&](auto& b) { put(b, bits + 80, 569); }},
        {"up bits 0", [&](auto& b) { put(b, bits + 160, 0); }},
        {"held bytes 76", [&](auto& b) { put(b, bits + 4, 76); }},
        {"up bytes 68", [&](auto& b) { put(b, bits + 164, 68); }},
        {"down bytes far beyond the data", [&](auto& b) { put(b, bits + 84, 0x40000000); }},
        {"cut in the axes", [&](auto& b) { b.resize(40); }},
        {"cut in the bit arrays", [&](auto& b) { b.resize(bits + 100); }},
        {"reserved words missing", [&](auto& b) { b.resize(b.size() - 8, false); }}, // shrinks: nothing to fill
        {"empty", [&](auto& b) { b.clear(); }},
    };

    // The node gets a state that differs from the good snapshot in its axis count, keys, joystick
    // and mouse, so even a partly applied snapshot would be visible.
    node->GetAxes().resize(3);
    node->GetAxes()[2].value = 0.5f;
    node->SetKeyState(NameToKeyCode("y"), true);
    node->SetJoystickAxis(1, 1, -0.25f);
    node->SetMouseDelta(Vector2f(2, 3));
    node->SetMousePosition(Vector2f(4, 5));
    // A reference copy of the node, made through a snapshot. The computed value does not travel
    // and is set by hand.
    InputManager* before = ProduceForState<InputManager>();
    ASSERT_TRUE(ReadSnapshot(*before, WriteSnapshot(*node)));
    before->GetAxes()[2].value = 0.5f;

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so that one damage does not carry over into the next.
        dynamic_array<uint8_t> bytes = good;
        c.spoil(bytes);
        LogCapture log;
        EXPECT_FALSE(ReadSnapshot(*node, bytes));
        // A rejection must also be reported. The capture lives for one case, so the count belongs
        // to this case alone.
        EXPECT_GE(log.Count(), 1u);
        ASSERT_EQ(node->GetAxes().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            ExpectSameSettings(node->GetAxes()[i], before->GetAxes()[i]);
        EXPECT_EQ(node->GetAxes()[2].value, 0.5f);
        ExpectSameRawState(*node, *before);
    }
    DeleteObjectImmediate(before);

    // Bits past the 570th in the last word are dropped.
    dynamic_array<uint8_t> stray = good;
    // Skips the two count words and 17 data words of the held array to reach its last word, which
    // covers codes 544 to 575. All 32 bits are set, but only the 26 up to code 569 exist. The
    // snapshot must still be accepted.
    put(stray, bits + 8 + 17 * 4, static_cast<int32_t>(0xFFFFFFFFu));
    ASSERT_TRUE(ReadSnapshot(*node, stray));
    for (int code = 544; code < 570; ++code)
        EXPECT_TRUE(node->GetKey(code)) << code;
}
} // namespace

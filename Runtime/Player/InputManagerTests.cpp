// The InputManager in manager slot 1: axes evaluated from key, mouse and joystick state over
// TimeManager frames, by-name queries, the frame hooks of the player loop, the stored form, and
// the software cursor.
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/InputManager.h"

#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Utilities/HashString32.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTestSupport.h"
#include "Runtime/Objects/ObjectTransferTestSupport.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Player/InputEvent.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Loading/PlayerSceneLoading.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/SerializeUtility.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/TypeTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The type record and the cast both come from T, so the unchecked static_cast cannot name a
// different class than the one produced. The caller owns the result and releases it with
// DeleteObjectImmediate.
template <typename T>
T* ProduceForInput()
{
    return static_cast<T*>(
        Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

// Written as literals so that the tests can use them as constants. SetUp checks both against the
// key name table, and a renumbered table stops there instead of failing in the axis tests.
constexpr int kRight = 275;
constexpr int kLeft = 276;

// A real InputManager in slot 1 and a TimeManager in slot 7 whose frames last 0.01 s; a frame
// evaluates the axes and ends by clearing the frame's key presses, as the player loop does.
class InputManagerTest : public ::testing::Test
{
protected:
    // Runs the class setup before producing objects, then fills both manager slots, because free
    // functions such as GetInputManager and ResetInputAxes find the manager through its slot. A
    // capture rate of 100 gives a fixed delta of 1/100 = 0.01 s whatever the machine's speed.
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        ASSERT_EQ(NameToKeyCode("right"), kRight);
        ASSERT_EQ(NameToKeyCode("left"), kLeft);
        input = ProduceForInput<InputManager>();
        time = ProduceForInput<TimeManager>();
        GetManagerContext().SetManager(kManagerInputManager, input);
        GetManagerContext().SetManager(kManagerTimeManager, time);
        time->SetCaptureFramerate(100);
        time->Update();
        time->Update();
        // The expected axis values rest on this delta: a sensitivity of 3 moves a key axis by 3 *
        // 0.01 = 0.03 per frame. With another delta the numbers in the tests would mean nothing,
        // so this is a fatal check.
        ASSERT_FLOAT_EQ(time->GetDeltaTime(), 0.01f);
    }
    // The slots are emptied before the objects are deleted, so the manager context never holds a
    // pointer to a destroyed manager.
    void TearDown() override
    {
        GetManagerContext().SetManager(kManagerInputManager, nullptr);
        GetManagerContext().SetManager(kManagerTimeManager, nullptr);
        DeleteObjectImmediate(input);
        DeleteObjectImmediate(time);
    }
    // Time advances first because the axis step uses the frame's delta, and the clear comes last
    // because the evaluation needs the frame's motion. After this returns, presses, releases and
    // mouse deltas are gone, while held keys stay set, so one SetKeyState call drives any number
    // of frames.
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            time->Update();
            input->ProcessInput();
            input->ClearInputFrameState();
        }
    }
    // Indices follow the default table: 0 is the keyboard "Horizontal", 8 the scroll wheel, 9 the
    // joystick "Horizontal" and 10 the joystick "Vertical". The reference points into the list, so
    // take it again after a resize, push_back or Reset.
    InputAxis& Axis(int index) { return input->GetAxes()[index]; }

    InputManager* input = nullptr;
    TimeManager* time = nullptr;
};

TEST_F(InputManagerTest, IsRegisteredAsTheSlotOneManagerWithTheEighteenDefaultAxes)
{
    const TypeRecord* type = TypeOf<InputManager>();
    EXPECT_STREQ(type->className, "InputManager");
    EXPECT_EQ(type->persistentTypeID, 13);
    EXPECT_TRUE(input->IsDerivedFrom(*TypeOf<GlobalGameManager>()));
    // Resolves the slot's class name through the type registry, which ties the slot table's string
    // to the registered class. A rename on one side alone fails here.
    EXPECT_EQ(FindTypeByName(ManagerContext::GetSlotClassName(kManagerInputManager), false), type);
    EXPECT_EQ(GetInputManager(), input);

    // Buttons are given as key names and compared through KeyCodeToName, with "" for an axis that
    // has no such button. Mind the order when adding rows: positive comes before negative here,
    // the reverse of the stored form.
    struct Row
    {
        const char* name;
        int32_t type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap;
        int32_t axis;
        bool invert;
    };
    // The order is part of what is tested. Other tests address axes by index, and a tie between
    // axes of the same name goes to the earlier one. "Horizontal", for example, appears at 0 for
    // keys and at 9 for the joystick, and a query by name weighs both.
    const Row rows[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, 0, false},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, 0, false},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, 0, false},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, 0, false},
        {"Fire3", 0, "left shift", "", "mouse 2", "", 1000, 0.001f, 1000, false, 0, false},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, 0, false},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, 0, false},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, 1, false},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, 2, false},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, 0, false},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, 1, true},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, 0, false},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, 0, false},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, 0, false},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, 0, false},
        {"Submit", 0, "return", "", "joystick button 0", "", 1000, 0.001f, 1000, false, 0, false},
        {"Submit", 0, "enter", "", "space", "", 1000, 0.001f, 1000, false, 0, false},
        {"Cancel", 0, "escape", "", "joystick button 1", "", 1000, 0.001f, 1000, false, 0, false},
    };
    ASSERT_EQ(input->GetAxes().size(), 18u);
    for (size_t i = 0; i < 18; ++i)
    {
        // Adds the row index to each failure message, since several rows share a name and the name
        // alone would not tell them apart.
        SCOPED_TRACE(i);
        const InputAxis& axis = input->GetAxes()[i];
        const Row& row = rows[i];
        EXPECT_EQ(axis.GetName(), row.name);
        // The hash is kept beside the name, so it must match the name even for axes that were
        // built by default rather than read or renamed.
        EXPECT_EQ(axis.GetNameHash(), HashString32(row.name));
        EXPECT_TRUE(axis.descriptiveName.empty() && axis.descriptiveNegativeName.empty());
        EXPECT_EQ(axis.type, row.type);
        EXPECT_STREQ(KeyCodeToName(axis.positiveButton), row.positive);
        EXPECT_STREQ(KeyCodeToName(axis.negativeButton), row.negative);
        EXPECT_STREQ(KeyCodeToName(axis.altPositiveButton), row.altPositive);
        EXPECT_STREQ(KeyCodeToName(axis.altNegativeButton), row.altNegative);
        EXPECT_EQ(axis.gravity, row.gravity);
        EXPECT_EQ(axis.dead, row.dead);
        EXPECT_EQ(axis.sensitivity, row.sensitivity);
        EXPECT_EQ(axis.snap, row.snap);
        EXPECT_EQ(axis.axis, row.axis);
        EXPECT_EQ(axis.invert, row.invert);
        EXPECT_EQ(axis.joyNum, 0);
    }
    EXPECT_EQ(input->GetAxes()[16].positiveButton, 271); // "enter" is the keypad one

    // The list and the composition string are both changed first, so that Reset has to rebuild the
    // one and empty the other for the checks to pass.
    input->GetAxes().resize(2);
    input->SetCompositionString("ka");
    input->Reset();
    EXPECT_EQ(input->GetAxes().size(), 18u);
    EXPECT_EQ(input->GetCompositionString(), "");
}

TEST(HashString32, IsTheMixedFowlerNollVoHashOfTheBytes)
{
    // FNV-1a of "" is the offset basis; the final mix is applied to it as well.
    uint32_t h = 0x811C9DC5u;
    // The multipliers are shift-and-add steps: 8193 is 1 + 2^13, 9 is 1 + 2^3 and 33 is 1 + 2^5.
    // Their order matters to the result, and the unsigned arithmetic wraps modulo 2^32 by
    // definition.
    h *= 8193u;
    h ^= h >> 7;
    h *= 9u;
    h ^= h >> 17;
    h *= 33u;
    EXPECT_EQ(HashString32(""), h);
    // The overload with a length hashes just that many bytes, so the trailing "x" takes no part
    // and the two results agree.
    EXPECT_EQ(HashString32("Fire1"), HashString32("Fire1x", 5));
    EXPECT_NE(HashString32("Fire1"), HashString32("Fire2"));
    // Bytes above 127 are sign-extended before the exclusive-or.
    uint32_t high = 0x811C9DC5u;
    // As a signed char 0xE9 is -23, which widens to 0xFFFFFFE9. Widening it as an unsigned char
    // would give 0x000000E9 and another hash, so names with such bytes would no longer match.
    high ^= 0xFFFFFFE9u;
    high *= 16777619u;
    high *= 8193u;
    high ^= high >> 7;
    high *= 9u;
    high ^= high >> 17;
    high *= 33u;
    EXPECT_EQ(HashString32("\xE9"), high);
}

TEST_F(InputManagerTest, KeyBitsFollowPressAndReleaseAndTheFrameClearKeepsHeldKeys)
{
    input->SetKeyState(kRight, true);
    EXPECT_TRUE(input->GetKeyDown(kRight));
    EXPECT_TRUE(input->GetKey(kRight));
    EXPECT_TRUE(input->AnyKeyDown());
    input->SetMouseDelta({3.0f, 4.0f});
    input->SetMouseScrollDelta({0.0f, 1.0f});
    input->AppendInputString("ab");
    // The clear drops the press, the motion, the scroll and the typed text together, but leaves
    // the held bit, which only a release or a reset may take away.
    input->ClearInputFrameState();
    EXPECT_FALSE(input->GetKeyDown(kRight));
    EXPECT_TRUE(input->GetKey(kRight));
    EXPECT_TRUE(input->AnyKey());
    EXPECT_FALSE(input->AnyKeyDown());
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(input->GetMouseScrollDelta().y, 0.0f);
    EXPECT_EQ(input->GetInputString(), "");

    input->SetKeyState(kRight, true); // still held: no new press
    EXPECT_FALSE(input->GetKeyDown(kRight));
    input->SetKeyState(kRight, false);
    EXPECT_TRUE(input->GetKeyUp(kRight));
    EXPECT_FALSE(input->GetKey(kRight));
    input->SetKeyState(kRight, false); // released twice: one release
    input->ClearInputFrameState();
    // The key is no longer held at this point, so this release is no transition and must not set
    // the up bit again. The clear before it removed the first release, which would otherwise hide
    // the difference.
    input->SetKeyState(kRight, false);
    EXPECT_FALSE(input->GetKeyUp(kRight));

    // Codes outside the bit arrays are ignored rather than written past them.
    input->SetKeyState(kKeyCodeCount, true);
    // With kRight released above, no key is held, so AnyKey would report a bit that either
    // out-of-range code had set. kKeyCodeCount is the first code past the end.
    input->SetKeyState(-1, true);
    EXPECT_FALSE(input->AnyKey());
    EXPECT_FALSE(input->GetKey(kKeyCodeCount));
}

TEST_F(InputManagerTest, KeyAxisRisesWithSensitivityAndFallsBackByGravityToExactlyZero)
{
    input->SetKeyState(kRight, true);
    Frames(10);
    // Ten frames of 0.03 give 0.3. The raw value does not ramp: it is 1 as soon as the key is held
    // and 0 as soon as it is released.
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f, 1e-5f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
    input->SetKeyState(kRight, false);
    Frames(5);
    // Gravity is also 3, so five frames take off 5 * 0.03 = 0.15 and leave half of the 0.3.
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.15f, 1e-5f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
    // Six more frames could take off 0.18, more than the 0.15 that is left. The fall has to stop
    // at zero instead of swinging to the negative side, hence the exact comparison.
    Frames(6);
    EXPECT_EQ(Axis(0).value, 0.0f);

    // Held long enough, the value stops at 1.
    input->SetKeyState(kLeft, true);
    // Fifty frames of 0.03 would add up to 1.5 without the limit. The left key is the negative
    // button, so the end value is -1.
    Frames(50);
    EXPECT_EQ(Axis(0).value, -1.0f);
    EXPECT_EQ(Axis(0).rawValue, -1.0f);
}

TEST_F(InputManagerTest, SnapJumpsToZeroOnTheOppositeKeyAndBothKeysHoldTheValue)
{
    // Written straight into the axis, which saves running the frames needed to climb there. The
    // next evaluation continues from this value.
    Axis(0).value = 0.8f;
    input->SetKeyState(kLeft, true);
    Frames(1);
    // The snapping frame sets the value to zero and takes no step of its own. The first step of
    // -0.03 follows one frame later.
    EXPECT_EQ(Axis(0).value, 0.0f);
    Frames(1);
    EXPECT_NEAR(Axis(0).value, -0.03f, 1e-6f);
    Frames(1);
    EXPECT_NEAR(Axis(0).value, -0.06f, 1e-6f);

    input->SetKeyState(kRight, true);
    // Both keys cancel out to a raw value of 0, yet this does not count as released. Three frames
    // of gravity would take 0.09 from the magnitude of 0.06 and end at zero, whereas the value
    // must not move at all.
    const float held = Axis(0).value;
    Frames(3);
    EXPECT_EQ(Axis(0).value, held);
    EXPECT_EQ(Axis(0).rawValue, 0.0f);
}

TEST_F(InputManagerTest, JoystickAxesApplyDeadZoneScaleClampAndInvert)
{
    struct Case
    {
        float reading;
        float horizontal;
    };
    // The range outside the dead zone is stretched to 0..1: (0.595 - 0.19) / (1 - 0.19) = 0.405 /
    // 0.81 = 0.5. A reading of 0.1 lies inside the zone and gives 0, and 2.0 is cut to 1. Negative
    // readings mirror this.
    for (const Case& c : {Case{0.1f, 0.0f}, Case{-0.1f, 0.0f}, Case{0.595f, 0.5f}, Case{-0.595f, -0.5f},
                          Case{2.0f, 1.0f}, Case{-2.0f, -1.0f}})
    {
        // Written to joystick 1, while the default axes have joyNum 0 and read the combined row.
        // ProcessInput, called by Frames, has to merge the rows before it evaluates the axes for
        // this to arrive.
        input->SetJoystickAxis(1, 0, c.reading);
        Frames(1);
        EXPECT_FLOAT_EQ(Axis(9).value, c.horizontal) << c.reading;
        // For a joystick axis the raw query also returns the value after dead zone and scaling,
        // not the device's reading. The keyboard axis of the same name is at 0 and so does not
        // win.
        EXPECT_FLOAT_EQ(input->GetAxisRaw("Horizontal"), c.horizontal) << c.reading;
    }

    // Column 1 feeds the default joystick "Vertical", the one default axis with invert set, so the
    // 0.5 from the scaling comes out negative.
    input->SetJoystickAxis(1, 1, 0.595f);
    Frames(1);
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), -0.5f);
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Vertical"), -0.5f);
    Frames(1); // the stored negation is undone before the next evaluation
    EXPECT_FLOAT_EQ(input->GetAxis("Vertical"), -0.5f);
}

TEST_F(InputManagerTest, RowZeroTakesTheLargestReadingOfAnyJoystickTheLowerOnATie)
{
    input->SetJoystickAxis(0, 5, 0.9f); // last frame's combined value does not survive
    input->SetJoystickAxis(2, 3, 0.4f);
    // Magnitudes are compared but the signed reading is kept: 0.6 beats 0.4, and row 0 receives
    // -0.6.
    input->SetJoystickAxis(7, 3, -0.6f);
    input->SetJoystickAxis(3, 4, 0.5f);
    // Same magnitude as joystick 3 with the opposite sign, so the sign of the result shows which
    // joystick won the tie.
    input->SetJoystickAxis(9, 4, -0.5f);
    // Row 11 and column 27 are the last valid indices, which shows that the merge runs to the end
    // of both ranges.
    input->SetJoystickAxis(11, 27, -0.25f);
    input->ProcessInput();
    EXPECT_EQ(input->GetJoystickAxis(0, 3), -0.6f);
    EXPECT_EQ(input->GetJoystickAxis(0, 4), 0.5f);
    EXPECT_EQ(input->GetJoystickAxis(0, 5), 0.0f);
    EXPECT_EQ(input->GetJoystickAxis(0, 27), -0.25f);

    // One step outside each end of the 12 rows and 28 columns. The write is dropped and the read
    // answers 0, so callers need no range check of their own.
    for (const auto& [row, column] : {std::pair{-1, 0}, std::pair{12, 0}, std::pair{0, -1}, std::pair{0, 28}})
    {
        input->SetJoystickAxis(row, column, 1.0f);
        EXPECT_EQ(input->GetJoystickAxis(row, column), 0.0f);
    }
}

TEST_F(InputManagerTest, MouseAxesScaleTheFramesMotion)
{
    input->SetMouseDelta({10.0f, -20.0f});
    input->SetMouseScrollDelta({0.5f, 3.0f});
    Frames(1);
    // Motion times sensitivity: 10 * 0.1 = 1 and -20 * 0.1 = -2. There is no factor for the
    // frame's duration and no limit at 1. The axis keeps its value after Frames has cleared the
    // motion it came from.
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse X"), 1.0f);
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse Y"), -2.0f);
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse ScrollWheel"), 0.3f);
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Mouse X"), 1.0f);
    // Column 3 is the scroll's x component, giving 0.5 * 0.1 = 0.05, while the default column 2
    // took y, 3 * 0.1 = 0.3. The scroll is set again below because the frame before cleared it.
    Axis(8).axis = 3;
    input->SetMouseScrollDelta({0.5f, 3.0f});
    Frames(1);
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse ScrollWheel"), 0.05f);
}

TEST_F(InputManagerTest, AxisQueriesTakeTheLargestMagnitudeFirstOnATie)
{
    struct Case
    {
        float keyboard, joystick, expected;
    };
    // The last two cases swap the signs of a tie. The keyboard axis comes first in the list and
    // wins both times, so neither the positive value nor the later axis is preferred.
    for (const Case& c : {Case{0.2f, -0.7f, -0.7f}, Case{0.5f, -0.5f, 0.5f}, Case{-0.5f, 0.5f, -0.5f}})
    {
        // No frame runs in between, so the queries read the values stored by the last evaluation
        // and do not evaluate anything themselves.
        Axis(0).value = c.keyboard;
        Axis(9).value = c.joystick;
        EXPECT_EQ(input->GetAxis("Horizontal"), c.expected);
    }
    // Names match in full and by case. An unknown name is no error: it yields 0 or false.
    EXPECT_EQ(input->GetAxis("Horizontal2"), 0.0f);
    EXPECT_EQ(input->GetAxis("horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Nothing"), 0.0f);
    EXPECT_FALSE(input->GetButton("Nothing"));
}

TEST_F(InputManagerTest, AxisQueriesFollowRenamedAddedAndResetAxes)
{
    Axis(0).value = 0.25f;
    // A query runs before each change to the list, so an answer that relied on an earlier lookup
    // of the name would show up as a wrong value below.
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.25f);
    // Renamed after a query: the old name no longer finds it, the new one does.
    input->GetAxes()[0].SetName("Steer");
    EXPECT_EQ(input->GetAxis("Steer"), 0.25f);
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    // A third axis of a name, added after a query, takes part.
    InputAxis added("Steer");
    // Its magnitude of 0.75 beats the renamed axis at 0.25, so the query can only return it if the
    // new entry was found. The raw value is set as well because GetAxisRaw reads that field.
    added.value = added.rawValue = -0.75f;
    input->GetAxes().push_back(added);
    EXPECT_EQ(input->GetAxis("Steer"), -0.75f);
    EXPECT_EQ(input->GetAxisRaw("Steer"), -0.75f);
    // Reset brings the default list back.
    input->Reset();
    EXPECT_EQ(input->GetAxis("Steer"), 0.0f);
    input->GetAxes()[0].value = 0.5f;
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.5f);
}

TEST_F(InputManagerTest, ButtonDownAndUpAskOnlyButtonAxesAndButtonAsksEveryAxis)
{
    // A mouse axis and a joystick axis named "Fire1", bound to "f".
    const int f = NameToKeyCode("f");
    // No default "Fire1" axis is bound to "f", so whatever the queries report for this key comes
    // from the two axes added here.
    for (const int32_t type : {InputAxis::kMouseMovement, InputAxis::kJoystickAxis})
    {
        InputAxis axis("Fire1");
        axis.type = type;
        axis.positiveButton = f;
        input->GetAxes().push_back(axis);
    }
    input->SetKeyState(f, true);
    // No ProcessInput has run: the button queries look at the key state of the bound buttons, not
    // at the evaluated axis value.
    EXPECT_TRUE(input->GetButton("Fire1"));
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    // Removes the press so that the release below stands alone in its frame. The up query must
    // still say no, because both axes bound to "f" are of other types.
    input->ClearInputFrameState();
    input->SetKeyState(f, false);
    EXPECT_FALSE(input->GetButtonUp("Fire1"));

    // The alternative positive button of the default "Fire1", which is a button axis, so here the
    // down and up queries do answer. "Fire2" is bound to "mouse 1" and stays quiet.
    const int mouse0 = NameToKeyCode("mouse 0");
    input->SetKeyState(mouse0, true);
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    EXPECT_TRUE(input->GetButton("Fire1"));
    input->SetKeyState(mouse0, false);
    EXPECT_TRUE(input->GetButtonUp("Fire1"));
    EXPECT_FALSE(input->GetButtonUp("Fire2"));
}

TEST_F(InputManagerTest, FirstKeyDownSkipsTheAnyJoystickButtons)
{
    int code = -1;
    EXPECT_FALSE(input->GetFirstKeyDown(code));
    // Joystick number 0 stands for any joystick. Its buttons are passed over, so that a caller
    // asking which key was pressed learns the code of a particular joystick's button.
    input->SetKeyState(KeyCodeForJoystickButton(0, 2), true);
    EXPECT_FALSE(input->GetFirstKeyDown(code));
    input->SetKeyState(KeyCodeForJoystickButton(2, 1), true);
    ASSERT_TRUE(input->GetFirstKeyDown(code));
    // Each joystick takes 20 codes from 330 on: 330 + 2 * 20 + 1 = 371.
    EXPECT_EQ(code, 371);
    input->SetKeyState(NameToKeyCode("mouse 3"), true);
    input->SetKeyState(NameToKeyCode("z"), true);
    ASSERT_TRUE(input->GetFirstKeyDown(code));
    // The lowest code wins, not the earliest press: "z" was pressed last and its code 122 is still
    // the one returned.
    EXPECT_EQ(code, 122);
}

TEST_F(InputManagerTest, ResetClearsAxesKeysJoysticksAndMotionAndSceneLoadsReachIt)
{
    input->SetKeyState(kRight, true);
    input->SetJoystickAxis(4, 2, 0.7f);
    input->SetMouseDelta({1.0f, 1.0f});
    input->SetMousePosition({5.0f, 6.0f});
    Frames(3);
    ResetInputAxes(); // the reset that scene loading and focus loss run
    EXPECT_EQ(Axis(0).value, 0.0f);
    EXPECT_EQ(Axis(0).rawValue, 0.0f);
    EXPECT_FALSE(input->AnyKey());
    EXPECT_EQ(input->GetJoystickAxis(4, 2), 0.0f);
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    // The pointer's position survives, unlike the motion. It states where the pointer is, and
    // clearing it would make it jump to the origin until the next move.
    EXPECT_EQ(input->GetMousePosition().x, 5.0f);

    input->SetKeyState(kRight, true);
    // Runs the same kind of reset on the keys, so a manager does not come out of the consistency
    // check with a key still held.
    input->CheckConsistency();
    EXPECT_FALSE(input->AnyKey());
}

TEST_F(InputManagerTest, DescriptiveNamesOfBothDirections)
{
    struct Case
    {
        const char* positive;
        const char* negative;
        bool hasNegativeButton;
        const char* expectedPositive;
        const char* expectedNegative;
    };
    // A direction's own name is used as it is when the pair is complete. With the negative name
    // missing, "(-)" is added to the positive name, or to the axis name if that is empty too. The
    // positive side gets "(+)" only when there is a negative button to tell it from.
    for (const Case& c :
         {Case{"", "", true, "Horizontal (+)", "Horizontal (-)"},
          Case{"Right", "Left", true, "Right", "Left"}, Case{"Right", "", true, "Right (+)", "Right (-)"},
          Case{"", "", false, "Horizontal", "Horizontal (-)"},
          Case{"Right", "", false, "Right", "Right (-)"}})
    {
        InputAxis axis("Horizontal");
        axis.descriptiveName = c.positive;
        axis.descriptiveNegativeName = c.negative;
        axis.negativeButton = c.hasNegativeButton ? kLeft : 0;
        EXPECT_EQ(axis.GetDescriptiveName(false), c.expectedPositive);
        EXPECT_EQ(axis.GetDescriptiveName(true), c.expectedNegative);
    }
}

// ---- The player loop's input slots, through the hooks the class registration installed.

class InputFrameHooksTest : public InputManagerTest
{
protected:
    void SetUp() override
    {
        InputManagerTest::SetUp();
        m_Hooks = GetPlayerLoopHooks();
        m_Flags = GetPlayerLoopFlags();
        RegisterPlayerLoopHooks();
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        // The former hooks return before the base class deletes the managers that the registered
        // hooks work on.
        GetPlayerLoopHooks() = m_Hooks;
        GetPlayerLoopFlags() = m_Flags;
        GetGUIEventManager().Clear();
        InputManagerTest::TearDown();
    }
    // Calls the table entry without a check, so the slot must have been filled by
    // RegisterPlayerLoopHooks.
    static void Slot(int slot) { GetPlayerLoopHooks()[slot](); }

    PlayerLoopHookTable m_Hooks;
    PlayerLoopFlags m_Flags;
};

TEST_F(InputFrameHooksTest, SlotTwentyFourEvaluatesOnlyWhileTheWorldPlays)
{
    input->SetKeyState(kRight, true);
    GetPlayerLoopFlags().worldPlaying = false;
    Slot(24);
    // The key is held but the axis has not moved. Evaluation is skipped while the key state is
    // kept, so the next playing frame takes its normal first step of 0.03.
    EXPECT_EQ(Axis(0).value, 0.0f);
    GetPlayerLoopFlags().worldPlaying = true;
    Slot(24);
    EXPECT_NEAR(Axis(0).value, 0.03f, 1e-6f);
}

TEST_F(InputFrameHooksTest, SlotEightyNineClearsTheFrameAndNinetyEmptiesTheEventQueue)
{
    input->SetKeyState(kRight, true);
    input->SetKeyState(kLeft, true);
    // Pressed and released within one frame, which leaves a release for the clear to remove. The
    // right key stays held to show that the held bits are not touched.
    input->SetKeyState(kLeft, false);
    input->SetMouseDelta({1.0f, 2.0f});
    input->SetMouseScrollDelta({3.0f, 4.0f});
    input->AppendInputString("x");
    Slot(89);
    EXPECT_FALSE(input->GetKeyDown(kRight));
    EXPECT_FALSE(input->GetKeyUp(kLeft));
    EXPECT_TRUE(input->GetKey(kRight));
    EXPECT_EQ(input->GetMouseDelta().y, 0.0f);
    EXPECT_EQ(input->GetMouseScrollDelta().x, 0.0f);
    EXPECT_EQ(input->GetInputString(), "");

    InputEvent event;
    event.type = InputEvent::kKeyDown;
    GetGUIEventManager().QueueEvent(event);
    GetGUIEventManager().QueueEvent(event);
    Slot(90);
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 0);
}

TEST_F(InputFrameHooksTest, ATextFieldTakingTheKeyboardDuringTheFrameResetsTheAxes)
{
    struct Case
    {
        bool atLatch;
        bool atEnd;
        bool reset;
    };
    // The state at slot 45 is compared with the one at slot 92, and only the change from off to on
    // resets. A field that had the keyboard all along, or never took it, leaves the keys alone.
    for (const Case& c : {Case{false, true, true}, Case{true, true, false}, Case{false, false, false},
                          Case{true, false, false}})
    {
        // Pressed anew in each round because the first case's reset has cleared it.
        input->SetKeyState(kRight, true);
        input->SetTextFieldInput(c.atLatch);
        Slot(45);
        input->SetTextFieldInput(c.atEnd);
        Slot(92);
        EXPECT_EQ(input->GetKey(kRight), !c.reset) << c.atLatch << c.atEnd;
    }
}

// A whole frame of the registered loop: the key pressed between frames moves the axis by one
// frame's step, and the frame ends with the press and the queued GUI events gone.
TEST_F(InputFrameHooksTest, AFrameOfTheLoopEvaluatesTheAxesThenClearsTheFrameAndTheEvents)
{
    DeviceOnlyTestDevice device;
    // Current for the duration of the loop only. The pointer is taken back before the local device
    // goes out of scope.
    SetCurrentGfxDeviceForThread(&device);
    input->SetKeyState(kRight, true);
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.keyCode = kRight;
    GetGUIEventManager().QueueEvent(event);
    PlayerLoop();
    SetCurrentGfxDeviceForThread(nullptr);
    // Exactly one step of 0.03: a second evaluation in the same frame would give 0.06, and a clear
    // that ran too early could not be told from the press being lost.
    EXPECT_NEAR(Axis(0).value, 0.03f, 1e-6f);
    EXPECT_EQ(Axis(0).rawValue, 1.0f);
    EXPECT_FALSE(input->GetKeyDown(kRight));
    EXPECT_TRUE(input->GetKey(kRight));
    EXPECT_EQ(GetGUIEventManager().GetEventCount(), 0);
}

// ---- Stored form

void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    // A string is a 32-bit length, the bytes without a terminator, then zeros up to a multiple of
    // 4. "Horizontal" takes 4 + 10 = 14 bytes and is padded to 16. The padding counts from the
    // start of the buffer, which works because each earlier part also ends on such a boundary.
    Put(out, static_cast<int32_t>(text.size()));
    Put(out, text.data(), text.size());
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// The tests fill this by position, so the member order matters: the negative button precedes the
// positive one, and the same holds for the alternatives. The order matches the stored fields,
// apart from the numbers and flags, which StoredManager writes one by one.
struct StoredAxis
{
    std::string name, positiveName, negativeName;
    std::string negative, positive, altNegative, altPositive;
    float gravity = 0, dead = 0, sensitivity = 0;
    bool snap = false, invert = false;
    int32_t type = 0, axis = 0, joyNum = 0;
};

std::vector<uint8_t> StoredManager(const std::vector<StoredAxis>& axes)
{
    std::vector<uint8_t> out;
    Put(out, static_cast<int32_t>(axes.size()));
    for (const StoredAxis& a : axes)
    {
        for (const std::string* text : {&a.name, &a.positiveName, &a.negativeName, &a.negative, &a.positive,
                                        &a.altNegative, &a.altPositive})
            PutString(out, *text);
        Put(out, a.gravity);
        Put(out, a.dead);
        Put(out, a.sensitivity);
        Put(out, static_cast<uint8_t>(a.snap));
        Put(out, static_cast<uint8_t>(a.invert));
        // Two flags take two bytes. Two zeros bring the integers that follow back to a 4-byte
        // boundary.
        out.push_back(0);
        out.push_back(0);
        Put(out, a.type);
        Put(out, a.axis);
        Put(out, a.joyNum);
    }
    return out;
}

TEST_F(InputManagerTest, StoredFormIsTheAxisListWithButtonsAsKeyNames)
{
    TypeTree tree;
    GenerateTypeTree(*input, tree, 0);
    TypeTreeIterator root = tree.Root();
    EXPECT_STREQ(root.Type(), "InputManager");
    EXPECT_EQ(root.GetNode().m_Version, 2);
    TypeTreeIterator axes = root.Children();
    EXPECT_STREQ(axes.Name(), "m_Axes");
    EXPECT_STREQ(axes.Type(), "vector");
    // Goes from the vector to the array node below it, then past that node's first child to the
    // element.
    TypeTreeIterator element = axes.Children().Children().Next();
    EXPECT_STREQ(element.Type(), "InputAxis");
    EXPECT_EQ(element.GetNode().m_Version, 3);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = element.Children(); child; child = child.Next())
        fields.push_back(std::string(child.Name()) + ":" + child.Type());
    // Order and types are both fixed here, since streamed data carries no field names and is read
    // purely by position.
    EXPECT_EQ(fields, (std::vector<std::string>{
                          "m_Name:string", "descriptiveName:string", "descriptiveNegativeName:string",
                          "negativeButton:string", "positiveButton:string", "altNegativeButton:string",
                          "altPositiveButton:string", "gravity:float", "dead:float", "sensitivity:float",
                          "snap:bool", "invert:bool", "type:int", "axis:int", "joyNum:int"}));

    input->GetAxes().resize(1);
    InputAxis& axis = Axis(0);
    axis.descriptiveName = "Right";
    axis.altPositiveButton = 600; // no key: written as ""
    axis.joyNum = 2;
    // The alternative negative button keeps its default "a", while the alternative positive one is
    // "" because code 600 has no name.
    StoredAxis expected{"Horizontal", "Right", "",   "left", "right", "a", "", 3,
                        0.001f,       3,       true, false,  0,       0,   2};
    EXPECT_EQ(Bytes(WriteObject(*input)), StoredManager({expected}));
}

TEST_F(InputManagerTest, ReadingTurnsKeyNamesBackIntoCodesAndRecomputesNameHashes)
{
    StoredAxis known{"Dash", "", "", "", "space", "", "left shift", 10, 0.1f, 5, false, true, 0, 0, 0};
    // Three edge cases of the name lookup: "Space" differs from "space" by case and finds nothing,
    // joystick 12 is one past the last, and button 19 of joystick 11 is the very last code, 330 +
    // 11 * 20 + 19 = 569. Names that are not found become 0, no button.
    StoredAxis unknown{"Pad", "", "", "Space", "joystick 12 button 0", "", "joystick 11 button 19", 0, 0, 0};
    unknown.type = 2;
    unknown.axis = 27;
    unknown.joyNum = 11;
    InputManager* back = ProduceForInput<InputManager>();
    ReadObject<StreamReadTransfer>(ToMemory(StoredManager({known, unknown})), *back);
    ASSERT_EQ(back->GetAxes().size(), 2u);
    const InputAxis& dash = back->GetAxes()[0];
    // The hash is not part of the stored form, so reading has to compute it from the name. Without
    // that, queries by name would miss the axis.
    EXPECT_EQ(dash.GetNameHash(), HashString32("Dash"));
    EXPECT_EQ(dash.positiveButton, 32);
    EXPECT_EQ(dash.altPositiveButton, 304);
    EXPECT_EQ(dash.negativeButton, 0);
    EXPECT_EQ(dash.gravity, 10.0f);
    EXPECT_TRUE(dash.invert);
    const InputAxis& pad = back->GetAxes()[1];
    EXPECT_EQ(pad.negativeButton, 0);
    EXPECT_EQ(pad.positiveButton, 0);
    EXPECT_EQ(pad.altPositiveButton, 569);
    EXPECT_EQ(pad.axis, 27);
    EXPECT_EQ(pad.joyNum, 11);
    // This manager is in no slot, so the query is made on the object itself. It ties the decoded
    // name, hash and key code together.
    back->SetKeyState(32, true);
    EXPECT_TRUE(back->GetButton("Dash"));

    // The remap pass leaves the axes as they are.
    RemapTransfer remap(kNoTransferFlags, true);
    back->VirtualTransfer(remap);
    EXPECT_EQ(back->GetAxes().size(), 2u);
    EXPECT_EQ(back->GetAxes()[0].GetNameHash(), HashString32("Dash"));
    DeleteObjectImmediate(back);
}

TEST_F(InputManagerTest, ACountTheBytesCannotHoldReadsNoAxes)
{
    std::vector<uint8_t> bytes = StoredManager({StoredAxis{"Only", "", "", "", "", "", ""}});
    const int32_t huge = 0x10000000;
    // The count is the first four bytes. It now claims 0x10000000 axes, about 268 million, while
    // the data behind it holds one.
    std::memcpy(bytes.data(), &huge, 4);
    InputManager* back = ProduceForInput<InputManager>();
    LogCapture log;
    ReadObject<StreamReadTransfer>(ToMemory(bytes), *back);
    // A newly produced manager starts with the default axes, so an empty list shows that the
    // failed read did not leave those in place.
    EXPECT_TRUE(back->GetAxes().empty());
    EXPECT_TRUE(log.Contains("The file 'MemoryStream' is corrupted! Remove it and launch nimbo again!"));
    DeleteObjectImmediate(back);
}

TEST_F(InputManagerTest, VersionOneDataGetsTheSubmitAndCancelAxesAppended)
{
    input->GetAxes().resize(2);
    // Both rounds read these same bytes. Just the version number in the type tree differs, so any
    // difference in the result comes from the upgrade step.
    const dynamic_array<uint8_t> memory = WriteObject(*input);
    for (const int version : {1, 2})
    {
        TypeTree tree;
        GenerateTypeTree(*input, tree, 0);
        tree.GetNode(0).m_Version = static_cast<int16_t>(version);
        InputManager* back = ProduceForInput<InputManager>();
        MemoryCacheReader source(memory);
        SafeReadTransfer transfer;
        transfer.Init(tree.Root(), 0, memory.size(), 0, kMemSerialization).InitRead(source, 0, memory.size());
        back->VirtualTransfer(transfer);
        // Every field entered during the read has been left again, including on the path that
        // appends axes.
        EXPECT_EQ(transfer.GetFieldStackDepth(), 0u);
        std::vector<std::string> names;
        for (const InputAxis& axis : back->GetAxes())
            names.push_back(std::string(axis.GetName()));
        if (version == 1)
        {
            EXPECT_EQ(names,
                      (std::vector<std::string>{"Horizontal", "Vertical", "Submit", "Submit", "Cancel"}));
            // 13 is "return", the first of the two "Submit" axes. The 331 below is "joystick
            // button 1", 330 + 1, on the "Cancel" axis.
            EXPECT_EQ(back->GetAxes()[2].positiveButton, 13);
            EXPECT_EQ(back->GetAxes()[4].altPositiveButton, 331);
        }
        else
            EXPECT_EQ(names, (std::vector<std::string>{"Horizontal", "Vertical"}));
        // Checked for both versions: the upgrade adds axes at the end and leaves the stored ones
        // as they were read.
        EXPECT_EQ(back->GetAxes()[1].negativeButton, NameToKeyCode("down"));
        DeleteObjectImmediate(back);
    }
}

// ---- Software cursor

struct CursorRecorder
{
    static inline std::vector<std::string> calls;
    static inline Rectf rect;
    static inline ColorRGBA32 tint;
    static inline Texture* texture = nullptr;
    static inline bool shown = true;

    static Texture* Cursor() { return texture; }
    static Vector2f Hotspot() { return {4.0f, 6.0f}; }
    static int Size(const Texture&) { return 32; }
    static bool Shown() { return shown; }
    static void Save() { calls.push_back("save"); }
    static void Restore() { calls.push_back("restore"); }
    static void PixelMatrix() { calls.push_back("pixel matrix"); }
    static void Draw(const Rectf& r, Texture&, const ColorRGBA32& c)
    {
        calls.push_back("draw");
        rect = r;
        tint = c;
    }
};

TEST_F(InputManagerTest, SoftwareCursorIsDrawnAtThePointerInPixelCoordinates)
{
    // The hook table is shared by the process, so the former one is kept here and put back at the
    // end of the test.
    const SoftwareCursorHooks previous = GetSoftwareCursorHooks();
    GetSoftwareCursorHooks() = {
        &CursorRecorder::Cursor,  &CursorRecorder::Hotspot,     &CursorRecorder::Size,
        &CursorRecorder::Size,    &CursorRecorder::Shown,       &CursorRecorder::Save,
        &CursorRecorder::Restore, &CursorRecorder::PixelMatrix, &CursorRecorder::Draw};
    // Lends its address as a texture that is not null. The recorder's functions never look into
    // the texture, so no real one is needed.
    int storage = 0;
    CursorRecorder::calls.clear();
    CursorRecorder::texture = nullptr;
    input->SetMousePosition({100.7f, 50.2f});
    DrawSoftwareCursor();
    // Without a texture not even the save is recorded: the checks come before any graphics state
    // is touched. The same holds for a hidden cursor below.
    EXPECT_TRUE(CursorRecorder::calls.empty());

    CursorRecorder::texture = reinterpret_cast<Texture*>(&storage);
    CursorRecorder::shown = false;
    DrawSoftwareCursor();
    EXPECT_TRUE(CursorRecorder::calls.empty());

    CursorRecorder::shown = true;
    DrawSoftwareCursor();
    // The pixel matrix is set after the save and before the draw, so the restore undoes it and
    // later drawing keeps its own matrix.
    EXPECT_EQ(CursorRecorder::calls, (std::vector<std::string>{"save", "pixel matrix", "draw", "restore"}));
    // The pointer's fractions are dropped and the hotspot is applied: 100 - 4 = 96 and 50 + 6 =
    // 56. The negative height makes the rectangle run from 56 down to 24, so the hotspot's 6
    // pixels are measured from the cursor's top edge.
    EXPECT_EQ(CursorRecorder::rect.x, 96.0f);
    EXPECT_EQ(CursorRecorder::rect.y, 56.0f);
    EXPECT_EQ(CursorRecorder::rect.width, 32.0f);
    EXPECT_EQ(CursorRecorder::rect.height, -32.0f);
    EXPECT_EQ(CursorRecorder::tint.r, 128);
    EXPECT_EQ(CursorRecorder::tint.g, 128);
    EXPECT_EQ(CursorRecorder::tint.b, 128);
    EXPECT_EQ(CursorRecorder::tint.a, 128);
    GetSoftwareCursorHooks() = previous;
}
} // namespace

// The GUI event record's owned command name and the one queue the platform fills and the frame
// empties.
#include "Runtime/Player/InputEvent.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Init comes first because it resets the type to Ignore and drops the name; setting either before
// it would be lost.
InputEvent MakeEvent(int32_t type, int32_t display = 0, const char* command = nullptr)
{
    InputEvent event;
    event.Init(display);
    event.type = type;
    event.SetCommandName(command);
    return event;
}

// The queue outlives a single test, so it is emptied on both sides of each one; leftovers would
// upset the counts and indexes checked below.
class GUIEventManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { GetGUIEventManager().Clear(); }
    void TearDown() override { GetGUIEventManager().Clear(); }
    GUIEventManager& queue = GetGUIEventManager();
};

TEST(InputEvent, InitGivesAnIgnoreEventOfTheDisplayWithEverythingElseZero)
{
    InputEvent event = MakeEvent(InputEvent::kKeyDown, 0, "Copy");
    event.keyCode = 32;
    event.Init(3);
    EXPECT_EQ(event.type, InputEvent::kIgnore);
    EXPECT_EQ(event.displayIndex, 3);
    EXPECT_EQ(event.keyCode, 0);
    EXPECT_EQ(event.pressure, 0.0f);
    EXPECT_EQ(event.GetCommandName(), nullptr);
}

TEST(InputEvent, CopiesOwnTheirCommandNameAndNullStaysNull)
{
    auto source = std::make_unique<InputEvent>(MakeEvent(InputEvent::kKeyDown, 1, "SelectAll"));
    source->character = 'a';
    InputEvent copy(*source);
    EXPECT_NE(copy.GetCommandName(), source->GetCommandName());
    // With the source destroyed, the name read next can only come from the copy's own buffer.
    source.reset();
    EXPECT_STREQ(copy.GetCommandName(), "SelectAll");
    EXPECT_EQ(copy.character, 'a');
    EXPECT_EQ(copy.displayIndex, 1);

    const InputEvent unnamed = MakeEvent(InputEvent::kKeyUp);
    InputEvent unnamedCopy(unnamed);
    EXPECT_EQ(unnamedCopy.GetCommandName(), nullptr);

    // Assigning a nameless event over a named one frees the old name (ASan would report a leak).
    copy = unnamed;
    EXPECT_EQ(copy.GetCommandName(), nullptr);
    EXPECT_EQ(copy.type, InputEvent::kKeyUp);
    copy = MakeEvent(InputEvent::kKeyDown, 0, "Paste");
    // The reference makes both sides of the assignment the same object; the name must come through
    // it intact.
    const InputEvent& same = copy;
    copy = same;
    EXPECT_STREQ(copy.GetCommandName(), "Paste");
}

TEST_F(GUIEventManagerTest, IgnoreAndReservedEventsAreDroppedAndEveryOtherTypeIsQueued)
{
    queue.QueueEvent(MakeEvent(InputEvent::kIgnore));
    queue.QueueEvent(MakeEvent(InputEvent::kReserved));
    EXPECT_EQ(queue.GetEventCount(), 0);
    // 8 and 15 have no enumerator but are queued like the rest, since the filter compares with
    // just two values, 11 and 16. Index 4 is therefore the fifth type, 12, which is kUsed.
    for (const int32_t type : {0, 3, 7, 8, 12, 15})
        queue.QueueEvent(MakeEvent(type));
    ASSERT_EQ(queue.GetEventCount(), 6);
    EXPECT_EQ(queue.GetEvent(4).type, InputEvent::kUsed);
}

TEST_F(GUIEventManagerTest, QueuedEventsAreCopiesInOrder)
{
    {
        InputEvent event = MakeEvent(InputEvent::kKeyDown, 0, "Cut");
        queue.QueueEvent(event);
    }
    // The original event went out of scope at the brace above, so this reads the buffer made when
    // the queue took its copy.
    EXPECT_STREQ(queue.GetEvent(0).GetCommandName(), "Cut");
}

TEST_F(GUIEventManagerTest, FindLastEventForDisplayAnswersTheNewestMatch)
{
    EXPECT_EQ(queue.FindLastEventForDisplay(0), nullptr);
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 1));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseUp, 1));
    queue.QueueEvent(MakeEvent(InputEvent::kKeyDown, 2));
    InputEvent* found = queue.FindLastEventForDisplay(1);
    ASSERT_NE(found, nullptr);
    // Indexes 0 and 1 both belong to display 1 and index 2 to display 2, so the newest match is
    // index 1. Comparing addresses shows that the queue's element itself is returned, not a copy.
    EXPECT_EQ(found, &queue.GetEvent(1));
    EXPECT_EQ(queue.FindLastEventForDisplay(5), nullptr);
}

TEST_F(GUIEventManagerTest, RemovePopAndClearKeepTheOrderOfTheRest)
{
    for (const int32_t type : {InputEvent::kMouseDown, InputEvent::kMouseUp, InputEvent::kKeyDown})
        queue.QueueEvent(MakeEvent(type));
    queue.RemoveEvent(0);
    ASSERT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(queue.GetEvent(0).type, InputEvent::kMouseUp);
    EXPECT_EQ(queue.GetEvent(1).type, InputEvent::kKeyDown);

    InputEvent out = MakeEvent(InputEvent::kScrollWheel, 0, "Old");
    ASSERT_TRUE(queue.PopEvent(out));
    EXPECT_EQ(out.type, InputEvent::kMouseUp);
    // The popped event has no name, so the assignment inside PopEvent must replace "Old" with null
    // rather than leave it behind.
    EXPECT_EQ(out.GetCommandName(), nullptr);
    EXPECT_EQ(queue.GetEventCount(), 1);

    queue.Clear();
    EXPECT_EQ(queue.GetEventCount(), 0);
    out = MakeEvent(InputEvent::kScrollWheel);
    // A failed pop must leave the caller's event as it was, hence the scroll wheel type set just
    // before.
    EXPECT_FALSE(queue.PopEvent(out));
    EXPECT_EQ(out.type, InputEvent::kScrollWheel);
}
} // namespace

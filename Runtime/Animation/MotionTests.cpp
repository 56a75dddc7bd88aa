/*
 * Checks how a motion and its users stay linked and how messages travel along the links. The
 * fixture makes one clip and three users; a test links them through AddUser, sends a message or
 * destroys the motion, then compares the deliveries logged in the static MotionUser::s_Received
 * with an expected text. The type record and the table of managed calls are checked as well.
 */
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/Bindings/MotionBindings.h"
#include "Runtime/Objects/DestroyObject.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class MotionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAnimationTestClasses();
        // The log is static and outlives a test, and its entries point at users the previous test
        // destroyed, which Order() would dereference.
        MotionUser::s_Received.clear();
        m_Motion = NewTestObject<TestClip>("Walk");
        m_First = NewTestObject<MotionUser>("First");
        m_Second = NewTestObject<MotionUser>("Second");
        m_Third = NewTestObject<MotionUser>("Third");
    }
    void TearDown() override
    {
        // A test that destroys the motion itself sets m_Motion to null, so it is not destroyed
        // twice here.
        for (Object* object : {static_cast<Object*>(m_Motion), static_cast<Object*>(m_First),
                               static_cast<Object*>(m_Second), static_cast<Object*>(m_Third)})
            if (object != nullptr)
                DestroyObjectChecked(object, true);
    }
    // Joins the log in delivery order, with a space after each entry: two deliveries give
    // "Second:OnDidModifyMotion First:OnDidModifyMotion ". Reads the users' names, so call it
    // while they still exist.
    std::string Order() const
    {
        std::string text;
        for (const MotionUser::Received& r : MotionUser::s_Received)
            text += std::string(r.user->GetName()) + ":" + r.message + " ";
        return text;
    }

    TestClip* m_Motion = nullptr;
    MotionUser* m_First = nullptr;
    MotionUser* m_Second = nullptr;
    MotionUser* m_Third = nullptr;
};

TEST_F(MotionTest, IsAnAbstractNamedObjectOfId207)
{
    const TypeRecord* motion = TypeOf<Motion>();
    ASSERT_NE(motion, nullptr);
    EXPECT_EQ(motion->persistentTypeID, 207);
    EXPECT_TRUE(motion->isAbstract);
    EXPECT_EQ(motion->baseType, TypeOf<NamedObject>());
    EXPECT_TRUE(m_Motion->IsDerivedFrom(Motion::s_TypeRecord));
}

TEST_F(MotionTest, ChangeReachesEveryUserLastLinkedFirst)
{
    m_Motion->AddUser(m_First->GetUserList());
    m_Motion->AddUser(m_Second->GetUserList());
    // Mutual links: each side holds the other and the index of the matching entry there.
    ASSERT_EQ(m_Motion->GetUserList().size(), 2u);
    EXPECT_EQ(m_Motion->GetUserList().GetLink(1).list, &m_Second->GetUserList());
    // The second user has a single link, at 0, while its counterpart in the motion's list sits at
    // 1; the two indices differ because each counts in the other side's list.
    EXPECT_EQ(m_Motion->GetUserList().GetLink(1).index, 0);
    EXPECT_EQ(m_Second->GetUserList().GetLink(0).list, &m_Motion->GetUserList());
    EXPECT_EQ(m_Second->GetUserList().GetLink(0).index, 1);

    m_Motion->NotifyUsers(kOnDidModifyMotion);
    EXPECT_EQ(Order(), "Second:OnDidModifyMotion First:OnDidModifyMotion ");
}

// With links First, Second, Third the walk starts at index 2. When Second removes itself at index
// 1, First at index 0 is still due and Third must not hear the message again.
TEST_F(MotionTest, AHandlerUnlinkingItselfMakesTheWalkNeitherSkipNorRepeat)
{
    struct Case
    {
        const char* unlinks; // the user whose handler removes its own link
        const char* expected;
    };
    const Case cases[] = {
        {"Third", "Third:OnDidModifyMotion Second:OnDidModifyMotion First:OnDidModifyMotion "},
        {"Second", "Third:OnDidModifyMotion Second:OnDidModifyMotion First:OnDidModifyMotion "},
        {"First", "Third:OnDidModifyMotion Second:OnDidModifyMotion First:OnDidModifyMotion "},
    };
    for (const Case& c : cases)
    {
        MotionUser::s_Received.clear();
        for (MotionUser* user : {m_First, m_Second, m_Third})
        {
            // Clearing the users also takes their links out of the motion's list, so a case starts
            // from zero links; a handler left from the case before would unlink a second user and
            // break the count of 2 below.
            user->GetUserList().Clear();
            user->onMessage = nullptr;
        }
        for (MotionUser* user : {m_First, m_Second, m_Third})
            m_Motion->AddUser(user->GetUserList());
        // RemoveLink(0) hits the link to the motion because the user was just cleared and linked
        // once.
        for (MotionUser* user : {m_First, m_Second, m_Third})
            if (std::string(user->GetName()) == c.unlinks)
                user->onMessage = [](MotionUser& self) { self.GetUserList().RemoveLink(0); };

        m_Motion->NotifyUsers(kOnDidModifyMotion);
        EXPECT_EQ(Order(), c.expected) << c.unlinks;
        EXPECT_EQ(m_Motion->GetUserList().size(), 2u) << c.unlinks;
        // The remaining links still point at each other.
        for (size_t i = 0; i < m_Motion->GetUserList().size(); ++i)
        {
            const UserListLink& link = m_Motion->GetUserList().GetLink(i);
            EXPECT_EQ(link.list->GetLink(static_cast<size_t>(link.index)).list, &m_Motion->GetUserList());
            EXPECT_EQ(link.list->GetLink(static_cast<size_t>(link.index)).index, static_cast<int32_t>(i));
        }
    }
}

TEST_F(MotionTest, DestroyingTheMotionTellsItsUsersAndLeavesNoLinkToIt)
{
    m_Motion->AddUser(m_First->GetUserList());
    m_Motion->AddUser(m_Second->GetUserList());
    // The second user also uses another motion: that link stays and is re-indexed.
    TestClip* other = NewTestObject<TestClip>("Run");
    // The second user now holds the motion at 0 and this clip at 1, so the clip's link back stores
    // index 1 until the motion goes and it must become 0.
    other->AddUser(m_Second->GetUserList());

    DestroyObjectChecked(m_Motion, true);
    m_Motion = nullptr;
    EXPECT_EQ(Order(), "Second:OnDidDeleteMotion First:OnDidDeleteMotion ");
    EXPECT_TRUE(m_First->GetUserList().empty());
    ASSERT_EQ(m_Second->GetUserList().size(), 1u);
    EXPECT_EQ(m_Second->GetUserList().GetLink(0).list, &other->GetUserList());
    EXPECT_EQ(other->GetUserList().GetLink(0).index, 0);
    // The fixture does not know this clip, so the test destroys it, which must also take away the
    // second user's last link.
    DestroyObjectChecked(other, true);
    EXPECT_TRUE(m_Second->GetUserList().empty());
}

TEST(MotionBindings, TheTableNamesTheSevenManagedQueries)
{
    size_t count = 0;
    // The table ends with an entry whose name is null; the seven before it match the seven pure
    // virtual queries of Motion.
    while (kMotionInternalCalls[count].name != nullptr)
        ++count;
    ASSERT_EQ(count, 7u);
    EXPECT_STREQ(kMotionInternalCalls[2].name, "NimboEngine.Motion::INTERNAL_get_averageSpeed");
    EXPECT_EQ(kMotionInternalCalls[2].parameterCount, 2);
}
} // namespace

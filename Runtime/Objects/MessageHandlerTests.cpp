/*
 * Exercises message numbering, callback inheritance, parameter checks and clean-up on handlers
 * local to each test, so the one returned by GetMessageHandler is left alone. The fixture numbers
 * the engine's messages; a test then registers callbacks, calls ResolveCallbacks and reads the
 * bits, the tables or the captured log. Both callbacks append to s_HandlerDeliveries with a tag
 * naming the one that ran, which tells an inherited callback from an overriding one.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct HandlerDelivery
{
    Object* receiver;
    int messageID;
    intptr_t data;
    // Points at a string literal, so the entry needs no copy and stays valid after the callback
    // returns.
    const char* by;
};
std::vector<HandlerDelivery> s_HandlerDeliveries;

void TransformCallback(Object* receiver, int id, MessageData& data)
{
    s_HandlerDeliveries.push_back({receiver, id, data.data, "Transform"});
}
void RectTransformCallback(Object* receiver, int id, MessageData& data)
{
    s_HandlerDeliveries.push_back({receiver, id, data.data, "RectTransform"});
}

// Each test gets a new handler with ids assigned but nothing registered or resolved; the tests
// call ResolveCallbacks themselves once their callbacks are in.
class MessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Has to come first, because Initialize looks up parameter types in the registry and
        // numbers the global message list.
        EnsureObjectModelInitialized();
        // The list is shared by the whole file, so deliveries from an earlier test would otherwise
        // be counted here.
        s_HandlerDeliveries.clear();
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
    }

    MessageHandler m_Handler;
};

// Pins exact ids, so adding, removing or renaming a message in the table shifts the numbers
// expected here.
TEST_F(MessageHandlerTest, IdsFollowByteWiseNameOrderAndExcludedMessageHasNone)
{
    // Initialize fills the messages, but m_MessageCount is set only in ResolveCallbacks.
    EXPECT_EQ(m_Handler.GetMessageCount(), 0); // counted once resolved
    struct Case
    {
        const MessageIdentifier* record;
        int id;
    };
    // The excluded record keeps -1, and a lookup of its name also gives -1 because it never enters
    // the name map.
    const Case cases[] = {{&kForceRecreateCollider, 0}, {&kOnAnimatorIK, 1},
                          {&kOnAnimatorMove, 2},        {&kOnTransformChanged, 60},
                          {&kOnWillRenderObject, 69},   {&kOnDestroyedComponent, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.record->messageID, c.id) << c.record->name;
        EXPECT_EQ(m_Handler.GetMessageID(c.record->name), c.id) << c.record->name;
    }
    ASSERT_EQ(GetMessageIdentifierList().size(), static_cast<size_t>(kMessageIdentifierCount));
    m_Handler.ResolveCallbacks();
    // One less than the 71 records in the list, as the excluded message takes no id.
    EXPECT_EQ(m_Handler.GetMessageCount(), 70);
    // Strictly increasing names prove both the sort order and that no name was registered twice.
    for (int id = 1; id < m_Handler.GetMessageCount(); ++id)
        EXPECT_LT(std::string(m_Handler.GetMessageName(id - 1)), std::string(m_Handler.GetMessageName(id)));
    // The last valid id is 69, so 70 is the first one past the end.
    EXPECT_EQ(m_Handler.GetMessageIdentifier(70), nullptr);
    EXPECT_STREQ(m_Handler.GetMessageName(-1), "");
    EXPECT_EQ(m_Handler.GetMessageParameterType(kOnTransformChanged.messageID),
              GetPseudoTypeRecord(kPseudoTypeInt));
    EXPECT_EQ(m_Handler.GetMessageParameterType(kOnDidAddComponent.messageID), TypeOf<Component>());
    EXPECT_STREQ(m_Handler.GetMessageIdentifier(kOnServerInitialized.messageID)->scriptParameterClassName,
                 "NetworkPlayer");
    // No callback was registered, so this shows that ResolveCallbacks alone makes tables for the
    // Object range.
    EXPECT_GE(m_Handler.GetClassCount(), static_cast<int>(TypeOf<Object>()->descendantCount));
}

// The OnSample records differ in both parameter type and options, which gives two errors. The
// OnAnother records differ only in the script class, one being null, which gives one more, so
// three in total.
TEST_F(MessageHandlerTest, ConflictingDefinitionsKeepTheFirst)
{
    MessageIdentifier a{"OnSample", nullptr, -1, nullptr, 0, "int"};
    MessageIdentifier b{"OnSample", nullptr, -1, nullptr, 1, "float"};
    MessageIdentifier c{"OnAnother", "NetworkPlayer", -1, nullptr, 1, "int"};
    MessageIdentifier d{"OnAnother", nullptr, -1, nullptr, 1, "int"};
    MessageIdentifier excluded{"OnExcluded", nullptr, -1, nullptr, 2, nullptr};
    // The list may be temporary, since the handler copies the records and does not keep the list.
    // Ids are written back through the pointers into the local records.
    dynamic_array<MessageIdentifier*> list(kMemTempAlloc);
    for (MessageIdentifier* record : {&a, &b, &c, &d, &excluded})
        list.push_back(record);

    MessageHandler handler;
    // Capturing has to start before Initialize, which logs the conflicts.
    LogCapture capture;
    handler.Initialize(GetTypeRegistry(), TypeOf<Object>(), list);
    EXPECT_EQ(capture.CountContaining(
                  "There are conflicting definitions of the message: OnSample. The parameter of "
                  "one message has to be the same across all definitions of that message."),
              1u);
    EXPECT_EQ(capture.CountContaining("There are conflicting options of the message: OnSample"), 1u);
    EXPECT_EQ(capture.CountContaining("There are conflicting definitions of the message: OnAnother."), 1u);
    EXPECT_EQ(capture.Count(), 3u);
    // Both records of a name carry its id; the first definition is the registered one.
    EXPECT_EQ(a.messageID, 1);
    EXPECT_EQ(b.messageID, 1);
    EXPECT_EQ(c.messageID, 0);
    EXPECT_EQ(d.messageID, 0);
    EXPECT_EQ(excluded.messageID, -1);
    // Options 0 and the int parameter are those of the first OnSample record, which shows that the
    // second was not merged into it.
    EXPECT_EQ(handler.GetMessageIdentifier(1)->options, 0u);
    EXPECT_EQ(handler.GetMessageParameterType(1), GetPseudoTypeRecord(kPseudoTypeInt));
}

// Transform registers for both messages and RectTransform overrides one of them, so the two
// deliveries to RectTransform must reach different callbacks.
TEST_F(MessageHandlerTest, DerivedClassInheritsItsBaseCallbackUnlessItHasItsOwn)
{
    m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnTransformChanged, &TransformCallback,
                                      GetPseudoTypeRecord(kPseudoTypeInt));
    m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnDidModifyMesh, &TransformCallback, nullptr);
    m_Handler.RegisterMessageCallback(*TypeOf<RectTransform>(), kOnDidModifyMesh, &RectTransformCallback,
                                      nullptr);
    m_Handler.ResolveCallbacks();

    const uint32_t rect = TypeOf<RectTransform>()->runtimeTypeIndex;
    const uint32_t transform = TypeOf<Transform>()->runtimeTypeIndex;
    EXPECT_TRUE(m_Handler.HasMessageCallback(kOnTransformChanged.messageID, rect));
    EXPECT_TRUE(m_Handler.HasMessageCallback(kOnTransformChanged.messageID, transform));
    // Entries are copied from base to derived only, so Component gains nothing from Transform's
    // registration.
    EXPECT_FALSE(
        m_Handler.HasMessageCallback(kOnTransformChanged.messageID, TypeOf<Component>()->runtimeTypeIndex));
    // The id is -1 here, which the range check answers before any bit is read.
    EXPECT_FALSE(m_Handler.HasMessageCallback(kOnDestroyedComponent.messageID, rect));

    Object* receiver = reinterpret_cast<Object*>(&s_HandlerDeliveries); // never dereferenced
    MessageData data(GetPseudoTypeRecord(kPseudoTypeInt), 7);
    MessageHandler::HandleMessage(m_Handler.GetClassTable(rect), receiver, kOnTransformChanged.messageID,
                                  data);
    MessageHandler::HandleMessage(m_Handler.GetClassTable(rect), receiver, kOnDidModifyMesh.messageID, data);
    ASSERT_EQ(s_HandlerDeliveries.size(), 2u);
    EXPECT_STREQ(s_HandlerDeliveries[0].by, "Transform");
    EXPECT_EQ(s_HandlerDeliveries[0].data, 7);
    EXPECT_STREQ(s_HandlerDeliveries[1].by, "RectTransform");
    EXPECT_TRUE(m_Handler.CanHandleMessage(receiver, rect, kOnDidModifyMesh.messageID));
    // RectTransform has neither a callback for this message nor a script handler to fall back on.
    EXPECT_FALSE(m_Handler.CanHandleMessage(receiver, rect, kOnLayersChanged.messageID));
}

// Covers both kinds of mismatch: a float callback for an int message, and a bool callback for a
// message that declares no parameter type, printed as null.
TEST_F(MessageHandlerTest, MismatchingParameterTypeIsLoggedAndNotHandled)
{
    m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnTransformChanged, &TransformCallback,
                                      GetPseudoTypeRecord(kPseudoTypeFloat));
    m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnLayersChanged, &TransformCallback,
                                      GetPseudoTypeRecord(kPseudoTypeBool));
    // Registration accepts the wrong types without logging; the errors come from ResolveCallbacks,
    // so the capture only has to surround that call.
    LogCapture capture;
    m_Handler.ResolveCallbacks();
    const uint32_t transform = TypeOf<Transform>()->runtimeTypeIndex;
    const uint32_t rect = TypeOf<RectTransform>()->runtimeTypeIndex;
    const std::string changed =
        "The message: OnTransformChanged in the class with type index: " + std::to_string(transform) +
        " uses a parameter type that is different from the message's parameter type: "
        "float != int.";
    EXPECT_EQ(capture.CountContaining(changed), 1u);
    EXPECT_EQ(capture.CountContaining(
                  "The message: OnLayersChanged in the class with type index: " + std::to_string(transform) +
                  " uses a parameter type that is different from the message's parameter "
                  "type: bool != null."),
              1u);
    EXPECT_FALSE(m_Handler.HasMessageCallback(kOnTransformChanged.messageID, transform));
    // The derived class inherited the same mismatch.
    EXPECT_FALSE(m_Handler.HasMessageCallback(kOnTransformChanged.messageID, rect));
    // RectTransform inherited both callbacks along with their types, so it reports one error for
    // each.
    EXPECT_EQ(capture.CountContaining("type index: " + std::to_string(rect)), 2u);
}

// The record's id of -1 makes RegisterMessageCallback return before it touches a table. Checking
// every id shows that the callback did not land in another message's slot.
TEST_F(MessageHandlerTest, ExcludedMessageCannotBeRegistered)
{
    m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnDestroyedComponent, &TransformCallback,
                                      nullptr);
    m_Handler.ResolveCallbacks();
    for (int id = 0; id < m_Handler.GetMessageCount(); ++id)
        EXPECT_FALSE(m_Handler.HasMessageCallback(id, TypeOf<Transform>()->runtimeTypeIndex));
    EXPECT_FALSE(m_Handler.HasMessageCallback(-1, TypeOf<Transform>()->runtimeTypeIndex));
}

TEST_F(MessageHandlerTest, CleanupDropsEverything)
{
    m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), kOnDidModifyMesh, &TransformCallback, nullptr);
    m_Handler.ResolveCallbacks();
    m_Handler.Cleanup();
    EXPECT_EQ(m_Handler.GetMessageCount(), 0);
    EXPECT_EQ(m_Handler.GetClassCount(), 0);
    // The record still carries its old id after Cleanup; the answer is false because the handler's
    // counts are zero.
    EXPECT_FALSE(
        m_Handler.HasMessageCallback(kOnDidModifyMesh.messageID, TypeOf<Transform>()->runtimeTypeIndex));
    EXPECT_EQ(m_Handler.GetMessageID("OnDidModifyMesh"), -1);
}
} // namespace

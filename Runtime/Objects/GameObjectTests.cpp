/*
 * These tests build small game objects from real and fake components and check messaging, layers,
 * component flags, removal, naming, activation, cloning, type queries and self-repair. The fixture
 * swaps in its own message handler, which sends three transform messages to a recording function
 * and script messages to a fake script dispatcher. A test then acts on a GameObject and compares
 * what was recorded in s_Deliveries or in the fake components with the expected order and values.
 * Since s_Deliveries is shared by the whole program, it is emptied in SetUp and again inside tests
 * just before the step being measured.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One recorded callback. The payload is kept as a raw integer, so a test can compare it with a
// pointer cast to intptr_t without reading the object behind it.
struct Delivery
{
    Object* receiver;
    int messageID;
    intptr_t data;
};
// Global because the handler takes a plain function pointer, which cannot carry a reference to the
// fixture.
std::vector<Delivery> s_Deliveries;

void RecordDelivery(Object* receiver, int id, MessageData& data)
{
    s_Deliveries.push_back({receiver, id, data.data});
}

// Stands in for a script behaviour: which script methods its instance has, and its enabled state.
class FakeScriptBehaviour : public Behaviour
{
public:
    FakeScriptBehaviour(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    bool GetEnabled() const override { return enabled; }
    bool CanBeEnabled() const override { return true; }
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // When false, the behaviour refuses every script message, whatever methods lists and whether
    // or not it is enabled.
    bool hasInstance = true;
    bool enabled = true;
    // Message ids this fake claims to implement. Tests can change the list after attaching,
    // because it is searched again on each query.
    std::vector<int> methods;
    // Ids that passed all checks in FakeScriptMessageHandler, in order of arrival.
    std::vector<int> called;

    bool HasMethod(int id) const { return std::find(methods.begin(), methods.end(), id) != methods.end(); }
};

// Delivers a script message by noting its id. It drops the message if the instance or the method
// is missing, or if the behaviour is disabled and the message is marked kEnabledOnly.
void FakeScriptMessageHandler(Object* receiver, int id, MessageData&)
{
    // The cast is unchecked. It holds because the fixture registers this function for Behaviour
    // and the behaviours attached in these tests are FakeScriptBehaviour objects.
    FakeScriptBehaviour& behaviour = *static_cast<FakeScriptBehaviour*>(receiver);
    if (!behaviour.hasInstance || !behaviour.HasMethod(id))
        return;
    const MessageIdentifier* message = GetMessageHandler().GetMessageIdentifier(id);
    if (!behaviour.enabled && (message->options & MessageIdentifier::kEnabledOnly))
        return;
    behaviour.called.push_back(id);
}
// Answers whether a message would find a method, and ignores the enabled state. A disabled
// behaviour can therefore report that it handles a kEnabledOnly message which the handler above
// would drop.
bool FakeScriptCanHandle(Object* receiver, int id, MessageData&)
{
    const FakeScriptBehaviour& behaviour = *static_cast<FakeScriptBehaviour*>(receiver);
    return behaviour.hasInstance && behaviour.HasMethod(id);
}

// Counts the hooks a component receives and contributes fixed flags.
class FlagComponent : public Transform
{
public:
    FlagComponent(MemoryLabel label, ObjectCreationMode mode) : Transform(label, mode) {}
    uint32_t GetComponentFlags() const override { return flags; }
    // Each call is stored rather than just the last value, so tests can tell a repeated
    // announcement from none at all.
    void OnComponentFlagsChanged(uint32_t value) override { changed.push_back(value); }
    void WillDestroyComponent() override { ++willDestroy; }
    void Deactivate(int operation) override { deactivated.push_back(operation); }
    void AwakeFromLoad(AwakeFromLoadMode mode) override { awakes.push_back(mode); }

    uint32_t flags = 0;
    std::vector<uint32_t> changed;
    int willDestroy = 0;
    std::vector<int> deactivated;
    std::vector<int> awakes;
};

// Owns the handler under test and, through TestObjectOwner, the objects the tests make. Handler
// replacement and object deletion are paired in SetUp and TearDown.
class GameObjectTest : public ::testing::Test, public TestObjectOwner
{
protected:
    void SetUp() override
    {
        // Comes first because the registrations below need the type registry and the type records.
        EnsureObjectModelInitialized();
        s_Deliveries.clear();
        m_Handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
        for (const MessageIdentifier* message :
             {&kOnLayersChanged, &kOnDidRemoveComponent, &kOnDestroyedComponent})
            m_Handler.RegisterMessageCallback(*TypeOf<Transform>(), *message, &RecordDelivery,
                                              message->parameterType);
        m_Handler.RegisterScriptMessageHandler(*TypeOf<Behaviour>(), &FakeScriptMessageHandler,
                                               &FakeScriptCanHandle);
        // Runs after all registrations and before the handler is installed, so no test sends a
        // message through unresolved callbacks.
        m_Handler.ResolveCallbacks();
        m_Previous = SetMessageHandlerForTests(&m_Handler);
    }
    void TearDown() override
    {
        // The previous handler goes back before the objects are deleted, so anything sent during
        // deletion does not reach this fixture's handler.
        SetMessageHandlerForTests(m_Previous);
        DeleteTestObjects();
    }

    GameObject* MakeGameObject(const char* name = "Thing") { return MakeNamedGameObject(name); }

    MessageHandler m_Handler;
    MessageHandler* m_Previous = nullptr;
};

// Covers sending through the object, through a component and straight to one component, along with
// the query that predicts whether a message has a receiver.
TEST_F(GameObjectTest, MessagesReachHandlingComponentsInListOrder)
{
    GameObject* go = MakeGameObject();
    Transform* a = Make<Transform>();
    FakeScriptBehaviour* script = Make<FakeScriptBehaviour>();
    RectTransform* b = Make<RectTransform>();
    for (Component* c : std::initializer_list<Component*>{a, script, b})
        go->AttachComponent(*c);

    MessageData data;
    go->SendMessageAny(kOnLayersChanged, data);
    // Three components are attached but two deliveries are expected: the script has no method for
    // this message. The RectTransform is reached through the callback registered for Transform, so
    // inheritance is covered too.
    ASSERT_EQ(s_Deliveries.size(), 2u);
    EXPECT_EQ(s_Deliveries[0].receiver, a);
    EXPECT_EQ(s_Deliveries[1].receiver, b);

    // The excluded message has no id and reaches nobody.
    s_Deliveries.clear();
    go->SendMessageAny(kOnDestroyedComponent, data);
    EXPECT_TRUE(s_Deliveries.empty());

    EXPECT_TRUE(go->WillHandleMessage(kOnLayersChanged));
    EXPECT_FALSE(go->WillHandleMessage(kOnBecameVisible)); // the script has no such method
    // Listing the method on the live component is enough to change the answer, which shows that
    // the query asks the script each time.
    script->methods = {kOnBecameVisible.messageID};
    EXPECT_TRUE(go->WillHandleMessage(kOnBecameVisible));
    EXPECT_FALSE(go->WillHandleMessage(kOnTransformChanged)); // not a script message

    // A detached component sends nothing; one on the object forwards.
    Transform* detached = Make<Transform>();
    s_Deliveries.clear();
    detached->SendMessageAny(kOnLayersChanged, data);
    EXPECT_TRUE(s_Deliveries.empty());
    // Sending through one component goes to its whole game object, so both transforms receive the
    // message and two deliveries are recorded.
    a->SendMessageAny(kOnLayersChanged, data);
    EXPECT_EQ(s_Deliveries.size(), 2u);
    s_Deliveries.clear();
    // Sending to a single component does not spread to its siblings. The transform accounts for
    // the one delivery, while the script has no matching method and adds none.
    SendMessageToComponent(*b, kOnLayersChanged, data);
    SendMessageToComponent(*script, kOnLayersChanged, data);
    ASSERT_EQ(s_Deliveries.size(), 1u);
    EXPECT_EQ(s_Deliveries[0].receiver, b);
}

TEST_F(GameObjectTest, ScriptHandlerSkipsDisabledBehavioursOnlyForEnabledOnlyMessages)
{
    GameObject* go = MakeGameObject();
    FakeScriptBehaviour* script = Make<FakeScriptBehaviour>();
    go->AttachComponent(*script);
    script->methods = {kOnBecameVisible.messageID, kOnWillRenderObject.messageID};
    script->enabled = false;

    MessageData data;
    go->SendMessageAny(kOnBecameVisible, data);
    go->SendMessageAny(kOnWillRenderObject, data);
    // Both methods exist and the behaviour is disabled, yet the visibility message arrives. Only
    // the render message is held back, so a single id is recorded.
    EXPECT_EQ(script->called, std::vector<int>{kOnBecameVisible.messageID});

    script->enabled = true;
    go->SendMessageAny(kOnWillRenderObject, data);
    EXPECT_EQ(script->called.back(), kOnWillRenderObject.messageID);

    // The behaviour is still enabled and still lists the method, so the missing instance alone
    // must stop the delivery.
    script->hasInstance = false;
    script->called.clear();
    go->SendMessageAny(kOnBecameVisible, data);
    EXPECT_TRUE(script->called.empty());
}

TEST_F(GameObjectTest, SetLayerRefusesValuesOutsideZeroToThirtyOne)
{
    GameObject* go = MakeGameObject();
    go->AttachComponent(*Make<Transform>());
    go->SetLayer(4);
    // Drops whatever attaching and SetLayer(4) recorded, so that later counts belong to the
    // refused and accepted calls below.
    s_Deliveries.clear();
    LogCapture capture;
    // 32 is the first value above the range and -1 the first below it. 1000 lies well outside.
    for (int layer : {32, -1, 1000})
        go->SetLayer(layer);
    EXPECT_EQ(capture.CountContaining(
                  "A game object can only be in one layer. The layer needs to be in the range [0...31]"),
              3u);
    EXPECT_EQ(capture.Entries()[0].type, LogTypeFromMode(kLogModeError));
    // A refused value leaves the earlier layer 4 in place and sends no layer message.
    EXPECT_EQ(go->GetLayer(), 4u);
    EXPECT_TRUE(s_Deliveries.empty());
    // 31 is the highest accepted layer, and accepting it announces the change exactly once.
    go->SetLayer(31);
    EXPECT_EQ(go->GetLayer(), 31u);
    ASSERT_EQ(s_Deliveries.size(), 1u);
    EXPECT_EQ(s_Deliveries[0].messageID, kOnLayersChanged.messageID);
}

TEST_F(GameObjectTest, PlainComponentRefusesSetEnabledWithAWarning)
{
    Transform* t = Make<Transform>();
    EXPECT_FALSE(t->CanBeEnabled());
    EXPECT_TRUE(t->GetEnabled());
    LogCapture capture;
    t->SetEnabled(false);
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(
        capture.Entries()[0].text,
        "Component of class 'Transform' does not support SetEnabled calls. Do not call SetEnabled on this "
        "class.");
    EXPECT_EQ(capture.Entries()[0].type, LogTypeFromMode(kLogModeWarning));
    // The refused call changes nothing, so the component still reports itself as enabled.
    EXPECT_TRUE(t->GetEnabled());
}

TEST_F(GameObjectTest, ComponentFlagsAreCombinedAndAnnouncedOnlyWhenTheyChange)
{
    GameObject* go = MakeGameObject();
    FlagComponent* a = Make<FlagComponent>();
    FlagComponent* b = Make<FlagComponent>();
    a->flags = 1;
    b->flags = 4;
    go->AttachComponent(*a);
    EXPECT_EQ(go->GetComponentFlags(), 1u);
    // The component being attached is itself told the new combined value, not just the ones
    // already there.
    EXPECT_EQ(a->changed, std::vector<uint32_t>{1});
    go->AttachComponent(*b);
    // The object's flags are the bitwise OR of its components' flags: 1 | 4 = 5.
    EXPECT_EQ(go->GetComponentFlags(), 5u);
    EXPECT_EQ(b->changed, std::vector<uint32_t>{5});
    go->UpdateComponentFlags(); // unchanged: nobody is told
    // The first component has seen 1 and then 5. A third entry would mean that the unchanged
    // update had been announced.
    EXPECT_EQ(a->changed.size(), 2u);

    // Each component gets its destroy hook once, and the activation state switches to
    // kBeingDestroyed.
    go->WillDestroyGameObject();
    EXPECT_EQ(go->GetActivationState(), static_cast<uint32_t>(GameObject::kBeingDestroyed));
    EXPECT_EQ(a->willDestroy, 1);
    EXPECT_EQ(b->willDestroy, 1);
    go->UpdateComponentFlags();
    EXPECT_EQ(go->GetComponentFlags(), 0u);
    // The combined flags fall from 5 to 0 here, yet neither list grows: components of a dying
    // object are not told about flag changes.
    EXPECT_EQ(a->changed.size(), 2u);
    EXPECT_EQ(b->changed.size(), 1u);
}

TEST_F(GameObjectTest, RemovingAComponentDetachesItAndAnnouncesIt)
{
    GameObject* go = MakeGameObject();
    Transform* a = Make<Transform>();
    FlagComponent* b = Make<FlagComponent>();
    b->flags = 2;
    go->AttachComponent(*a);
    go->AttachComponent(*b);
    s_Deliveries.clear();
    // Index 1 is the flag component. Its flag 2 was the only one set, so the combined flags must
    // drop to 0.
    go->RemoveComponentAtIndex(1);
    EXPECT_EQ(b->GetGameObjectPtr(), nullptr);
    EXPECT_EQ(go->GetComponentCount(), 1);
    EXPECT_EQ(go->GetComponentFlags(), 0u);
    ASSERT_EQ(s_Deliveries.size(), 1u);
    EXPECT_EQ(s_Deliveries[0].messageID, kOnDidRemoveComponent.messageID);
    // The message carries the address of the removed component as its payload.
    EXPECT_EQ(s_Deliveries[0].data, reinterpret_cast<intptr_t>(b));
    go->RemoveComponentAtIndex(5); // out of range: nothing
    EXPECT_EQ(go->GetComponentCount(), 1);
}

TEST_F(GameObjectTest, NamesAndHideFlagsReachTheComponents)
{
    GameObject* go = MakeGameObject("Player");
    Transform* t = Make<Transform>();
    // Without a game object, a component answers with its class name, and SetName has no effect
    // that shows up later.
    EXPECT_STREQ(t->GetName(), "Transform");
    t->SetName("Ignored");
    go->AttachComponent(*t);
    EXPECT_STREQ(t->GetName(), "Player");
    // Once attached, the name belongs to the game object, so renaming through the component
    // renames the object.
    t->SetName("Hero");
    EXPECT_STREQ(go->GetName(), "Hero");
    go->SetHideFlags(5);
    EXPECT_EQ(go->GetHideFlags(), 5u);
    EXPECT_EQ(t->GetHideFlags(), 5u);
    // Hide flags are passed on at attach time as well as when they are set, so a late component
    // ends up with 5 too.
    Transform* late = Make<Transform>();
    go->AttachComponent(*late);
    EXPECT_EQ(late->GetHideFlags(), 5u);

    go->SetLayer(3);
    go->SetTag(2);
    // Reset returns layer and tag to 0 but keeps the name and the attached components.
    go->Reset();
    EXPECT_EQ(go->GetLayer(), 0u);
    EXPECT_EQ(go->GetTag(), 0u);
    EXPECT_STREQ(go->GetName(), "Hero");
    EXPECT_EQ(go->GetComponentCount(), 2);
}

TEST_F(GameObjectTest, ActivationAwakensAndDeactivatesComponentsAndTracksTheTagLists)
{
    GameObject* go = MakeGameObject();
    FlagComponent* c = Make<FlagComponent>();
    go->AttachComponent(*c);
    // Attaching to an inactive object still awakes the component, with the default mode.
    // Activation later adds a second awake.
    EXPECT_EQ(c->awakes, std::vector<int>{kDefaultAwakeFromLoad});
    EXPECT_FALSE(go->IsActive());
    EXPECT_FALSE(go->IsInActiveList());

    go->SetTag(7);
    go->SetActive(true);
    EXPECT_TRUE(go->IsActive());
    EXPECT_EQ(c->awakes.back(), kActivateAwakeFromLoad);
    EXPECT_EQ(FindGameObjectWithTag(7), go);
    dynamic_array<GameObject*> found(kMemTempAlloc);
    FindGameObjectsWithTag(7, found);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(FindGameObjectWithTag(0), nullptr);

    // Already active: nothing queued again.
    go->SetActive(true);
    EXPECT_EQ(c->awakes.size(), 2u);

    go->SetTag(0);
    // Tag 0 takes the object out of tag lookups while it stays in the active list.
    EXPECT_EQ(FindGameObjectWithTag(7), nullptr);
    EXPECT_TRUE(go->IsInActiveList());

    go->SetActive(false);
    EXPECT_FALSE(go->IsActive());
    // The hook runs once, with operation 0. The repeated SetActive(false) below must not add
    // another call.
    EXPECT_EQ(c->deactivated, std::vector<int>{0});
    EXPECT_FALSE(go->IsInActiveList());
    go->SetActive(false);
    EXPECT_EQ(c->deactivated.size(), 1u);

    // Attaching to an active object awakes with the activation mode.
    go->SetActive(true);
    FlagComponent* late = Make<FlagComponent>();
    go->AttachComponent(*late);
    EXPECT_EQ(late->awakes, std::vector<int>{kActivateAwakeFromLoad});
    go->SetTag(3);
    GameObject* other = MakeGameObject();
    other->SetTag(3);
    other->SetActive(true);
    found.clear();
    FindGameObjectsWithTag(3, found);
    ASSERT_EQ(found.size(), 2u);
    // Results follow the order in which the objects entered the tag list: the first was already
    // active when it got tag 3, the second was tagged before being activated.
    EXPECT_EQ(found[0], go);
    EXPECT_EQ(found[1], other);
}

TEST_F(GameObjectTest, PersistentOrDestroyedObjectsDoNotBecomeActive)
{
    GameObject* asset = MakeGameObject();
    asset->SetIsPersistent(true);
    asset->SetActive(true);
    // A persistent object remembers its own active flag but does not count as active and stays out
    // of the active list.
    EXPECT_TRUE(asset->IsSelfActive());
    EXPECT_FALSE(asset->IsActive());
    EXPECT_FALSE(asset->IsInActiveList());

    GameObject* dying = MakeGameObject();
    dying->WillDestroyGameObject();
    LogCapture capture;
    dying->SetActive(true);
    EXPECT_TRUE(capture.Contains("GameObjects can not be made active when they are being destroyed."));
    // The refused call leaves even the object's own flag off, unlike the persistent case above.
    EXPECT_FALSE(dying->IsSelfActive());
    EXPECT_FALSE(dying->IsActive());
}

TEST_F(GameObjectTest, CloneGetsLayerTagActiveFlagAndName)
{
    GameObject* go = MakeGameObject("Source");
    go->SetLayer(9);
    go->SetTag(4);
    go->SetActive(true);
    GameObject* clone = MakeGameObject("Clone");
    // This query must come before the copy. It fills the cached state, so the later check fails if
    // copying the active flag leaves the old cache in place.
    EXPECT_FALSE(clone->IsActive()); // cached as inactive
    go->CopyPropertiesForClone(*clone);
    EXPECT_EQ(clone->GetLayer(), 9u);
    EXPECT_EQ(clone->GetTag(), 4u);
    EXPECT_STREQ(clone->GetName(), "Source");
    EXPECT_TRUE(clone->IsActive()); // the cache was reset
    EXPECT_EQ(clone->GetComponentCount(), 0);
}
// The list order is script, RectTransform, Transform. Lookups by type return the first match in
// that order, so the RectTransform hides the plain Transform unless an exact query is used.
TEST_F(GameObjectTest, TypeQueriesUseTheCachedRanges)
{
    GameObject* go = MakeGameObject();
    GameObject* other = MakeGameObject();
    FakeScriptBehaviour* script = Make<FakeScriptBehaviour>();
    RectTransform* rect = Make<RectTransform>();
    Transform* plain = Make<Transform>();
    go->AttachComponent(*script);
    go->AttachComponent(*rect);
    go->AttachComponent(*plain);
    Transform* foreign = Make<Transform>();
    other->AttachComponent(*foreign);

    // The range finds descendants, the exact query only the class itself.
    EXPECT_EQ(go->QueryComponentByType(*TypeOf<Behaviour>()), script);
    EXPECT_EQ(go->QueryComponentByType(*TypeOf<Component>()), script);
    EXPECT_EQ(go->QueryComponentExactType(*TypeOf<Component>()), nullptr);
    EXPECT_EQ(go->QueryComponentByType(*TypeOf<Transform>()), rect);
    EXPECT_EQ(go->QueryComponentExactType(*TypeOf<Transform>()), plain);
    EXPECT_EQ(go->FindTransform(), rect);
    EXPECT_EQ(other->QueryComponentByType(*TypeOf<Behaviour>()), nullptr);

    EXPECT_EQ(go->CountDerivedComponents(TypeOf<Component>()->persistentTypeID), 3);
    EXPECT_EQ(go->CountDerivedComponents(TypeOf<Transform>()->persistentTypeID), 2);
    // An unknown type id gives a count of 0.
    EXPECT_EQ(go->CountDerivedComponents(99999), 0);
    dynamic_array<Component*> found(kMemTempAlloc);
    go->FindComponentsDerivedFrom(TypeOf<Transform>()->persistentTypeID, found);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], rect);
    EXPECT_EQ(found[1], plain);

    EXPECT_EQ(go->GetComponentIndex(plain), 2);
    // A component of another object and a null pointer both give -1, so callers can pass either.
    EXPECT_EQ(go->GetComponentIndex(foreign), -1);
    EXPECT_EQ(go->GetComponentIndex(nullptr), -1);

    EXPECT_EQ(GetTransformOfObject(go), rect);
    // The helper accepts a game object or one of its components. A detached component and a null
    // object give null.
    EXPECT_EQ(GetTransformOfObject(script), rect);
    EXPECT_EQ(GetTransformOfObject(Make<Transform>()), nullptr);
    EXPECT_EQ(GetTransformOfObject(nullptr), nullptr);

    std::vector<Component*> marked;
    auto marker = [&](Component* c) { marked.push_back(c); };
    go->MarkComponentsForUnload(marker);
    EXPECT_EQ(marked.size(), 3u);
    std::vector<InstanceID> owners;
    auto ownerMarker = [&](InstanceID id) { owners.push_back(id); };
    plain->MarkGameObjectForUnload(ownerMarker);
    Make<Transform>()->MarkGameObjectForUnload(ownerMarker);
    // An attached component reports its owner's id, while a detached one still calls the marker,
    // with 0.
    EXPECT_EQ(owners, (std::vector<InstanceID>{go->GetInstanceID(), 0}));
}

TEST_F(GameObjectTest, ComponentMissingFromItsOwnersListIsAttachedAgain)
{
    GameObject* go = MakeGameObject();
    FlagComponent* c = Make<FlagComponent>();
    // Sets just the link from component to object, so the object's own list lacks the component.
    // That is the mismatch CheckConsistency has to repair.
    c->SetGameObjectInternal(go);
    LogCapture capture;
    c->CheckConsistency();
    EXPECT_TRUE(
        capture.Contains(
            "CheckConsistency: GameObject does not reference component FlagComponent. Fixing.") ||
        capture.Contains("CheckConsistency: GameObject does not reference component Transform. Fixing."));
    EXPECT_EQ(go->GetComponentIndex(c), 0);
    // The repair goes through a real attach, which is why the component was awakened once.
    EXPECT_EQ(c->awakes.size(), 1u);
    c->CheckConsistency(); // now referenced: nothing
    // Still one log entry after the second check, so a repaired component is neither reported nor
    // attached twice.
    EXPECT_EQ(capture.Count(), 1u);
    EXPECT_EQ(go->GetComponentCount(), 1);
}
} // namespace

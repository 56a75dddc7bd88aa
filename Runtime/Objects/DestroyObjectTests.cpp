/*
 * Runs checked destruction, hierarchy teardown, tag lookup, reset and broadcast on real objects
 * and compares logged messages, callback counts and surviving ids. HookComponent calls back into
 * the destroy functions from inside its own callbacks, which is how the refusals for re-entry are
 * reached. RecordingDeletionList sits in front of the installed list functions to note sizes and
 * slot order while objects are still deleted. The fixture keeps ids instead of pointers, so that
 * it can ask after a test which objects are left.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/BatchDeleteObjects.h"
#include "Runtime/Objects/ComponentStubsTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/ScriptingHostTestSupport.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kMultipleTimes = "Destroying object multiple times. Don't use DestroyImmediate on the "
                                       "same object in OnDisable or OnDestroy.";
constexpr const char* kBeingActivated =
    "Cannot destroy GameObject while it is being activated or deactivated.";

// A component that runs test code from its deactivation and destruction hooks; what it saw
// outlives it.
class HookComponent : public Component
{
public:
    struct Record
    {
        std::vector<int> deactivations;
        int willDestroy = 0;
        // Set by the destructor alone, so it proves that the object was really destroyed and not
        // just taken out of the id map.
        bool destroyed = false;
    };

    HookComponent(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ~HookComponent() override
    {
        if (record != nullptr)
            record->destroyed = true;
    }
    // The operation is 1 when the component is destroyed by itself and 2 when its game object's
    // hierarchy is torn down. It is recorded before the hook runs, so a hook can count the calls
    // so far, its own included.
    void Deactivate(int operation) override
    {
        if (record != nullptr)
            record->deactivations.push_back(operation);
        if (onDeactivate)
            onDeactivate(operation);
    }
    void WillDestroyComponent() override
    {
        if (record != nullptr)
            ++record->willDestroy;
        if (onWillDestroy)
            onWillDestroy();
    }

    Record* record = nullptr;
    std::function<void(int)> onDeactivate;
    std::function<void()> onWillDestroy;
};

// Records every list the teardown opens and flushes, then deletes through the built-in list.
struct RecordingDeletionList
{
    // s_Active is set before the functions are installed because Open and Flush reach the recorder
    // through it. One recorder can be active at a time.
    RecordingDeletionList()
    {
        s_Active = this;
        m_Builtin = SetDeletionListFunctions({&Open, &Flush});
    }
    // The earlier functions go back in first, so no list can be opened through Open once s_Active
    // is null.
    ~RecordingDeletionList()
    {
        SetDeletionListFunctions(m_Builtin);
        s_Active = nullptr;
    }

    // The sizes asked for, not the sizes given: a request for 262 is noted as 262 although the
    // list holds 256.
    std::vector<int32_t> requested;
    std::vector<int32_t> flushedCounts;
    std::vector<InstanceID> flushedIDs; // in slot order

private:
    // Static because DeletionListFunctions holds plain function pointers, which carry no recorder
    // with them.
    static void Open(DeletionList& list, int32_t count)
    {
        s_Active->requested.push_back(count);
        s_Active->m_Builtin.open(list, count);
    }
    static void Flush(DeletionList& list)
    {
        s_Active->flushedCounts.push_back(list.filled);
        // The ids must be read before the built-in flush below, after which the objects may no
        // longer exist.
        for (int32_t i = 0; i < list.filled; ++i)
            s_Active->flushedIDs.push_back(GetInstanceIDSafe(list.slots[i]));
        s_Active->m_Builtin.flush(list);
    }

    static inline RecordingDeletionList* s_Active = nullptr;
    DeletionListFunctions m_Builtin{};
};

class DestroyObjectTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        // The restriction is global state and would otherwise refuse destroys in the next test.
        SetRestrictedOperations(0);
        // The records and hooks of surviving hooks belong to the finished test body.
        for (InstanceID id : m_Hooks)
            if (HookComponent* hook = static_cast<HookComponent*>(Object::IDToPointer(id)))
            {
                hook->record = nullptr;
                hook->onDeactivate = nullptr;
                hook->onWillDestroy = nullptr;
            }
        // Whatever a test left alive, roots first so that their children go with them.
        for (InstanceID id : m_Created)
            if (Object* object = Object::IDToPointer(id))
            {
                object->SetHideFlags(0);
                if (object->IsDerivedFrom(*TypeOf<GameObject>()))
                {
                    Transform* t = static_cast<Transform*>(static_cast<GameObject*>(object)->FindTransform());
                    // A child with a parent is left for its root. Calling the teardown directly
                    // passes by the checks of DestroyObjectChecked, so leftovers go whatever state
                    // a test ended in.
                    if (t == nullptr || t->GetParent() == nullptr)
                        DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
                }
                else if (!object->IsDerivedFrom(*TypeOf<Component>()))
                    DeleteObjectImmediate(object);
            }
    }

    // The names form a list that ends at the first null. Passing null as the first one gives a
    // game object without a Transform, which the broadcast test relies on.
    GameObject* NewObject(const char* name, const char* first = "Transform", const char* second = nullptr,
                          const char* third = nullptr)
    {
        GameObject* go = CreateGameObjectWithComponents(name, first, second, third, nullptr);
        m_Created.push_back(go->GetInstanceID());
        return go;
    }
    // The child is also entered in m_Created. When TearDown gets to an id whose object went with
    // its root, the lookup answers null and it is skipped.
    GameObject* NewChild(GameObject& parent, const char* name, const char* second = nullptr)
    {
        GameObject* child = NewObject(name, "Transform", second);
        static_cast<Transform*>(child->FindTransform())
            ->SetParent(static_cast<Transform*>(parent.FindTransform()), Transform::kWorldPositionStays);
        return child;
    }
    HookComponent* AddHook(GameObject& go, HookComponent::Record& record)
    {
        HookComponent* hook = static_cast<HookComponent*>(
            ProduceObjectOfClass<HookComponent>(kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The id has to be there before m_Hooks stores it, because TearDown finds surviving hooks
        // through that list.
        Object::AssignNewInstanceID(hook);
        hook->record = &record;
        m_Hooks.push_back(hook->GetInstanceID());
        go.AttachComponent(*hook);
        return hook;
    }
    // Asks the id map. While the deletion thread runs, an object can be gone by this test before
    // its memory is freed.
    static bool Alive(InstanceID id) { return Object::IDToPointer(id) != nullptr; }
    // Returns every captured entry, whatever its kind, so comparing with a list also fails on an
    // extra message.
    std::vector<std::string> Errors() const
    {
        std::vector<std::string> texts;
        for (const LogCapture::Entry& e : m_Log.Entries())
            texts.push_back(e.text);
        return texts;
    }

    FakeScriptingHost m_Host;
    LogCapture m_Log;
    std::vector<InstanceID> m_Created;
    std::vector<InstanceID> m_Hooks;
};

// Each case puts one obstacle in the way, expects exactly one message and finds the target alive.
// The component count stays at 3: Transform, MeshFilter and the script.
TEST_F(DestroyObjectTest, RefusalsLogOneErrorAndLeaveTheObject)
{
    GameObject* go = NewObject("Crate", "Transform", "MeshFilter");
    Component* filter = &go->GetComponentAtIndex(1);
    MonoBehaviour* script = static_cast<MonoBehaviour*>(
        Object::Produce(TypeOf<MonoBehaviour>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    go->AttachComponent(*script);
    Object* bundle = Object::Produce(GetStubComponentType(kAssetBundleClassID), 0, kMemBaseObject,
                                     ObjectCreationMode::RegisterLocked);
    ASSERT_NE(bundle, nullptr);
    m_Created.push_back(bundle->GetInstanceID());

    // arrange runs just before the destroy. The "not allowed now" case flags the game object but
    // destroys its filter, and expects the message to name "Crate": the component is judged by the
    // flags and name of its game object.
    struct Case
    {
        const char* name;
        Object* target;
        std::function<void()> arrange;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"asset bundle", bundle, [] {},
         "Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an "
         "AssetBundle."},
        {"restricted component", filter, [] { SetRestrictedOperations(kRestrictComponentDestroyImmediate); },
         "Destroying components immediately is not permitted during physics trigger/contact, animation event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {"restricted game object", go, [] { SetRestrictedOperations(kRestrictComponentDestroyImmediate); },
         "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
         "event "
         "callbacks or OnValidate. You must use Destroy instead."},
        {"not allowed now", filter, [go] { go->SetHideFlags(64); },
         "Destroying object \"Crate\" is not allowed at this time."},
        {"script already going", script, [script] { script->SetBeingDestroyed(true); }, kMultipleTimes},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const InstanceID id = c.target->GetInstanceID();
        c.arrange();
        m_Log.Clear();
        DestroyObjectChecked(c.target, false);
        EXPECT_EQ(Errors(), std::vector<std::string>{c.expected});
        EXPECT_TRUE(Alive(id));
        EXPECT_EQ(go->GetComponentCount(), 3);
        // Takes the obstacle away again; left in place, it could refuse the next case for the
        // wrong reason.
        SetRestrictedOperations(0);
        go->SetHideFlags(0);
        script->SetBeingDestroyed(false);
    }
    DestroyObjectChecked(nullptr, false);
    // Refused again with no flag or restriction set, since the refusal of a bundle rests on its
    // class and not on any state.
    DestroyObjectChecked(bundle, false);
    EXPECT_TRUE(Alive(bundle->GetInstanceID()));
}

TEST_F(DestroyObjectTest, ComponentsOthersDependOnOrTransformsAreRefused)
{
    GameObject* text = NewObject("Label", "Transform", "TextMesh");
    // Two components were named, but TextMesh brings a MeshRenderer along. It sits at index 1, and
    // it is the one that TextMesh depends on.
    ASSERT_EQ(text->GetComponentCount(), 3);
    Component* renderer = &text->GetComponentAtIndex(1);
    ASSERT_STREQ(renderer->GetClassName(), "MeshRenderer");
    const InstanceID rendererID = renderer->GetInstanceID();

    DestroyObjectChecked(renderer, false);
    EXPECT_EQ(Errors(), std::vector<std::string>{"Can't remove MeshRenderer because TextMesh depends on it"});
    EXPECT_TRUE(Alive(rendererID));

    // Physics code removing its own components skips the check.
    m_Log.Clear();
    // The same call with the dependency check skipped now succeeds, so that check was the only
    // thing that kept the renderer.
    DestroyObjectChecked(renderer, true);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(Alive(rendererID));
    EXPECT_EQ(text->GetComponentCount(), 2);

    m_Log.Clear();
    DestroyObjectChecked(text->FindTransform(), false);
    ASSERT_EQ(m_Log.Count(), 1u);
    EXPECT_TRUE(m_Log.Contains("Can't destroy Transform component of 'Label'."));

    // RectTransform takes the place of Transform here and is what FindTransform answers, so the
    // refusal must cover derived types and print the actual class name.
    GameObject* panel = NewObject("Panel", "RectTransform");
    Component* rect = panel->FindTransform();
    ASSERT_STREQ(rect->GetClassName(), "RectTransform");
    m_Log.Clear();
    DestroyObjectChecked(rect, false);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{
                  "Can't destroy RectTransform component of 'Panel'. If you want to destroy the game "
                  "object, please call 'Destroy' on the game object instead. Destroying the "
                  "RectTransform component is not allowed."});
    EXPECT_EQ(panel->FindTransform(), rect);

    // The game object itself may go.
    const InstanceID panelID = panel->GetInstanceID();
    const InstanceID rectID = rect->GetInstanceID();
    // Neither transform could be destroyed alone, but as part of its game object it is deleted
    // without a refusal.
    DestroyObjectChecked(panel, false);
    EXPECT_FALSE(Alive(panelID));
    EXPECT_FALSE(Alive(rectID));
}

TEST_F(DestroyObjectTest, AComponentIsDeactivatedWarnedRemovedAndDeleted)
{
    GameObject* go = NewObject("Host");
    HookComponent::Record record;
    HookComponent* hook = AddHook(*go, record);
    DestroyObjectChecked(hook, false);
    // One deactivation with operation 1, the value for a component that is destroyed by itself.
    EXPECT_EQ(record.deactivations, std::vector<int>{1});
    EXPECT_EQ(record.willDestroy, 1);
    EXPECT_TRUE(record.destroyed);
    // Only the Transform is left.
    EXPECT_EQ(go->GetComponentCount(), 1);
    EXPECT_TRUE(Errors().empty());

    // An inactive game object's component is not deactivated again.
    go->SetActive(false);
    HookComponent::Record quiet;
    // The hook is attached while the game object is inactive, so the deactivation step is skipped
    // and the announcement and deletion still follow.
    DestroyObjectChecked(AddHook(*go, quiet), false);
    EXPECT_TRUE(quiet.deactivations.empty());
    EXPECT_EQ(quiet.willDestroy, 1);
    EXPECT_TRUE(quiet.destroyed);

    // A detached component is warned and deleted.
    HookComponent::Record detached;
    HookComponent* loose = AddHook(*go, detached);
    // After the removal the component has no game object, which leads DestroyComponentChecked into
    // its short path of announcing and deleting.
    go->RemoveComponentAtIndex(go->GetComponentIndex(loose));
    DestroyObjectChecked(loose, false);
    EXPECT_EQ(detached.willDestroy, 1);
    EXPECT_TRUE(detached.destroyed);
}

TEST_F(DestroyObjectTest, AComponentThatDestroysItselfWhileDeactivatingGetsNoFurtherCalls)
{
    GameObject* go = NewObject("Host");
    HookComponent::Record record;
    HookComponent* hook = AddHook(*go, record);
    // The inner destroy deactivates it again; only the first deactivation destroys.
    hook->onDeactivate = [hook, &record](int)
    {
        if (record.deactivations.size() == 1)
            DestroyObjectChecked(hook, false);
    };
    // The outer call deactivates the hook, and the hook starts an inner call. That one deactivates
    // it a second time, announces, removes and deletes it. Back in the outer call the id no longer
    // resolves, so it returns without a second announcement and without the "internal failure"
    // message.
    DestroyObjectChecked(hook, false);
    EXPECT_TRUE(record.destroyed);
    EXPECT_EQ(record.willDestroy, 1); // from the inner call only
    EXPECT_EQ(go->GetComponentCount(), 1);
    EXPECT_EQ(m_Log.CountContaining("internal failure"), 0u);
}

TEST_F(DestroyObjectTest, DestroyingAGameObjectAgainFromItsOwnCallbacksIsRefused)
{
    GameObject* go = NewObject("Twice");
    const InstanceID id = go->GetInstanceID();
    HookComponent::Record record;
    HookComponent* hook = AddHook(*go, record);
    // OnDisable runs while the object is being deactivated, OnDestroy once it is being destroyed.
    hook->onDeactivate = [go](int) { DestroyObjectChecked(go, false); };
    hook->onWillDestroy = [go] { DestroyObjectChecked(go, false); };
    // Deactivation comes first, and the destroy from that hook finds the object in a deactivation
    // pass. The announcement comes next, and the destroy from there finds it already marked. This
    // gives the two messages in that order, and the outer teardown still finishes.
    DestroyObjectChecked(go, false);
    EXPECT_EQ(Errors(), (std::vector<std::string>{kBeingActivated, kMultipleTimes}));
    EXPECT_EQ(record.deactivations, std::vector<int>{2});
    EXPECT_EQ(record.willDestroy, 1);
    EXPECT_TRUE(record.destroyed);
    EXPECT_FALSE(Alive(id));
}

// Separates two refusals that are close together: one for an object in its own pass, and one for
// an object whose parent is going through its children.
TEST_F(DestroyObjectTest, AChildOfAParentInItsChildrenPassIsRefused)
{
    GameObject* parent = NewObject("Parent");
    GameObject* child = NewChild(*parent, "Child");
    HookComponent::Record record;
    HookComponent* hook = AddHook(*child, record);
    const InstanceID childID = child->GetInstanceID();
    hook->onDeactivate = [child](int) { DestroyObjectChecked(child, false); };
    parent->SetActive(false);
    // The child itself is in its components pass, which the first check catches.
    EXPECT_EQ(Errors(), std::vector<std::string>{kBeingActivated});
    EXPECT_TRUE(Alive(childID));

    // A sibling destroyed from there is refused for its parent's children pass.
    GameObject* sibling = NewChild(*parent, "Sibling");
    const InstanceID siblingID = sibling->GetInstanceID();
    // The sibling is in no pass itself when the child's hook runs, so the first check lets it
    // through and the test of the parent's state has to refuse it.
    hook->onDeactivate = [sibling](int) { DestroyObjectChecked(sibling, false); };
    // The parent was left inactive above. It has to be active again before the next
    // SetActive(false) can start another deactivation pass.
    parent->SetActive(true);
    m_Log.Clear();
    parent->SetActive(false);
    EXPECT_EQ(Errors(),
              std::vector<std::string>{
                  "Cannot destroy GameObject while it's parent is being activated or deactivated."});
    EXPECT_TRUE(Alive(siblingID));
}

// Destroying an ancestor from inside a descendant's activation pass would delete the parent that
// the descendant still points at, so the whole teardown is refused.
TEST_F(DestroyObjectTest, AnAncestorOfAnObjectInItsActivationPassIsNotDestroyed)
{
    GameObject* root = NewObject("Root");
    GameObject* middle = NewChild(*root, "Middle");
    GameObject* leaf = NewChild(*middle, "Leaf");
    HookComponent::Record record;
    HookComponent* hook = AddHook(*leaf, record);
    hook->onDeactivate = [root](int) { DestroyObjectChecked(root, false); };
    const std::vector<InstanceID> ids{root->GetInstanceID(), middle->GetInstanceID(), leaf->GetInstanceID()};
    // Only "Middle" and "Leaf" are in a pass here. The root's own state lets the destroy through,
    // and the search through its descendants stops it at "Middle" before anything is deactivated
    // or detached.
    middle->SetActive(false);
    EXPECT_EQ(Errors(), std::vector<std::string>{kBeingActivated});
    for (InstanceID id : ids)
        EXPECT_TRUE(Alive(id));
    // The link to the root is intact, so the refusal came before the root's tree was changed.
    EXPECT_EQ(static_cast<Transform*>(middle->FindTransform())->GetParent(), root->FindTransform());

    hook->onDeactivate = nullptr;
    m_Log.Clear();
    // Succeeds once the hook no longer interferes, which shows that the refused attempt left no
    // object marked as being destroyed.
    DestroyObjectChecked(root, false);
    EXPECT_TRUE(Errors().empty());
    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id));
}

TEST_F(DestroyObjectTest, AHierarchyIsAnnouncedThenDeletedChildrenFirstComponentsBeforeTheirObject)
{
    CountingPersistentManager persistent;
    // An outer parent is needed to see that the destroyed root is taken out of its parent's list
    // of children.
    GameObject* outer = NewObject("Outer");
    GameObject* root = NewChild(*outer, "Root", "MeshFilter");
    HookComponent::Record rootHook;
    AddHook(*root, rootHook);
    GameObject* a = NewChild(*root, "A", "MeshFilter");
    GameObject* b = NewChild(*root, "B", "SphereCollider");
    // The only persistent object in the tree, so exactly one release is expected from the
    // persistent manager.
    b->GetComponentAtIndex(1).SetIsPersistent(true);

    // Builds the expected slot order by hand: A, B, then Root, each with its components by index
    // and the game object last. The ids are gathered now because the pointers are dead after the
    // destroy.
    std::vector<InstanceID> expected;
    for (GameObject* go : {a, b, root})
    {
        for (int i = 0; i < go->GetComponentCount(); ++i)
            expected.push_back(go->GetComponentAtIndex(i).GetInstanceID());
        expected.push_back(go->GetInstanceID());
    }
    const InstanceID persistentID = b->GetComponentAtIndex(1).GetInstanceID();

    RecordingDeletionList list;
    DestroyObjectChecked(root, false);
    // A and B need 3 slots each, two components and the object. Root needs 4, for its Transform,
    // MeshFilter, hook and itself: 10 in total, in one list.
    EXPECT_EQ(list.requested, std::vector<int32_t>{10});
    EXPECT_EQ(list.flushedIDs, expected);
    EXPECT_EQ(rootHook.deactivations, std::vector<int>{2});
    EXPECT_EQ(rootHook.willDestroy, 1);
    EXPECT_EQ(persistent.releaseCalls, (std::vector<std::pair<InstanceID, int>>{{persistentID, 1}}));
    for (InstanceID id : expected)
        EXPECT_FALSE(Alive(id));
    EXPECT_EQ(static_cast<Transform*>(outer->FindTransform())->GetChildrenCount(), 0);
    EXPECT_TRUE(Errors().empty());
}

// The root and its 130 leaves have a Transform each, which makes 131 times 2, or 262 objects. The
// first list holds 256 of them, the second is requested at the full 256 and flushed with 6. The
// root is the very last entry.
TEST_F(DestroyObjectTest, ALargeHierarchyIsFlushedInListsOfAtMost256)
{
    GameObject* root = NewObject("Root");
    std::vector<InstanceID> ids{root->GetInstanceID()};
    for (int i = 0; i < 130; ++i)
        ids.push_back(NewChild(*root, "Leaf")->GetInstanceID());

    RecordingDeletionList list;
    DestroyObjectChecked(root, false);
    EXPECT_EQ(list.requested, (std::vector<int32_t>{262, 256}));
    EXPECT_EQ(list.flushedCounts, (std::vector<int32_t>{256, 6}));
    EXPECT_EQ(list.flushedIDs.back(), ids[0]);
    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id));
}

namespace
{
// Atomic because the observer may add to it on the deletion thread while the test runs on the main
// thread.
std::atomic<int32_t> s_ThreadDestroyed{0};
void CountDestroyed(int32_t, int32_t objectCount)
{
    s_ThreadDestroyed += objectCount;
}
} // namespace

// With the deletion thread running, a teardown's objects leave the id map at once and their
// memory goes on that thread.
TEST_F(DestroyObjectTest, ATeardownHandsItsObjectsToTheDeletionThread)
{
    GameObject* root = NewObject("Root", "Transform", "MeshFilter");
    GameObject* child = NewChild(*root, "Child");
    const std::vector<InstanceID> ids{root->GetInstanceID(), child->GetInstanceID(),
                                      root->GetComponentAtIndex(1).GetInstanceID()};
    s_ThreadDestroyed = 0;
    // Installed before the thread starts, so that no batch can pass uncounted.
    SetBatchDeleteObserverForTests(&CountDestroyed);
    StartBatchDeleteThread();
    DestroyObjectChecked(root, false);
    for (InstanceID id : ids)
        EXPECT_FALSE(Alive(id));
    // The thread is stopped before the count is read: when DestroyObjectChecked returns, the
    // objects have left the id map but need not have been destroyed yet.
    StopBatchDeleteThread();
    SetBatchDeleteObserverForTests(nullptr);
    EXPECT_EQ(s_ThreadDestroyed.load(), 5); // two game objects, two transforms, the filter
}

// A TagManager serves as an object that is neither component, game object nor asset bundle. It is
// not put into a manager slot, so deleting it leaves the context as it was.
TEST_F(DestroyObjectTest, ObjectsThatAreNotComponentsOrGameObjectsAreDeletedAtOnce)
{
    Object* manager =
        Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    const InstanceID id = manager->GetInstanceID();
    DestroyObjectChecked(manager, false);
    EXPECT_FALSE(Alive(id));
}

// ---- services

struct TagNameManagedString
{
    std::u16string text;
};
// The result is not a real managed string. It works only with the two functions that SetUp
// installs, which cast the pointer back, and only as long as the struct lives.
ScriptingStringPtr Managed(TagNameManagedString& s)
{
    return reinterpret_cast<ScriptingStringPtr>(&s);
}

class TagNameToTagTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        // Keeps a copy of the whole function table, since the lines below overwrite entries in the
        // shared one. TearDown assigns the copy back.
        m_PreviousStrings = GetScriptingStringRuntime();
        GetScriptingStringRuntime().stringChars = [](ScriptingStringPtr s) -> const uint16_t*
        { return reinterpret_cast<const uint16_t*>(reinterpret_cast<TagNameManagedString*>(s)->text.data()); };
        GetScriptingStringRuntime().stringLength = [](ScriptingStringPtr s)
        { return static_cast<int32_t>(reinterpret_cast<TagNameManagedString*>(s)->text.size()); };
        m_Previous = GetManagerFromContext(kManagerTagManager);
        m_Manager = static_cast<TagManager*>(
            Object::Produce(TypeOf<TagManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        // The test below relies on the tags present after a reset, with "Untagged" as 0 and
        // "Player" as 6.
        m_Manager->Reset();
        GetManagerContext().SetManager(kManagerTagManager, m_Manager);
    }
    void TearDown() override
    {
        // The earlier manager returns to the slot before this one is deleted, so the slot does not
        // point at a deleted object.
        GetManagerContext().SetManager(kManagerTagManager, m_Previous);
        DeleteObjectImmediate(m_Manager);
        GetScriptingStringRuntime() = m_PreviousStrings;
    }

    // Gives the exception back as a value, so a test can look at its kind and text. If nothing is
    // raised, the test is marked as failed and a placeholder lets it run on.
    static ScriptingExceptionRaised Raised(ICallString name)
    {
        try
        {
            TagNameToTag(name);
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            return raised;
        }
        ADD_FAILURE() << "nothing raised";
        return ScriptingExceptionRaised(ScriptingExceptionKind::kEngine, "");
    }

    ScriptingStringRuntime m_PreviousStrings{};
    Object* m_Previous = nullptr;
    TagManager* m_Manager = nullptr;
};

TEST_F(TagNameToTagTest, KnownNamesAnswerTheirIdsNullAndUnknownNamesRaise)
{
    TagNameManagedString player{u"Player"};
    TagNameManagedString untagged{u"Untagged"};
    EXPECT_EQ(TagNameToTag(ICallString{Managed(player)}), 6);
    EXPECT_EQ(TagNameToTag(ICallString{Managed(untagged)}), 0);

    const ScriptingExceptionRaised null = Raised(ICallString{nullptr});
    EXPECT_EQ(null.GetKind(), ScriptingExceptionKind::kNullReference);
    EXPECT_EQ(null.GetMessage(), "Tag: tag name is null.");

    // The last letter lies outside ASCII. U+00E9 becomes the two bytes C3 A9 in UTF-8, so the
    // expected message also checks the conversion of the name.
    TagNameManagedString unknown{u"Enemy\u00e9"};
    const ScriptingExceptionRaised missing = Raised(ICallString{Managed(unknown)});
    EXPECT_EQ(missing.GetKind(), ScriptingExceptionKind::kEngine);
    EXPECT_EQ(missing.GetMessage(), "Tag: Enemy\xc3\xa9 is not defined.");
}

TEST_F(DestroyObjectTest, ResetToDefaultsRunsResetPostResetAndADefaultAwake)
{
    // Writes each call into one list, so the comparison covers the order of the three steps as
    // well as their presence.
    struct Calls : Component
    {
        using Component::Component;
        void Reset() override { calls.push_back("Reset"); }
        void PostReset() override { calls.push_back("PostReset"); }
        void AwakeFromLoad(AwakeFromLoadMode mode) override
        {
            // The mode is part of the entry: "Awake0" in the expected list is the default mode.
            calls.push_back("Awake" + std::to_string(mode));
        }
        std::vector<std::string> calls;
    };
    Calls* object =
        static_cast<Calls*>(ProduceObjectOfClass<Calls>(kMemBaseObject, ObjectCreationMode::RegisterLocked));
    Object::AssignNewInstanceID(object);
    ResetObjectToDefaults(*object);
    EXPECT_EQ(object->calls, (std::vector<std::string>{"Reset", "PostReset", "Awake0"}));
    DeleteObjectImmediate(object);
}

// Held at file level because the message callback below is a lambda without captures and can reach
// nothing in the test body.
struct BroadcastState
{
    std::vector<InstanceID> received;
    std::function<void()> onFirst;
};
BroadcastState s_Broadcast;

TEST_F(DestroyObjectTest, BroadcastReachesActiveGameObjectsOfTheSnapshotOnly)
{
    // Clears what an earlier run in the same process may have left behind.
    s_Broadcast = BroadcastState();
    MessageHandler handler;
    handler.Initialize(GetTypeRegistry(), TypeOf<Object>());
    handler.RegisterMessageCallback(
        *TypeOf<Component>(), kOnLayersChanged,
        [](Object* receiver, int, MessageData&)
        {
            s_Broadcast.received.push_back(receiver->GetInstanceID());
            // std::exchange empties onFirst before the old function is called, so it runs once
            // even if a message arrives while it is working.
            if (s_Broadcast.onFirst)
                std::exchange(s_Broadcast.onFirst, nullptr)();
        },
        kOnLayersChanged.parameterType);
    // Has to follow the registration and come before the handler is installed for the broadcast.
    handler.ResolveCallbacks();
    MessageHandler* previous = SetMessageHandlerForTests(&handler);

    HookComponent::Record records[4];
    // Without a Transform the hook is the only component. The callback is registered for every
    // Component, so a Transform would have added an entry of its own.
    GameObject* inactive = NewObject("Inactive", nullptr);
    const InstanceID inactiveHook = AddHook(*inactive, records[0])->GetInstanceID();
    inactive->SetActive(false);
    GameObject* a = NewObject("A", nullptr);
    GameObject* b = NewObject("B", nullptr);
    const InstanceID hookA = AddHook(*a, records[1])->GetInstanceID();
    const InstanceID hookB = AddHook(*b, records[2])->GetInstanceID();
    InstanceID late = 0;
    // Whichever of A and B hears it first destroys the other and makes a new object.
    s_Broadcast.onFirst = [&]
    {
        // The current receiver was added just before onFirst runs, so the last entry tells who
        // heard the message. The test does not depend on which of A and B comes first in the
        // snapshot.
        const bool aFirst = s_Broadcast.received.back() == hookA;
        DestroyObjectChecked(aFirst ? b : a, false);
        late = AddHook(*NewObject("Late", nullptr), records[3])->GetInstanceID();
    };

    MessageData data;
    BroadcastMessageToAllGameObjects(kOnLayersChanged, data);
    // Taken out before the checks, because a failing ASSERT leaves the function and the handler is
    // a local variable.
    SetMessageHandlerForTests(previous);
    // One entry out of four game objects: "Inactive" is skipped, the other of A and B is destroyed
    // before its turn, and "Late" was made after the snapshot.
    ASSERT_EQ(s_Broadcast.received.size(), 1u);
    const InstanceID heard = s_Broadcast.received[0];
    EXPECT_TRUE(heard == hookA || heard == hookB);
    EXPECT_NE(heard, inactiveHook);
    EXPECT_NE(heard, late);
}
} // namespace

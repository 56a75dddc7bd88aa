// The managed internal calls of Transform, called natively through a scripting host double whose
// wrappers are plain records and whose exceptions arrive as ScriptingExceptionRaised.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Bindings/TransformBindings.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace TransformBindings;

namespace
{
// Makes a record wrapper per object and reads its native field back.
class TransformCallsScriptingHost
{
public:
    // Saves the runtime that was installed before and puts its own callbacks in, so wrapper
    // lookups made while this host lives land here. s_Active is set first, as Create depends on
    // it. One host at a time: a second would take over s_Active and clear it when destroyed.
    TransformCallsScriptingHost()
    {
        s_Active = this;
        m_Previous = GetScriptingWrapperRuntime();
        GetScriptingWrapperRuntime() = ScriptingWrapperRuntime{&Create, &Native};
    }
    // Puts the earlier runtime back before s_Active is cleared, so no installed callback is left
    // pointing at a host that is gone.
    ~TransformCallsScriptingHost()
    {
        GetScriptingWrapperRuntime() = m_Previous;
        s_Active = nullptr;
    }
    // A wrapper whose native object is already gone.
    ScriptingObjectPtr Orphan() { return FakeScriptingGCRuntime::AsScripting(m_Wrappers.emplace_back()); }
    // Counts the wrappers made through Create alone. Orphan bypasses it, so a test can tell a
    // cached wrapper from a newly made one.
    int created = 0;

private:
    // Reached through a plain function pointer, which carries no instance, hence the detour over
    // s_Active.
    static ScriptingObjectPtr Create(Object* object)
    {
        ++s_Active->created;
        FakeScriptingObject& wrapper = s_Active->m_Wrappers.emplace_back();
        wrapper.nativeObject = object;
        return FakeScriptingGCRuntime::AsScripting(wrapper);
    }
    // Reads the record behind the handle without a null test, so the wrapper passed in must be a
    // real record. A cleared native field simply comes back as null.
    static Object* Native(ScriptingObjectPtr wrapper)
    {
        return static_cast<Object*>(reinterpret_cast<FakeScriptingObject*>(wrapper)->nativeObject);
    }

    static inline TransformCallsScriptingHost* s_Active = nullptr;
    // A deque, because emplace_back leaves references to its existing elements valid. Handles are
    // the addresses of these records, and a vector would move them when it grows.
    std::deque<FakeScriptingObject> m_Wrappers;
    ScriptingWrapperRuntime m_Previous{};
};

// Compares per component with an absolute tolerance, which suits the small values used here. A NaN
// in either vector answers false, since its comparison fails.
bool NearVector(const Vector3f& a, const Vector3f& b)
{
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f;
}

// Runs a call and answers the exception it raised; fails when it raised none.
template <typename Call>
ScriptingExceptionRaised Raised(const Call& call)
{
    // Just the scripting exception is caught. Anything else passes through to the test framework
    // and fails the test there.
    try
    {
        call();
    }
    catch (const ScriptingExceptionRaised& raised)
    {
        return raised;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value must still be
    // returned. Its text "none" matches no message expected here.
    ADD_FAILURE() << "no exception raised";
    return ScriptingExceptionRaised(ScriptingExceptionKind::kEngine, core::string("none"));
}

// Supplies real transforms, a fake garbage collector and the wrapper host to the tests below. A
// test builds its tree with Add, wakes the root once the tree is complete, and then passes Wrap
// handles to the calls as a script would.
class TransformBindingsTest : public ::testing::Test, public TransformTestObjectOwner
{
protected:
    void SetUp() override { UseRealTransforms(); }
    // Objects go first: their deletion clears the wrappers' native fields.
    void TearDown() override { DeleteTestObjects(); }

    // A null father makes a root. Every object gets the name "Node", so a test that looks a child
    // up by name has to rename it first.
    Transform* Add(Transform* father, Vector3f position = {0, 0, 0})
    {
        return AddTransform(father, "Node", position);
    }
    // Repeated calls for one transform answer the same handle, so tests may compare handles with
    // == and wrap inline.
    static ScriptingObjectPtr Wrap(Transform* t) { return ScriptingWrapperFor(t); }

    // Declared before m_Host, so it is constructed first and destroyed last: the host's records
    // never outlive the fake collector they are used with.
    FakeScriptingGCRuntime m_GC;
    TransformCallsScriptingHost m_Host;
};

// Runs 44 calls against three kinds of missing transform. A row passes arguments that are
// otherwise harmless, so the exception comes from the missing object.
TEST_F(TransformBindingsTest, EveryCallRaisesNullReferenceWithoutANativeTransform)
{
    // Static, so that the rows capture nothing and the table holds plain function pointers.
    static Vector3f v;
    static Quaternionf q;
    static Matrix4x4f m;
    static const Vector3f a(1, 2, 3);
    static const Quaternionf r(0, 0, 0, 1);
    const std::vector<void (*)(ScriptingObjectPtr)> calls = {
        [](ScriptingObjectPtr s) { INTERNAL_get_position(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_position(s, a); },
        [](ScriptingObjectPtr s) { INTERNAL_get_localPosition(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_localPosition(s, a); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_GetLocalEulerAngles(s, 4, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_SetLocalEulerAngles(s, a, 4); },
        [](ScriptingObjectPtr s) { INTERNAL_get_rotation(s, &q); },
        [](ScriptingObjectPtr s) { INTERNAL_set_rotation(s, r); },
        [](ScriptingObjectPtr s) { INTERNAL_get_localRotation(s, &q); },
        [](ScriptingObjectPtr s) { INTERNAL_set_localRotation(s, r); },
        [](ScriptingObjectPtr s) { INTERNAL_get_localScale(s, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_set_localScale(s, a); },
        [](ScriptingObjectPtr s) { get_parentInternal(s); },
        [](ScriptingObjectPtr s) { INTERNAL_get_worldToLocalMatrix(s, &m); },
        [](ScriptingObjectPtr s) { INTERNAL_get_localToWorldMatrix(s, &m); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_LookAt(s, a, a); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_TransformDirection(s, a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_InverseTransformDirection(s, a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_TransformVector(s, a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_InverseTransformVector(s, a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_TransformPoint(s, a, &v); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_InverseTransformPoint(s, a, &v); },
        [](ScriptingObjectPtr s) { get_childCount(s); },
        [](ScriptingObjectPtr s) { GetChildCount(s); },
        [](ScriptingObjectPtr s) { INTERNAL_get_lossyScale(s, &v); },
        [](ScriptingObjectPtr s) { get_hasChanged(s); },
        [](ScriptingObjectPtr s) { set_hasChanged(s, false); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_RotateAround(s, a, 1.0f); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_RotateAroundInternal(s, a, 1.0f); },
        [](ScriptingObjectPtr s) { INTERNAL_CALL_RotateAroundLocal(s, a, 1.0f); },
        [](ScriptingObjectPtr s) { GetChild(s, 0); },
        [](ScriptingObjectPtr s) { get_hierarchyCapacity(s); },
        [](ScriptingObjectPtr s) { get_hierarchyCount(s); },
        [](ScriptingObjectPtr s) { set_hierarchyCapacity(s, 4); },
        [](ScriptingObjectPtr s) { set_parentInternal(s, nullptr); },
        [](ScriptingObjectPtr s) { SetParent(s, nullptr, true); },
        [](ScriptingObjectPtr s) { get_root(s); },
        [](ScriptingObjectPtr s) { DetachChildren(s); },
        [](ScriptingObjectPtr s) { SetAsFirstSibling(s); },
        [](ScriptingObjectPtr s) { SetAsLastSibling(s); },
        [](ScriptingObjectPtr s) { SetSiblingIndex(s, 0); },
        [](ScriptingObjectPtr s) { GetSiblingIndex(s); },
        [](ScriptingObjectPtr s) { Find(s, ICallString{nullptr}); },
        [](ScriptingObjectPtr s) { IsChildOf(s, nullptr); },
    };
    size_t tableSize = 0;
    GetTransformInternalCalls(tableSize);
    // Ties this list to the registered table: a call added there without a row here changes one
    // size and not the other, and the test fails.
    EXPECT_EQ(calls.size(), tableSize);

    // A null managed object, and one whose native transform was destroyed.
    Transform* destroyed = Add(nullptr);
    destroyed->AwakeFromLoad(kDidLoadFromCode);
    // The wrapper must be taken while the transform is alive. Deleting the object then clears its
    // native field, which leaves a handle that once worked, unlike the orphan that never had a
    // native object.
    ScriptingObjectPtr stale = Wrap(destroyed);
    DeleteTestObjects();
    // The cast gives the null the same type as the other two entries; without it the braced list
    // has no single element type to deduce.
    for (ScriptingObjectPtr self : {static_cast<ScriptingObjectPtr>(nullptr), m_Host.Orphan(), stale})
        for (size_t i = 0; i < calls.size(); ++i)
        {
            const ScriptingExceptionRaised raised = Raised([&] { calls[i](self); });
            EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference) << i;
            // The null-reference exception carries no text, so an empty message is part of what is
            // checked. The printed index identifies the row.
            EXPECT_STREQ(raised.what(), "") << i;
        }
}

TEST_F(TransformBindingsTest, ChildrenAndParentComeBackAsCachedWrappers)
{
    Transform* root = Add(nullptr);
    Transform* a = Add(root);
    Transform* b = Add(root);
    root->AwakeFromLoad(kDidLoadFromCode);
    ScriptingObjectPtr self = Wrap(root);

    EXPECT_EQ(get_childCount(self), 2);
    EXPECT_EQ(GetChildCount(self), 2);
    EXPECT_EQ(GetChild(self, 0), Wrap(a));
    EXPECT_EQ(GetChild(self, 1), Wrap(b));
    EXPECT_EQ(GetChild(self, 1), GetChild(self, 1));
    // Root, a and b make three. The five GetChild calls above add none, because they find wrappers
    // that already exist.
    EXPECT_EQ(m_Host.created, 3);
    EXPECT_EQ(get_parentInternal(Wrap(b)), self);
    // A root has no parent, which crosses as a null handle and not as a wrapper around nothing.
    EXPECT_EQ(get_parentInternal(self), nullptr);

    // With two children the valid indices are 0 and 1. The cases are one below, the first one past
    // the end, and the largest int.
    for (const int index : {-1, 2, 0x7FFFFFFF})
    {
        const ScriptingExceptionRaised raised = Raised([&] { GetChild(self, index); });
        EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kEngine) << index;
        EXPECT_STREQ(raised.what(), "Transform child out of bounds") << index;
    }
    // A transform without children has no valid index, so even 0 is refused.
    const ScriptingExceptionRaised leaf = Raised([&] { GetChild(Wrap(a), 0); });
    EXPECT_STREQ(leaf.what(), "Transform child out of bounds");
}

// The host's raise functions take over; the throw only backs up one that came back.
TEST_F(TransformBindingsTest, AnInstalledHostRaisesTheExceptions)
{
    // Static because the hooks are plain function pointers and their lambdas can capture nothing.
    // It is cleared next, since it would keep its entries if the test ran again in the same
    // process.
    static std::vector<std::string> s_Raised;
    s_Raised.clear();
    const ScriptingExceptionRuntime previous = GetScriptingExceptionRuntime();
    // These hooks record and return, so the native throw that follows them is what Raised catches.
    // The first takes no message, so it records the word "null".
    GetScriptingExceptionRuntime() =
        ScriptingExceptionRuntime{[] { s_Raised.push_back("null"); },
                                  [](const char* message) { s_Raised.push_back(message); }, nullptr};
    Transform* root = Add(nullptr);
    root->AwakeFromLoad(kDidLoadFromCode);
    Raised([&] { GetChild(Wrap(root), 3); });
    Raised([&] { get_childCount(nullptr); });
    // The hook receives the finished text: "%s %i" with "formatted" and 7 arrives as "formatted
    // 7".
    Raised([] { RaiseEngineException("%s %i", "formatted", 7); });
    GetScriptingExceptionRuntime() = previous;
    // Comparing the whole list checks the order too, and that a raise reaches the hook exactly
    // once.
    EXPECT_EQ(s_Raised, (std::vector<std::string>{"Transform child out of bounds", "null", "formatted 7"}));
}

// Builds root, a, a child of a, and two more children of root: five transforms. The calls go
// through a, although its own subtree holds just two, because count and capacity belong to the
// whole hierarchy.
TEST_F(TransformBindingsTest, HierarchyCapacityBelowTheCountIsRaisedToItWithAWarning)
{
    Transform* root = Add(nullptr);
    Transform* a = Add(root);
    Add(a);
    Add(root);
    Add(root);
    root->AwakeFromLoad(kDidLoadFromCode);
    ScriptingObjectPtr self = Wrap(a);
    ASSERT_EQ(get_hierarchyCount(self), 5);

    LogCapture log;
    set_hierarchyCapacity(self, 1);
    // An assert, since the next line reads entry 0 and must not run on an empty log.
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].text,
              "Changing desired transform hierarchy capacity (1) to the current transform count (5)");
    EXPECT_EQ(get_hierarchyCapacity(self), 5);
    EXPECT_EQ(get_hierarchyCount(Wrap(root)), 5);

    // A negative request is treated like any other below the count, and the warning shows the
    // number as it was asked for.
    set_hierarchyCapacity(self, -3);
    EXPECT_EQ(log.CountContaining("capacity (-3) to the current transform count (5)"), 1u);
    log.Clear();
    set_hierarchyCapacity(self, 12);
    // Equal to the count is allowed without a warning. It also shrinks the 12 set just before,
    // which the final read through the root confirms as 5.
    set_hierarchyCapacity(self, 5);
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(get_hierarchyCapacity(Wrap(root)), 5);
}

TEST_F(TransformBindingsTest, HasChangedFollowsChangesOfTheTransformAndItsAncestors)
{
    Transform* root = Add(nullptr);
    Transform* child = Add(root);
    root->AwakeFromLoad(kDidLoadFromCode);
    ScriptingObjectPtr parentSelf = Wrap(root);
    ScriptingObjectPtr self = Wrap(child);
    // A transform starts out marked as changed, so the loop below has to clear the flag before it
    // can observe anything.
    EXPECT_TRUE(get_hasChanged(self));

    // The first three change the child itself, the last three its parent. They run in order on the
    // same two objects, and each sets a value different from the current one, as an equal value
    // would leave the flag alone.
    const std::vector<std::function<void()>> changes = {
        [&] {
            INTERNAL_set_localPosition(self, {1, 0, 0});
        },
        [&] { INTERNAL_set_localRotation(self, Quaternionf(0, 0.6f, 0, 0.8f)); },
        [&] {
            INTERNAL_set_localScale(self, {2, 2, 2});
        },
        [&] {
            INTERNAL_set_position(parentSelf, {0, 3, 0});
        },
        [&] {
            INTERNAL_CALL_RotateAround(parentSelf, {0, 0, 1}, 0.5f);
        },
        [&] {
            INTERNAL_set_localScale(parentSelf, {3, 1, 1});
        },
    };
    for (size_t i = 0; i < changes.size(); ++i)
    {
        // Only the child's flag is cleared and read, so the parent rows show that a change travels
        // down the hierarchy.
        set_hasChanged(self, false);
        EXPECT_FALSE(get_hasChanged(self)) << i;
        changes[i]();
        EXPECT_TRUE(get_hasChanged(self)) << i;
    }
    // The first row left the child's local position at (1, 0, 0) and no later row touched it, so
    // this write changes nothing.
    set_hasChanged(self, false);
    INTERNAL_set_localPosition(self, {1, 0, 0}); // the value it has
    EXPECT_FALSE(get_hasChanged(self));
}

TEST_F(TransformBindingsTest, ValuesPassThroughToTheTransform)
{
    Transform* root = Add(nullptr, {10, 0, 0});
    Transform* child = Add(root, {0, 1, 0});
    root->AwakeFromLoad(kDidLoadFromCode);
    ScriptingObjectPtr self = Wrap(child);

    Vector3f v;
    INTERNAL_get_position(self, &v);
    // Parent (10, 0, 0) plus local (0, 1, 0). Nothing is rotated or scaled yet, so the inverse
    // below is a plain subtraction: (10, 1, 5) minus (10, 1, 0) gives (0, 0, 5).
    EXPECT_TRUE(NearVector(v, {10, 1, 0}));
    INTERNAL_CALL_InverseTransformPoint(self, {10, 1, 5}, &v);
    EXPECT_TRUE(NearVector(v, {0, 0, 5}));
    INTERNAL_set_localScale(Wrap(root), {2, 2, 2});
    INTERNAL_get_lossyScale(self, &v);
    EXPECT_TRUE(NearVector(v, {2, 2, 2}));
    // A vector takes the scale but not the position: (1, 0, 0) doubles to (2, 0, 0) without the
    // parent's offset of 10.
    INTERNAL_CALL_TransformVector(self, {1, 0, 0}, &v);
    EXPECT_TRUE(NearVector(v, {2, 0, 0}));
    Matrix4x4f m;
    INTERNAL_get_localToWorldMatrix(self, &m);
    // The root's scale now also stretches the child's local offset, so the child's origin lies at
    // 10 + 0 and 0 + 2 * 1.
    EXPECT_TRUE(NearVector(m.MultiplyPoint3(Vector3f(0, 0, 0)), {10, 2, 0}));

    // Euler angles in degrees with the order passed through; an unknown order reads as zero.
    INTERNAL_CALL_SetLocalEulerAngles(self, {0, 90, 0}, kOrderZXY);
    INTERNAL_CALL_GetLocalEulerAngles(self, kOrderZXY, &v);
    EXPECT_TRUE(NearVector(v, {0, 90, 0}));
    // v still holds (0, 90, 0) from the read before, so the zero shows that the unknown order
    // writes a result and does not leave the output untouched.
    INTERNAL_CALL_GetLocalEulerAngles(self, 9, &v);
    EXPECT_TRUE(NearVector(v, {0, 0, 0}));
}

TEST_F(TransformBindingsTest, LookAtTurnsTheForwardAxisOrDoesNothing)
{
    Transform* root = Add(nullptr, {1, 0, 0});
    root->AwakeFromLoad(kDidLoadFromCode);
    ScriptingObjectPtr self = Wrap(root);
    Vector3f forward;

    // The target minus the position (1, 0, 0) is (0, 0, -4), so the forward axis must come out as
    // (0, 0, -1).
    INTERNAL_CALL_LookAt(self, {1, 0, -4}, {0, 1, 0});
    INTERNAL_CALL_TransformDirection(self, {0, 0, 1}, &forward);
    EXPECT_TRUE(NearVector(forward, {0, 0, -1}));

    // At its own position (or within 0.00001 of it) the rotation stays.
    set_hasChanged(self, false);
    INTERNAL_CALL_LookAt(self, {1, 0, 0}, {0, 1, 0});
    INTERNAL_CALL_LookAt(self, {1.000001f, 0, 0}, {0, 1, 0});
    EXPECT_FALSE(get_hasChanged(self));
    INTERNAL_CALL_TransformDirection(self, {0, 0, 1}, &forward);
    EXPECT_TRUE(NearVector(forward, {0, 0, -1}));

    // Along the up axis there is no look basis: z is turned onto the target all the same.
    const struct
    {
        // The expected axis is the normalized offset from (1, 0, 0): target (4, 0, 0) gives (3, 0,
        // 0), hence (1, 0, 0). The ups include one of length 2 and a zero one, which gives no
        // direction at all.
        Vector3f target, up, expected;
    } alongUp[] = {
        {{1, 5, 0}, {0, 1, 0}, {0, 1, 0}},
        {{1, -5, 0}, {0, 1, 0}, {0, -1, 0}},
        {{1, 0, 3}, {0, 0, 2}, {0, 0, 1}},
        {{1, 0, -3}, {0, 0, 1}, {0, 0, -1}},
        {{4, 0, 0}, {0, 0, 0}, {1, 0, 0}},
    };
    // The rows share one transform, so each starts from the rotation the last one left. The
    // forward axis is compared and the roll about it is not.
    for (const auto& c : alongUp)
    {
        INTERNAL_CALL_LookAt(self, c.target, c.up);
        INTERNAL_CALL_TransformDirection(self, {0, 0, 1}, &forward);
        EXPECT_TRUE(NearVector(forward, c.expected)) << c.target.x << " " << c.target.y << " " << c.target.z;
    }

    // Far from the origin the offset still comes out.
    Transform* far = Add(nullptr, {100000, 0, 0});
    // The offset is 0.5 against a coordinate of 100000. The x values cancel exactly, but a
    // closeness test scaled by the position, 0.00001 * 100000 = 1, would wrongly treat the target
    // as reached.
    far->AwakeFromLoad(kDidLoadFromCode);
    INTERNAL_CALL_LookAt(Wrap(far), {100000, 0, 0.5f}, {0, 1, 0});
    INTERNAL_CALL_TransformDirection(Wrap(far), {0, 0, 1}, &forward);
    EXPECT_TRUE(NearVector(forward, {0, 0, 1}));
}

TEST_F(TransformBindingsTest, TheTableNamesEachCallOnceUnderTheManagedClass)
{
    size_t count = 0;
    const ScriptingInternalCall* calls = GetTransformInternalCalls(count);
    std::set<std::string> names;
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = calls[i].name;
        // Searching backwards from index 0 can match at the start alone, which makes this a prefix
        // test.
        EXPECT_EQ(name.rfind("NimboEngine.Transform::", 0), 0u) << name;
        EXPECT_NE(calls[i].function, nullptr) << name;
        names.insert(name);
    }
    // The set drops duplicates, so equal sizes mean that no name is registered twice.
    EXPECT_EQ(names.size(), count);
    EXPECT_EQ(names.count("NimboEngine.Transform::GetChild"), 1u);
    EXPECT_EQ(names.count("NimboEngine.Transform::set_hierarchyCapacity"), 1u);
}
} // namespace

TEST_F(TransformBindingsTest, ParentingCallsReachTheNativeTree)
{
    Transform* root = Add(nullptr, Vector3f(10, 0, 0));
    Transform* a = Add(root);
    Transform* b = Add(root);
    Transform* other = Add(nullptr, Vector3f(0, 5, 0));
    root->AwakeFromLoad(kDidLoadFromCode);
    other->AwakeFromLoad(kDidLoadFromCode);
    // Add calls both of them "Node"; the lookup by name further down needs them distinct.
    a->GetGameObjectPtr()->SetName("a");
    b->GetGameObjectPtr()->SetName("b");

    // World pose kept, then local values kept.
    SetParent(Wrap(a), Wrap(other), true);
    EXPECT_EQ(a->GetParent(), other);
    // The world position stays at (10, 0, 0), so the local one under other becomes (10, -5, 0).
    // Moving back through set_parentInternal keeps the world position as well, which returns the
    // local one to zero.
    EXPECT_TRUE(NearVector(a->GetPosition(), Vector3f(10, 0, 0)));
    set_parentInternal(Wrap(a), Wrap(root));
    EXPECT_TRUE(NearVector(a->GetPosition(), Vector3f(10, 0, 0)));
    // Local (0, 0, 0) under root, kept under other.
    SetParent(Wrap(a), Wrap(other), false);
    EXPECT_TRUE(NearVector(a->GetPosition(), Vector3f(0, 5, 0)));
    EXPECT_EQ(get_root(Wrap(a)), Wrap(other));
    EXPECT_TRUE(IsChildOf(Wrap(a), Wrap(other)));
    EXPECT_FALSE(IsChildOf(Wrap(a), Wrap(root)));
    // A transform counts as a child of itself.
    EXPECT_TRUE(IsChildOf(Wrap(a), Wrap(a)));
    // A missing parent is reported before the missing self.
    for (ScriptingObjectPtr self : {Wrap(a), static_cast<ScriptingObjectPtr>(nullptr)})
        for (ScriptingObjectPtr parent : {static_cast<ScriptingObjectPtr>(nullptr), m_Host.Orphan()})
        {
            const ScriptingExceptionRaised raised = Raised([&] { IsChildOf(self, parent); });
            EXPECT_EQ(raised.GetKind(), ScriptingExceptionKind::kNullReference);
            EXPECT_STREQ(raised.what(), "");
        }

    // Rejoining root places a behind b, hence index 1. Its world position (0, 5, 0) is kept, so
    // its local position is now (-10, 5, 0).
    SetParent(Wrap(a), Wrap(root), true);
    ASSERT_EQ(GetSiblingIndex(Wrap(a)), 1);
    SetAsFirstSibling(Wrap(a));
    EXPECT_EQ(GetSiblingIndex(Wrap(a)), 0);
    SetAsLastSibling(Wrap(a));
    EXPECT_EQ(GetSiblingIndex(Wrap(a)), 1);
    // Index -1 leaves a in the last place, where clamping to the front would have given 0.
    SetSiblingIndex(Wrap(a), -1);
    EXPECT_EQ(GetSiblingIndex(Wrap(a)), 1);

    FakeStringRuntime strings;
    FakeManagedString name{u"b"};
    EXPECT_EQ(Find(Wrap(root), ICallString{ManagedString(name)}), Wrap(b));
    FakeManagedString missing{u"c"};
    // A name without a match is an ordinary null result and raises nothing.
    EXPECT_EQ(Find(Wrap(root), ICallString{ManagedString(missing)}), nullptr);

    DetachChildren(Wrap(root));
    EXPECT_EQ(root->GetChildrenCount(), 0);
    EXPECT_EQ(a->GetParent(), nullptr);
    // Detaching keeps the world position. Had the local value been kept instead, a would now be at
    // (-10, 5, 0).
    EXPECT_TRUE(NearVector(a->GetPosition(), Vector3f(0, 5, 0)));
}

TEST(ICallStringTest, ConvertsUTF16ToUTF8)
{
    FakeStringRuntime strings;
    // The four characters need one, two, three and four bytes in UTF-8. The last is a surrogate
    // pair in UTF-16, so its two units must be joined before they are encoded.
    FakeManagedString text{u"a\u00e9\u20ac\U0001F600"};
    EXPECT_EQ(std::string(ICallString{ManagedString(text)}.ToUTF8().c_str()),
              "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
    // Built from a number because an escape may not name a lone surrogate. The unpaired unit
    // becomes the replacement character U+FFFD, bytes EF BF BD, and the x after it survives.
    FakeManagedString lone{std::u16string(1, char16_t(0xD800)) + u"x"};
    EXPECT_EQ(std::string(ICallString{ManagedString(lone)}.ToUTF8().c_str()), "\xef\xbf\xbdx");
    // A null managed string converts to an empty one, so callers need no test of their own before
    // converting.
    EXPECT_TRUE(ICallString{nullptr}.ToUTF8().empty());
}

// A child that may not leave (its game object is being destroyed) ends the loop instead of
// spinning on it.
TEST_F(TransformBindingsTest, DetachChildrenStopsAtARefusedChild)
{
    Transform* root = Add(nullptr);
    Transform* stuck = Add(root);
    Add(root);
    root->AwakeFromLoad(kDidLoadFromCode);
    // Marks the first child's game object as being destroyed, from which point its transform
    // refuses a new parent.
    stuck->GetGameObjectPtr()->WillDestroyGameObject();

    DetachChildren(Wrap(root));
    // Still 2 and not 1: the loop stops at the refusing first child, so the second stays too,
    // although nothing holds it.
    EXPECT_EQ(root->GetChildrenCount(), 2);
    EXPECT_EQ(stuck->GetParent(), root);
}

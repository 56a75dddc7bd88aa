// The binding layer over real game objects, transforms and serialized layouts: path hashing, the
// game object's active state, native property tables, the animator's class, custom handlers and
// the reads and writes of bound values. Script fields need the managed runtime: their tests run
// in LiveTests/.
#include "Runtime/Animation/AnimationBindingRegistry.h"

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationTestSupport.h"
#include "Runtime/Animation/AnimatorValueTable.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Transform/TransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Both ids lie below kNativeTableSlotCount (364), so each has a slot for a native table.
constexpr int32_t kProbeClassID = 355;
constexpr int32_t kProbeChildClassID = 356;

// A component with one field of each kind the native tables sort out.
class BindingProbe : public Component
{
public:
    BindingProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The names given here are the attribute texts the tests bind, and type and flags decide the
    // outcome. A float or bool binds; m_Toggle is a uint8_t that binds as a bool because it
    // carries 0x100, while m_Byte is the same type without the flag and does not; m_Hidden is a
    // float kept out by 0x800000.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Speed, "m_Speed");
        transfer.Transfer(m_Flag, "m_Flag");
        transfer.Transfer(m_Toggle, "m_Toggle", 0x100);
        transfer.Transfer(m_Byte, "m_Byte");
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset");
        transfer.Transfer(m_Hidden, "m_Hidden", 0x800000);
        transfer.Transfer(m_Count, "m_Count");
    }
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "BindingProbe"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override
    {
        TransferObjectRoot(t, *this, "BindingProbe");
    }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "BindingProbe"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "BindingProbe"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "BindingProbe"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "BindingProbe"); }

    float m_Speed = 1.0f;
    bool m_Flag = false;
    uint8_t m_Toggle = 0;
    uint8_t m_Byte = 0;
    Vector3f m_Offset{0, 0, 0};
    float m_Hidden = 0.0f;
    int32_t m_Count = 0;
    // Left out of Transfer, so it is neither serialized nor bindable; it counts only the awakes
    // that arrive in the animation mode.
    int awakeModes16 = 0;

    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        if (mode == kAnimationAwakeFromLoad)
            ++awakeModes16;
    }

    static inline TypeRecord s_TypeRecord{};
};

// Adds no fields and no transfer of its own: what differs from the base is the type record, and
// with it the class id. That is enough to show that a handler registered for the base serves a
// derived class, and that a probe of class 355 does not answer for 356.
class BindingProbeChild : public BindingProbe
{
public:
    BindingProbeChild(MemoryLabel label, ObjectCreationMode mode) : BindingProbe(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    static inline TypeRecord s_TypeRecord{};
};

void RegisterBindingProbeClasses()
{
    RegisterClassOfType<BindingProbe>(&Component::s_TypeRecord, "", kProbeClassID, false, 0, "BindingProbe");
    RegisterClassOfType<BindingProbeChild>(&BindingProbe::s_TypeRecord, "", kProbeChildClassID, false, 0,
                                           "BindingProbeChild");
}
// The comma expression calls AddClassListRegistrar while the statics are initialized, before any
// test runs, and then yields true; the constant exists to trigger that call.
const bool s_ProbesListed = (AddClassListRegistrar(&RegisterBindingProbeClasses), true);

// A handler that accepts "probe.value" and keeps what it was asked.
class RecordingHandler : public CustomBindingHandler
{
public:
    float GetFloatValue(const BoundCurve&) const override { return value; }
    void SetFloatValue(const BoundCurve& bound, float v) const override
    {
        value = v;
        lastTarget = bound.targetObject;
    }
    void SetPPtrValue(const BoundCurve&, InstanceID id) const override { reference = id; }
    InstanceID GetPPtrValue(const BoundCurve&) const override { return reference; }
    bool GenerateBinding(const core::string& attribute, bool, GenericBinding& out) const override
    {
        // 7 can be bound later, while 8 gets a custom type here and is then turned down by
        // BindValue. That separates a refusal at binding time from an attribute the handler does
        // not know, which stays an ordinary hashed one.
        if (attribute != "probe.value" && attribute != "probe.refused")
            return false;
        out.attribute = attribute == "probe.value" ? 7u : 8u;
        return true;
    }
    int32_t BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override
    {
        // Counts refusals as well as successes, so a test can tell a handler that said no from one
        // that was not asked.
        ++bindCalls;
        if (binding.attribute != 7u)
        {
            bound.targetObject = nullptr; // scribbles on the prepared record: the caller keeps its own
            return kNotBound;
        }
        // The registry must have filled in the target and the handler before this call; the
        // handler adds its own word and answers the value kind.
        EXPECT_EQ(bound.targetObject, &target);
        EXPECT_EQ(bound.customBinding, this);
        SetBoundCurveHandlerWord(bound, 42);
        return kBindingValueFloat;
    }
    // Mutable because the handler interface's methods are const while this one has to record what
    // it was given.
    mutable float value = 0.0f;
    mutable Object* lastTarget = nullptr;
    mutable InstanceID reference = 0;
    mutable int bindCalls = 0;
};

// Each test has a registry of its own, so build counts start at 0 and a handler registered in one
// test is not seen by the next.
class BindingRegistryTest : public ::testing::Test, protected TransformTestObjectOwner
{
protected:
    void SetUp() override
    {
        (void)s_ProbesListed;
        EnsureAnimationTestClasses();
        UseRealTransforms();
    }
    void TearDown() override { DeleteTestObjects(); }

    // root/child/grandchild, with a probe on child and one on grandchild.
    void BuildHierarchy()
    {
        m_Root = AddTransform(nullptr, "root");
        m_Child = AddTransform(m_Root, "child");
        m_Grandchild = AddTransform(m_Child, "grand");
        m_Sibling = AddTransform(m_Root, "sibling");
        m_Root->AwakeFromLoad(kDidLoadFromCode);
    }
    template <typename T>
    T* AddComponent(Transform& at)
    {
        T* component = Make<T>();
        at.GetGameObject().AttachComponentSilently(*component);
        return component;
    }
    // Goes through CreateGenericBinding instead of filling in hashes by hand, so a handler has to
    // be registered before its attribute is turned into a binding here.
    GenericBinding Binding(const char* path, int32_t classID, const char* attribute, bool pptr = false)
    {
        GenericBinding binding;
        m_Registry.CreateGenericBinding(path, classID, 0, attribute, pptr, binding);
        return binding;
    }

    AnimationBindingRegistry m_Registry;
    Transform* m_Root = nullptr;
    Transform* m_Child = nullptr;
    Transform* m_Grandchild = nullptr;
    Transform* m_Sibling = nullptr;
};

TEST_F(BindingRegistryTest, PathHashesAreTheCRCOfTheJoinedNamesAndIncrementalEqualsOneShot)
{
    // A fixed number, so a changed hash function fails here even if the one-shot and incremental
    // forms still agree. The incremental form takes "a" without a separator, then "/" and "b", and
    // the complement of the state is the hash of "a/b".
    EXPECT_EQ(ComputeCRC32OfString("a/b"), 133447708u);
    EXPECT_EQ(PathHashOfState(AppendPathHashName(AppendPathHashName(kPathHashStart, "a", '/'), "b", '/')),
              133447708u);
    EXPECT_EQ(PathHashOfState(kPathHashStart), 0u) << "the root";

    BuildHierarchy();
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    CollectTransformPathHashes(*m_Root, entries, nullptr, false);
    const std::vector<std::pair<Transform*, const char*>> expected = {
        {m_Root, ""}, {m_Child, "child"}, {m_Grandchild, "child/grand"}, {m_Sibling, "sibling"}};
    ASSERT_EQ(entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].second);
        EXPECT_EQ(entries[i].transform, expected[i].first) << "pre-order";
        EXPECT_EQ(entries[i].pathHash, ComputeCRC32OfString(expected[i].second));
        EXPECT_EQ(entries[i].index, -1) << "no table";
    }

    // With a skeleton the index is the position of the hash among its node ids.
    uint32_t ids[3] = {ComputeCRC32OfString("sibling"), 0u, ComputeCRC32OfString("child/grand")};
    Skeleton skeleton;
    skeleton.m_Count = 3;
    skeleton.m_ID.Set(ids);
    // CollectTransformPathHashes appends, so without this the array would hold 8 entries and the
    // size check below would fail.
    entries.clear();
    CollectTransformPathHashes(*m_Root, entries, &skeleton, true);
    ASSERT_EQ(entries.size(), 4u);
    // The entries stay in pre-order while index refers to ids: the root's hash 0 is at 1, child is
    // not listed and gets -1, grand is at 2 and sibling at 0.
    EXPECT_EQ(entries[0].index, 1);
    EXPECT_EQ(entries[1].index, -1);
    EXPECT_EQ(entries[2].index, 2);
    EXPECT_EQ(entries[3].index, 0);
}

TEST_F(BindingRegistryTest, TheActiveStateBindsBelowTheRootOnly)
{
    BuildHierarchy();
    m_Child->GetGameObject().SetSelfActiveInternal(true);
    BoundCurve bound;
    // The empty path hashes to 0, and the active state is refused there, so a curve cannot
    // deactivate the animated root itself.
    EXPECT_EQ(m_Registry.BindCurve(Binding("", 1, "m_IsActive"), *m_Root, bound), kNotBound);
    EXPECT_EQ(bound.bindType, kUnbound);
    EXPECT_EQ(m_Registry.BindCurve(Binding("child", 1, "m_Name"), *m_Child, bound), kNotBound);

    ASSERT_EQ(m_Registry.BindCurve(Binding("child", 1, "m_IsActive"), *m_Child, bound), kBindingValueBool);
    EXPECT_EQ(bound.bindType, kBindGameObjectActive);
    EXPECT_EQ(bound.targetObject, &m_Child->GetGameObject());
    // There is no address to write through: reads and writes of the active state go by
    // targetObject.
    EXPECT_EQ(bound.targetAddress, nullptr);
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 1.0f);
    // A magnitude of 0.0005 counts as off and 0.002 as on, whatever the sign, which is why -0.002
    // below activates the child again. The result does not tell of the change, so the state is
    // read from the game object.
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 0.0005f)) << "the active state never reports a change";
    EXPECT_FALSE(m_Child->GetGameObject().IsSelfActive());
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 0.0f);
    SetBoundCurveFloatValue(bound, -0.002f);
    EXPECT_TRUE(m_Child->GetGameObject().IsSelfActive());
}

TEST_F(BindingRegistryTest, BoolAndFloatWritesFollowTheDeadBandAndTheChangeTest)
{
    BuildHierarchy();
    BindingProbe* probe = AddComponent<BindingProbe>(*m_Child);
    BoundCurve flag, toggle, speed;
    ASSERT_EQ(m_Registry.BindCurve(Binding("child", kProbeClassID, "m_Flag"), *m_Child, flag),
              kBindingValueBool);
    ASSERT_EQ(m_Registry.BindCurve(Binding("child", kProbeClassID, "m_Toggle"), *m_Child, toggle),
              kBindingValueBool);
    ASSERT_EQ(m_Registry.BindCurve(Binding("child", kProbeClassID, "m_Speed"), *m_Child, speed),
              kBindingValueFloat);
    EXPECT_EQ(flag.targetAddress, &probe->m_Flag);
    EXPECT_EQ(toggle.targetAddress, &probe->m_Toggle);
    EXPECT_EQ(speed.targetAddress, &probe->m_Speed);
    EXPECT_EQ(speed.targetObject, probe);

    struct BoolCase
    {
        float value;
        bool stored;
        bool changed;
    };
    // The rows run in order on the same field, so changed is relative to the row before. m_Flag
    // starts false: 0.0005 leaves it false, -0.002 turns it on, 0.002 finds it on already, -0.0005
    // turns it off and 0 finds it off.
    const BoolCase bools[] = {{0.0005f, false, false},
                              {-0.002f, true, true},
                              {0.002f, true, false},
                              {-0.0005f, false, true},
                              {0.0f, false, false}};
    for (const BoolCase& c : bools)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SetBoundCurveFloatValue(flag, c.value), c.changed);
        EXPECT_EQ(probe->m_Flag, c.stored);
        EXPECT_EQ(GetBoundCurveFloatValue(flag), c.stored ? 1.0f : 0.0f);
        SetBoundCurveFloatValue(toggle, c.value);
        EXPECT_EQ(probe->m_Toggle, c.stored ? 1 : 0);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(SetBoundCurveFloatValue(speed, 1.0f)) << "equal to the stored value";
    EXPECT_TRUE(SetBoundCurveFloatValue(speed, 2.5f));
    EXPECT_EQ(GetBoundCurveFloatValue(speed), 2.5f);
    EXPECT_TRUE(SetBoundCurveFloatValue(speed, nan));
    EXPECT_TRUE(std::isnan(probe->m_Speed));
    // NaN is unequal to everything, itself included, so a curve stuck at NaN is reported as
    // changed on each write.
    EXPECT_TRUE(SetBoundCurveFloatValue(speed, nan)) << "a NaN differs from itself";
    EXPECT_TRUE(SetBoundCurveFloatValue(speed, 0.0f));

    // None of the writes above notified the probe: the count is 1 after this single call, so
    // telling the target is left to whoever writes.
    NotifyAnimatedTarget(*probe);
    EXPECT_EQ(probe->awakeModes16, 1);
}

TEST_F(BindingRegistryTest, ComponentsOfOneClassShareTheTableBuiltFromTheFirst)
{
    BuildHierarchy();
    BindingProbe* first = AddComponent<BindingProbe>(*m_Child);
    BindingProbe* second = AddComponent<BindingProbe>(*m_Sibling);
    ASSERT_EQ(m_Registry.GetNativeTable(kProbeClassID), nullptr);
    BoundCurve a, b;
    ASSERT_EQ(m_Registry.BindCurve(Binding("child", kProbeClassID, "m_Offset.y"), *m_Child, a),
              kBindingValueFloat);
    const BindablePropertyTable* table = m_Registry.GetNativeTable(kProbeClassID);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(m_Registry.GetTableBuildCount(), 1);
    ASSERT_EQ(m_Registry.BindCurve(Binding("sibling", kProbeClassID, "m_Offset.y"), *m_Sibling, b),
              kBindingValueFloat);
    EXPECT_EQ(m_Registry.GetNativeTable(kProbeClassID), table);
    EXPECT_EQ(m_Registry.GetTableBuildCount(), 1) << "one build for both";
    // The table stores an offset from the component's start, not an address, so the entry built
    // from the first probe also leads to the second probe's own y.
    EXPECT_EQ(a.targetAddress, &first->m_Offset.y);
    EXPECT_EQ(b.targetAddress, &second->m_Offset.y);
    // Strictly ascending, so a duplicate hash fails here as well as a wrong order.
    for (int i = 1; i < table->entryCount; ++i)
        EXPECT_LT(table->entries[i - 1].attributeHash, table->entries[i].attributeHash);

    // What does not bind: a field that is no float or bool, a field marked never to animate, a
    // name the class lacks, a reference curve, a class the object lacks, an unknown class.
    struct Case
    {
        int32_t classID;
        const char* attribute;
        bool pptr;
    };
    // The probe on child gives class 355 a real table, so the first six rows fail on the attribute
    // or the curve kind. The last three fail earlier: child has no component of class 356 or 300,
    // and 5000 lies beyond the 364 table slots.
    const Case refused[] = {{kProbeClassID, "m_Count", false},
                            {kProbeClassID, "m_Byte", false},
                            {kProbeClassID, "m_Hidden", false},
                            {kProbeClassID, "m_Offset", false},
                            {kProbeClassID, "m_Nothing", false},
                            {kProbeClassID, "m_Speed", true},
                            {kProbeChildClassID, "m_Speed", false},
                            {300, "m_Speed", false},
                            {5000, "m_Speed", false}};
    for (const Case& c : refused)
    {
        SCOPED_TRACE(c.attribute);
        SCOPED_TRACE(c.classID);
        BoundCurve bound;
        bound.bindType = 77;
        const GenericBinding binding = Binding("child", c.classID, c.attribute, c.pptr);
        const int32_t result = c.pptr ? m_Registry.BindPPtrCurve(binding, *m_Child, bound)
                                      : m_Registry.BindCurve(binding, *m_Child, bound);
        EXPECT_EQ(result, kNotBound);
        EXPECT_EQ(bound.targetAddress, nullptr);
    }
    // None of the refusals built another table, not even those for classes without one.
    EXPECT_EQ(m_Registry.GetTableBuildCount(), 1);
}

// The serialized members of a transform are a copy its hierarchy does not read: its floats bind to
// the live values, and the other components keep what they are now.
TEST_F(BindingRegistryTest, TransformFloatsMoveTheLiveTransform)
{
    BuildHierarchy();
    m_Grandchild->SetLocalPosition(Vector3f(1, 2, 3));
    m_Grandchild->SetLocalScale(Vector3f(4, 5, 6));
    struct Case
    {
        const char* attribute;
        float before;
    };
    // No rotation is set, so w is 1, as in the identity quaternion.
    const Case cases[] = {
        {"m_LocalPosition.x", 1}, {"m_LocalPosition.z", 3}, {"m_LocalScale.y", 5}, {"m_LocalRotation.w", 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        BoundCurve bound;
        ASSERT_EQ(m_Registry.BindCurve(Binding("child/grand", 4, c.attribute), *m_Grandchild, bound),
                  kBindingValueFloat);
        EXPECT_EQ(bound.targetObject, m_Grandchild);
        EXPECT_EQ(GetBoundCurveFloatValue(bound), c.before);
    }
    BoundCurve x;
    ASSERT_EQ(m_Registry.BindCurve(Binding("child/grand", 4, "m_LocalPosition.x"), *m_Grandchild, x),
              kBindingValueFloat);
    SetBoundCurveFloatValue(x, 2.5f);
    EXPECT_EQ(m_Grandchild->GetLocalPosition(), Vector3f(2.5f, 2, 3));
    EXPECT_EQ(GetBoundCurveFloatValue(x), 2.5f);
    BoundCurve none;
    EXPECT_EQ(m_Registry.BindCurve(Binding("child/grand", 4, "m_LocalPosition"), *m_Grandchild, none),
              kNotBound);
}

TEST_F(BindingRegistryTest, AnimatorCurvesNameBuiltinValuesAndBindNothing)
{
    BuildHierarchy();
    const char* builtin = GetAnimatorValueName(3);
    const GenericBinding named = Binding("", 95, builtin);
    EXPECT_EQ(named.customType, kAnimatorBuiltinCurveCustomType);
    // For a built-in curve the attribute is an index and not a hash; customType tells a reader
    // which of the two it has.
    EXPECT_EQ(named.attribute,
              static_cast<uint32_t>(AnimatorBuiltinCurveIndexOf(ComputeCRC32OfString(builtin))));
    const GenericBinding reference = Binding("", 95, builtin, true);
    EXPECT_EQ(reference.customType, 0) << "reference curves are no built-in curves";
    const GenericBinding parameter = Binding("", 95, "Speed");
    EXPECT_EQ(parameter.customType, 0);
    EXPECT_EQ(parameter.attribute, ComputeCRC32OfString("Speed"));

    BoundCurve bound;
    // The result alone does not say that something is bound: a parameter curve of class 95 answers
    // float while bindType stays kUnbound and there is no target. No animator is attached to the
    // root, so the answer does not depend on finding one.
    EXPECT_EQ(m_Registry.BindCurve(parameter, *m_Root, bound), kBindingValueFloat);
    EXPECT_EQ(bound.bindType, kUnbound);
    EXPECT_EQ(bound.targetObject, nullptr);
    EXPECT_EQ(m_Registry.BindPPtrCurve(parameter, *m_Root, bound), kNotBound);
}

TEST_F(BindingRegistryTest, ACustomHandlerDecidesItsClassesBindings)
{
    BuildHierarchy();
    RecordingHandler handler;
    // The registry keeps the address, not a copy, and handler is a local, so bindings made through
    // it must not be used after the test body ends.
    m_Registry.RegisterCustomBinding(kProbeClassID, 21, &handler);
    ASSERT_EQ(m_Registry.GetRegistrations().size(), 1u);
    EXPECT_EQ(m_Registry.GetCustomBindingHandler(21), &handler);

    // A derived class's binding is served by its base's handler; other attributes stay ordinary.
    const GenericBinding value = Binding("child", kProbeChildClassID, "probe.value");
    EXPECT_EQ(value.customType, 21);
    EXPECT_EQ(value.attribute, 7u);
    const GenericBinding plain = Binding("child", kProbeChildClassID, "m_Speed");
    EXPECT_EQ(plain.customType, 0);
    EXPECT_EQ(Binding("child", 1, "probe.value").customType, 0) << "not the handler's class";

    BindingProbeChild* probe = AddComponent<BindingProbeChild>(*m_Child);
    BoundCurve bound;
    ASSERT_EQ(m_Registry.BindCurve(value, *m_Child, bound), kBindingValueFloat);
    EXPECT_EQ(handler.bindCalls, 1);
    EXPECT_EQ(bound.bindType, 21);
    EXPECT_EQ(bound.customBinding, &handler);
    EXPECT_EQ(bound.targetObject, probe);
    EXPECT_EQ(GetBoundCurveHandlerWord(bound), 42u);
    EXPECT_FALSE(SetBoundCurveFloatValue(bound, 3.5f)) << "handlers report no change";
    EXPECT_EQ(handler.value, 3.5f);
    EXPECT_EQ(handler.lastTarget, probe);
    EXPECT_EQ(GetBoundCurveFloatValue(bound), 3.5f);
    EXPECT_FALSE(SetBoundCurvePPtrValue(bound, 1234));
    EXPECT_EQ(GetBoundCurvePPtrValue(bound), 1234);

    // A refused attribute leaves the caller's record as it was.
    const GenericBinding refused = Binding("child", kProbeChildClassID, "probe.refused");
    ASSERT_EQ(refused.customType, 21);
    // Starts as a successful binding. BindValue nulls the target of the record it is handed, so
    // finding probe still in kept shows that the registry passes a working copy and leaves the
    // caller's record alone on a refusal.
    BoundCurve kept = bound;
    EXPECT_EQ(m_Registry.BindCurve(refused, *m_Child, kept), kNotBound);
    EXPECT_EQ(handler.bindCalls, 2);
    EXPECT_EQ(kept.targetObject, probe);
    EXPECT_EQ(kept.bindType, 21);

    // No component of the class, or no handler in the slot: not bound, the handler not asked.
    EXPECT_EQ(m_Registry.BindCurve(value, *m_Sibling, kept), kNotBound);
    GenericBinding emptySlot = value;
    emptySlot.customType = 22;
    EXPECT_EQ(m_Registry.BindCurve(emptySlot, *m_Child, kept), kNotBound);
    EXPECT_EQ(m_Registry.BindPPtrCurve(emptySlot, *m_Child, kept), kNotBound);
    // Still 2, one success and one refusal: the three calls above ended before reaching the
    // handler.
    EXPECT_EQ(handler.bindCalls, 2);
}

TEST_F(BindingRegistryTest, ScriptBindingsWithoutAScriptBindNothing)
{
    BuildHierarchy();
    BoundCurve bound;
    GenericBinding binding;
    // No script with id 987654 is made here and child has no script component, so both bind calls
    // end before a field table is built.
    m_Registry.CreateGenericBinding("child", 114, 987654, "speed", false, binding);
    EXPECT_EQ(m_Registry.BindCurve(binding, *m_Child, bound), kNotBound);
    EXPECT_EQ(m_Registry.BindPPtrCurve(binding, *m_Child, bound), kNotBound);
    EXPECT_EQ(m_Registry.GetScriptTableCount(), 0u);
}

// Works on the process-wide registry and the global interface slot, so it has to undo what it
// does: later tests in the same process see both.
TEST(AnimationModule, PublishesItsInterfaceWhichForwardsToTheRegistry)
{
    EnsureAnimationTestClasses();
    ASSERT_EQ(GetAnimationInterface(), nullptr);
    CreateAnimationModuleInterface();
    AnimationModuleInterface* module = GetAnimationInterface();
    ASSERT_NE(module, nullptr);
    RecordingHandler handler;
    const size_t before = GetAnimationBindingRegistry().GetRegistrations().size();
    module->RegisterCustomBinding(kProbeClassID, 30, &handler);
    EXPECT_EQ(GetAnimationBindingRegistry().GetRegistrations().size(), before + 1);
    EXPECT_EQ(GetAnimationBindingRegistry().GetCustomBindingHandler(30), &handler);
    DestroyAnimationModuleInterface();
    EXPECT_EQ(GetAnimationInterface(), nullptr);
    // The registry outlives handler, which is a local, so slot 30 is given null before the local
    // goes out of scope.
    GetAnimationBindingRegistry().RegisterCustomBinding(kProbeClassID, 30, nullptr);
}
} // namespace

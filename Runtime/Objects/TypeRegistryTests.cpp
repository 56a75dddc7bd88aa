/*
 * Checks how engine classes are registered, numbered and looked up, at two levels. The GlobalTypes
 * tests query the one process-wide registry, filled from the class lists that a static initializer
 * adds before the object model comes up, so their expected indices depend on exactly which classes
 * this executable links in. The LocalRegistry tests build a small registry per test over records
 * they make themselves, which lets them register duplicates, unregistered bases and hooks without
 * touching the global state. Both fixtures bring the object model up before each test body.
 */
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Loading/BuildSettings.h"
#include "Runtime/Loading/LoadingClassRegistration.h"
#include "Runtime/Mono/MonoClassRegistration.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoScript.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Player/InputManager.h"
#include "Runtime/Player/PlayerClassRegistration.h"

#include <gtest/gtest.h>

#include <string>

#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace
{
// This executable registers the classes as the player does, the loader's and the player's lists
// after the object model's own (the class tree below counts them), whichever test brings the
// model up first.
const bool kLoadingClassesAdded =
    (AddClassListRegistrar(&RegisterLoadingClasses), AddClassListRegistrar(&RegisterMonoClasses),
     AddClassListRegistrar(&RegisterPlayerClasses), true);

// Tests on the shared process-wide registry. Nothing is reset between them, so what one test adds,
// such as a cached unregistered record or a late class list, is still there for the next.
class GlobalTypes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The initializer of this constant ends in true, so the check holds once the three class
        // lists have been added. That has to happen before the next line, because a list added
        // after registration is refused.
        ASSERT_TRUE(kLoadingClassesAdded);
        EnsureObjectModelInitialized();
    }
};

// Adding or removing a class anywhere in the tree shifts the index of each class numbered after it
// and changes the count of each of its ancestors, so several rows of the table must change
// together.
TEST_F(GlobalTypes, CoreClassesAndPseudoTypesFormContiguousRanges)
{
    // The count includes the type itself: a class with no descendants has 1, and its range is just
    // its own index.
    struct Expected
    {
        const TypeRecord* type;
        uint32_t index;
        uint32_t count;
    };
    // The rows can be checked against each other. EditorExtension covers 1 to 60: itself,
    // Component's 45 (2 to 46), GameObject at 47 and NamedObject's 13 (48 to 60). GameManager then
    // starts at 61 with 14, and 1 + 60 + 14 gives Object's 75.
    const Expected table[] = {
        // The stubs of this test binary and the meshes' LODGroup sit under Component and Behaviour,
        // and AssetBundle, AssetBundleManifest, BillboardAsset, Material, Mesh, Sprite, Texture and
        // Texture2D under NamedObject, beside PreloadData and the scripting host's TextAsset (with
        // CGProgram and MonoScript below it);
        // BuildSettings, InputManager, ResourceManager, TimeManager, the player's
        // two settings managers and the scripting host's two managers under GlobalGameManager;
        // the navigation settings under LevelGameManager (the graphics, occlusion, render and
        // lightmap settings are the rendering library's).
        {TypeOf<Object>(), 0, 75},
        {TypeOf<EditorExtension>(), 1, 60},
        {TypeOf<Component>(), 2, 45},
        {TypeOf<Behaviour>(), 3, 26},
        {TypeOf<MonoBehaviour>(), 26, 1},
        {TypeOf<Transform>(), 45, 2},
        {TypeOf<RectTransform>(), 46, 1},
        {TypeOf<GameObject>(), 47, 1},
        {TypeOf<NamedObject>(), 48, 13},
        {TypeOf<TextAsset>(), 56, 3},
        {TypeOf<MonoScript>(), 58, 1},
        {TypeOf<GameManager>(), 61, 14},
        {TypeOf<GlobalGameManager>(), 62, 11},
        {TypeOf<DelayedCallManager>(), 64, 1},
        {TypeOf<InputManager>(), 65, 1},
        {TypeOf<MonoManager>(), 66, 1},
        {TypeOf<TagManager>(), 71, 1},
        {TypeOf<TimeManager>(), 72, 1},
        {TypeOf<LevelGameManager>(), 73, 2},
    };
    for (const Expected& e : table)
    {
        EXPECT_EQ(e.type->runtimeTypeIndex, e.index) << e.type->className;
        EXPECT_EQ(e.type->descendantCount, e.count) << e.type->className;
        // The range looked up by id is stored apart from the record, so both are compared to show
        // that the numbering filled them alike.
        const TypeRange byID = TypeRangeByPersistentID(e.type->persistentTypeID);
        EXPECT_EQ(byID.runtimeTypeIndex, e.index);
        EXPECT_EQ(byID.descendantCount, e.count);
    }

    // A set drops duplicates and sorts, so its size proves the indices distinct, and its first and
    // last elements give the bounds of the pseudo types' block.
    std::set<uint32_t> pseudoIndices;
    for (int i = 0; i < kPseudoTypeCount; ++i)
    {
        const TypeRecord* pseudo = GetPseudoTypeRecord(static_cast<PseudoType>(i));
        EXPECT_EQ(pseudo->descendantCount, 1u);
        EXPECT_EQ(pseudo->size, 0);
        EXPECT_EQ(pseudo->factory, nullptr);
        EXPECT_EQ(TypeRangeByPseudoID(pseudo->persistentTypeID).runtimeTypeIndex, pseudo->runtimeTypeIndex);
        pseudoIndices.insert(pseudo->runtimeTypeIndex);
    }
    EXPECT_EQ(pseudoIndices.size(), 12u);
    // Pseudo types follow the class tree.
    const uint32_t classCount = TypeOf<Object>()->descendantCount;
    // Twelve distinct indices between classCount and classCount + 11 leave no gap. With 75 classes
    // the pseudo types take 75 to 86.
    EXPECT_EQ(*pseudoIndices.begin(), classCount);
    EXPECT_EQ(*pseudoIndices.rbegin(), classCount + 11);
    EXPECT_STREQ(GetPseudoTypeRecord(kPseudoTypeVoid)->className, "void");
    EXPECT_EQ(GetPseudoTypeRecord(kPseudoTypeVoid)->persistentTypeID, 100011);

    // The run-time table answers the record of every index.
    const RuntimeTypeArray& runtimeTypes = GetRuntimeTypeTable();
    // Fatal on mismatch, since the loop below reads as many entries as the count says. The
    // expected total here is 75 + 12 = 87.
    ASSERT_EQ(runtimeTypes.count, classCount + 12);
    for (uint32_t i = 0; i < runtimeTypes.count; ++i)
        EXPECT_EQ(runtimeTypes.types[i]->runtimeTypeIndex, i);
}

// Spot checks of the constants that registration copies into the records: ids, namespaces, sizes,
// base links and flags.
TEST_F(GlobalTypes, RecordsCarryTheirClassConstants)
{
    const TypeRecord* component = FindTypeByPersistentID(2);
    ASSERT_EQ(component, TypeOf<Component>());
    EXPECT_STREQ(component->classNamespace, "Nimbo");
    EXPECT_EQ(component->baseType, TypeOf<EditorExtension>());
    EXPECT_EQ(component->size, static_cast<int32_t>(sizeof(Component)));
    EXPECT_EQ(component->isAbstract, 0);
    EXPECT_STREQ(TypeOf<RectTransform>()->classNamespace, "UI");
    EXPECT_EQ(TypeOf<RectTransform>()->classFlag, 1);
    EXPECT_EQ(TypeOf<TagManager>()->classFlag, 1);
    EXPECT_EQ(TypeOf<Transform>()->classFlag, 0);
    EXPECT_EQ(TypeOf<Object>()->size, static_cast<int32_t>(sizeof(Object)));
    for (const TypeRecord* abstractType :
         {TypeOf<Object>(), TypeOf<EditorExtension>(), TypeOf<NamedObject>(), TypeOf<Behaviour>(),
          TypeOf<GameManager>(), TypeOf<GlobalGameManager>(), TypeOf<LevelGameManager>()})
    {
        EXPECT_EQ(abstractType->isAbstract, 1) << abstractType->className;
        // An abstract type must yield null from the factory path rather than an object, even
        // though a valid record is passed in.
        EXPECT_EQ(Object::Produce(abstractType, 0, kMemBaseObject, ObjectCreationMode::RegisterLocked),
                  nullptr);
    }
}

// Covers hits and misses of each lookup. The misses differ by return type: null for a record, an
// empty string for a class name and -1 for an id.
TEST_F(GlobalTypes, LookupsByNameAndId)
{
    EXPECT_EQ(FindTypeByName("transform", true), TypeOf<Transform>());
    EXPECT_EQ(FindTypeByName("transform", false), nullptr);
    EXPECT_EQ(FindTypeByName("Transform"), TypeOf<Transform>());
    EXPECT_EQ(FindTypeByName("RECTTRANSFORM", true), TypeOf<RectTransform>());
    // A name missing its last letter must not match, so the case-insensitive search compares whole
    // names and not prefixes.
    EXPECT_EQ(FindTypeByName("Transfor", true), nullptr);
    EXPECT_EQ(FindTypeByName(nullptr, true), nullptr);

    EXPECT_STREQ(PersistentIDToClassName(224), "RectTransform");
    // Id 7 lies inside the directly indexed range 0 to 364 but belongs to no class. The answer is
    // an empty string, so callers can print it without a null check.
    EXPECT_STREQ(PersistentIDToClassName(7), "");
    // Pseudo types share the by-id lookup with real classes, although their ranges are kept in a
    // separate table.
    EXPECT_STREQ(PersistentIDToClassName(100003), "MonoObject");
    EXPECT_EQ(ClassNameToPersistentID("TagManager"), 78);
    EXPECT_EQ(ClassNameToPersistentID("tagmanager"), -1);
    EXPECT_EQ(FindTypeByPersistentID(7), nullptr);
    // INT32_MIN is the key that marks empty slots in the by-id maps. Looking it up must report a
    // miss and not hand back the content of an empty slot.
    EXPECT_EQ(FindTypeByPersistentID(INT32_MIN), nullptr);
}

void RegisterLateProbeClasses() {}
void RegisterLateTableProbeClasses() {}

// Registration ran before this test: a new list is reported where it is added, rather than its
// classes going missing with no word; a list already taken stays quietly taken.
TEST_F(GlobalTypes, AClassListAddedAfterRegistrationIsReportedNamingWhereItCameFrom)
{
    LogCapture capture;
    // The message is expected to name the place of the call itself, so the call must stay on the
    // line directly after this one. Anything inserted between the two makes the computed line
    // number wrong.
    const int line = __LINE__ + 1;
    EXPECT_FALSE(AddClassListRegistrar(&RegisterLateProbeClasses));
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_EQ(capture.Entries()[0].type, LogType_Error);
    const std::string where = std::string(__FILE__) + ":" + std::to_string(line);
    EXPECT_NE(capture.Entries()[0].text.find("The class list added at " + where +
                                             " came after the classes were registered"),
              std::string::npos)
        << capture.Entries()[0].text;
    // The refused list was remembered all the same, so adding it again answers true and logs
    // nothing; the count stays at the one earlier entry.
    EXPECT_TRUE(AddClassListRegistrar(&RegisterLateProbeClasses, "Runtime/Late", 0))
        << "kept for a second run";
    EXPECT_EQ(capture.Count(), 1u);
    capture.Clear();

    EXPECT_FALSE(AddClassListRegistrar(&RegisterLateTableProbeClasses, "Runtime/Late", 0));
    ASSERT_EQ(capture.Count(), 1u);
    EXPECT_NE(capture.Entries()[0].text.find("The class list of Runtime/Late came after"), std::string::npos)
        << capture.Entries()[0].text;

    capture.Clear();
    // The static initializer already added this list before registration, so it counts as taken. A
    // null registrar is accepted just as quietly.
    EXPECT_TRUE(AddClassListRegistrar(&RegisterPlayerClasses));
    EXPECT_TRUE(AddClassListRegistrar(nullptr));
    EXPECT_EQ(capture.Count(), 0u);
}

TEST_F(GlobalTypes, UnknownIdsHaveEmptyRanges)
{
    // The ids sit on the edges of both tables: 364 is the last slot by persistent id and 365 the
    // first beyond it, 99999 is just below the pseudo ids, and 100012 is one past the last of the
    // twelve.
    for (int32_t id : {7, -1, 364, 365, 99999, 100012, INT32_MIN, INT32_MAX})
    {
        const TypeRange range =
            id >= kFirstPseudoTypeID ? TypeRangeByPseudoID(id) : TypeRangeByPersistentID(id);
        EXPECT_EQ(range.runtimeTypeIndex, 0x80000000u) << id;
        EXPECT_EQ(range.descendantCount, 0u) << id;
        // An empty range must reject real indices too. For index 5 the subtraction wraps to
        // 0x80000005, which is not below a count of 0.
        for (uint32_t index : {0u, 5u, 24u})
            EXPECT_FALSE(range.Contains(index));
    }
}

// Callers may compare these records by pointer, so an id must keep yielding the same record once
// it has one.
TEST_F(GlobalTypes, UnregisteredRecordsAreCachedPerId)
{
    const TypeRecord* first = GetUnregisteredTypeRecord(999);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetUnregisteredTypeRecord(999), first);
    EXPECT_STREQ(first->className, "[UNREGISTERED]");
    EXPECT_STREQ(first->classNamespace, "");
    EXPECT_EQ(first->persistentTypeID, 999);
    EXPECT_EQ(first->size, -1);
    EXPECT_EQ(first->runtimeTypeIndex, 0x80000000u);
    EXPECT_EQ(first->factory, nullptr);
    EXPECT_NE(GetUnregisteredTypeRecord(1000), first);
    // Ids from files may be anything, the maps' reserved key included.
    EXPECT_EQ(GetUnregisteredTypeRecord(INT32_MIN), GetUnregisteredTypeRecord(INT32_MIN));
    EXPECT_EQ(GetUnregisteredTypeRecord(INT32_MIN)->persistentTypeID, INT32_MIN);

    // Readers on several threads agree on one record per id.
    std::vector<const TypeRecord*> seen(4 * 50);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&seen, t]
            {
                for (int i = 0; i < 50; ++i)
                    seen[t * 50 + i] = GetUnregisteredTypeRecord(5000 + i);
            });
    for (std::thread& thread : threads)
        thread.join();
    // Thread 0's answers serve as the reference: slot 107 must hold the same pointer as slot 7,
    // even if both threads asked for id 5007 before it had a record.
    for (int t = 1; t < 4; ++t)
        for (int i = 0; i < 50; ++i)
            EXPECT_EQ(seen[t * 50 + i], seen[i]);
}

// The queried type comes first in its own result. Since the output follows the index order, this
// list also pins the numbering: Component is 2, so MonoBehaviour, 24 places later, is 26.
TEST_F(GlobalTypes, DerivedClassesInIndexOrder)
{
    dynamic_array<const TypeRecord*> all(kMemTempAlloc);
    FindAllDerivedClasses(*TypeOf<Component>(), all, false);
    // Siblings in name order, each subtree depth first (the stubs of this binary included).
    const std::vector<std::string> expectedAll{"Component",
                                               "Behaviour",
                                               "AudioBehaviour",
                                               "AudioListener",
                                               "AudioSource",
                                               "AudioFilter",
                                               "AudioChorusFilter",
                                               "AudioDistortionFilter",
                                               "AudioEchoFilter",
                                               "AudioHighPassFilter",
                                               "AudioLowPassFilter",
                                               "AudioReverbFilter",
                                               "Camera",
                                               "Canvas",
                                               "Collider2D",
                                               "BoxCollider2D",
                                               "ConstantForce",
                                               "Effector2D",
                                               "AreaEffector2D",
                                               "PointEffector2D",
                                               "FlareLayer",
                                               "Joint2D",
                                               "AnchoredJoint2D",
                                               "HingeJoint2D",
                                               "MonoBehaviour",
                                               "PhysicsUpdateBehaviour2D",
                                               "ConstantForce2D",
                                               "Collider",
                                               "BoxCollider",
                                               "CapsuleCollider",
                                               "MeshCollider",
                                               "SphereCollider",
                                               "Joint",
                                               "HingeJoint",
                                               "LODGroup",
                                               "MeshFilter",
                                               "Renderer",
                                               "MeshRenderer",
                                               "SkinnedMeshRenderer",
                                               "SpriteRenderer",
                                               "Rigidbody",
                                               "Rigidbody2D",
                                               "TextMesh",
                                               "Transform",
                                               "RectTransform"};
    std::vector<std::string> names;
    for (const TypeRecord* type : all)
        names.push_back(type->className);
    EXPECT_EQ(names, expectedAll);

    dynamic_array<int32_t> concrete(kMemTempAlloc);
    FindAllDerivedClassIDs(9, concrete, true); // GameManager
    // GameManager's range holds 14 types; leaving out the abstract GameManager, GlobalGameManager
    // and LevelGameManager gives 11 ids. They follow the type index, not the id value, which is
    // why 141 comes before 98.
    EXPECT_EQ(std::vector<int32_t>(concrete.begin(), concrete.end()),
              (std::vector<int32_t>{141, 98, 13, 116, 129, 47, 147, 300, 78, 5, 196}));
    // The array is deliberately reused: it must still hold the 11 earlier ids, so a failed lookup
    // does not clear the output.
    FindAllDerivedClassIDs(7, concrete, false);
    EXPECT_EQ(concrete.size(), 11u); // an unknown id adds nothing
}

// Registries of their own, over records made by the test.
class LocalRegistry : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }

    // Registers one class and returns its record. Each record is allocated on its own because the
    // registry and derived records keep its address, which must survive growth of the vector.
    // Hooks other than init stay null, and the index starts undefined until AssignTypeIndices
    // runs.
    TypeRecord& Add(const char* name, int32_t id, TypeRecord* base, ClassHook init = nullptr)
    {
        m_Records.push_back(std::make_unique<TypeRecord>());
        TypeRegistrationDesc desc{};
        desc.init.baseType = base;
        desc.init.factory = &ProduceAbstractObject;
        desc.init.className = name;
        desc.init.classNamespace = "";
        desc.init.persistentTypeID = id;
        desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
        desc.typeRecordStorage = m_Records.back().get();
        desc.classInitHook = init;
        m_Registry.RegisterType(desc);
        return *m_Records.back();
    }

    // Declared before the registry, which keeps a pointer to it, so the table is constructed first
    // and destroyed last.
    RuntimeTypeArray m_Table{};
    TypeRegistry m_Registry{&m_Table};
    std::vector<std::unique_ptr<TypeRecord>> m_Records;
};

// Both records stay reachable by name after the clash; just the id lookup moves to the later one.
TEST_F(LocalRegistry, DuplicateIdIsReportedAndTheLaterClassWins)
{
    Add("Root", 0, nullptr);
    LogCapture log;
    TypeRecord& first = Add("First", 40, nullptr);
    TypeRecord& second = Add("Second", 40, nullptr);
    ASSERT_EQ(log.Count(), 1u);
    EXPECT_EQ(log.Entries()[0].type, LogType_Error);
    EXPECT_EQ(
        log.Entries()[0].text,
        "ClassID 40 (Second) conflicts with that of another class (First). Please resolve the conflict.");
    EXPECT_EQ(m_Registry.FindTypeByPersistentID(40), &second);
    EXPECT_EQ(m_Registry.FindTypeByName("First", false), &first);
    EXPECT_EQ(m_Registry.GetHighestPersistentID(), 40);
}

// Registration order is scrambled on purpose so that the result can come only from the names.
// Upper case sorts before lower case by byte value ('B' is 0x42, 'a' is 0x61), and a prefix such
// as "B" sorts before "Ba".
TEST_F(LocalRegistry, SiblingsAreOrderedByteWise)
{
    TypeRecord& root = Add("Root", 0, nullptr);
    TypeRecord& lowerB = Add("b", 11, &root);
    TypeRecord& upperB = Add("B", 12, &root);
    TypeRecord& upperBa = Add("Ba", 13, &root);
    TypeRecord& lowerA = Add("a", 14, &root);
    TypeRecord& grandChild = Add("Z", 15, &upperB);
    TypeRecord& lone = Add("Lone", 16, nullptr);

    EXPECT_EQ(m_Registry.AssignTypeIndices(), 7u);
    // Root, then B (with its child Z), Ba, a, b; the second root after the whole first tree.
    EXPECT_EQ(root.runtimeTypeIndex, 0u);
    // The root itself plus its five descendants; Lone is a root of its own and is not counted.
    EXPECT_EQ(root.descendantCount, 6u);
    EXPECT_EQ(upperB.runtimeTypeIndex, 1u);
    EXPECT_EQ(upperB.descendantCount, 2u);
    EXPECT_EQ(grandChild.runtimeTypeIndex, 2u);
    EXPECT_EQ(upperBa.runtimeTypeIndex, 3u);
    EXPECT_EQ(lowerA.runtimeTypeIndex, 4u);
    EXPECT_EQ(lowerB.runtimeTypeIndex, 5u);
    EXPECT_EQ(lone.runtimeTypeIndex, 6u);
    // IsDerivedFrom is one unsigned comparison: for Z, 2 - 0 is below 6, while for Lone 6 - 0 is
    // not.
    EXPECT_TRUE(grandChild.IsDerivedFrom(root));
    EXPECT_FALSE(lone.IsDerivedFrom(root));

    // Numbering again gives the same answer.
    EXPECT_EQ(m_Registry.AssignTypeIndices(), 7u);
    EXPECT_EQ(lowerB.runtimeTypeIndex, 5u);
}

TEST_F(LocalRegistry, BaseThatNeverRegisteredIsNumberedWithItsSubtree)
{
    // This record is not passed to RegisterType; the registry can reach it only through the
    // child's baseType pointer.
    TypeRecord unregisteredBase{};
    unregisteredBase.className = "Hidden";
    unregisteredBase.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    TypeRecord& child = Add("Child", 21, &unregisteredBase);
    // Both records are counted. Without an index for the base, the child's subtree would have no
    // range to sit in and IsDerivedFrom against the base would fail.
    EXPECT_EQ(m_Registry.AssignTypeIndices(), 2u);
    EXPECT_EQ(unregisteredBase.runtimeTypeIndex, 0u);
    EXPECT_EQ(unregisteredBase.descendantCount, 2u);
    EXPECT_EQ(child.runtimeTypeIndex, 1u);
}

// Hooks are plain function pointers, so the lambdas below cannot capture the vector and reach it
// through this pointer instead. It is set only while the test using it runs.
std::vector<int>* s_HookOrder = nullptr;

TEST_F(LocalRegistry, HooksRunInAscendingIdAndRuntimeFlagIsStored)
{
    std::vector<int> order;
    s_HookOrder = &order;
    TypeRecord& root = Add("Root", 0, nullptr);
    Add("Fifty", 50, &root, [] { s_HookOrder->push_back(50); });
    Add("Three", 3, &root, [] { s_HookOrder->push_back(3); });
    Add("Twenty", 20, &root, [] { s_HookOrder->push_back(20); });
    // Root has no init hook, and none of the classes has a post-init or cleanup hook, so null
    // hooks must be skipped. The three calls together therefore leave exactly three entries,
    // sorted by id although registered as 50, 3, 20.
    m_Registry.CallClassInitHooks();
    m_Registry.CallClassPostInitHooks();
    m_Registry.CallClassCleanupHooks();
    EXPECT_EQ(order, (std::vector<int>{3, 20, 50}));
    s_HookOrder = nullptr;

    m_Registry.SetRuntimeFlag(20);
    m_Registry.SetRuntimeFlag(21); // not registered: nothing happens
    // The flag must land on the named class alone; class 3 shows that its siblings keep 0.
    EXPECT_EQ(m_Registry.FindTypeByPersistentID(20)->runtimeFlag, 1);
    EXPECT_EQ(m_Registry.FindTypeByPersistentID(3)->runtimeFlag, 0);
}
} // namespace

#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Loading/PreloadData.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptExecutionOrder.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/LoadTestAssetTestSupport.h"
#include "Runtime/Serialization/PersistentManagerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

namespace
{
// Records of classes whose modules have not landed, registered for these tests only through
// the module-registration seam, before the classes are numbered.
TypeRecord s_Material, s_ProceduralMaterial, s_Shader, s_Texture, s_Texture2D, s_TerrainData, s_Collider2D,
    s_BoxCollider2D, s_Light, s_Animator, s_Rigidbody, s_Rigidbody2D, s_Canvas;

// Fills a descriptor around caller-owned static storage, so the record's address can serve as the
// type's identity in the bucket rules and expectations. The runtime index is left undefined for
// the later numbering, and the class is marked abstract because tests construct a RecordingObject
// directly instead of going through a factory.
void RegisterTestClass(TypeRecord& storage, const char* name, int32_t id, TypeRecord* base)
{
    TypeRegistrationDesc desc{};
    desc.init.baseType = base;
    desc.init.factory = &ProduceAbstractObject;
    desc.init.className = name;
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = id;
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.init.isAbstract = 1;
    desc.typeRecordStorage = &storage;
    GetTypeRegistry()->RegisterType(desc);
}

void RegisterFirstModuleAndTestClasses()
{
    // The persistent ids are what the bucket rules look up, so they must match that table. Ids
    // 185, 28, 61 and 108 have no rule of their own and test descent: Texture2D (28) reaches
    // bucket 3 through Texture. Each base is listed ahead of the classes derived from it.
    RegisterTestClass(s_Material, "Material", 21, &NamedObject::s_TypeRecord);
    RegisterTestClass(s_ProceduralMaterial, "ProceduralMaterial", 185, &s_Material);
    RegisterTestClass(s_Shader, "Shader", 48, &NamedObject::s_TypeRecord);
    RegisterTestClass(s_Texture, "Texture", 27, &NamedObject::s_TypeRecord);
    RegisterTestClass(s_Texture2D, "Texture2D", 28, &s_Texture);
    RegisterTestClass(s_TerrainData, "TerrainData", 156, &NamedObject::s_TypeRecord);
    RegisterTestClass(s_Collider2D, "Collider2D", 53, &Behaviour::s_TypeRecord);
    RegisterTestClass(s_BoxCollider2D, "BoxCollider2D", 61, &s_Collider2D);
    RegisterTestClass(s_Light, "Light", 108, &Behaviour::s_TypeRecord);
    RegisterTestClass(s_Animator, "Animator", 95, &Behaviour::s_TypeRecord);
    RegisterTestClass(s_Rigidbody, "Rigidbody", 54, &Component::s_TypeRecord);
    RegisterTestClass(s_Rigidbody2D, "Rigidbody2D", 50, &Component::s_TypeRecord);
    RegisterTestClass(s_Canvas, "Canvas", 223, &Behaviour::s_TypeRecord);
    RegisterLoadTestAsset();
}

// The table is static because its pointer is handed out and must outlive this call; the slots
// after the first stay null.
ModuleRegistrationFunction* TestModuleTable()
{
    // No module is added (the 2D stand-ins take the 2D module's place): the first slot
    // registers the test classes.
    static ModuleRegistrationFunction table[kModuleCount] = {};
    table[0] = &RegisterFirstModuleAndTestClasses;
    return table;
}

// Before main: whichever test brings the object model up first registers the test classes.
const bool s_TestModulesInstalled = (SetModuleRegistrationFunctionsForTests(TestModuleTable()), true);

// The defaulted equality compares all three fields, so comparing whole logs checks order, mode and
// restrictions together.
struct Event
{
    InstanceID id;
    int mode; // -1: CheckConsistency
    uint32_t restrictedOperations;
    bool operator==(const Event&) const = default;
};

// An object of any registered class that records its awakes; may destroy another on awake.
class RecordingObject : public Object
{
public:
    // Construction sets the id but leaves registration to Make, which lets a test hold an object
    // that the id map does not know.
    RecordingObject(const TypeRecord* type, InstanceID id, std::vector<Event>* log)
        : Object(kMemBaseObject, ObjectCreationMode::RegisterLater), m_Type(type), m_Log(log)
    {
        SetInstanceID(id);
    }
    const TypeRecord* GetTypeRecord() const override { return m_Type; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override
    {
        // Logged before the destruction below, so the destroyer's own event precedes any effect of
        // it. The target pointer is not cleared, so an object with a target should awake just
        // once.
        m_Log->push_back(Event{GetInstanceID(), mode, GetRestrictedOperations()});
        if (destroyOnAwake != nullptr)
            DeleteObjectImmediate(destroyOnAwake);
    }
    void CheckConsistency() override
    {
        m_Log->push_back(Event{GetInstanceID(), -1, GetRestrictedOperations()});
    }

    Object* destroyOnAwake = nullptr;

private:
    const TypeRecord* m_Type;
    std::vector<Event>* m_Log;
};

class AwakeFromLoadQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { EnsureObjectModelInitialized(); }
    void TearDown() override
    {
        // The pointer comparison matters, not just the id: two objects may share an id, and the
        // map can name at most one of them. The mapped one is deleted as a live object; one that
        // is not mapped only has its memory destroyed.
        for (RecordingObject* object : m_Objects)
            if (Object::IDToPointer(object->GetInstanceID()) == object)
                DeleteObjectImmediate(object);
            else
                DestroyObjectMemory(object);
    }
    // Creates an object in memory taken under the same label its constructor passes on, and hands
    // ownership to the fixture's list. With registered false the object stays out of the id map,
    // but its type index is still cached, since Add looks the class up by that index first.
    RecordingObject* Make(const TypeRecord* type, InstanceID id, bool registered = true)
    {
        void* memory = AllocateWithLabel(sizeof(RecordingObject), kMemBaseObject, kDefaultMemoryAlignment,
                                         __FILE__, __LINE__);
        RecordingObject* object = new (memory) RecordingObject(type, id, &m_Log);
        if (registered)
            Object::RegisterInstanceID(object);
        else
            object->CacheRuntimeTypeIndex();
        m_Objects.push_back(object);
        return object;
    }
    // Consistency checks are not filtered out, so an object both checked and awakened appears
    // twice.
    std::vector<InstanceID> AwokenIDs() const
    {
        std::vector<InstanceID> ids;
        for (const Event& e : m_Log)
            ids.push_back(e.id);
        return ids;
    }

    std::vector<Event> m_Log;
    std::vector<RecordingObject*> m_Objects;
};

TEST_F(AwakeFromLoadQueueTest, BucketOfAClass)
{
    struct Case
    {
        const TypeRecord* type;
        int bucket;
    };
    // Rule order and the descendant flag decide these. RectTransform is also a Component, but the
    // Transform rule comes first and gives 2. ProceduralMaterial gets 7 because the Material rule
    // takes the exact class only, while Light matches nothing before Component and gets 11.
    const Case cases[] = {
        {TypeOf<RectTransform>(), 2},
        {&s_ProceduralMaterial, 7},
        {&s_BoxCollider2D, 10},
        {&s_Light, 11},
        {&s_Texture2D, 3},
        {TypeOf<PreloadData>(), 7},
        {TypeOf<Transform>(), 2},
        {TypeOf<MonoBehaviour>(), 13},
        {TypeOf<GameObject>(), 1},
        {&s_TerrainData, 6},
        {&s_Animator, 12},
        {&s_Rigidbody, 9},
        {&s_Rigidbody2D, 9},
        {&s_Collider2D, 10},
        {&s_Canvas, 8},
        {TypeOf<Behaviour>(), 11},
        {TypeOf<TagManager>(), 0},
        {TypeOf<LevelGameManager>(), 0},
        {&s_Material, 5},
        {&s_Shader, 4},
        {&s_Texture, 3},
        {TypeOf<NamedObject>(), 7},
        {TypeOf<Object>(), 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AwakeFromLoadQueue::DetermineQueueIndex(*c.type), c.bucket) << c.type->className;

    // Added objects land in their class's bucket with their id and record.
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(Make(&s_BoxCollider2D, 70002));
    queue.Add(nullptr);
    ASSERT_EQ(queue.GetItems(10).size(), 1u);
    EXPECT_EQ(queue.GetItems(10)[0].instanceID, 70002);
    EXPECT_EQ(queue.GetItems(10)[0].type, &s_BoxCollider2D);
    EXPECT_EQ(queue.GetItems(10)[0].object, m_Objects.back());
    EXPECT_EQ(queue.GetItems(10).get_memory_label(), kMemTempAlloc);
    queue.Clear();
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(AwakeFromLoadQueueTest, AfterLoadingBucketsRunInOrderAndEachByIncreasingId)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    const std::pair<const TypeRecord*, InstanceID> added[] = {
        {TypeOf<Transform>(), 70030},  {TypeOf<MonoBehaviour>(), 70012}, {TypeOf<GameObject>(), 70050},
        {TypeOf<TagManager>(), 70070}, {TypeOf<GameObject>(), 70010},    {TypeOf<RectTransform>(), 70020},
        {&s_Texture2D, 70004},
    };
    for (const auto& [type, id] : added)
        queue.Add(Make(type, id));

    // A nonzero outer restriction shows that the pass puts back the previous value instead of
    // clearing it: events outside the restricted stretches carry 1, those inside carry 4.
    const uint32_t outer = SetRestrictedOperations(kRestrictComponentDestroyImmediate);
    queue.AwakeAllLoaded();
    EXPECT_EQ(GetRestrictedOperations(), kRestrictComponentDestroyImmediate);
    SetRestrictedOperations(outer);

    // Game objects, transforms and then game managers get their consistency repair first;
    // SendMessage is restricted while that runs and while game objects awake, and only then.
    const std::vector<Event> expected = {
        {70010, -1, 4}, {70050, -1, 4}, {70020, -1, 4}, {70030, -1, 4}, {70070, -1, 4}, {70070, 3, 1}, {70010, 3, 4},
        {70050, 3, 4},  {70020, 3, 1},  {70030, 3, 1},  {70004, 3, 1},  {70012, 3, 1},
    };
    EXPECT_EQ(m_Log, expected);
}

// Thousands of items of one bucket, run-time (negative) and loaded (positive) ids mixed and
// spread over all 32 bits, added in scrambled order: they still awake by increasing id.
TEST_F(AwakeFromLoadQueueTest, ALargeBucketAwakesByIncreasingIdWhateverTheSignAndSpread)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    std::vector<InstanceID> ids;
    // 3000 items exceed the 256-item threshold, so this takes the radix sort instead of the
    // comparison sort.
    for (uint32_t k = 0; k < 3000; ++k)
    {
        // An odd multiplier is a bijection modulo 2^29, so the magnitudes are distinct.
        const InstanceID magnitude = static_cast<InstanceID>(4 + 2 * ((k * 40503u) & 0x1FFFFFFFu));
        // For k = 0 this gives 4, stored as -4; k = 1 gives 4 + 2 * 40503 = 81010, kept positive.
        // The largest possible magnitude, 2^30 + 2, still fits a signed 32-bit id, so negating it
        // cannot overflow.
        ids.push_back(k % 3 == 0 ? -magnitude : magnitude);
    }
    for (InstanceID id : ids)
        queue.Add(Make(&s_Shader, id));

    queue.AwakeAllLoaded();

    // Signed ascending order is the expectation, so negative ids come first. Shaders get no
    // consistency check in this pass, hence one event per id.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(AwokenIDs(), ids);
}

TEST_F(AwakeFromLoadQueueTest, AfterActivationScriptsGoByExecutionOrderAndTheRestByInsertion)
{
    // Static so that the captureless lambda below can reach it; assigned separately so that a
    // repeated run starts from the same orders.
    static std::map<InstanceID, int32_t> s_Orders;
    s_Orders = {{70102, 0}, {70104, -100}, {70106, 5}, {70108, 5}};
    ScriptExecutionOrderRuntime previous = GetScriptExecutionOrderRuntime();
    GetScriptExecutionOrderRuntime().behaviourScriptExecutionOrder = [](InstanceID id, int32_t* order)
    {
        auto it = s_Orders.find(id);
        if (it == s_Orders.end())
            return false;
        *order = it->second;
        return true;
    };

    AwakeFromLoadQueue queue(kMemTempAlloc);
    for (InstanceID id : {70106, 70102, 70108, 70104})
        queue.Add(Make(TypeOf<MonoBehaviour>(), id));
    // No script: the class's default order, 0, after -100; larger id first among equals.
    queue.Add(Make(TypeOf<MonoBehaviour>(), 70100));
    queue.Add(Make(TypeOf<Transform>(), 70130));
    queue.Add(Make(TypeOf<Transform>(), 70120));
    queue.Add(Make(&s_Light, 70140));
    queue.AwakeAll(kActivateAwakeFromLoad, false);
    // Transforms (bucket 2) keep insertion order, then the light (11), then scripts (13): order
    // -100 is 70104, order 0 is 70102 before 70100, order 5 is 70108 before 70106.
    EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{70130, 70120, 70140, 70104, 70102, 70100, 70108, 70106}));
    for (const Event& e : m_Log)
        EXPECT_EQ(e.mode, kActivateAwakeFromLoad);

    // The hook is process-wide, so it has to be restored for later tests. Without it 70104 falls
    // back from -100 to 0.
    GetScriptExecutionOrderRuntime() = previous;
    EXPECT_EQ(GetScriptExecutionOrder(70104, TypeOf<MonoBehaviour>()), 0);
    // 14 lies past the last bucket, 13, and stands for no override here: the bucket rule still
    // decides for MonoBehaviour.
    EXPECT_EQ(GetAwakeQueueClassTable().Get(TypeOf<MonoBehaviour>()->runtimeTypeIndex).queueIndexOverride,
              14);
}

TEST_F(AwakeFromLoadQueueTest, ConsistencyChecksRunGameObjectsAndTransformsFirst)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Add(Make(&s_Light, 70210));
    queue.Add(Make(TypeOf<Transform>(), 70220));
    queue.Add(Make(TypeOf<GameObject>(), 70230));
    queue.Add(Make(TypeOf<TagManager>(), 70240));
    queue.AwakeAll(kDidLoadFromCode, true);
    // Game object and transform are checked up front and not again at their turn; the manager and
    // the light are checked right before their own awake. Unlike the pass after loading, this one
    // sets no restriction, so the last field stays 0.
    const std::vector<Event> expected = {
        {70230, -1, 0}, {70220, -1, 0}, {70240, -1, 0}, {70240, 4, 0},
        {70230, 4, 0},  {70220, 4, 0},  {70210, -1, 0}, {70210, 4, 0},
    };
    EXPECT_EQ(m_Log, expected);
}

TEST_F(AwakeFromLoadQueueTest, AnObjectDestroyedEarlierInThePassIsFoundAgainById)
{
    CountingPersistentManager manager;
    for (bool reloadable : {false, true})
    {
        m_Log.clear();
        AwakeFromLoadQueue queue(kMemTempAlloc);
        // Separate id ranges keep the rounds apart, since the first round's surviving objects live
        // until teardown.
        const InstanceID base = reloadable ? 70320 : 70300;
        RecordingObject* destroyer = Make(TypeOf<GameObject>(), base);
        RecordingObject* victim = Make(TypeOf<Transform>(), base + 2);
        // Left unregistered because the victim holds this id in the map until it is destroyed.
        RecordingObject* reloaded = Make(TypeOf<Transform>(), base + 2, false);
        destroyer->destroyOnAwake = victim;
        if (reloadable)
            manager.loadable[base + 2] = reloaded;
        queue.Add(destroyer);
        queue.Add(victim);
        // The destroyer is a game object (bucket 1), so the victim is gone before the transforms
        // (bucket 2) are resolved.
        queue.AwakeAll(kDidLoadFromCode, false);
        // The stale pointer is never used; the id resolves through the on-demand load.
        EXPECT_EQ(AwokenIDs(),
                  reloadable ? (std::vector<InstanceID>{base, base + 2}) : std::vector<InstanceID>{base});
        // The destroyer's awake already freed the victim; teardown would otherwise read its id
        // from freed memory.
        m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), victim));
    }
}

TEST_F(AwakeFromLoadQueueTest, ObjectsReadOffTheMainThreadAreRegisteredBeforeTheirAwake)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(8);
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
        EXPECT_GE(queue.GetItems(bucket).capacity(), 8u);
    RecordingObject* gameObject = Make(TypeOf<GameObject>(), 70402, false);
    RecordingObject* transform = Make(TypeOf<Transform>(), 70404, false);
    queue.Add(gameObject);
    queue.Add(transform);
    // Not in the map and nothing can load them: nothing awakes.
    queue.AwakeAllLoaded();
    EXPECT_TRUE(m_Log.empty());
    // Works through the stored pointers, so the objects must still be alive. The earlier pass left
    // the items queued, which is why the same queue can be run again.
    queue.RegisterObjectInstanceIDs();
    EXPECT_EQ(Object::IDToPointer(70402), gameObject);
    EXPECT_EQ(Object::IDToPointer(70404), transform);
    queue.AwakeAllLoaded();
    // Each checked for consistency, then awakened.
    EXPECT_EQ(AwokenIDs(), (std::vector<InstanceID>{70402, 70404, 70402, 70404}));
}
} // namespace

#include "Runtime/Serialization/AwakeFromLoadQueue.h"

#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Scripting/ScriptExecutionOrder.h"

#include <algorithm>

namespace
{
// The bucket rules, first match wins; a class without a match goes to bucket 7. Classes are
// named by persistent id because most of them belong to modules that register later.
struct BucketRule
{
    int32_t persistentTypeID;
    bool withDescendants;
    int bucket;
};
constexpr BucketRule kBucketRules[] = {
    {4, true, 2},     // Transform (and RectTransform)
    {114, false, 13}, // MonoBehaviour
    {1, false, 1},    // GameObject
    {156, false, 6},  // TerrainData
    {95, false, 12},  // Animator
    {54, false, 9},   // Rigidbody
    {50, false, 9},   // Rigidbody2D
    {53, true, 10},   // Collider2D
    {223, false, 8},  // Canvas
    {2, true, 11},    // Component
    {9, true, 0},     // GameManager
    {21, false, 5},   // Material
    {48, false, 4},   // Shader
    {27, true, 3},    // Texture
};
constexpr int kRuleCount = sizeof(kBucketRules) / sizeof(kBucketRules[0]);
constexpr int kDefaultBucket = 7;
constexpr int kGameManagerBucket = 0;
constexpr int kGameObjectBucket = 1;
constexpr int kTransformBucket = 2;
constexpr int kScriptBucket = 13;
static_assert(kBucketRules[0].bucket == kTransformBucket && kBucketRules[1].bucket == kScriptBucket &&
              kBucketRules[2].bucket == kGameObjectBucket && kBucketRules[10].bucket == kGameManagerBucket);

struct ResolvedRules
{
    const TypeRecord* types[kRuleCount];
};

// Resolved once the classes are numbered: every class has registered by then.
const ResolvedRules* GetResolvedRules()
{
    if (GetRuntimeTypeTable().count == 0)
        return nullptr;
    static const ResolvedRules rules = []
    {
        ResolvedRules resolved{};
        for (int i = 0; i < kRuleCount; ++i)
            resolved.types[i] = FindTypeByPersistentID(kBucketRules[i].persistentTypeID);
        return resolved;
    }();
    return &rules;
}

bool CompareInstanceIDAscending(const AwakeFromLoadQueue::Item& a, const AwakeFromLoadQueue::Item& b)
{
    return a.instanceID < b.instanceID;
}

struct ExecutionOrderKey
{
    int32_t order;
    AwakeFromLoadQueue::Item item;
};

// The smaller order first; equal orders put the larger instance id first.
bool CompareScriptExecutionOrder(const ExecutionOrderKey& a, const ExecutionOrderKey& b)
{
    if (a.order != b.order)
        return a.order < b.order;
    return a.item.instanceID > b.item.instanceID;
}

constexpr size_t kRadixSortMinimumItems = 256;
constexpr int kRadixDigitBits = 11;
constexpr uint32_t kRadixDigitCount = 1u << kRadixDigitBits;

// Signed ids in unsigned order.
uint32_t RadixKey(const AwakeFromLoadQueue::Item& item)
{
    return static_cast<uint32_t>(item.instanceID) ^ 0x80000000u;
}

// Least significant digit first, three 11-bit passes; a pass whose digit is the same for every
// item (the high bits of ids handed out together) is skipped.
void RadixSortByInstanceID(dynamic_array<AwakeFromLoadQueue::Item>& items)
{
    const size_t count = items.size();
    dynamic_array<AwakeFromLoadQueue::Item> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(count);
    AwakeFromLoadQueue::Item* from = items.data();
    AwakeFromLoadQueue::Item* to = scratch.data();
    dynamic_array<uint32_t> offsets(kMemTempAlloc);
    offsets.resize_uninitialized(kRadixDigitCount);
    for (int shift = 0; shift < 32; shift += kRadixDigitBits)
    {
        std::fill(offsets.begin(), offsets.end(), 0u);
        for (size_t i = 0; i < count; ++i)
            ++offsets[(RadixKey(from[i]) >> shift) & (kRadixDigitCount - 1)];
        if (offsets[(RadixKey(from[0]) >> shift) & (kRadixDigitCount - 1)] == count)
            continue;
        uint32_t sum = 0;
        for (uint32_t& offset : offsets)
        {
            const uint32_t digitCount = offset;
            offset = sum;
            sum += digitCount;
        }
        for (size_t i = 0; i < count; ++i)
            to[offsets[(RadixKey(from[i]) >> shift) & (kRadixDigitCount - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != items.data())
        std::copy(from, from + count, items.data());
}

// The item's object as it is now: live, else loaded on demand; null when gone.
Object* ResolveItem(const AwakeFromLoadQueue::Item& item)
{
    if (item.instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(item.instanceID))
        return object;
    return LoadPersistentObjectByInstanceID(item.instanceID);
}

const TypeRecord* TypeOfObject(const Object& object)
{
    const RuntimeTypeArray& table = GetRuntimeTypeTable();
    const uint32_t index = object.GetRuntimeTypeIndex();
    if (index < table.count && index < static_cast<uint32_t>(kRuntimeTypeTableCapacity) &&
        table.types[index] != nullptr)
        return table.types[index];
    // Not numbered in the process-wide table (an object whose index was never cached).
    return object.GetTypeRecord();
}
} // namespace

AwakeFromLoadQueue::AwakeFromLoadQueue(MemoryLabel label)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.set_memory_label(label);
}

int AwakeFromLoadQueue::DetermineQueueIndex(const TypeRecord& type)
{
    const int32_t queueOverride = GetAwakeQueueClassTable().Get(type.runtimeTypeIndex).queueIndexOverride;
    if (queueOverride != kAwakeQueueNoOverride)
        return queueOverride;
    const ResolvedRules* rules = GetResolvedRules();
    if (rules == nullptr)
        return kDefaultBucket;
    for (int i = 0; i < kRuleCount; ++i)
    {
        const TypeRecord* ruleType = rules->types[i];
        if (ruleType == nullptr)
            continue;
        if (kBucketRules[i].withDescendants ? type.IsDerivedFrom(*ruleType) : &type == ruleType)
            return kBucketRules[i].bucket;
    }
    return kDefaultBucket;
}

void AwakeFromLoadQueue::Add(Object* object)
{
    if (object == nullptr)
        return;
    const TypeRecord* type = TypeOfObject(*object);
    int bucket = DetermineQueueIndex(*type);
    if (bucket < 0 || bucket >= kAwakeFromLoadQueueBucketCount)
        bucket = kDefaultBucket;
    m_Buckets[bucket].push_back(Item{object, object->GetInstanceID(), type});
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.reserve(count);
}

void AwakeFromLoadQueue::RegisterObjectInstanceIDs()
{
    Mutex::AutoLock lock(GetObjectLock());
    for (dynamic_array<Item>& bucket : m_Buckets)
        for (const Item& item : bucket)
            if (item.object != nullptr && item.instanceID != 0)
                Object::RegisterInstanceIDNoLock(item.object);
}

void AwakeFromLoadQueue::PersistentManagerAwakeFromLoad(int bucket, AwakeFromLoadMode mode)
{
    // By index: an awake may add to this queue and move the array.
    const size_t count = m_Buckets[bucket].size();
    for (size_t i = 0; i < count && i < m_Buckets[bucket].size(); ++i)
        if (Object* object = ResolveItem(m_Buckets[bucket][i]))
            CallAwakeFromLoadOutsideLoading(*object, mode);
}

void AwakeFromLoadQueue::CheckConsistencyBucket(int bucket)
{
    const size_t count = m_Buckets[bucket].size();
    for (size_t i = 0; i < count && i < m_Buckets[bucket].size(); ++i)
        if (Object* object = ResolveItem(m_Buckets[bucket][i]))
            object->CheckConsistency();
}

void AwakeFromLoadQueue::ReattachUnlistedComponents()
{
    const TypeRecord* componentType = TypeOf<Component>();
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
    {
        if (bucket == kGameObjectBucket || bucket == kGameManagerBucket)
            continue;
        const size_t count = m_Buckets[bucket].size();
        for (size_t i = 0; i < count && i < m_Buckets[bucket].size(); ++i)
            if (Object* object = ResolveItem(m_Buckets[bucket][i]))
                if (object->IsDerivedFrom(*componentType))
                    static_cast<Component*>(object)->ReattachToUnlistingOwner();
    }
}

void AwakeFromLoadQueue::SortByInstanceID(int bucket)
{
    dynamic_array<Item>& items = m_Buckets[bucket];
    // Ids are unique, so any sort gives the one ascending order; a large scene's buckets hold
    // tens of thousands of items, where a comparison sort's log factor shows.
    if (items.size() < kRadixSortMinimumItems)
        std::sort(items.begin(), items.end(), CompareInstanceIDAscending);
    else
        RadixSortByInstanceID(items);
}

void AwakeFromLoadQueue::SortByScriptExecutionOrder(int bucket)
{
    dynamic_array<Item>& items = m_Buckets[bucket];
    if (items.size() < 2)
        return;
    // Each order is asked once, not once per comparison.
    dynamic_array<ExecutionOrderKey> keys(kMemTempAlloc);
    keys.reserve(items.size());
    for (const Item& item : items)
        keys.push_back(ExecutionOrderKey{GetScriptExecutionOrder(item.instanceID, item.type), item});
    std::sort(keys.begin(), keys.end(), CompareScriptExecutionOrder);
    for (size_t i = 0; i < keys.size(); ++i)
        items[i] = keys[i].item;
}

void AwakeFromLoadQueue::AwakeAllLoaded()
{
    // Loaded links are repaired before anything walks them: an awake builds hierarchies from
    // the children lists and destruction walks the component lists.
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
        SortByInstanceID(bucket);
    {
        const uint32_t previous = SetRestrictedOperations(kRestrictSendMessage);
        // Components first, so that a game object stored without its Transform in the list
        // finds it there instead of getting a second one made.
        ReattachUnlistedComponents();
        CheckConsistencyBucket(kGameObjectBucket);
        CheckConsistencyBucket(kTransformBucket);
        // Managers are repaired before they wake and before anything reads them (a stored
        // vSyncCount far out of range would make the first frame's wait last for minutes).
        CheckConsistencyBucket(kGameManagerBucket);
        SetRestrictedOperations(previous);
    }
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
    {
        if (bucket == kGameObjectBucket)
        {
            const uint32_t previous = SetRestrictedOperations(kRestrictSendMessage);
            PersistentManagerAwakeFromLoad(bucket, kDidLoadFromDisk);
            SetRestrictedOperations(previous);
        }
        else
            PersistentManagerAwakeFromLoad(bucket, kDidLoadFromDisk);
    }
}

void AwakeFromLoadQueue::AwakeAll(AwakeFromLoadMode mode, bool checkConsistency)
{
    if (checkConsistency)
    {
        CheckConsistencyBucket(kGameObjectBucket);
        CheckConsistencyBucket(kTransformBucket);
    }
    for (int bucket = 0; bucket < kAwakeFromLoadQueueBucketCount; ++bucket)
    {
        if (bucket == kScriptBucket)
            SortByScriptExecutionOrder(bucket);
        if (checkConsistency && bucket != kGameObjectBucket && bucket != kTransformBucket)
            CheckConsistencyBucket(bucket);
        PersistentManagerAwakeFromLoad(bucket, mode);
    }
}

void AwakeFromLoadQueue::Clear()
{
    for (dynamic_array<Item>& bucket : m_Buckets)
        bucket.clear_dealloc();
}

bool AwakeFromLoadQueue::IsEmpty() const
{
    for (const dynamic_array<Item>& bucket : m_Buckets)
        if (!bucket.empty())
            return false;
    return true;
}

void CallAwakeFromLoadOutsideLoading(Object& object, AwakeFromLoadMode mode)
{
    object.AwakeFromLoad(mode);
}

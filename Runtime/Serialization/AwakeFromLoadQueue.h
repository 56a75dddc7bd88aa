#pragma once
// Objects loaded, cloned or activated together, awakened in an order that lets each kind find
// what it depends on awake already: game managers, game objects, transforms, textures,
// shaders, materials, terrain data, other assets, canvases, rigid bodies, 2D colliders, other
// components, animators, and script behaviours last. The bucket of a class is fixed when its
// object is added.
//
// The queue does not own its objects. When its turn comes, every item is found again by
// instance id (in the id map, else through the on-demand load), so an object destroyed by an
// earlier awake of the same pass is never touched through its old pointer.
//
// Filling may happen on any thread under the persistent manager's activation lock; registering
// and awakening happen on the thread that integrates the objects, normally the main thread.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Objects/BaseObject.h"

#include <cstdint>

inline constexpr int kAwakeFromLoadQueueBucketCount = 14;
inline constexpr AwakeFromLoadMode kDidLoadFromDisk = static_cast<AwakeFromLoadMode>(3);

class AwakeFromLoadQueue
{
public:
    struct Item
    {
        Object* object;
        InstanceID instanceID;
        const TypeRecord* type;
    };

    explicit AwakeFromLoadQueue(MemoryLabel label);
    AwakeFromLoadQueue(const AwakeFromLoadQueue&) = delete;
    AwakeFromLoadQueue& operator=(const AwakeFromLoadQueue&) = delete;

    // A null object is ignored.
    void Add(Object* object);
    // Every bucket gets room for at least count items.
    void Reserve(size_t count);
    // Enters every item's object into the id map, under the ObjectLock.
    void RegisterObjectInstanceIDs();

    // After loading from disk: each bucket by increasing instance id, mode 3.
    void AwakeAllLoaded();
    // After activation or cloning: insertion order, except that script behaviours go by script
    // execution order.
    void AwakeAll(AwakeFromLoadMode mode, bool checkConsistency);
    void Clear();

    void PersistentManagerAwakeFromLoad(int bucket, AwakeFromLoadMode mode);
    void CheckConsistencyBucket(int bucket);
    // Puts every queued component that its game object does not list back on that list.
    void ReattachUnlistedComponents();

    const dynamic_array<Item>& GetItems(int bucket) const { return m_Buckets[bucket]; }
    bool IsEmpty() const;

    static int DetermineQueueIndex(const TypeRecord& type);

private:
    void SortByInstanceID(int bucket);
    void SortByScriptExecutionOrder(int bucket);

    dynamic_array<Item> m_Buckets[kAwakeFromLoadQueueBucketCount];
};

// Every awake of a loaded object goes through here.
void CallAwakeFromLoadOutsideLoading(Object& object, AwakeFromLoadMode mode);

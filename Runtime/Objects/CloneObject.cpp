/*
 * Copies live objects in three stages that share one CloneIdTable. ProduceCloneSet makes empty
 * clones under the object lock and sorts the source-to-clone id pairs. DuplicateCore then streams
 * data from source to clone through a memory block list and rewrites ids with the table.
 * AwakeClonedObjects finally wakes the set, after the entry points have applied name and pose. The
 * table must be complete and sorted before the copy starts, because remapping looks ids up by
 * binary search.
 */
#include "Runtime/Objects/CloneObject.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/Transform/TransformSpace.h"
#include "Runtime/Serialization/AwakeFromLoadQueue.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"

#include <algorithm>
#include <iterator>

namespace
{
// The same value configures the write transfer and the remap transfer in DuplicateCore. The read
// flags repeat kSkipOwnerReferences so that the reader expects the layout the writer produced.
constexpr uint32_t kCloneWriteFlags = kSkipOwnerReferences;
constexpr uint32_t kCloneReadFlags = 0x10000000u | kSkipOwnerReferences;
// With 8-byte pointers this holds 250 entries, with int32_t 500; one entry more moves the array to
// the heap.
constexpr size_t kStackIndexMapBytes = 2000;

// Index maps of small subtrees stay on the stack; larger ones go to TempAlloc.
template <typename T>
class TempIndexArray
{
public:
    // Neither storage is cleared, so an entry is garbage until it is written.
    // CloneTransformSubtree reads back just the entries its first loop has filled.
    explicit TempIndexArray(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count * sizeof(T) <= kStackIndexMapBytes)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    // m_Data may point into this object's own m_Stack, so a member-wise copy would point into the
    // other object's storage.
    TempIndexArray(const TempIndexArray&) = delete;
    TempIndexArray& operator=(const TempIndexArray&) = delete;

    // False when the heap branch got no memory; the stack branch always yields a pointer.
    bool IsValid() const { return m_Data != nullptr; }
    T* data() { return m_Data; }
    T& operator[](size_t i) { return m_Data[i]; }

private:
    T m_Stack[kStackIndexMapBytes / sizeof(T)];
    dynamic_array<T> m_Heap;
    T* m_Data = nullptr;
};

// Produced under the ObjectLock taken by ProduceCloneSet, so the id is assigned without it.
Object* ProduceCloneOf(const Object& source)
{
    // Gives back a registered but empty object; apart from a MonoBehaviour's script, its data
    // arrives later in DuplicateCore. Null means that nothing was produced, and callers then add
    // no pair to the table.
    const TypeRecord* type = source.GetTypeRecord();
    if (type == nullptr)
        return nullptr;
    Object* clone = Object::Produce(GetTypeRegistry()->FindTypeByPersistentID(type->persistentTypeID), 0,
                                    kMemBaseObject, ObjectCreationMode::RegisterUnlocked);
    // The script is handed over now, before DuplicateCore streams any fields into the clone. Both
    // sides are tested because both are downcast.
    if (clone != nullptr && clone->IsDerivedFrom(*TypeOf<MonoBehaviour>()) &&
        source.IsDerivedFrom(*TypeOf<MonoBehaviour>()))
        static_cast<const MonoBehaviour&>(source).TransferScriptToClone(*static_cast<MonoBehaviour*>(clone));
    return clone;
}

// When production fails the table stays empty, so DuplicateCore finds no pair for the source and
// answers null.
void CloneSingleObjectShell(Object& source, CloneIdTable& table)
{
    if (Object* clone = ProduceCloneOf(source))
        table.Add(source.GetInstanceID(), clone->GetInstanceID());
}

// Game objects are skipped by the stream copy, so their own properties are copied here directly.
// Expects the ObjectLock to be held, as Produce runs in RegisterUnlocked mode.
GameObject* CloneGameObjectShell(const GameObject& source, CloneIdTable& table)
{
    Object* produced =
        Object::Produce(TypeOf<GameObject>(), 0, kMemBaseObject, ObjectCreationMode::RegisterUnlocked);
    if (produced == nullptr)
        return nullptr;
    GameObject& clone = *static_cast<GameObject*>(produced);
    table.Add(source.GetInstanceID(), clone.GetInstanceID());
    source.CopyPropertiesForClone(clone);

    const dynamic_array<ComponentPair>& sourcePairs = source.GetComponentContainer();
    dynamic_array<ComponentPair>& clonePairs = clone.GetComponentContainerInternal();
    clonePairs.reserve(sourcePairs.size());
    for (const ComponentPair& pair : sourcePairs)
    {
        // An empty slot or a component that cannot be produced is left out, so the clone may hold
        // fewer components than the source; the remaining ones keep their order.
        Object* component = pair.component != nullptr ? ProduceCloneOf(*pair.component) : nullptr;
        if (component == nullptr)
            continue;
        Component& cloneComponent = *static_cast<Component*>(component);
        clonePairs.push_back(ComponentPair{pair.typeIndex, &cloneComponent});
        // The back link is set by hand since the transfers run with kSkipOwnerReferences.
        cloneComponent.SetGameObjectInternal(&clone);
        table.Add(pair.component->GetInstanceID(), cloneComponent.GetInstanceID());
    }
    return &clone;
}

// Creates the hierarchy on first use; the result can still be null, which the caller tests.
TransformHierarchy* HierarchyOf(Transform& t)
{
    if (t.GetTransformAccess().hierarchy == nullptr)
        EnsureHierarchy(&t);
    return t.GetTransformAccess().hierarchy;
}

// Copies the transform block first, then makes a game object for each copied slot, and joins the
// result to the parent last. The early exits for a missing hierarchy, game object or room come
// before any clone exists, so they leave the table empty.
void CloneTransformSubtree(Transform& root, Transform* parent, CloneIdTable& table)
{
    if (HierarchyOf(root) == nullptr || (parent != nullptr && HierarchyOf(*parent) == nullptr))
        return;
    const TransformAccess rootAccess = root.GetTransformAccess();
    // The count includes the root itself: a leaf gives 1, a root with two leaf children gives 3.
    const uint32_t n = rootAccess.hierarchy->deepChildCounts[rootAccess.index];
    // Every member needs a game object to be copied with; check before anything is made.
    int32_t member = rootAccess.index;
    // Follows the depth-first chain from the root for n steps. The -1 test has to come first,
    // since member is used as an index right after it.
    for (uint32_t k = 0; k < n; ++k, member = rootAccess.hierarchy->nextIndices[member])
        if (member == -1 || rootAccess.hierarchy->transforms[member]->GetGameObjectPtr() == nullptr)
            return;
    const uint32_t hasChanged = GetHasChangedSystemBit();

    TransformHierarchy* destination = nullptr;
    // These defaults fit a new block, where the copied root sits at index 0. `last` and `after`
    // matter only when there is a parent to link to.
    int32_t first = 0;
    int32_t last = static_cast<int32_t>(n) - 1;
    int32_t after = -1;
    if (parent != nullptr)
    {
        // May reallocate the source's block too when both share it: read the source after this.
        EnsureHierarchyCapacity(parent, n);
        destination = parent->GetTransformAccess().hierarchy;
        // The root's deep count is the number of used slots. With capacity 8, 6 in use and n = 3,
        // just 2 are free and nothing is cloned.
        if (destination->capacity - destination->deepChildCounts[0] < n)
            return;
        // Taken before the new nodes are linked, so it names the parent's old last descendant,
        // behind which the copied chain is inserted.
        after = parent->GetLastDescendantIndex();
        const TransformAccess source = root.GetTransformAccess();
        TransformHierarchy::CopySubtreeToFreeIndices(*source.hierarchy, source.index, *destination, first,
                                                     last, hasChanged, true);
    }
    else
    {
        destination = AllocateTransformHierarchy(n);
        if (destination == nullptr)
            return;
        const TransformAccess source = root.GetTransformAccess();
        TransformHierarchy::CopySubtreeToNewHierarchy(*source.hierarchy, source.index, *destination,
                                                      hasChanged, true);
    }
    const TransformHierarchy& sourceHierarchy = *root.GetTransformAccess().hierarchy;

    // Indexed by new index, and by source index.
    TempIndexArray<Transform*> sources(destination->capacity);
    // Sized by capacity and not by n, because a subtree's indices may be scattered: three nodes
    // can sit at 5, 9 and 40.
    TempIndexArray<int32_t> map(sourceHierarchy.capacity);
    if (!sources.IsValid() || !map.IsValid())
        return;
    int32_t i = first;
    for (uint32_t k = 0; k < n; ++k, i = destination->nextIndices[i])
    {
        // The block copy brought over the source's Transform pointers. Each is saved in `sources`
        // before the slot is overwritten with the clone's transform, as the second loop still
        // needs it.
        Transform* sourceTransform = destination->transforms[i];
        sources[i] = sourceTransform;
        map[sourceTransform->GetTransformAccess().index] = i;
        GameObject* cloneGO = CloneGameObjectShell(sourceTransform->GetGameObject(), table);
        // The query runs on the clone's component list and also finds a type derived from
        // Transform, such as RectTransform.
        Component* cloneTransform =
            cloneGO != nullptr ? cloneGO->QueryComponentByType(*TypeOf<Transform>()) : nullptr;
        destination->transforms[i] = static_cast<Transform*>(cloneTransform);
    }

    i = first;
    for (uint32_t k = 0; k < n; ++k, i = destination->nextIndices[i])
    {
        // The copied root takes the index of the new parent, or -1 without one. Any other node
        // goes from its source index to the source parent's index and through `map` to the new
        // one: if the source parent at 9 was copied to 2, the child gets 2.
        if (k == 0)
            destination->parentIndices[i] = parent != nullptr ? parent->GetTransformAccess().index : -1;
        else
            destination->parentIndices[i] =
                map[sourceHierarchy.parentIndices[sources[i]->GetTransformAccess().index]];
    }

    // Needs the clone transforms and parent indices filled in above, and runs while the new chain
    // is still separate from the parent's.
    Transform::RebuildLinksFromHierarchy(*destination, sources.data(), map.data(), first);

    if (parent != nullptr)
    {
        // Child list, depth-first chain and deep counts describe the same tree and must change
        // together. Appending the child at the end of the list matches linking its chain behind
        // the last descendant. A parent whose count was 4 has 7 after gaining a subtree of 3.
        parent->GetChildrenInternal().push_back(destination->transforms[first]);
        destination->LinkChainAfter(after, first, last);
        destination->AddToDeepChildCounts(parent->GetTransformAccess().index, static_cast<int>(n));
    }
}

// The suffix is added without looking for an existing one, so a clone of "Door(Clone)" is named
// "Door(Clone)(Clone)".
void Rename(Object& clone)
{
    core::string name(clone.GetName());
    name += "(Clone)";
    clone.SetName(name.c_str());
}

Transform* TransformOf(Object* object)
{
    return static_cast<Transform*>(GetTransformOfObject(object));
}

// A null parent is accepted, so the entry points can pass theirs on untested.
void SendChildrenChanged(Transform* parent)
{
    if (parent == nullptr)
        return;
    MessageData data;
    if (GameObject* go = parent->GetGameObjectPtr())
        go->SendMessageAny(kOnTransformChildrenChanged, data);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Table, remapper, block writer

CloneIdTable::CloneIdTable() : m_Pairs(kMemTempAlloc)
{
    m_Pairs.reserve(kReservedPairs);
}

// Find depends on this order; a pair added later may be missed until the table is sorted again.
void CloneIdTable::Sort()
{
    std::sort(m_Pairs.begin(), m_Pairs.end(),
              [](const CloneIdPair& a, const CloneIdPair& b) { return a.source < b.source; });
}

const CloneIdPair* CloneIdTable::Find(InstanceID source) const
{
    const CloneIdPair* it =
        std::lower_bound(m_Pairs.begin(), m_Pairs.end(), source,
                         [](const CloneIdPair& pair, InstanceID id) { return pair.source < id; });
    // lower_bound stops at the first source that is not smaller, hence the equality test: with
    // sources 10, 20 and 30, looking for 25 stops at 30 and must yield null.
    return it != m_Pairs.end() && it->source == source ? it : nullptr;
}

InstanceID CloneIdRemapFunctor::RemapInstanceID(InstanceID oldID, uint32_t)
{
    const CloneIdPair* pair = m_Table.Find(oldID);
    return pair != nullptr ? pair->clone : oldID;
}

BlockMemoryCacheWriter::BlockMemoryCacheWriter() : m_Blocks(kMemTempAlloc)
{
    // Room for 256 block pointers, so the list itself need not grow until an object exceeds 256 *
    // 256 = 65536 bytes.
    m_Blocks.reserve(kInitialBlockListCapacity);
}

BlockMemoryCacheWriter::~BlockMemoryCacheWriter()
{
    ResizeBlockList(0);
}

// Shrinking frees blocks from the end. When an allocation fails, the blocks added so far stay in
// the list and are freed with the rest.
bool BlockMemoryCacheWriter::ResizeBlockList(size_t count)
{
    while (m_Blocks.size() > count)
    {
        FreeWithLabel(m_Blocks.back(), kMemTempAlloc);
        m_Blocks.pop_back();
    }
    while (m_Blocks.size() < count)
    {
        void* block = AllocateWithLabel(kBlockSize, kMemTempAlloc, 16, __FILE__, __LINE__);
        if (block == nullptr)
            return false;
        m_Blocks.push_back(static_cast<uint8_t*>(block));
    }
    return true;
}

bool BlockMemoryCacheWriter::CompleteWriting(size_t size)
{
    m_Size = size;
    // 600 bytes keep 3 blocks, and so do 512; size 0 keeps 1. Surplus blocks of a larger object
    // before this one are released here.
    ResizeBlockList(size / kBlockSize + 1);
    return true;
}

void BlockMemoryCacheWriter::LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end)
{
    // Growing may move the list of pointers but not the blocks, so ranges handed out earlier stay
    // valid until a shrink frees their block.
    if (block >= m_Blocks.size() && !ResizeBlockList(block + 1))
    {
        *begin = *end = nullptr;
        return;
    }
    *begin = m_Blocks[block];
    *end = *begin + kBlockSize;
    // Counts only ranges that were really handed out; the failure path above returns before it.
    ++m_LockCount;
}

void BlockMemoryCacheWriter::UnlockCacheBlock(size_t)
{
    --m_LockCount;
}

// ---------------------------------------------------------------------------------------------
// Producing, copying and awaking a clone set

void ProduceCloneSet(Object& source, Transform* parent, CloneIdTable& table)
{
    table.Reserve(CloneIdTable::kReservedPairs);
    GameObject* root = nullptr;
    // A component stands for its whole game object. One without a game object leaves root null and
    // is copied alone, and in that case `parent` has no effect.
    if (source.IsDerivedFrom(*TypeOf<GameObject>()))
        root = static_cast<GameObject*>(&source);
    else if (source.IsDerivedFrom(*TypeOf<Component>()))
        root = static_cast<Component&>(source).GetGameObjectPtr();

    {
        // Held over the whole production because the clones are registered in RegisterUnlocked
        // mode, which takes no lock itself.
        Mutex::AutoLock lock(GetObjectLock());
        Transform* rootTransform =
            root != nullptr ? static_cast<Transform*>(root->QueryComponentByType(*TypeOf<Transform>()))
                            : nullptr;
        if (rootTransform != nullptr)
            CloneTransformSubtree(*rootTransform, parent, table);
        else if (root != nullptr)
            // A game object without a transform has no subtree: it is copied with its components.
            CloneGameObjectShell(*root, table);
        else
            CloneSingleObjectShell(source, table);
    }
    table.Sort();
}

Object* DuplicateCore(Transform* parent, Object& source, CloneIdTable& table)
{
    // All clones exist before any data moves, so a reference to an object whose turn comes later
    // in the loop can already be remapped.
    ProduceCloneSet(source, parent, table);

    BlockMemoryCacheWriter writer;
    CloneIdRemapFunctor functor(table);
    RemapTransfer remap(kCloneWriteFlags, true);
    remap.SetFunctor(&functor);

    for (const CloneIdPair& pair : table)
    {
        Object* original = InstanceIDToObject(pair.source);
        if (original == nullptr)
            continue;
        const TypeRecord* type = original->GetTypeRecord();
        // These are exact type tests. GameObject and plain Transform data was copied during
        // production, while a RectTransform is a different record and still goes through the
        // stream.
        if (type == TypeOf<GameObject>() || type == TypeOf<Transform>())
            continue;
        Object* clone = InstanceIDToObject(pair.clone);
        if (clone == nullptr)
            continue;

        StreamWriteTransfer write(kCloneWriteFlags);
        write.SetupWrite(writer);
        original->VirtualTransfer(write);
        write.CompleteWriting();

        // The reader takes the block list and size as they are now, so it is built after writing
        // has completed, and anew for every object.
        BlockListCacheReader reader(writer.GetBlocks(), writer.GetBlockCount(), writer.GetSize(),
                                    BlockMemoryCacheWriter::kBlockSize);
        StreamReadTransfer read(kCloneReadFlags, clone->GetMemoryLabel());
        read.SetupRead(reader, 0, writer.GetSize());
        clone->VirtualTransfer(read);

        // The data just read still holds the source's references. With a pair 120 to -48, a
        // reference to 120 becomes -48, while 900, which is not in the table, stays 900.
        clone->VirtualTransfer(remap);
    }

    // For a component this finds that component's clone, not the clone of its game object or of
    // the subtree's root.
    const CloneIdPair* own = table.Find(source.GetInstanceID());
    return own != nullptr ? InstanceIDToObject(own->clone) : nullptr;
}

// Wakes the set in one batch after every clone has been queued. Callers run it last, once names
// and poses are final, so that awake code meets finished objects.
void AwakeClonedObjects(const CloneIdTable& table)
{
    AwakeFromLoadQueue queue(kMemTempAlloc);
    queue.Reserve(table.size());
    for (const CloneIdPair& pair : table)
    {
        Object* clone = InstanceIDToObject(pair.clone);
        if (clone == nullptr)
            continue;
        clone->SetHideFlags(0);
        queue.Add(clone);
    }
    queue.AwakeAll(kDidLoadFromCode, false);
}

void CopyWorldPoseToClone(Object& source, Object& clone)
{
    Transform* from = TransformOf(&source);
    Transform* to = TransformOf(&clone);
    if (from == nullptr || to == nullptr)
        return;
    const TransformAccess a = from->GetTransformAccess();
    const TransformAccess b = to->GetTransformAccess();
    if (a.hierarchy == nullptr || b.hierarchy == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    CalculateGlobalPositionAndRotation(*a.hierarchy, a.index, position, rotation);
    // The world scale is a matrix taken relative to the world rotation computed just above, so
    // that line has to run first.
    const Matrix3x3f scale = CalculateWorldScaleMatrix(*a.hierarchy, a.index, rotation);
    const RectTransformReparentHooks* hooks = GetRectTransformReparentHooks();
    const bool isRect = hooks != nullptr && from->GetTypeRecord() == TypeOf<RectTransform>();
    RectTransformReparentState rect{};
    // The rect state is recorded from the source before the pose is written and restored on the
    // clone after it, so the restored values are the last ones applied.
    if (isRect)
        hooks->record(*from, rect);
    SetWorldPoseKeepingInHierarchy(*b.hierarchy, b.index, position, rotation, scale);
    if (isRect && to->GetTypeRecord() == TypeOf<RectTransform>())
        hooks->restore(*to, rect);
}

// Leaves the clones unawakened: the caller has to pass the same table to AwakeClonedObjects
// afterwards.
Object* DuplicateObjectPosed(Object& source, Transform* parent, const Vector3f& position,
                             const Quaternionf& rotation, CloneIdTable& table)
{
    Object* clone = DuplicateCore(parent, source, table);
    if (clone == nullptr)
        return nullptr;
    Transform* transform = TransformOf(clone);
    Rename(*clone);
    if (transform != nullptr)
    {
        // A RectTransform is awakened ahead of the rest, before its position is set. It is still
        // in the table, so AwakeClonedObjects queues it again.
        if (transform->GetTypeRecord() == TypeOf<RectTransform>())
            transform->AwakeFromLoad(kDefaultAwakeFromLoad);
        transform->SetPosition(position);
        transform->SetRotation(rotation);
    }
    return clone;
}

// ---------------------------------------------------------------------------------------------
// Entry points

Object* DuplicateObject(Object& source)
{
    CloneIdTable table;
    Object* clone = DuplicateCore(nullptr, source, table);
    if (clone != nullptr)
        Rename(*clone);
    // Runs for a null clone too; an empty table makes it do nothing.
    AwakeClonedObjects(table);
    return clone;
}

Object* DuplicateObjectUnderParent(Object& source, Transform* parent, bool keepWorldPose)
{
    CloneIdTable table;
    Object* clone = DuplicateCore(parent, source, table);
    if (clone != nullptr)
    {
        Rename(*clone);
        if (keepWorldPose)
            CopyWorldPoseToClone(source, *clone);
    }
    AwakeClonedObjects(table);
    // Sent after the awake pass, so a receiver that looks at the new child finds it awake.
    SendChildrenChanged(parent);
    return clone;
}

Object* DuplicateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation)
{
    CloneIdTable table;
    // With no parent, a source that has a transform gets a new hierarchy of its own.
    Object* clone = DuplicateObjectPosed(source, nullptr, position, rotation, table);
    AwakeClonedObjects(table);
    return clone;
}

Object* DuplicateObjectUnderParentAt(Object& source, Transform* parent, const Vector3f& position,
                                     const Quaternionf& rotation)
{
    CloneIdTable table;
    Object* clone = DuplicateObjectPosed(source, parent, position, rotation, table);
    AwakeClonedObjects(table);
    SendChildrenChanged(parent);
    return clone;
}

#pragma once
// Run-time copies of objects. A game object or a component is copied with the whole game-object
// subtree below its game object (every transform of the subtree, every game object there and
// every component of those); references inside the copied set then point at the copies and
// references to anything else stay. Any other object is copied alone. The data travels through
// the same stream transfers that load objects, and a remap pass rewrites the references.
//
// Clones are ordinary run-time objects: new (negative) instance ids, label BaseObject, hide flags
// 0, no link to their sources, whose data is only read. Nothing is logged: a class whose factory
// produces nothing cannot be cloned, and a source that produced no clone yields null.
//
// Main thread only. Just the production of the empty clones runs under the ObjectLock; copying,
// remapping and awaking run outside it.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Serialization/CacheReaderBase.h"
#include "Runtime/Serialization/RemapTransfer.h"

#include <cstddef>
#include <cstdint>

class Transform;

struct CloneIdPair
{
    InstanceID source;
    InstanceID clone;
};

// Filled while the clones are produced, then sorted by source id (ids are unique).
class CloneIdTable
{
public:
    static constexpr size_t kReservedPairs = 64;

    CloneIdTable();

    void Reserve(size_t count) { m_Pairs.reserve(count); }
    void Add(InstanceID source, InstanceID clone) { m_Pairs.push_back(CloneIdPair{source, clone}); }
    void Sort();
    // Bisection over the sorted table; null when the source is not in it.
    const CloneIdPair* Find(InstanceID source) const;

    size_t size() const { return m_Pairs.size(); }
    const CloneIdPair* begin() const { return m_Pairs.begin(); }
    const CloneIdPair* end() const { return m_Pairs.end(); }

private:
    dynamic_array<CloneIdPair> m_Pairs;
};

// The clone id for a source in the table, any other id unchanged.
class CloneIdRemapFunctor final : public IdRemapFunctor
{
public:
    explicit CloneIdRemapFunctor(const CloneIdTable& table) : m_Table(table) {}
    InstanceID RemapInstanceID(InstanceID oldID, uint32_t metaFlags) override;

private:
    const CloneIdTable& m_Table;
};

// A sink that keeps the written bytes in a growable list of 256-byte blocks (TempAlloc,
// alignment 16), so one writer serves a whole clone set and every object reuses its blocks. A
// BlockListCacheReader over GetBlocks() reads them back.
class BlockMemoryCacheWriter final : public CacheWriterBase
{
public:
    static constexpr size_t kBlockSize = 256;
    static constexpr size_t kInitialBlockListCapacity = 256;

    BlockMemoryCacheWriter();
    ~BlockMemoryCacheWriter() override;
    BlockMemoryCacheWriter(const BlockMemoryCacheWriter&) = delete;
    BlockMemoryCacheWriter& operator=(const BlockMemoryCacheWriter&) = delete;

    // Keeps exactly size / 256 + 1 blocks.
    bool CompleteWriting(size_t size) override;
    // Grows the list to block + 1 blocks when needed; an allocation failure hands out an empty
    // range.
    void LockCacheBlock(size_t block, unsigned char** begin, unsigned char** end) override;
    void UnlockCacheBlock(size_t block) override;
    size_t GetCacheSize() const override { return kBlockSize; }
    const char* GetPathName() const override { return "MemoryStream"; }

    uint8_t* const* GetBlocks() const { return m_Blocks.data(); }
    size_t GetBlockCount() const { return m_Blocks.size(); }
    // The size given to the last CompleteWriting.
    size_t GetSize() const { return m_Size; }
    int GetLockCount() const { return m_LockCount; }

private:
    bool ResizeBlockList(size_t count);

    dynamic_array<uint8_t*> m_Blocks;
    size_t m_Size = 0;
    int m_LockCount = 0;
};

// Entry points; each answers the clone of the given object (a component's clone for a
// component), or null when none was produced.
Object* DuplicateObject(Object& source);
Object* DuplicateObjectUnderParent(Object& source, Transform* parent, bool keepWorldPose);
Object* DuplicateObjectAt(Object& source, const Vector3f& position, const Quaternionf& rotation);
Object* DuplicateObjectUnderParentAt(Object& source, Transform* parent, const Vector3f& position,
                                     const Quaternionf& rotation);

// The steps the entry points are made of, for callers that finish a clone set themselves (the
// legacy networking awakes after its own work).
Object* DuplicateCore(Transform* parent, Object& source, CloneIdTable& table);
Object* DuplicateObjectPosed(Object& source, Transform* parent, const Vector3f& position,
                             const Quaternionf& rotation, CloneIdTable& table);
void ProduceCloneSet(Object& source, Transform* parent, CloneIdTable& table);
void AwakeClonedObjects(const CloneIdTable& table);
void CopyWorldPoseToClone(Object& source, Object& clone);

// The managed calls of "NimboEngine.Object" that clone. Each raises the null-reference exception
// when the parent (tested first) or the data has no native object, and answers the clone's
// wrapper.
namespace CloneObjectBindings
{
ScriptingObjectPtr Internal_CloneSingle(ScriptingObjectPtr data);
ScriptingObjectPtr Internal_CloneSingleWithParent(ScriptingObjectPtr data, ScriptingObjectPtr parent,
                                                  bool worldPositionStays);
ScriptingObjectPtr INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f& position,
                                                            const Quaternionf& rotation);
ScriptingObjectPtr INTERNAL_CALL_Internal_InstantiateSingleWithParent(ScriptingObjectPtr data,
                                                                      ScriptingObjectPtr parent,
                                                                      const Vector3f& position,
                                                                      const Quaternionf& rotation);
} // namespace CloneObjectBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(CloneObject);

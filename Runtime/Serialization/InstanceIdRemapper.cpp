/*
 * Hands out instance ids for object keys and translates them back, by arithmetic for the one
 * preallocated file range and through a pair of mirrored maps for everything else. Lookups in both
 * directions try the range first. Each mapped key has one entry in either map, so code that adds
 * or removes an entry must change both. m_HighestID is shared by single ids and ranges and only
 * grows, which keeps their numbers apart.
 */
#include "Runtime/Serialization/InstanceIdRemapper.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/BaseObject.h"

#include <limits>

namespace
{
// The same index that GetOrCreateInstanceID answers with 0, so an unset range never matches a key.
constexpr int32_t kNoPreallocatedFile = -1;
constexpr InstanceID kLargestInstanceID = std::numeric_limits<InstanceID>::max();
} // namespace

// Both map allocators keep a pointer to m_Pool, which is declared before the maps and so is built
// before them and destroyed after them. A highest id of 0 makes 2 the first id given out.
InstanceIdRemapper::InstanceIdRemapper()
    : m_Pool(kRemapperPoolElementSize, kRemapperPoolBubbleSize, kMemPoolAlloc, 16, "Remapper pool"),
      m_KeyToID(std::less<PackedKey>(), KeyToIDMap::allocator_type(&m_Pool)),
      m_IDToKey(std::less<InstanceID>(), IDToKeyMap::allocator_type(&m_Pool)), m_HighestID(0),
      m_PreallocatedFirstID(0), m_PreallocatedLastID(0), m_PreallocatedFileIndex(kNoPreallocatedFile),
      m_PreallocatedLargestLocalIdentifier(-1)
{
}

InstanceIdRemapper::~InstanceIdRemapper()
{
    // The nodes go back to the pool before the pool releases its bubbles.
    m_KeyToID.clear();
    m_IDToKey.clear();
}

InstanceID InstanceIdRemapper::GetOrCreateInstanceID(const SerializedObjectKey& key)
{
    if (key.serializedFileIndex == -1)
        return 0;
    // Only identifiers inside the reserved range have range ids; any other identifier of that
    // file would otherwise land on an id that belongs to another key.
    if (key.serializedFileIndex == m_PreallocatedFileIndex && key.localIdentifier >= 0 &&
        key.localIdentifier <= m_PreallocatedLargestLocalIdentifier)
        return m_PreallocatedFirstID + 2 * static_cast<InstanceID>(key.localIdentifier);

    const PackedKey packed = PackedKey::From(key.serializedFileIndex, key.localIdentifier);
    // A whole file's keys are usually mentioned in increasing order, each past the last key
    // mapped so far: such a key is new and goes at the end without a walk down the tree.
    const bool pastLastKey = m_KeyToID.empty() || m_KeyToID.rbegin()->first < packed;
    // A key above the last one cannot be in the map yet, so the search is needed only for the
    // others.
    if (!pastLastKey)
    {
        auto found = m_KeyToID.find(packed);
        if (found != m_KeyToID.end())
            return found->second;
    }

    // Subtracting on the right keeps the test itself from overflowing. With m_HighestID at
    // 2147483644 it still lets 2147483646 out, the largest even id; after that every new key is
    // refused.
    if (m_HighestID > kLargestInstanceID - 2)
    {
        ErrorString("No instance id is left for objects of serialized files.");
        return 0;
    }
    const InstanceID id = m_HighestID + 2;
    try
    {
        auto inserted = pastLastKey ? m_KeyToID.emplace_hint(m_KeyToID.end(), packed, id)
                                    : m_KeyToID.emplace(packed, id).first;
        // If the second map cannot get its node, the entry just made in the first is taken out
        // again, so that no key has an id that does not map back.
        try
        {
            // New ids only grow, so each one is the id map's last.
            m_IDToKey.emplace_hint(m_IDToKey.end(), id, packed);
        }
        catch (const std::bad_alloc&)
        {
            m_KeyToID.erase(inserted);
            throw;
        }
    }
    catch (const std::bad_alloc&)
    {
        // The pool has reported the exhausted memory.
        return 0;
    }
    // Moved forward only once both entries exist, so a failed request uses up no id.
    m_HighestID = id;
    return id;
}

bool InstanceIdRemapper::InPreallocatedRange(InstanceID id) const
{
    // The file index has to be tested too: a cleared range has both bounds at 0 and would
    // otherwise claim id 0.
    return m_PreallocatedFileIndex != kNoPreallocatedFile && id >= m_PreallocatedFirstID &&
           id <= m_PreallocatedLastID;
}

bool InstanceIdRemapper::InstanceIDToSerializedObjectKey(InstanceID id, SerializedObjectKey& key) const
{
    if (InPreallocatedRange(id))
    {
        key.serializedFileIndex = m_PreallocatedFileIndex;
        // Reverses the range formula: with a first id of 100, id 106 gives (106 - 100) / 2 = 3.
        key.localIdentifier = (id - m_PreallocatedFirstID) / 2;
        return true;
    }
    auto found = m_IDToKey.find(id);
    if (found == m_IDToKey.end())
    {
        key.serializedFileIndex = -1;
        key.localIdentifier = 0;
        return false;
    }
    key.serializedFileIndex = found->second.serializedFileIndex;
    key.localIdentifier = found->second.LocalIdentifier();
    return true;
}

// Ids of the preallocated range have no map entry, so removing one changes nothing.
void InstanceIdRemapper::RemoveInstanceID(InstanceID id)
{
    auto found = m_IDToKey.find(id);
    if (found == m_IDToKey.end())
        return;
    // The key is read from the id map's node, so that node must be erased second.
    m_KeyToID.erase(found->second);
    m_IDToKey.erase(found);
}

void InstanceIdRemapper::RemoveCompleteFile(int32_t serializedFileIndex,
                                            dynamic_array<InstanceID>& removedIDs)
{
    // Keys sort by file index and then by signed local identifier, so the smallest and largest
    // 64-bit identifiers enclose all keys of one file.
    const auto first =
        m_KeyToID.lower_bound(PackedKey::From(serializedFileIndex, std::numeric_limits<int64_t>::min()));
    const auto last =
        m_KeyToID.upper_bound(PackedKey::From(serializedFileIndex, std::numeric_limits<int64_t>::max()));
    for (auto i = first; i != last; ++i)
    {
        if (i->first.serializedFileIndex != serializedFileIndex)
            ErrorString("i->first.serializedFileIndex != serializedFileIndex");
        // Only the id map shrinks inside the loop; the key map is being iterated and loses the
        // whole span afterwards.
        m_IDToKey.erase(i->second);
        removedIDs.push_back(i->second);
    }
    m_KeyToID.erase(first, last);
}

// Walks map entries only, so objects known just through the preallocated range are not found. An
// id without a live object is skipped.
void InstanceIdRemapper::GetLoadedObjectsOfFile(int32_t serializedFileIndex, std::set<Object*>& objects) const
{
    auto i = m_KeyToID.lower_bound(PackedKey::From(serializedFileIndex, std::numeric_limits<int64_t>::min()));
    for (; i != m_KeyToID.end() && i->first.serializedFileIndex == serializedFileIndex; ++i)
        if (Object* object = Object::IDToPointer(i->second))
            objects.insert(object);
}

// Holds one range at a time: a successful call replaces the previous range, whose ids then no
// longer map back.
bool InstanceIdRemapper::PreallocateRange(int64_t largestLocalIdentifier, int32_t serializedFileIndex,
                                          InstanceID& firstID, InstanceID& lastID)
{
    const int64_t first = static_cast<int64_t>(m_HighestID) + 2;
    const int64_t last = first + 2 * largestLocalIdentifier;
    if (largestLocalIdentifier < 0 || largestLocalIdentifier > kLargestInstanceID ||
        last > kLargestInstanceID)
    {
        ErrorString("The instance ids of a whole serialized file cannot be reserved: its local identifiers "
                    "are too large.");
        firstID = 0;
        lastID = 0;
        return false;
    }
    m_PreallocatedFirstID = static_cast<InstanceID>(first);
    m_PreallocatedLastID = static_cast<InstanceID>(last);
    m_PreallocatedFileIndex = serializedFileIndex;
    m_PreallocatedLargestLocalIdentifier = largestLocalIdentifier;
    // Ids handed out later start after the range, for example at 122 when the range ends at 120.
    m_HighestID = m_PreallocatedLastID;
    firstID = m_PreallocatedFirstID;
    lastID = m_PreallocatedLastID;
    return true;
}

// m_HighestID stays where it is, so the numbers of the dropped range are not given to other keys.
void InstanceIdRemapper::ClearPreallocatedRange()
{
    m_PreallocatedFirstID = 0;
    m_PreallocatedLastID = 0;
    m_PreallocatedFileIndex = kNoPreallocatedFile;
    m_PreallocatedLargestLocalIdentifier = -1;
}

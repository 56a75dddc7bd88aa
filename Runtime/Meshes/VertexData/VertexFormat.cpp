/*
 * Interns vertex channel layouts as shared formats and caches the device declarations built from
 * them. A request reaches one format per 32-byte layout through the engine-wide cache; that format
 * narrows the requested mask, searches its sorted table and, on a miss, asks the device hook for a
 * declaration and inserts it. One mutex guards the creation of the cache, a second its map, and a
 * spin lock each format's table. Dropping the declarations takes the three in that order, while a
 * declaration lookup takes only the last.
 */
#include "Runtime/Meshes/VertexData/VertexFormat.h"

#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Meshes/VertexData/VertexData.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

namespace
{
constexpr uint32_t kDefaultStreamKind1Channels = (1u << kShaderChannelNormal) | (1u << kShaderChannelTangent);

uint32_t RequiredChannels()
{
    const VertexFormatDeviceHooks& hooks = GetVertexFormatDeviceHooks();
    return hooks.requiredChannels != nullptr ? hooks.requiredChannels() : 0;
}

// Sorts by additional ID first, then by mask, so (0, 7) comes before (1, 3). The binary search and
// the insertion point both depend on this order.
bool EntryBefore(uint32_t aID, uint32_t aMask, uint32_t bID, uint32_t bMask)
{
    return aID != bID ? aID < bID : aMask < bMask;
}
} // namespace

VertexFormatDeviceHooks& GetVertexFormatDeviceHooks()
{
    static constinit VertexFormatDeviceHooks hooks{};
    return hooks;
}

VertexFormat::VertexFormat(const ChannelInfo (&channels)[kShaderChannelCount], uint32_t id, bool useMainDevice)
    : m_ID(id), m_UseMainDevice(useMainDevice)
{
    for (int i = 0; i < kShaderChannelCount; ++i)
    {
        m_Channels[i] = channels[i];
        if (channels[i].dimension != 0)
            m_AvailableChannels |= 1u << i;
    }
}

int VertexFormat::GetStreamCount() const
{
    int streams = 0;
    for (const ChannelInfo& channel : m_Channels)
        if (channel.dimension != 0)
            streams = std::max(streams, int(channel.stream));
    return streams + 1;
}

size_t VertexFormat::GetDeclarationCount() const
{
    // Only tests ask, with no writer running.
    return m_Declarations.size();
}

VertexDeclaration* VertexFormat::GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* additional) const
{
    // The additional format's channels count as present too: a draw binds its streams, and dropping
    // them here would leave those channels unbound.
    const uint32_t present = m_AvailableChannels | (additional != nullptr ? additional->m_AvailableChannels : 0);
    // Absent channels that nobody requires are dropped, so requests differing only in those share
    // one entry. Texture coordinate bits stay even when absent, because CreateVertexDeclaration
    // can substitute a lower set for them.
    const uint32_t mask = requestedChannels & (RequiredChannels() | present | kShaderChannelTexCoordMask);
    // 0 stands for no additional layout; the cache numbers its formats from 1, so they never share
    // that key.
    const uint32_t additionalID = additional != nullptr ? additional->m_ID : 0;
    const auto lowerBound = [&]
    {
        return std::lower_bound(m_Declarations.begin(), m_Declarations.end(), 0, [&](const Entry& e, int)
                                { return EntryBefore(e.additionalID, e.channelMask, additionalID, mask); });
    };

    // Enter as a reader: any count of readers, never beside the writer.
    int32_t expected = 0;
    // A failed exchange loads the current value into expected, so after losing to another reader
    // the loop retries with the new count. Only the writer mark must be reset to 0, or the next
    // try would count up from -15.
    while (!m_Lock.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
        if (expected == kWriterMark)
        {
            CpuPause();
            expected = 0;
        }
    auto found = lowerBound();
    if (found != m_Declarations.end() && found->additionalID == additionalID && found->channelMask == mask)
    {
        // Copied out before leaving: once the count drops, a writer may insert and move the
        // entries.
        VertexDeclaration* declaration = found->declaration;
        m_Lock.fetch_sub(1, std::memory_order_release);
        return declaration;
    }
    m_Lock.fetch_sub(1, std::memory_order_release);

    // Built with the lock released, so a slow device call holds up no reader. Two threads missing
    // on the same key may therefore both get here.
    VertexDeclaration* declaration = CreateVertexDeclaration(mask, additional);
    expected = 0;
    // The exchange succeeds only from 0, which means that every reader has left.
    while (!m_Lock.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
    {
        CpuPause();
        expected = 0;
    }
    // A racing thread may have inserted the key meanwhile: the table keeps the first one.
    found = lowerBound();
    // The search is repeated because another insertion may have invalidated the earlier iterator.
    // Inserting at the lower bound keeps the table sorted.
    if (found == m_Declarations.end() || found->additionalID != additionalID || found->channelMask != mask)
        m_Declarations.insert(found, Entry{mask, additionalID, declaration});
    // A release store, so readers that enter next see the inserted entry.
    m_Lock.store(0, std::memory_order_release);
    return declaration;
}

void VertexFormat::ForgetDeclarations() const
{
    int32_t expected = 0;
    while (!m_Lock.compare_exchange_weak(expected, kWriterMark, std::memory_order_acquire, std::memory_order_relaxed))
    {
        CpuPause();
        expected = 0;
    }
    // Only the table's pointers go; nothing is released through them here.
    m_Declarations.clear();
    m_Lock.store(0, std::memory_order_release);
}

VertexDeclaration* VertexFormat::CreateVertexDeclaration(uint32_t channelMask, const VertexFormat* additional) const
{
    // Own streams keep their numbers and the additional ones follow. With own streams 0 and 1,
    // additional stream 0 becomes 2, and the next free stream is 3.
    int nextStream = GetStreamCount();
    ChannelInfo additionalChannels[kShaderChannelCount] = {};
    if (additional != nullptr)
    {
        for (int i = 0; i < kShaderChannelCount; ++i)
        {
            additionalChannels[i] = additional->m_Channels[i];
            if (additionalChannels[i].dimension != 0)
                additionalChannels[i].stream = uint8_t(additionalChannels[i].stream + nextStream);
        }
        nextStream += additional->GetStreamCount();
    }

    const uint32_t required = RequiredChannels();
    ChannelInfo result[kShaderChannelCount] = {};
    const ChannelInfo* lastTexCoord = nullptr;
    // -1 marks a default stream not yet needed; numbers are given out on first use, so an unused
    // kind leaves no gap.
    int defaultStream[2] = {-1, -1};
    // Stops after the highest requested bit. Going upwards is what makes lastTexCoord the nearest
    // lower set.
    for (int i = 0; i < kShaderChannelCount && (1u << i) <= channelMask; ++i)
    {
        const uint32_t bit = 1u << i;
        // Where both layouts have a channel, the additional one wins.
        const ChannelInfo* candidate = &m_Channels[i];
        if (additionalChannels[i].dimension != 0)
            candidate = &additionalChannels[i];
        const bool present = candidate->dimension != 0;
        const bool texCoord = (bit & kShaderChannelTexCoordMask) != 0;
        // Noted before the mask test, so a set that was not requested can still stand in: a
        // request for set 1 alone reads set 0 if only that exists.
        if (texCoord && present)
            lastTexCoord = candidate;
        if ((channelMask & bit) == 0)
            continue;
        if (present)
            result[i] = *candidate;
        else if (texCoord && lastTexCoord != nullptr)
            result[i] = *lastTexCoord; // a missing UV set reads the nearest lower one
        else if ((required & bit) != 0)
        {
            // Normal and tangent share one default stream, all other channels the second. Each
            // record is four one-byte components, so offsets 0 and 4 do not overlap.
            const int kind = (bit & kDefaultStreamKind1Channels) != 0 ? 1 : 0;
            if (defaultStream[kind] < 0)
                defaultStream[kind] = nextStream++;
            const bool offsetZero = i == kShaderChannelNormal || i == kShaderChannelColor;
            result[i] = {uint8_t(defaultStream[kind]), uint8_t(offsetZero ? 0 : 4), kChannelFormatColor, 4};
        }
    }

    const VertexFormatDeviceHooks& hooks = GetVertexFormatDeviceHooks();
    return hooks.getVertexDeclaration != nullptr ? hooks.getVertexDeclaration(result, m_UseMainDevice) : nullptr;
}

struct VertexFormatCache::State
{
    struct LayoutLess
    {
        bool operator()(const std::array<uint8_t, 32>& a, const std::array<uint8_t, 32>& b) const
        {
            return std::memcmp(a.data(), b.data(), a.size()) < 0;
        }
    };
    Mutex mutex;
    // Nodes never move, so the formats' addresses stay valid.
    std::map<std::array<uint8_t, 32>, VertexFormat, LayoutLess> formats;
    uint32_t counter = 0;
};
// Find copies 32 bytes out of the layout, so another record size would cut the key short or read
// past the array.
static_assert(sizeof(ChannelInfo) * kShaderChannelCount == 32, "a layout key is the 32 bytes of its records");

VertexFormatCache::VertexFormatCache() : m_State(NIMBO_NEW(State, kMemGeometry)) {}

VertexFormatCache::~VertexFormatCache()
{
    NIMBO_DELETE(m_State, kMemGeometry);
}

const VertexFormat* VertexFormatCache::Find(const ChannelInfo (&layout)[kShaderChannelCount])
{
    std::array<uint8_t, 32> key;
    std::memcpy(key.data(), layout, key.size());
    // Held over both search and insertion, so two threads asking for a new layout get the same
    // format.
    Mutex::AutoLock lock(m_State->mutex);
    auto found = m_State->formats.lower_bound(key);
    if (found != m_State->formats.end() && found->first == key)
        return &found->second;
    const uint32_t id = ++m_State->counter;
    // The lower bound doubles as the insertion hint. The format is built inside its node because
    // it can be neither copied nor moved.
    auto inserted = m_State->formats.emplace_hint(found, std::piecewise_construct, std::forward_as_tuple(key),
                                                  std::forward_as_tuple(layout, id, false));
    return &inserted->second;
}

size_t VertexFormatCache::GetFormatCount() const
{
    Mutex::AutoLock lock(m_State->mutex);
    return m_State->formats.size();
}

void VertexFormatCache::ForgetDeclarations()
{
    Mutex::AutoLock lock(m_State->mutex);
    for (const auto& [layout, format] : m_State->formats)
        format.ForgetDeclarations();
}

namespace
{
RuntimeStatic<VertexFormatCache> s_VertexFormatCache(kMemGeometry, "Managers", "MeshVertexFormatManager", 0,
                                                     RuntimeStaticCreation::kOnFirstUse);

Mutex& CacheCreationMutex()
{
    // Built on first use, which the language makes thread-safe, so it exists before any caller
    // locks it.
    static Mutex mutex;
    return mutex;
}
} // namespace

VertexFormatCache& GetVertexFormatCache()
{
    // Jobs may be the first to ask.
    Mutex::AutoLock lock(CacheCreationMutex());
    return *s_VertexFormatCache.GetOrCreate();
}

void ForgetVertexFormatDeclarations()
{
    Mutex::AutoLock lock(CacheCreationMutex());
    // Get rather than GetOrCreate, so a device shutting down does not bring a cache into being.
    if (VertexFormatCache* cache = s_VertexFormatCache.Get())
        cache->ForgetDeclarations();
}

const VertexFormat* VertexFormatCache::GetVertexFormat(const ChannelInfo (&layout)[kShaderChannelCount])
{
    return GetVertexFormatCache().Find(layout);
}

const VertexFormat* GetOneStreamVertexFormat(uint32_t channelMask)
{
    // Zeroed so that bytes the layout step leaves alone are equal in every key.
    ChannelInfo layout[kShaderChannelCount] = {};
    LayoutChannelsInOneStream(channelMask, kDefaultVertexChannelFormats, layout);
    return VertexFormatCache::GetVertexFormat(layout);
}

#pragma once
// The per-device cache from a vertex channel layout to the device's declaration object, shared
// by every thread that prepares draws. Lookups read the published map without a lock; misses
// create under the mutex into the pending map, so a layout is created once. Only the device
// client publishes (MergePending at its end of frame and destruction), at points where no lookup
// runs, so a real device keeps finding its declarations under the lock until Clear.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <cstdint>
#include <cstring>
#include <map>

// Position, normal, colour, texture coordinates 0-3, tangent.
constexpr int kVertexLayoutChannelCount = kShaderChannelCount;

struct VertexChannelsLayout
{
    ChannelInfo channels[kVertexLayoutChannelCount];

    friend bool operator<(const VertexChannelsLayout& a, const VertexChannelsLayout& b)
    {
        return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) < 0;
    }
    friend bool operator==(const VertexChannelsLayout& a, const VertexChannelsLayout& b)
    {
        return std::memcmp(&a, &b, sizeof(VertexChannelsLayout)) == 0;
    }
};
static_assert(sizeof(VertexChannelsLayout) == 32, "layouts compare as 32 raw bytes");

class VertexDeclarationCache
{
public:
    VertexDeclarationCache() = default;
    VertexDeclarationCache(const VertexDeclarationCache&) = delete;
    VertexDeclarationCache& operator=(const VertexDeclarationCache&) = delete;
    // A derived device calls Clear in its own destructor, while its release still works.
    virtual ~VertexDeclarationCache() = default;

    // Any thread. Whatever the derived class creates, null included, is cached and returned.
    virtual VertexDeclaration* GetVertexDeclaration(const VertexChannelsLayout& layout);

    // Not while a lookup may run on another thread.
    void MergePending();
    void Clear();

    size_t GetPublishedCount() const { return m_Published.size(); }
    size_t GetPendingCount();

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsLayout& layout) = 0;
    virtual void ReleaseVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    using Map = std::map<VertexChannelsLayout, VertexDeclaration*>;
    Map m_Published;
    Map m_Pending;
    Mutex m_PendingMutex;
};

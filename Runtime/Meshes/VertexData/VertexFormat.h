#pragma once
// One shared VertexFormat per distinct channel layout (the 32 bytes of eight channel records),
// interned by the engine-wide VertexFormatCache, and the device vertex declarations each format
// keeps per requested channel mask and additional stream layout. A format's table only grows;
// any thread may read it under a spinning reader count, and a writer excludes readers while it
// inserts. Comparing two meshes' layouts is then a pointer comparison.
//
// This sits below the device layer, so the declarations themselves come through the device hooks
// below, which the device layer installs: until then every declaration is null (as a device
// without declaration support answers) and no channel is required.
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Meshes/VertexData/VertexChannels.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct VertexDeclaration;

// What formats ask of the graphics device.
struct VertexFormatDeviceHooks
{
    // The declaration of the calling thread's current device (the main device when mainDevice is
    // set) for the eight records; null without a device.
    VertexDeclaration* (*getVertexDeclaration)(const ChannelInfo (&channels)[kShaderChannelCount],
                                               bool mainDevice) = nullptr;
    // The channels the device always binds (GraphicsCaps::vertexChannelMask).
    uint32_t (*requiredChannels)() = nullptr;
};
VertexFormatDeviceHooks& GetVertexFormatDeviceHooks();

class VertexFormat
{
public:
    // The value of the lock while a writer inserts.
    static constexpr int32_t kWriterMark = -15;

    VertexFormat(const ChannelInfo (&channels)[kShaderChannelCount], uint32_t id = 0, bool useMainDevice = false);
    VertexFormat(const VertexFormat&) = delete;
    VertexFormat& operator=(const VertexFormat&) = delete;

    // The cached declaration of the requested channels (those the format has, the device
    // requires, or texture coordinates), with an additional stream layout or null.
    VertexDeclaration* GetVertexDeclaration(uint32_t requestedChannels, const VertexFormat* additional) const;
    // Builds the channel list of the effective mask and asks the device.
    VertexDeclaration* CreateVertexDeclaration(uint32_t channelMask, const VertexFormat* additional) const;
    // 1 + the largest stream of a present channel; 1 without channels.
    int GetStreamCount() const;

    uint32_t GetID() const { return m_ID; }
    uint32_t GetAvailableChannels() const { return m_AvailableChannels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo (&GetChannels() const)[kShaderChannelCount] { return m_Channels; }
    bool UsesMainDevice() const { return m_UseMainDevice; }
    size_t GetDeclarationCount() const;
    // Drops every cached declaration: they belong to a device that is going away, and the next
    // request asks the device current then.
    void ForgetDeclarations() const;

private:
    struct Entry
    {
        uint32_t channelMask;
        uint32_t additionalID;
        VertexDeclaration* declaration;
    };

    uint32_t m_ID;
    uint32_t m_AvailableChannels = 0;
    ChannelInfo m_Channels[kShaderChannelCount];
    mutable std::vector<Entry> m_Declarations;
    bool m_UseMainDevice;
    // On a line of its own: every reader writes it, and the read-mostly fields above should not
    // move between cores with it.
    alignas(64) mutable std::atomic<int32_t> m_Lock{0};
    [[maybe_unused]] char m_LockLinePadding[64 - sizeof(std::atomic<int32_t>)] = {};
};

// The engine-wide cache of formats, a runtime static ("Managers", "MeshVertexFormatManager").
// GetVertexFormat may be called from any thread: jobs (particles, canvas batches) ask too.
class VertexFormatCache
{
public:
    VertexFormatCache();
    ~VertexFormatCache();
    VertexFormatCache(const VertexFormatCache&) = delete;
    VertexFormatCache& operator=(const VertexFormatCache&) = delete;

    // The shared format of the layout, made on first request; never moves while the cache lives.
    const VertexFormat* Find(const ChannelInfo (&layout)[kShaderChannelCount]);
    size_t GetFormatCount() const;
    // ForgetDeclarations on every format.
    void ForgetDeclarations();

    // The engine's cache's format of the layout.
    static const VertexFormat* GetVertexFormat(const ChannelInfo (&layout)[kShaderChannelCount]);

private:
    struct State;
    State* m_State;
};
VertexFormatCache& GetVertexFormatCache();
// Called by a device that releases its vertex declarations: every shared format forgets the
// handles it cached. Does nothing while the engine-wide cache does not exist.
void ForgetVertexFormatDeclarations();

// The shared format of a channel mask laid out in one stream with the default formats.
const VertexFormat* GetOneStreamVertexFormat(uint32_t channelMask);

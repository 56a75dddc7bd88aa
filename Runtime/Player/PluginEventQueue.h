#pragma once
// The one process-wide queue through which native plug-ins and the engine exchange typed events.
// Any thread may send; events are delivered on the owner thread (the one that made the queue,
// the main thread) once per frame from the player loop, to the handlers of their id. Handlers
// are plug-in code: the interfaces below are the binary layout plug-ins build against, so the
// order of their virtual operations is fixed.
#include "Runtime/Core/Allocator/MemoryLabels.h"

#include <cstdint>
#include <map>

class LockFreeMessageRing;

struct PluginEventId
{
    uint32_t w0, w1, w2, w3;
};
// (w1, w0) as one 64-bit number first, then (w3, w2).
bool operator<(const PluginEventId& a, const PluginEventId& b);
bool operator==(const PluginEventId& a, const PluginEventId& b);

struct PluginEvent
{
    PluginEventId id;
    const void* payload;
    uint32_t size;
};

class IPluginEventHandler
{
public:
    virtual ~IPluginEventHandler() = default;
    virtual void HandleEvent(const PluginEventId& id, const void* payload) = 0;
    virtual void GetEventId(PluginEventId& id) = 0;
    // A handler that becomes the id's default handler, or null.
    virtual IPluginEventHandler* GetDefaultHandler() = 0;

    IPluginEventHandler* m_NextHandler = nullptr;
};

inline constexpr PluginEventId kPluginEventAddHandler = {0x0584b24b, 0x19d73640, 0x26d3f3c9, 0x98b9efbe};
inline constexpr PluginEventId kPluginEventRemoveHandler = {0x4f577f4a, 0x8d4a317c, 0x7566a905, 0x851d6e45};
inline constexpr uint32_t kPluginEventQueueRegistryWords[4] = {0xf5ae374d, 0x9959c347, 0x8ef49e7f, 0x9bade6fc};
inline constexpr uint32_t kPluginEventMaxPayload = 8196;
inline constexpr uint32_t kPluginEventRingBytes = 0x400000;
// How long a sender on another thread waits for room in a full ring: long enough for a frame
// that stalls on a load, short enough that a sender the owner waits on cannot hang both.
inline constexpr double kPluginEventSendWaitSeconds = 5.0;

class PluginEventQueue
{
public:
    explicit PluginEventQueue(MemoryLabel label);
    virtual ~PluginEventQueue();
    virtual void AddHandler(IPluginEventHandler* handler);
    virtual void RemoveHandler(IPluginEventHandler* handler);
    // False, with nothing stored, for a payload above kPluginEventMaxPayload bytes (it could not
    // be delivered) or a null payload with a size. A full ring makes another thread wait until
    // the owner has delivered, for at most the send wait, after which the event is dropped with
    // an error naming it (the owner may itself be waiting on that thread); the owner delivers
    // first.
    virtual bool SendEvent(const PluginEvent& event);
    virtual void SetDefaultHandler(IPluginEventHandler* handler);

    // Delivers every queued event; owner thread only.
    void ProcessEvents();

    bool IsValid() const { return m_Ring != nullptr; }
    void SetSendWaitForTests(double seconds) { m_SendWaitSeconds = seconds; }
    MemoryLabel GetMemoryLabel() const { return m_Label; }

private:
    struct Entry
    {
        IPluginEventHandler* handlers = nullptr; // newest first
        IPluginEventHandler* defaultHandler = nullptr;
    };

    class BuiltinHandler : public IPluginEventHandler
    {
    public:
        BuiltinHandler(PluginEventQueue& queue, const PluginEventId& id, bool adds)
            : m_Queue(queue), m_Id(id), m_Adds(adds)
        {
        }
        void HandleEvent(const PluginEventId& id, const void* payload) override;
        void GetEventId(PluginEventId& id) override { id = m_Id; }
        IPluginEventHandler* GetDefaultHandler() override { return nullptr; }
        // Set before each delivery: payloads shorter than a pointer carry no handler.
        uint32_t m_PayloadSize = 0;

    private:
        PluginEventQueue& m_Queue;
        PluginEventId m_Id;
        bool m_Adds;
    };

    alignas(8) uint8_t m_ReadBuffer[16 + kPluginEventMaxPayload];
    LockFreeMessageRing* m_Ring = nullptr;
    std::map<PluginEventId, Entry> m_Handlers;
    BuiltinHandler m_AddHandler;
    BuiltinHandler m_RemoveHandler;
    uint32_t m_OwnerThread;
    MemoryLabel m_Label;
    double m_SendWaitSeconds = kPluginEventSendWaitSeconds;
    friend class BuiltinHandler;
};

// Makes the global queue (label given) and registers it with the plug-in interface registry;
// null when it cannot be made. An existing global queue is returned as it is.
PluginEventQueue* CreatePluginEventQueue(MemoryLabel label);
PluginEventQueue* GetPluginEventQueue();
// Destroys the global queue when it exists; safe to call more than once.
void DestroyPluginEventQueue();
// The player-loop step: delivers the global queue's events when it exists.
void ProcessPluginEventQueueEvents();

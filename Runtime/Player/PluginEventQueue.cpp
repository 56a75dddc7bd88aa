/*
 * Carries events from any thread to handlers that run on one owner thread. SendEvent copies the id
 * and payload into a lock-free ring, and ProcessEvents reads them back and calls the handlers
 * listed in a map under that id, then the id's default handler. The map has no lock, so other
 * threads change it by sending the two built-in events, whose handlers add or remove the one named
 * in the payload during delivery. A static registrar creates and destroys the global queue, which
 * plug-ins find through the interface registry.
 */
#include "Runtime/Player/PluginEventQueue.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Allocator/RuntimeStatic.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/LockFreeMessageRing.h"
#include "Runtime/Core/Threads/Timer.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"

#include <cstring>
#include <thread>

namespace
{
constexpr uint32_t kIdBytes = sizeof(PluginEventId);
static_assert(kIdBytes == 16, "an event id is four 32-bit words");

PluginEventQueue* s_GlobalQueue = nullptr;

// w1 is the upper half: the id {1, 2, 3, 4} gives 0x0000000200000001 here and 0x0000000400000003
// in Low.
uint64_t High(const PluginEventId& id)
{
    return (static_cast<uint64_t>(id.w1) << 32) | id.w0;
}
uint64_t Low(const PluginEventId& id)
{
    return (static_cast<uint64_t>(id.w3) << 32) | id.w2;
}

void CreateGlobalQueueStatic(void*)
{
    CreatePluginEventQueue(kMemPermanent);
}
void DestroyGlobalQueueStatic(void*)
{
    DestroyPluginEventQueue();
}
RuntimeStaticRegistrar s_GlobalQueueStatic(&CreateGlobalQueueStatic, &DestroyGlobalQueueStatic, 0, nullptr);
} // namespace

// This is the key order of the handler map. Two ids count as the same key only when all four words
// match, which agrees with operator==.
bool operator<(const PluginEventId& a, const PluginEventId& b)
{
    if (High(a) != High(b))
        return High(a) < High(b);
    return Low(a) < Low(b);
}

bool operator==(const PluginEventId& a, const PluginEventId& b)
{
    return High(a) == High(b) && Low(a) == Low(b);
}

// The event carries the handler's address, not a copy of the handler, so the handler must still
// exist when the event is delivered and for as long as it stays listed.
void PluginEventQueue::BuiltinHandler::HandleEvent(const PluginEventId&, const void* payload)
{
    // The payload's first word is the handler; anything shorter names none.
    if (m_PayloadSize < sizeof(IPluginEventHandler*))
        return;
    IPluginEventHandler* handler = nullptr;
    std::memcpy(&handler, payload, sizeof(handler));
    if (handler == nullptr)
        return;
    if (m_Adds)
        m_Queue.AddHandler(handler);
    else
        m_Queue.RemoveHandler(handler);
}

// The constructing thread becomes the owner. The built-in handlers are listed like any others, so
// their events need no special path in ProcessEvents.
PluginEventQueue::PluginEventQueue(MemoryLabel label)
    : m_AddHandler(*this, kPluginEventAddHandler, true),
      m_RemoveHandler(*this, kPluginEventRemoveHandler, false),
      m_OwnerThread(GetCurrentThreadID()),
      m_Label(label)
{
    m_Ring = CreateLockFreeMessageRing(kPluginEventRingBytes);
    AddHandler(&m_AddHandler);
    AddHandler(&m_RemoveHandler);
}

// Handlers are not owned: the map only drops its pointers to them. Events still in the ring are
// not delivered.
PluginEventQueue::~PluginEventQueue()
{
    RemoveHandler(&m_AddHandler);
    RemoveHandler(&m_RemoveHandler);
    m_Handlers.clear();
    DestroyLockFreeMessageRing(m_Ring);
    m_Ring = nullptr;
}

// The list link lives inside the handler, so a handler can be in only one list, once, at a time. A
// new handler goes to the front.
void PluginEventQueue::AddHandler(IPluginEventHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginEventId id{};
    handler->GetEventId(id);
    Entry& entry = m_Handlers[id];
    handler->m_NextHandler = entry.handlers;
    entry.handlers = handler;
    // The default handler is filed under the id it reports itself, replacing any earlier default
    // of that id.
    if (IPluginEventHandler* defaultHandler = handler->GetDefaultHandler())
        SetDefaultHandler(defaultHandler);
}

void PluginEventQueue::RemoveHandler(IPluginEventHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginEventId id{};
    handler->GetEventId(id);
    const auto found = m_Handlers.find(id);
    if (found != m_Handlers.end())
    {
        // Walking the links by address lets the first handler be removed like any other: with
        // newer before older, removing newer writes older into the entry. The entry itself stays
        // in the map even when its list becomes empty, so the iterator ProcessEvents holds remains
        // valid.
        for (IPluginEventHandler** link = &found->second.handlers; *link != nullptr; link = &(*link)->m_NextHandler)
        {
            if (*link == handler)
            {
                *link = handler->m_NextHandler;
                break;
            }
        }
    }
    handler->m_NextHandler = nullptr;
}

void PluginEventQueue::SetDefaultHandler(IPluginEventHandler* handler)
{
    if (handler == nullptr)
        return;
    PluginEventId id{};
    handler->GetEventId(id);
    m_Handlers[id].defaultHandler = handler;
}

bool PluginEventQueue::SendEvent(const PluginEvent& event)
{
    // A payload the read buffer cannot hold could never be delivered, and could make a sender
    // wait for room that never comes.
    if (m_Ring == nullptr || event.size > kPluginEventMaxPayload || (event.payload == nullptr && event.size != 0))
        return false;
    const uint32_t size = kIdBytes + event.size;
    const bool onOwner = GetCurrentThreadID() == m_OwnerThread;
    void* slot = nullptr;
    uint64_t waitStart = 0;
    // No slot means the ring is full. The owner is the one that empties it and would wait on
    // itself, so it delivers, which runs handlers inside this call; other threads yield and try
    // again.
    while ((slot = m_Ring->Reserve(size)) == nullptr)
    {
        if (onOwner)
        {
            ProcessEvents();
            continue;
        }
        const uint64_t now = GetTimeSinceStartupTicks();
        // The first failed try only starts the clock. Later ones turn ticks into seconds, so
        // 5000000000 ns reach the default limit of 5.
        if (waitStart == 0)
            waitStart = now;
        else if (double(TicksToNanoseconds(now - waitStart)) * 1e-9 >= m_SendWaitSeconds)
        {
            ErrorString(Format("Plug-in event {0x%08x, 0x%08x, 0x%08x, 0x%08x} of %u bytes dropped: the event queue "
                               "stayed full for %g s",
                               event.id.w0, event.id.w1, event.id.w2, event.id.w3, event.size, m_SendWaitSeconds));
            return false;
        }
        std::this_thread::yield();
    }
    // The ring writes a message from one block: the id, then the payload.
    uint8_t message[kIdBytes + kPluginEventMaxPayload];
    std::memcpy(message, &event.id, kIdBytes);
    // An empty event may have a null payload, which must not be handed to memcpy.
    if (event.size != 0)
        std::memcpy(message + kIdBytes, event.payload, event.size);
    m_Ring->Commit(slot, message, size);
    return true;
}

// Reads until the ring is empty, so an event sent by a handler can still be delivered in the same
// call. Events without an entry for their id are dropped.
void PluginEventQueue::ProcessEvents()
{
    if (m_Ring == nullptr)
        return;
    uint32_t messageSize = 0;
    while (m_Ring->Read(m_ReadBuffer, sizeof(m_ReadBuffer), &messageSize))
    {
        PluginEventId id;
        std::memcpy(&id, m_ReadBuffer, kIdBytes);
        const auto found = m_Handlers.find(id);
        if (found == m_Handlers.end())
            continue;
        const void* payload = m_ReadBuffer + kIdBytes;
        // HandleEvent receives no size, so the built-in handlers are told here: a 24-byte message
        // leaves 24 - 16 = 8. The check keeps the unsigned subtraction from wrapping.
        m_AddHandler.m_PayloadSize = m_RemoveHandler.m_PayloadSize = messageSize >= kIdBytes ? messageSize - kIdBytes : 0;
        for (IPluginEventHandler* handler = found->second.handlers; handler != nullptr;)
        {
            // Taken before the call because a handler that removes itself has its link cleared.
            IPluginEventHandler* next = handler->m_NextHandler;
            handler->HandleEvent(id, payload);
            handler = next;
        }
        if (found->second.defaultHandler != nullptr)
            found->second.defaultHandler->HandleEvent(id, payload);
    }
}

PluginEventQueue* CreatePluginEventQueue(MemoryLabel label)
{
    if (s_GlobalQueue != nullptr)
        return s_GlobalQueue;
    PluginEventQueue* queue = NIMBO_NEW(PluginEventQueue, label, label);
    if (queue == nullptr)
        return nullptr;
    // A queue without a ring is deleted before it is registered or made global, so neither place
    // ever refers to it.
    if (!queue->IsValid())
    {
        NIMBO_DELETE(queue, label);
        return nullptr;
    }
    GetPluginInterfaceRegistry()->RegisterInterface(
        MakePluginInterfaceGUID(kPluginEventQueueRegistryWords[0], kPluginEventQueueRegistryWords[1],
                                kPluginEventQueueRegistryWords[2], kPluginEventQueueRegistryWords[3]),
        queue);
    s_GlobalQueue = queue;
    return queue;
}

PluginEventQueue* GetPluginEventQueue()
{
    return s_GlobalQueue;
}

// The global pointer is cleared first, which makes a second call do nothing, and the registry
// entry goes before the queue's memory does.
void DestroyPluginEventQueue()
{
    PluginEventQueue* queue = s_GlobalQueue;
    s_GlobalQueue = nullptr;
    if (queue == nullptr)
        return;
    UnregisterPluginInterface(MakePluginInterfaceGUID(kPluginEventQueueRegistryWords[0], kPluginEventQueueRegistryWords[1],
                                                      kPluginEventQueueRegistryWords[2], kPluginEventQueueRegistryWords[3]),
                              queue);
    NIMBO_DELETE(queue, queue->GetMemoryLabel());
}

void ProcessPluginEventQueueEvents()
{
    if (PluginEventQueue* queue = s_GlobalQueue)
        queue->ProcessEvents();
}

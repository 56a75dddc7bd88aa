/*
 * Posts speech events to the plug-in event queue and adds or removes a handler there, with the
 * handler's owner pointer doubling as its registered flag.
 */
#include "Platform/Windows/SpeechEvents.h"

void PostSpeechEvent(const PluginEventId& kind, const void* payload, uint32_t size, SpeechEventCleanup cleanup)
{
    PluginEventQueue* queue = GetPluginEventQueue();
    if (queue != nullptr && queue->SendEvent({kind, payload, size}))
        return;
    if (cleanup != nullptr)
        cleanup(payload);
}

void SpeechEventHandler::Register(void* owner)
{
    PluginEventQueue* queue = GetPluginEventQueue();
    if (m_Owner != nullptr || queue == nullptr || owner == nullptr)
        return;
    // Set before the queue learns of the handler, since HandleEvent drops events while the owner
    // is null.
    m_Owner = owner;
    queue->AddHandler(this);
}

void SpeechEventHandler::Unregister()
{
    if (m_Owner == nullptr)
        return;
    if (PluginEventQueue* queue = GetPluginEventQueue())
        queue->RemoveHandler(this);
    m_Owner = nullptr;
}

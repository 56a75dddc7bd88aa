#pragma once
// How speech notifications cross from engine threads to the main thread: each becomes an event
// of the engine's plug-in event queue with a kind of its own and a small payload the queue
// copies. A handler acts only for its owner (registered with one) and ignores the rest; the
// kind's cleanup handler releases what a payload holds after every handler has run, whether or
// not one took the event.
#include "Runtime/Player/PluginEventQueue.h"

#include <cstdint>

// The kinds, distinct from every other event type of the queue.
inline constexpr PluginEventId kSpeechSystemActionFinishedEvent = {0x5e3c0a01, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kSpeechSystemCompileFinishedEvent = {0x5e3c0a02, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kSpeechSystemSessionCompletedEvent = {0x5e3c0a03, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kSpeechSystemResultEvent = {0x5e3c0a04, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kPhraseRecognizerDestroyEvent = {0x5e3c0a05, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationResultEvent = {0x5e3c0a06, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationHypothesisEvent = {0x5e3c0a07, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationCompletedEvent = {0x5e3c0a08, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationErrorEvent = {0x5e3c0a09, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationCompileFinishedEvent = {0x5e3c0a0a, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationActionFinishedEvent = {0x5e3c0a0b, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};
inline constexpr PluginEventId kDictationDestroyEvent = {0x5e3c0a0c, 0x4f1d9b27, 0xa1c7e054, 0x7d2b61f3};

using SpeechEventCleanup = void (*)(const void* payload);

// Sends the event. When there is no queue, or it refuses the payload, the cleanup runs at once
// on the calling thread, so nothing the payload holds is lost. Any thread.
void PostSpeechEvent(const PluginEventId& kind, const void* payload, uint32_t size, SpeechEventCleanup cleanup);

// The cleanup of one kind; a static object per kind that has one.
class SpeechEventCleanupHandler final : public IPluginEventHandler
{
public:
    SpeechEventCleanupHandler(const PluginEventId& kind, SpeechEventCleanup cleanup) : m_Kind(kind), m_Cleanup(cleanup)
    {
    }
    void HandleEvent(const PluginEventId&, const void* payload) override { m_Cleanup(payload); }
    void GetEventId(PluginEventId& id) override { id = m_Kind; }
    IPluginEventHandler* GetDefaultHandler() override { return nullptr; }

private:
    PluginEventId m_Kind;
    SpeechEventCleanup m_Cleanup;
};

// One handler of one kind for one owner; the owner is null while it is not registered.
class SpeechEventHandler final : public IPluginEventHandler
{
public:
    using Function = void (*)(void* owner, const void* payload);

    SpeechEventHandler(const PluginEventId& kind, Function function, IPluginEventHandler* cleanup = nullptr)
        : m_Kind(kind), m_Function(function), m_Cleanup(cleanup)
    {
    }
    ~SpeechEventHandler() override { Unregister(); }

    void HandleEvent(const PluginEventId&, const void* payload) override
    {
        if (m_Owner != nullptr)
            m_Function(m_Owner, payload);
    }
    void GetEventId(PluginEventId& id) override { id = m_Kind; }
    IPluginEventHandler* GetDefaultHandler() override { return m_Cleanup; }

    // Nothing when already registered or when there is no queue.
    void Register(void* owner);
    void Unregister();
    bool IsRegistered() const { return m_Owner != nullptr; }

private:
    PluginEventId m_Kind;
    Function m_Function;
    IPluginEventHandler* m_Cleanup;
    void* m_Owner = nullptr;
};

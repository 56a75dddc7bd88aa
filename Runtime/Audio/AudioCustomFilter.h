#pragma once
// Script filters and the pinned managed buffers every script audio callback shares. A behaviour
// whose script has OnAudioFilterRead gets an AudioCustomFilter: a kit DSP whose read callback
// runs on the mixer thread, hands the block to the script and plays what it wrote. The pool's
// arrays are made and pinned once on the main thread, so no managed allocation happens on the
// mixer thread: a callback only rewrites an array's visible length (never past its capacity).
#include "Platform/AudioKit/AudioKit.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class AudioListener;
class AudioSource;
class Component;
class MonoBehaviour;

class ScriptingBufferPool
{
public:
    static constexpr int kReaderCapacity = 4096; // floats

    ScriptingBufferPool() = default;
    ~ScriptingBufferPool();
    ScriptingBufferPool(const ScriptingBufferPool&) = delete;
    ScriptingBufferPool& operator=(const ScriptingBufferPool&) = delete;

    // Makes (again, after an assembly reload) both arrays: the reader's of kReaderCapacity floats
    // and the filter's of the larger of the output and input channel counts times the DSP buffer
    // length. Takes the filter lock before the reader lock. Nothing when audio is disabled.
    void Init();

    // The array with its visible length set to count floats, or null when count exceeds the
    // capacity or there is no array. The caller holds the matching lock.
    ScriptingArrayPtr ReaderArray(size_t count);
    ScriptingArrayPtr FilterArray(size_t count);
    float* Floats(ScriptingArrayPtr array) const;

    // The domain current when the arrays were made: where the mixer thread attaches when the
    // caller knows no other.
    ScriptingDomainPtr Domain() const { return m_Domain; }
    int ReaderCapacity() const { return m_ReaderCapacity; }
    int FilterCapacity() const { return m_FilterCapacity; }

    Mutex& FilterLock() { return m_FilterLock; }
    Mutex& ReaderLock() { return m_ReaderLock; }

    // Tests watch the order Init takes its locks in ("filter", "reader").
    using LockRecorder = void (*)(const char* lock);
    static void SetLockRecorder(LockRecorder recorder);

private:
    void Free();

    ScriptingArrayPtr m_ReaderArray = nullptr;
    uint32_t m_ReaderHandle = 0xFFFFFFFFu;
    int m_ReaderCapacity = 0;
    ScriptingArrayPtr m_FilterArray = nullptr;
    uint32_t m_FilterHandle = 0xFFFFFFFFu;
    int m_FilterCapacity = 0;
    Mutex m_FilterLock;
    Mutex m_ReaderLock;
    ScriptingDomainPtr m_Domain = nullptr;
};

// Attaches a thread other than the main thread to the domain for one callback (counted per
// thread, so nested attachments are fine) and detaches it when the scope ends. Attached() is
// false when the runtime refused the thread: it must not call script code then.
class ScopedMixerThreadAttach
{
public:
    explicit ScopedMixerThreadAttach(ScriptingDomainPtr domain);
    ~ScopedMixerThreadAttach();
    ScopedMixerThreadAttach(const ScopedMixerThreadAttach&) = delete;
    ScopedMixerThreadAttach& operator=(const ScopedMixerThreadAttach&) = delete;
    bool Attached() const { return m_Usable; }

private:
    bool m_Attached = false;
    bool m_Usable = true;
};

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour* owner);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    // Creates the DSP, bypassed, when missing; nothing when audio is disabled.
    void Init();
    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops a source playing the DSP and releases it; the kit returns once the mixer has left
    // the callback, so the filter and its behaviour outlive every running callback.
    void ReleaseDSP();

    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                    int outChannels);

    MonoBehaviour* GetBehaviour() const { return m_Owner; }
    bool IsInCallback() const { return m_InCallback.load(std::memory_order_acquire); }

    ScriptingDomainPtr m_Domain = nullptr;
    FMOD::DSP* m_DSP = nullptr;
    MonoBehaviour* m_Owner = nullptr;
    std::atomic<bool> m_InCallback{false};
    bool m_SavedBypassState = false;
    bool m_HasSavedBypassState = false;
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
};

// The filter that owns a DSP, or null for a built-in filter's unit (its user data is not one).
AudioCustomFilter* CustomFilterOfDSP(FMOD::DSP* dsp);
// Before the kit system closes: every filter saves its bypass state and releases its DSP.
void ReleaseAllCustomFilterDSPs();
// A component's filter unit: a built-in filter's, or a behaviour's script filter (made on
// demand when create is set, else only an existing one); null for any other component.
FMOD::DSP* FilterDSPOfComponent(Component& component, bool create);

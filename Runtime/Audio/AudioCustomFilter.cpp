/*
 * Lets a script process audio blocks: the DSP's read callback copies a block into a pinned managed
 * array, invokes the script on it and copies the result out. The filters share one such array from
 * the AudioManager's ScriptingBufferPool, so the pool's filter lock is held around the whole
 * exchange. A filter's Init creates the DSP and has the pool made beforehand, because the callback
 * only looks for an existing pool. Filters register themselves while they live, which lets a DSP
 * be traced back to its filter and lets all the DSPs be released together, with their bypass
 * states kept for the next Init.
 */
#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Mono/MonoBehaviourModules.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Objects/Scripting/MonoBehaviour.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace
{
ScriptingBufferPool::LockRecorder s_LockRecorder = nullptr;

void RecordLock(const char* lock)
{
    // Null unless SetLockRecorder was given a function.
    if (s_LockRecorder != nullptr)
        s_LockRecorder(lock);
}

// The live filters, so a DSP's user data is trusted only when it is one of them. Main thread.
std::unordered_set<const void*>& LiveFilters()
{
    // Built on first use, so it exists by the time the first filter registers.
    static std::unordered_set<const void*> filters;
    return filters;
}

// The current domain; null while no runtime is loaded (its calls are not bound then).
ScriptingDomainPtr CurrentDomainOrNull()
{
    return GetMonoManager() != nullptr ? ScriptingDomainGet() : nullptr;
}

// Returns null, with an invalid handle, when there is no runtime, no float class or nothing to
// allocate. The pinned handle keeps the array alive and in place, so native code may hold a
// pointer into it.
ScriptingArrayPtr NewPinnedFloats(size_t count, uint32_t& handle)
{
    handle = kScriptingGCHandleInvalid;
    const MonoManager* mono = GetMonoManager();
    if (mono == nullptr || mono->GetCoreClasses().single == nullptr || count == 0)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(mono->GetCoreClasses().single, sizeof(float), count);
    if (array != nullptr)
        handle = ScriptingGCHandleNewPinned(reinterpret_cast<ScriptingObjectPtr>(array));
    return array;
}
} // namespace

// ---- ScriptingBufferPool

ScriptingBufferPool::~ScriptingBufferPool()
{
    Free();
}

void ScriptingBufferPool::SetLockRecorder(LockRecorder recorder)
{
    s_LockRecorder = recorder;
}

// Takes no lock itself; Init calls it with both held. Resetting the handles keeps a later call,
// such as the destructor's, from freeing the same ones twice.
void ScriptingBufferPool::Free()
{
    ScriptingGCHandleFree(m_ReaderHandle);
    ScriptingGCHandleFree(m_FilterHandle);
    m_ReaderHandle = m_FilterHandle = kScriptingGCHandleInvalid;
    m_ReaderArray = m_FilterArray = nullptr;
    m_ReaderCapacity = m_FilterCapacity = 0;
}

void ScriptingBufferPool::Init()
{
    AudioManager* manager = GetAudioManager();
    // Returning before Free leaves existing arrays as they are while audio is off.
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return;
    // Both locks stay held until Init returns, so a callback that holds either one never sees its
    // array replaced midway.
    Mutex::AutoLock filterLock(m_FilterLock);
    RecordLock("filter");
    Mutex::AutoLock readerLock(m_ReaderLock);
    RecordLock("reader");
    FMOD::System* system = manager->GetFMODSystem();
    unsigned int bufferLength = 0;
    int buffers = 0;
    int outputChannels = 0, inputChannels = 0;
    system->getDSPBufferSize(&bufferLength, &buffers);
    system->getSoftwareFormat(nullptr, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    // At least one channel, so that two reported zeros do not give an empty array.
    const int maxChannels = std::max(std::max(outputChannels, inputChannels), 1);
    // Arrays of the previous domain are let go before the new ones are made.
    Free();
    m_ReaderArray = NewPinnedFloats(kReaderCapacity, m_ReaderHandle);
    // A failed allocation leaves capacity 0 beside the null array.
    m_ReaderCapacity = m_ReaderArray != nullptr ? kReaderCapacity : 0;
    // For 6 output channels, 2 input channels and a buffer of 1024 samples this is 6 * 1024 = 6144
    // floats.
    const size_t filterCount = size_t(maxChannels) * bufferLength;
    m_FilterArray = NewPinnedFloats(filterCount, m_FilterHandle);
    m_FilterCapacity = m_FilterArray != nullptr ? int(filterCount) : 0;
    m_Domain = CurrentDomainOrNull();
}

ScriptingArrayPtr ScriptingBufferPool::ReaderArray(size_t count)
{
    // Compared with the real capacity, not the visible length, so a request for 4096 floats still
    // works after one for 100.
    if (m_ReaderArray == nullptr || count > size_t(m_ReaderCapacity))
        return nullptr;
    ScriptingArraySetVisibleLength(m_ReaderArray, count);
    return m_ReaderArray;
}

ScriptingArrayPtr ScriptingBufferPool::FilterArray(size_t count)
{
    if (m_FilterArray == nullptr || count > size_t(m_FilterCapacity))
        return nullptr;
    ScriptingArraySetVisibleLength(m_FilterArray, count);
    return m_FilterArray;
}

// The address holds until the pool frees the array, since a pinned array does not move.
float* ScriptingBufferPool::Floats(ScriptingArrayPtr array) const
{
    return static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
}

// ---- Thread attachment

ScopedMixerThreadAttach::ScopedMixerThreadAttach(ScriptingDomainPtr domain)
{
    // The main thread is not attached here: m_Attached stays false so the destructor detaches
    // nothing, while m_Usable keeps its initial true.
    if (CurrentThreadIsMainThread())
        return;
    // A null domain counts as a refusal.
    m_Attached = domain != nullptr && AttachCurrentThreadToScripting(domain) != 0;
    m_Usable = m_Attached;
}

ScopedMixerThreadAttach::~ScopedMixerThreadAttach()
{
    if (m_Attached)
        DetachCurrentThreadFromScripting();
}

// ---- AudioCustomFilter

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* owner) : m_Owner(owner)
{
    LiveFilters().insert(this);
    Init();
}

AudioCustomFilter::~AudioCustomFilter()
{
    // The DSP goes first because its user data points at this object.
    ReleaseDSP();
    LiveFilters().erase(this);
}

// May be called again: an existing DSP is kept, and the domain is refreshed.
void AudioCustomFilter::Init()
{
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr || manager->m_DisableAudio || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
    {
        // Zero channels lets the unit follow the channel count of its signal; the callback sizes
        // its copies by inChannels.
        FMOD_DSP_DESCRIPTION dspdesc = {};
        dspdesc.channels = 0;
        dspdesc.read = &AudioCustomFilter::ReadCallback;
        // The static callback and CustomFilterOfDSP find their way back to the filter through this
        // pointer.
        dspdesc.userdata = this;
        // On failure the pointer is reset to null, so GetOrCreateDSP tries again. A new unit
        // starts bypassed unless ReleaseAllCustomFilterDSPs saved a state; a saved false lets it
        // run at once.
        if (CheckFMODResult(manager->GetFMODSystem()->createDSP(&dspdesc, &m_DSP), "Runtime/Audio/AudioCustomFilter",
                            __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)") != FMOD_OK)
            m_DSP = nullptr;
        else
            m_DSP->setBypass(m_HasSavedBypassState ? m_SavedBypassState : true);
        m_HasSavedBypassState = false;
    }
    // The pool's arrays exist before the first block reaches the script.
    manager->GetScriptingBufferPool();
    m_Domain = CurrentDomainOrNull();
}

FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    if (m_DSP == nullptr)
        Init();
    return m_DSP;
}

void AudioCustomFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    if (m_PlayingSource != nullptr)
    {
        AudioSource* source = m_PlayingSource;
        // Cleared before Stop, so a nested call would not stop the source a second time.
        m_PlayingSource = nullptr;
        source->Stop(true);
    }
    CheckFMODResult(m_DSP->release(), "Runtime/Audio/AudioCustomFilter", __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
}

// Runs on the mixer thread. It returns FMOD_OK on all paths and writes out only after the script
// ran without an exception.
FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                            int inChannels, int outChannels)
{
    (void)outChannels;
    if (state == nullptr || state->instance == nullptr)
        return FMOD_OK;
    void* userData = nullptr;
    if (state->instance->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return FMOD_OK;
    AudioCustomFilter& filter = *static_cast<AudioCustomFilter*>(userData);
    MonoBehaviour* behaviour = filter.m_Owner;
    if (behaviour == nullptr || !behaviour->GetEnabled())
        return FMOD_OK;
    AudioManager* manager = GetAudioManager();
    // Only looks the pool up, since making it would allocate managed arrays on this thread.
    ScriptingBufferPool* pool = manager != nullptr ? manager->GetExistingScriptingBufferPool() : nullptr;
    if (pool == nullptr || inChannels <= 0)
        return FMOD_OK;
    filter.m_InCallback.store(true, std::memory_order_release);
    {
        // Declared before the lock and so destroyed after it: the lock is released while the
        // thread is still attached.
        ScopedMixerThreadAttach attach(filter.m_Domain);
        Mutex::AutoLock lock(pool->FilterLock());
        // 1024 samples of 2 channels are 2048 floats. A block larger than the array yields null
        // below, and the script is not called.
        const size_t count = size_t(length) * size_t(inChannels);
        ScriptingArrayPtr array = attach.Attached() ? pool->FilterArray(count) : nullptr;
        ScriptingObjectPtr managed = behaviour->GetCachedScriptingObject();
        const MonoScriptCache* cache = behaviour->GetHostState().scriptCache;
        if (array != nullptr && managed != nullptr && cache != nullptr)
        {
            float* floats = pool->Floats(array);
            // The script changes this copy in place; the input block stays untouched.
            std::memcpy(floats, in, count * sizeof(float));
            ScriptingInvocation invocation(managed, cache->GetMethod(kScriptMessageOnAudioFilterRead));
            invocation.contextInstanceID = behaviour->GetInstanceID();
            invocation.AddArray(array);
            invocation.AddInt(inChannels);
            ScriptingExceptionPtr exception = nullptr;
            invocation.Invoke(&exception);
            // A block the script's exception cut short passes unwritten.
            if (exception == nullptr)
                std::memcpy(out, floats, count * sizeof(float));
        }
    }
    // Falls only after the inner scope has released the lock and the attachment.
    filter.m_InCallback.store(false, std::memory_order_release);
    return FMOD_OK;
}

AudioCustomFilter* CustomFilterOfDSP(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    // The pointer is only looked up by address, not dereferenced, until it is known to be a live
    // filter.
    return LiveFilters().count(userData) != 0 ? static_cast<AudioCustomFilter*>(userData) : nullptr;
}

void ReleaseAllCustomFilterDSPs()
{
    for (const void* live : LiveFilters())
    {
        auto* filter = const_cast<AudioCustomFilter*>(static_cast<const AudioCustomFilter*>(live));
        if (filter->m_DSP == nullptr)
            continue;
        // Starts as true so that a failed query leaves the filter bypassed. The state has to be
        // read before the release, which ends the unit.
        bool bypass = true;
        filter->m_DSP->getBypass(&bypass);
        filter->m_SavedBypassState = bypass;
        filter->m_HasSavedBypassState = true;
        filter->ReleaseDSP();
    }
}

FMOD::DSP* FilterDSPOfComponent(Component& component, bool create)
{
    // Built-in filters are asked first; a null answer also means the component may be of another
    // kind, so the behaviour check follows.
    if (FMOD::DSP* dsp = AudioFilter::DSPOfComponent(component, create))
        return dsp;
    if (!component.IsDerivedFrom(MonoBehaviour::s_TypeRecord))
        return nullptr;
    auto& behaviour = static_cast<MonoBehaviour&>(component);
    return static_cast<FMOD::DSP*>(create ? MonoBehaviourGetOrCreateAudioFilter(behaviour)
                                          : MonoBehaviourGetAudioFilterDSP(behaviour));
}

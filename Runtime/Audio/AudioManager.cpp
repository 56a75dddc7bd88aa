/*
 * Owns the kit system and drives the audio components from the main loop. AwakeFromLoad starts the
 * system through InitFMOD and InitOutput, and later setting changes go through ReloadFMOD, which
 * closes the system, initializes it again and has clips, listeners and reverb zones rebuild what
 * they lost. Components link their nodes into intrusive lists, and Update and FixedUpdate call
 * them through the nodes' function pointers before the kit itself is updated. Pauses are counted
 * in DSP ticks, so the DSP time reported to the game stands still while paused. Device changes
 * found in a kit callback only set flags, which the next Update acts on.
 */
#include "Runtime/Audio/AudioManager.h"

#include "Runtime/Audio/AudioCustomFilter.h"

#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioScriptingCache.h"
#include "Runtime/Audio/AudioSource.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/FileSystem.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
constexpr unsigned int kDebugLevel = 0x09000000; // timestamps and threads shown
constexpr int kMaxInputChannels = 8;

// Written by the main thread and, for dspTick, by the master DSP while the kit mixes, hence the
// atomics. The relaxed order keeps each field whole but does not tie the fields together.
HostTimingRecord s_HostTiming;

void LogError(const core::string& text)
{
    ReportLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
}

void LogWarning(const core::string& text)
{
    ReportLogMessage(text, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

int32_t Clamp(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : (value > high ? high : value);
}

float ClampFloat(float value, float low, float high)
{
    // NaN stays out: it becomes the lower bound.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// hi = 1 and lo = 5 give 4294967301. The cast comes first because shifting a 32-bit value by 32 is
// undefined.
uint64_t JoinClock(unsigned int hi, unsigned int lo)
{
    return (static_cast<uint64_t>(hi) << 32) | lo;
}

// A null pointer and sixteen zero bytes both stand for the default device.
bool IsZeroGUID(const void* guid)
{
    static const uint8_t kZero[16] = {};
    return guid == nullptr || std::memcmp(guid, kZero, 16) == 0;
}

// The lists are circular: an empty one has a head that points to itself.
bool IntrusiveListIsEmpty(const IntrusiveListNode& head)
{
    return head.GetNext() == &head;
}

// A call must leave the following node linked, because its address is already held. The head is a
// plain list node and is not passed to the call.
template <typename Call>
void ForEachNode(IntrusiveListNode& head, Call call)
{
    // The next node is taken first: a call may unlink its own node.
    for (IntrusiveListNode* node = head.GetNext(); node != &head;)
    {
        IntrusiveListNode* next = node->GetNext();
        call(*static_cast<AudioListNode*>(node));
        node = next;
    }
}

// The master DSP, a plug-in effect of the host's own: counts the mixed frames into the timing
// record (its host data) and passes its input through.
int MasterDSPProcess(NimboAudioEffectState* state, float* in, float* out, uint32_t length, int inChannels,
                     int outChannels)
{
    // `length` is in frames, not samples: a stereo block of 512 frames adds 512. The count
    // continues from the clock value that InitFMOD stores.
    static_cast<HostTimingRecord*>(state->hostdata)->dspTick.fetch_add(length, std::memory_order_relaxed);
    const int channels = std::min(inChannels, outChannels);
    if (channels == outChannels)
        std::memcpy(out, in, sizeof(float) * length * static_cast<size_t>(outChannels));
    else
        for (unsigned int frame = 0; frame < length; ++frame)
            for (int channel = 0; channel < outChannels; ++channel)
                out[frame * outChannels + channel] =
                    channel < channels ? in[frame * inChannels + channel] : 0.0f;
    return 0;
}

// Its definition: the interface's structure and parameter-record sizes, a process callback only.
NimboAudioEffectDefinition MasterDSPDefinition()
{
    // Zeroed first, so the callbacks that are not set stay null.
    NimboAudioEffectDefinition definition = {};
    definition.structsize = 104;
    definition.paramstructsize = 56;
    std::memcpy(definition.name, "MasterDSP", sizeof("MasterDSP"));
    definition.process = &MasterDSPProcess;
    return definition;
}

// The tests run in order, so a type with both a stream bit and the sample-data bit counts as
// stream memory. Free works the label out again from the type, so the mapping must depend on
// nothing else.
MemoryLabel LabelOfMemoryType(FMOD_MEMORY_TYPE type)
{
    if ((type & (FMOD_MEMORY_STREAM_FILE | FMOD_MEMORY_STREAM_DECODE)) != 0)
        return kMemFMODStream;
    if ((type & FMOD_MEMORY_SAMPLEDATA) != 0)
        return kMemFMODSample;
    if ((type & FMOD_MEMORY_DSP_BUFFER) != 0)
        return kMemFMODExtraDSP;
    return kMemFMOD;
}

// The event takes a plain function, so the manager is looked up at call time and may be absent.
void ReloadScriptingBuffers()
{
    if (AudioManager* manager = GetAudioManager())
        manager->OnAssemblyReload();
}

} // namespace

HostTimingRecord& GetHostTimingRecord()
{
    return s_HostTiming;
}

// Hands the result back unchanged, so a call can be logged and tested in one expression.
FMOD_RESULT CheckFMODResult(FMOD_RESULT result, const char* file, int line, const char* callText)
{
    if (result != FMOD_OK)
        LogError(Format("%s(%d) : Error executing %s (%s)", file, line, callText, FMOD_ErrorString(result)));
    return result;
}

// Logs without testing the result, so callers check for failure first.
void CheckFMODResultWithMessage(const char* message, FMOD_RESULT result)
{
    LogError(Format("%s. result=%d (%s)", message, static_cast<int>(result), FMOD_ErrorString(result)));
}

// ---- The kit's memory and file callbacks

namespace audiocallbacks
{
void* Alloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return AllocateWithLabelAndOptions(size, 16, LabelOfMemoryType(type), kAllocateOptionNone, __FILE__,
                                       __LINE__);
}

void* Realloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
{
    return ReallocateWithLabel(ptr, size, 16, LabelOfMemoryType(type), kAllocateOptionNone, __FILE__,
                               __LINE__);
}

void Free(void* ptr, FMOD_MEMORY_TYPE type, const char*)
{
    FreeWithLabel(ptr, LabelOfMemoryType(type));
}

// On success the kit holds the File through `handle` and gives it back to Close, which destroys
// it. An allocation failure is reported to the kit as FMOD_ERR_MEMORY.
FMOD_RESULT Open(const char* name, int, unsigned int* fileSize, void** handle, void**)
{
    if (name == nullptr || handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    void* memory = AllocateWithLabelAndOptions(sizeof(File), alignof(File), kMemAudio, kAllocateOptionMayFail,
                                               __FILE__, __LINE__);
    if (memory == nullptr)
        return FMOD_ERR_MEMORY;
    File* file = new (memory) File();
    // On failure the handle is not written and so cannot reach Close; the object has to be torn
    // down here.
    if (!file->Open(FileEntry(ResolvePath(name).c_str()), kFileRead))
    {
        file->Close();
        file->~File();
        FreeWithLabel(memory, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // The kit's size is 32 bits wide, so a 5 GB file is reported as 4294967295 bytes instead of a
    // wrapped value.
    if (fileSize != nullptr)
        *fileSize = static_cast<unsigned int>(std::min<uint64_t>(file->Size(), UINT_MAX));
    *handle = file;
    return FMOD_OK;
}

// The File is destroyed even when closing fails, so the handle is dead after either result.
FMOD_RESULT Close(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    File* file = static_cast<File*>(handle);
    const bool closed = file->Close();
    file->~File();
    FreeWithLabel(file, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

FMOD_RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    if (!static_cast<File*>(handle)->Read(size, buffer, &read))
        return FMOD_ERR_FILE_BAD;
    // Written before the end of file is reported, so a last partial block is usable: a request for
    // 4096 bytes with 1000 left gives 1000 and FMOD_ERR_FILE_EOF.
    if (bytesRead != nullptr)
        *bytesRead = static_cast<unsigned int>(read);
    return read < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT Seek(void* handle, unsigned int position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    return static_cast<File*>(handle)->Seek(position, kSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
} // namespace audiocallbacks

// ---- The object

TypeRecord AudioManager::s_TypeRecord{};

AudioManager::AudioManager(MemoryLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
    // A head must point to itself before anything links to it or tests it for emptiness.
    m_Sources.InitializeAsListHead();
    m_Listeners.InitializeAsListHead();
    m_ScheduledSources.InitializeAsListHead();
    m_Mixers.InitializeAsListHead();
    m_ReverbZones.InitializeAsListHead();
    // Paired with the Unregister in the destructor.
    GetEngineEventCallbacks().didReloadAssemblies.Register(&ReloadScriptingBuffers);
}

AudioManager::~AudioManager()
{
    GetEngineEventCallbacks().didReloadAssemblies.Unregister(&ReloadScriptingBuffers);
    delete m_ScriptingBufferPool;
    m_ScriptingBufferPool = nullptr;
    // Running instances keep their definitions alive through their own references.
    for (AudioPluginEffectHandle& handle : m_PluginEffectHandles)
        handle.definition->Release();
}

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    // Zero is a request for a default, not a real rate: InitOutput then keeps the kit's rate, and
    // likewise the kit's buffer length when m_DSPBufferSize is 0.
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    std::memset(m_OutputDeviceGUID, 0, sizeof(m_OutputDeviceGUID));
    std::memset(m_RecordDeviceGUID, 0, sizeof(m_RecordDeviceGUID));
}

// Brings loaded or script-supplied settings into the accepted ranges. InitOutput and
// SetConfiguration call it before the values are used: a rate of 192000 becomes 96000, and a voice
// count of 0 becomes 1.
void AudioManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_Volume = ClampFloat(m_Volume, 0.0f, 1.0f);
    m_RolloffScale = ClampFloat(m_RolloffScale, 0.0f, 10.0f);
    m_DopplerFactor = ClampFloat(m_DopplerFactor, 0.0f, 10.0f);
    m_DefaultSpeakerMode = Clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = Clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = Clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = Clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = Clamp(m_RealVoiceCount, 1, 255);
}

template <typename TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    // The strings name the saved fields, so their mixed spellings have to stay as they are. The
    // align flags after the string and after the two bools are part of the layout too. The device
    // GUIDs are not saved.
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_DSPBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_VirtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_RealVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_SpatializerPlugin, "m_SpatializerPlugin", kMetaFlagAlignBytes);
    transfer.Transfer(m_DisableAudio, "m_DisableAudio");
    transfer.Transfer(m_VirtualizeEffects, "m_VirtualizeEffects", kMetaFlagAlignBytes);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(AudioManager, "AudioManager")

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    GlobalGameManager::AwakeFromLoad(mode);
    if (m_DisableAudio)
        return;
    // Only the first load creates the system. InitFMOD copies the settings into m_ActiveConfig, so
    // the comparison below finds no difference and does not reload straight away.
    if (m_FMODSystem == nullptr)
    {
        InitFMOD();
        m_IsListenerPaused = false;
        if (m_FMODSystem == nullptr)
            return;
    }
    if (m_ActiveConfig.sampleRate != m_SampleRate || m_ActiveConfig.dspBufferSize != m_DSPBufferSize ||
        m_ActiveConfig.speakerMode != m_DefaultSpeakerMode ||
        m_ActiveConfig.virtualVoiceCount != m_VirtualVoiceCount ||
        m_ActiveConfig.realVoiceCount != m_RealVoiceCount)
    {
        // These settings are applied during initialization, so a change to one of them needs the
        // whole system rebuilt. Initialization can fail, which is why the pointer is tested again.
        ReloadFMOD();
        if (m_FMODSystem == nullptr)
            return;
    }
    else if (m_ActiveConfig.virtualizeEffects != m_VirtualizeEffects)
    {
        // Every playing source re-evaluates its effects once sources exist; the flag is stored.
        m_ActiveConfig.virtualizeEffects = m_VirtualizeEffects;
    }
    // Applied after any init or reload, because the channel groups are new then and do not carry
    // the earlier volume.
    SetVolume(m_Volume);
    // The Doppler scale is zero, so the kit adds no shift of its own to the one that sources work
    // out from the listener's velocity.
    CHECK_FMOD_RESULT(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

void AudioManager::CleanupOnMainThread()
{
    // Takes off the first node until the head points to itself. The nodes belong to their
    // components, so they are unlinked, not deleted.
    for (IntrusiveListNode* head : {&m_Sources, &m_Listeners, &m_ScheduledSources, &m_Mixers, &m_ReverbZones})
        while (head->GetNext() != head)
            head->GetNext()->Unlink();
    if (m_FMODSystem != nullptr)
    {
        // Closing needs the system alive, so it comes before release. The null pointer afterwards
        // makes later calls return early.
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    GlobalGameManager::CleanupOnMainThread();
}

// Remembers the text and code of a failure; a later success does not clear them.
bool AudioManager::CheckInitResult(FMOD_RESULT result, const char* message)
{
    if (result == FMOD_OK)
        return true;
    m_LastFMODErrorString = FMOD_ErrorString(result);
    m_LastErrorCode = result;
    LogError(core::string(message) + m_LastFMODErrorString);
    return false;
}

// m_ActiveConfig describes what the running system was set up with. AwakeFromLoad compares the
// settings against it to decide on a reload.
void AudioManager::ApplyActiveConfigurationFromSettings()
{
    m_ActiveConfig.speakerMode = m_DefaultSpeakerMode;
    m_ActiveConfig.sampleRate = m_SampleRate;
    m_ActiveConfig.dspBufferSize = m_DSPBufferSize;
    m_ActiveConfig.virtualVoiceCount = m_VirtualVoiceCount;
    m_ActiveConfig.realVoiceCount = m_RealVoiceCount;
    m_ActiveConfig.virtualizeEffects = m_VirtualizeEffects;
}

// The order matters: memory callbacks come before the system is created, file callbacks and stream
// size before the output starts, and channel groups after it. ReloadFMOD calls this with a closed
// but still existing system, so creation is skipped then and the rest is repeated.
bool AudioManager::InitFMOD()
{
    if (m_DisableAudio)
        return false;
    unsigned int level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != kDebugLevel &&
        FMOD::Debug_SetLevel(kDebugLevel) == FMOD_ERR_UNSUPPORTED)
        LogError(
            "This version of FMOD does not support debug output. Please rebuild Nimbo with the Debug (-D "
            "postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    if (m_FMODSystem == nullptr)
    {
        // The kit accepts its memory callbacks only before it has made its first allocation.
        FMOD::Memory_Initialize(nullptr, 0, &audiocallbacks::Alloc, &audiocallbacks::Realloc,
                                &audiocallbacks::Free, FMOD_MEMORY_ALL);
        if (!CheckInitResult(FMOD::System_Create(&m_FMODSystem), "FMOD failed to initialize ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        // The two nulls are the asynchronous read callbacks, so file reads go through the blocking
        // functions above; -1 leaves the kit's block alignment unchanged.
        m_FMODSystem->setFileSystem(&audiocallbacks::Open, &audiocallbacks::Close, &audiocallbacks::Read,
                                    &audiocallbacks::Seek, nullptr, nullptr, -1);
    }
    unsigned int version = 0;
    CHECK_FMOD_RESULT(m_FMODSystem->getVersion(&version));
    if (!CheckInitResult(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES),
                         "FMOD failed to initialize ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->setCallback(&AudioManager::OnDeviceChanged),
                         "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckInitResult(m_FMODSystem->set3DRolloffCallback(&AudioSource::RolloffCallback),
                         "FMOD failed to setup channel callbacks ... "))
        return false;
    if (!InitOutput())
    {
        // CloseFMOD can run this early because it tests the groups, the master DSP and the sound
        // manager for null.
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
        // Audio stays off for the rest of the run.
        m_DisableAudio = true;
        return false;
    }
    if (!CheckInitResult(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster),
                         "FMOD failed to setup channel groups ... "))
        return false;

    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int outputChannels = 0;
    int inputChannels = 0;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    int bits = 0;
    m_FMODSystem->getSoftwareFormat(&rate, &format, &outputChannels, &inputChannels, &resampler, &bits);
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    m_FMODSystem->getDSPBufferSize(&bufferLength, &bufferCount);
    unsigned int hi = 0;
    unsigned int lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    // Read back from the kit, because the rate and buffer length in use can differ from the
    // settings.
    s_HostTiming.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    s_HostTiming.dspBufferLength.store(bufferLength, std::memory_order_relaxed);
    // Starts the tick count at the kit's clock; from here the master DSP adds the frames it mixes.
    s_HostTiming.dspTick.store(JoinClock(hi, lo), std::memory_order_relaxed);

    {
        // A temporary handle: the instance keeps the definition alive through its own reference.
        const AudioPluginEffectHandle master{AudioPluginEffectDefinition::Build(MasterDSPDefinition()), false};
        // The timing record is passed as host data, where MasterDSPProcess finds it. It is a
        // static, so it outlives the DSP.
        m_MasterDSP = master.CreateInstance(m_FMODSystem, &s_HostTiming, nullptr, nullptr);
        master.definition->Release();
    }
    // A missing master DSP does not stop initialization, but dspTick then stays at its starting
    // value.
    if (m_MasterDSP != nullptr)
        CHECK_FMOD_RESULT(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));

    // Builds two chains below the master group: FX_IgnoreVol holding FX_UseVol, and NoFX_IgnoreVol
    // holding NoFX_UseVol. Filters in FX_IgnoreVol therefore also process FX_UseVol, while the
    // volume set on the UseVol groups leaves the outer ones alone. After the first failure the
    // remaining steps are skipped, so that failure is the one reported.
    FMOD_RESULT result = m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVolume);
    if (result == FMOD_OK)
        result = m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVolume);
    if (result == FMOD_OK)
        result = m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVolume);
    if (result == FMOD_OK)
        result = m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_FX_IgnoreVolume->addGroup(m_ChannelGroup_FX_UseVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVolume);
    if (result == FMOD_OK)
        result = m_ChannelGroup_NoFX_IgnoreVolume->addGroup(m_ChannelGroup_NoFX_UseVolume);
    if (!CheckInitResult(result, "FMOD failed to setup channel groups ... "))
        return false;

    // Called once the groups are connected, because it finds its target by walking down from the
    // master group.
    RerouteSFXReverb();
    // The configured speaker mode is reported from here on, even when the output took the
    // control panel's.
    ApplyActiveConfigurationFromSettings();
    // Made anew for each initialization; CloseFMOD deletes it.
    m_SoundManager = NIMBO_NEW(SoundManager, kMemAudio);
    return true;
}

// Makes the choices the kit accepts only before init: output type, speaker mode, buffer length,
// sample format and mixed voice count. It then initializes the device, falling back to the null
// output. On false, InitFMOD releases the system and turns audio off.
bool AudioManager::InitOutput()
{
    CheckConsistency();
    int drivers = 0;
    if (m_FMODSystem->getNumDrivers(&drivers) != FMOD_OK)
    {
        CheckInitResult(FMOD_ERR_INTERNAL, "FMOD failed to get number of drivers ... ");
        // A failed count is logged and then treated as a machine without audio devices.
        drivers = 0;
    }
    if (drivers == 0 || m_DisableAudio)
    {
        // The no-sound output lets the system run, clock included, on a machine without a device.
        if (!CheckInitResult(m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND),
                             "FMOD failed to initialize nosound device ... "))
            return false;
    }
    int driver = 0;
    m_FMODSystem->getDriver(&driver);
    FMOD_SPEAKERMODE controlPanel = FMOD_SPEAKERMODE_STEREO;
    // A negative driver index means none is selected, so the capabilities of driver 0 are read
    // instead.
    if (!CheckInitResult(
            m_FMODSystem->getDriverCaps(driver < 0 ? 0 : driver, &m_DriverCaps, nullptr, &controlPanel),
            "FMOD failed to get driver capabilities ... "))
        return false;
    m_ControlPanelSpeakerMode = controlPanel;

    ApplyActiveConfigurationFromSettings();
    int speakerMode = m_ActiveConfig.speakerMode;
    // The mode values rise with the speaker count, so the smaller one wins: a project asking for
    // 5.1 on a machine set to stereo opens stereo. The matrix mode is exempt from this cap.
    if (m_ControlPanelSpeakerMode < speakerMode && speakerMode != FMOD_SPEAKERMODE_MATRIX)
        speakerMode = m_ControlPanelSpeakerMode;
    if (m_FMODSystem->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(speakerMode)) != FMOD_OK)
    {
        LogWarning(
            "FMOD could not set speaker mode to the one specified in the project settings. Falling back to "
            "stereo.");
        if (!CheckInitResult(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO),
                             "FMOD failed to set speaker mode ... "))
            return false;
    }

    unsigned int bufferLength = 0;
    int bufferCount = 0;
    // Taken once, before the first setDSPBufferSize. If the kit's default is 1024, a project that
    // goes to 512 and then back to 0 gets 1024 again, not the 512 set last.
    if (m_DefaultDSPBufferSize == 0)
        m_FMODSystem->getDSPBufferSize(&m_DefaultDSPBufferSize, &bufferCount);
    if (!CheckInitResult(m_FMODSystem->getDSPBufferSize(&bufferLength, &bufferCount),
                         "FMOD failed to get number of DSP buffers"))
        return false;
    const unsigned int length =
        m_DSPBufferSize != 0 ? static_cast<unsigned int>(m_DSPBufferSize) : m_DefaultDSPBufferSize;
    // Only the length is changed; the number of buffers is the one just read.
    if (!CheckInitResult(m_FMODSystem->setDSPBufferSize(length, bufferCount),
                         "FMOD failed to set DSP Buffer size ... "))
        return false;

    int rate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int outputChannels = 0;
    int inputChannels = 0;
    FMOD_DSP_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    int bits = 0;
    if (!CheckInitResult(m_FMODSystem->getSoftwareFormat(&rate, &format, &outputChannels, &inputChannels,
                                                         &resampler, &bits),
                         "FMOD failed to get driver capabilities ... "))
        return false;
    // A configured rate of 0 keeps the kit's own. If the kit rejects the wanted rate as invalid,
    // the call below is repeated with that same rate.
    const int wanted = m_ActiveConfig.sampleRate != 0 ? m_ActiveConfig.sampleRate : rate;
    FMOD_RESULT result = m_FMODSystem->setSoftwareFormat(wanted, format, 0, kMaxInputChannels, resampler);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_FMODSystem->setSoftwareFormat(rate, format, 0, kMaxInputChannels, resampler);
    if (!CheckInitResult(result, "FMOD failed to get driver capabilities ... "))
        return false;
    // This is the number of voices really mixed, while init below takes the number that may exist.
    // With the defaults, 512 can play and 32 of them are heard.
    if (!CheckInitResult(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount),
                         "FMOD failed to set software channel count ... "))
        return false;

    result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    if (result != FMOD_OK)
    {
        LogError("FMOD failed to initialize the output device, attempting to initialize the null output.");
        m_FMODSystem->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        // The second result replaces the first, so a game whose device fails still runs, in
        // silence, if the null output starts.
        result = m_FMODSystem->init(m_VirtualVoiceCount, FMOD_INIT_NORMAL, nullptr);
    }
    if (result == FMOD_ERR_OUTPUT_FORMAT)
        return CheckInitResult(
            result, "FMOD failed to initialize. This may be because your sound card is configured to give "
                    "applications exclusive access, thus preventing Nimbo from using this device. You can "
                    "change this in Control Panel > Audio Devices and Sound Themes > Playback Device > "
                    "Properties > Options ... ");
    return CheckInitResult(result, "FMOD failed to initialize ... ");
}

// Releases what depends on the system first and the system's own state last. The system object is
// closed but not released, so that ReloadFMOD can initialize it again; callers that are finished
// with it release it themselves.
void AudioManager::CloseFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    // Every source lets go of its channels and groups before the system goes, and so do the
    // listeners, the reverb zones and the mixers (their runtimes; the constants stay).
    ForEachNode(m_Mixers, [](AudioListNode& node) { static_cast<AudioMixer*>(node.owner)->DestroyRuntime(); });
    {
        dynamic_array<Object*> sources(kMemTempAlloc);
        // Searches by type instead of walking m_Sources, so sources outside that list are reached
        // too.
        Object::FindObjectsOfType(*TypeOf<AudioSource>(), sources);
        for (Object* source : sources)
            static_cast<AudioSource*>(source)->ReleaseAudioResources();
    }
    {
        dynamic_array<Object*> listeners(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<AudioListener>(), listeners);
        for (Object* listener : listeners)
            static_cast<AudioListener*>(listener)->ReleaseFilterDSPs();
    }
    // Script filters keep their bypass state for the units made after the reload.
    ReleaseAllCustomFilterDSPs();
    {
        // A zone's reverb goes with the system; the zone stays in the list for the reload.
        dynamic_array<Object*> zones(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<AudioReverbZone>(), zones);
        for (Object* zone : zones)
        {
            auto* reverbZone = static_cast<AudioReverbZone*>(zone);
            // The zone drops its pointer right after the release, so it cannot use the dead reverb
            // before Init makes another.
            if (FMOD::Reverb* reverb = reverbZone->GetFMODReverb())
                reverb->release();
            reverbZone->ForgetFMODReverb();
        }
    }
    // The loop takes the addresses of the members so that it can clear them too; SetVolume and
    // ApplyFilters test these pointers for null.
    for (FMOD::ChannelGroup** group : {&m_ChannelGroup_FX_IgnoreVolume, &m_ChannelGroup_NoFX_IgnoreVolume,
                                       &m_ChannelGroup_FX_UseVolume, &m_ChannelGroup_NoFX_UseVolume})
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group belongs to the system, so it is forgotten, not released.
    m_ChannelGroup_FMODMaster = nullptr;
    if (m_SoundManager != nullptr)
    {
        // Clips give up their sounds while the sound manager still exists.
        dynamic_array<Object*> clips(kMemTempAlloc);
        Object::FindObjectsOfType(*TypeOf<AudioClip>(), clips);
        for (Object* clip : clips)
            static_cast<AudioClip*>(clip)->ReleaseSound();
        NIMBO_DELETE(m_SoundManager, kMemAudio);
    }
    m_SoundManager = nullptr;
    m_FMODSystem->close();
}

// Made on first use and kept until the destructor; an assembly reload initializes the same pool
// again instead of replacing it.
ScriptingBufferPool* AudioManager::GetScriptingBufferPool()
{
    if (m_ScriptingBufferPool == nullptr)
    {
        m_ScriptingBufferPool = new ScriptingBufferPool();
        m_ScriptingBufferPool->Init();
    }
    return m_ScriptingBufferPool;
}

void AudioManager::OnAssemblyReload()
{
    // The pool is made by the first script filter or script clip, not by every reload: a game
    // without them keeps its managed heap free of the two arrays.
    if (m_ScriptingBufferPool != nullptr)
        m_ScriptingBufferPool->Init();
}

// The order is close, initialize, then rebuild the dependents. InitFMOD can leave m_FMODSystem
// null, so callers test it afterwards.
void AudioManager::ReloadFMOD()
{
    if (m_FMODSystem == nullptr)
        return;
    CloseFMOD();
    InitFMOD();
    // Each clip stored in a file re-creates its sound by loading again.
    dynamic_array<Object*> clips(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<AudioClip>(), clips);
    for (Object* clip : clips)
        static_cast<AudioClip*>(clip)->ReloadFromDisk();
    // The registered listeners put their filter units into the new system's group again.
    dynamic_array<Object*> listeners(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<AudioListener>(), listeners);
    // Unregistered listeners are left out here; they apply their filters in AddToManager when they
    // are enabled.
    for (Object* listener : listeners)
        if (static_cast<AudioListener*>(listener)->IsRegistered())
            static_cast<AudioListener*>(listener)->ApplyFilters();
    ForEachNode(m_ReverbZones, [](AudioListNode& node) { static_cast<AudioReverbZone*>(node.owner)->Init(); });
    // m_DeviceWasChanged is left as it is, so a reload caused by settings alone reports false to
    // the handlers.
    m_ConfigurationChangedPending = true;
    InvokeConfigurationChanged();
}

// The values become the manager's settings and are clamped, so the result can differ from the
// request: a rate of 200000 is stored as 96000. Settings stay changed even if the reload fails.
bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.virtualVoiceCount;
    m_RealVoiceCount = configuration.realVoiceCount;
    CheckConsistency();
    ReloadFMOD();
    // The kit answers FMOD_ERR_UNINITIALIZED if its init did not succeed; other update errors do
    // not count as failure here.
    return m_FMODSystem != nullptr && m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

// Speaker mode and voice counts are the configured ones, while buffer length and rate are read
// from the kit. A configured rate of 0 is therefore reported as the rate in use. Without a system
// the default-constructed configuration is returned.
AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration configuration;
    if (m_FMODSystem == nullptr)
        return configuration;
    configuration.speakerMode = m_ActiveConfig.speakerMode;
    configuration.realVoiceCount = m_ActiveConfig.realVoiceCount;
    configuration.virtualVoiceCount = m_ActiveConfig.virtualVoiceCount;
    unsigned int length = 0;
    int count = 0;
    CHECK_FMOD_RESULT(m_FMODSystem->getDSPBufferSize(&length, &count));
    configuration.dspBufferSize = static_cast<int32_t>(length);
    int rate = 0;
    CHECK_FMOD_RESULT(m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    configuration.sampleRate = rate;
    return configuration;
}

int AudioManager::GetNumOutputDrivers() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    int drivers = 0;
    CHECK_FMOD_RESULT(m_FMODSystem->getNumDrivers(&drivers));
    return drivers;
}

// Selects the driver whose GUID matches. The kit result is kept in m_LastDriverResult, which
// OnDeviceChanged uses to explain a false return.
bool AudioManager::SetOutputDevice(const void* guid)
{
    if (m_FMODSystem == nullptr)
        return false;
    // Choosing the default clears the stored GUID and selects driver 0.
    if (IsZeroGUID(guid))
    {
        std::memset(m_OutputDeviceGUID, 0, sizeof(m_OutputDeviceGUID));
        m_LastDriverResult = m_FMODSystem->setDriver(0);
        return m_LastDriverResult == FMOD_OK;
    }
    int drivers = 0;
    m_FMODSystem->getNumDrivers(&drivers);
    int current = -1;
    m_FMODSystem->getDriver(&current);
    char name[64] = {};
    FMOD_GUID found = {};
    m_LastDriverResult = FMOD_OK;
    // The wanted device is already selected, so the driver is not set again and no change is
    // announced.
    if (current >= 0 && m_FMODSystem->getDriverInfo(current, name, sizeof(name), &found) == FMOD_OK &&
        std::memcmp(&found, guid, 16) == 0)
        return true;
    for (int index = 0; index < drivers; ++index)
    {
        if (m_FMODSystem->getDriverInfo(index, name, sizeof(name), &found) != FMOD_OK ||
            std::memcmp(&found, guid, 16) != 0)
            continue;
        const FMOD_RESULT result = m_FMODSystem->setDriver(index);
        m_LastDriverResult = result;
        // The device exists but cannot be opened, so the previous driver is selected again, or
        // driver 0 if there was none.
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current < 0 ? 0 : current);
            return false;
        }
        if (result != FMOD_OK)
            return false;
        RequestConfigurationChanged(true);
        // Stored only after the switch succeeded; a later device-list change tries to return to
        // this device.
        std::memcpy(m_OutputDeviceGUID, guid, 16);
        return true;
    }
    // Reaching this point with FMOD_OK would make the failure look like a success to whoever reads
    // the result.
    if (m_LastDriverResult == FMOD_OK)
        m_LastDriverResult = FMOD_ERR_INVALID_PARAM; // no driver has that GUID
    return false;
}

void AudioManager::SetRecordDevice(const void* guid)
{
    if (guid == nullptr)
        std::memset(m_RecordDeviceGUID, 0, sizeof(m_RecordDeviceGUID));
    else
        std::memcpy(m_RecordDeviceGUID, guid, sizeof(m_RecordDeviceGUID));
}

// Registered with the kit as a static function, so the manager is looked up when the call arrives.
// Without a manager or any drivers, a device change is left alone.
FMOD_RESULT AudioManager::OnDeviceChanged(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void*,
                                          void* data2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int drivers = 0;
        const FMOD_RESULT result = system->getNumDrivers(&drivers);
        AudioManager* manager = GetAudioManager();
        if (result == FMOD_OK && drivers > 0 && manager != nullptr)
        {
            uint8_t stored[16];
            // A copy, because SetOutputDevice may clear or rewrite m_OutputDeviceGUID while it
            // still uses the pointer it was given.
            std::memcpy(stored, manager->m_OutputDeviceGUID, sizeof(stored));
            if (manager->SetOutputDevice(stored))
                manager->RequestConfigurationChanged(true);
            else
            {
                LogWarning(Format(
                    "Default audio device was changed, but the audio system failed to initialize it (%s). "
                    "Attempting to reset sound system.",
                    FMOD_ErrorString(manager->m_LastDriverResult)));
                // Only a flag: a reload here would close the system whose callback is still
                // running. FinishUpdate does it after the kit's update has returned.
                manager->m_ResetRequested = true;
            }
        }
        return result;
    }
    if (static_cast<int>(type) == 7)
        return data2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}

// Tells native listeners first and then scripts that the configuration changed. Does nothing
// unless a change is pending.
void AudioManager::InvokeConfigurationChanged()
{
    if (!m_ConfigurationChangedPending)
        return;
    // Copied and cleared before the handlers run, so a change requested by a handler counts as a
    // new one and is not erased afterwards.
    const bool deviceWasChanged = m_DeviceWasChanged;
    ++m_NotificationDepth;
    m_ConfigurationChangedPending = false;
    m_DeviceWasChanged = false;
    // A handler that calls SetConfiguration reloads the system and re-enters at depth 2, which is
    // allowed. If it does so again, depth 3 is logged and that notification is dropped.
    if (m_NotificationDepth > 2)
    {
        LogError("It appears that OnAudioConfigurationChanged is being called recursively and therefore the "
                 "calls have "
                 "been aborted after two recursions. Use the deviceWasChanged argument to only call "
                 "AudioSettings.SetConfiguration in response to device changes.");
        --m_NotificationDepth;
        return;
    }
    GetEngineEventCallbacks().audioManagerEvent.Invoke();
    const AudioScriptingCache* cache = GetAudioScriptingCache();
    if (cache != nullptr && !cache->invokeOnAudioConfigurationChanged.IsNull())
    {
        ScriptingInvocation invocation(cache->invokeOnAudioConfigurationChanged);
        invocation.AddBoolean(deviceWasChanged);
        invocation.Invoke();
    }
    --m_NotificationDepth;
}

// ---- Per frame

void AudioManager::Update()
{
    if (m_FMODSystem == nullptr)
        return;
    // Empty lists, the common frame of a game without audio components, cost five compares.
    if (!IntrusiveListIsEmpty(m_Mixers) || !IntrusiveListIsEmpty(m_ScheduledSources) ||
        !IntrusiveListIsEmpty(m_Listeners) || !IntrusiveListIsEmpty(m_Sources) ||
        !IntrusiveListIsEmpty(m_ReverbZones))
        UpdateComponents();
    // The record's sample rate changes only when the output is initialized, which stores it.
    s_HostTiming.flags.store(kHostTimingPlaying | (GetPlayerPauseState() != 0 ? kHostTimingPaused : 0u),
                             std::memory_order_relaxed);
    // The sound manager's update is skipped when it has nothing to do.
    if (m_SoundManager != nullptr && m_SoundManager->HasWork())
        m_SoundManager->Update();
    // Runs after the components, so the listener attributes and channel changes they just sent
    // take effect in this frame.
    m_FMODSystem->update();
    // Checked after the kit's update, because its callbacks may have set either flag during that
    // call.
    if (m_ResetRequested || m_ConfigurationChangedPending)
        FinishUpdate();
}

// Listeners run before sources, so that a source reads this frame's listener position and
// velocity.
void AudioManager::UpdateComponents()
{
    const auto update = [](AudioListNode& node)
    {
        if (node.update != nullptr)
            node.update(node.owner);
    };
    // Mixers advance by the time manager's delta of their update mode, read in their own update.
    ForEachNode(m_Mixers, update);
    // Started sources move into m_Sources here, so they are also updated in the pass below.
    if (!IntrusiveListIsEmpty(m_ScheduledSources))
        ProcessScheduledSources();
    ForEachNode(m_Listeners, update);
    ForEachNode(m_Sources, update);
    ForEachNode(m_ReverbZones, update);
}

// Unloads the other mixers whose output group belongs to the given mixer, matching by instance ID.
// The mixer itself is skipped.
void AudioManager::UnloadMixersRoutedTo(const AudioMixer& mixer)
{
    ForEachNode(m_Mixers,
                [&mixer](AudioListNode& node)
                {
                    auto* routed = static_cast<AudioMixer*>(node.owner);
                    if (routed == nullptr || routed == &mixer)
                        return;
                    AudioMixerGroup* output = routed->m_OutputGroup;
                    if (output != nullptr && output->m_AudioMixer.GetInstanceID() == mixer.GetInstanceID())
                        routed->UnloadRuntime();
                });
}

// Sources without an output group, or with a group of another mixer, keep their routing.
void AudioManager::RerouteSourcesOfMixer(const AudioMixer& mixer)
{
    ForEachNode(m_Sources,
                [&mixer](AudioListNode& node)
                {
                    auto* source = static_cast<AudioSource*>(node.owner);
                    if (source == nullptr)
                        return;
                    AudioMixerGroup* group = source->GetOutputAudioMixerGroup();
                    if (group != nullptr && group->m_AudioMixer.GetInstanceID() == mixer.GetInstanceID())
                        source->UpdateRouting();
                });
}

void AudioManager::FinishUpdate()
{
    if (m_ResetRequested)
    {
        // Cleared before the reload, so a new request made during it is kept for the next frame.
        m_ResetRequested = false;
        ReloadFMOD();
    }
    // ReloadFMOD has already sent its notification, so after a reload this returns at once unless
    // another change came in meanwhile.
    InvokeConfigurationChanged();
}

// Listeners go first here too, so sources in the same step see the new velocity. Mixers and reverb
// zones take no part in fixed steps.
void AudioManager::FixedUpdate()
{
    if (m_FMODSystem == nullptr)
        return;
    for (IntrusiveListNode* head : {&m_Listeners, &m_Sources})
        ForEachNode(*head,
                    [](AudioListNode& node)
                    {
                        if (node.fixedUpdate != nullptr)
                            node.fixedUpdate(node.owner);
                    });
}

// The sign of `time` carries the meaning: positive is a point on the DSP time line, negative a
// delay from now, and 0 starts without a set tick. Inserting before the head appends, so sources
// start in the order they were scheduled.
void AudioManager::ScheduleSource(AudioListNode& node, double time)
{
    node.scheduledTime = time;
    node.InsertBefore(m_ScheduledSources);
}

// Walks the list, because a node that is linked may be in m_Sources instead.
bool AudioManager::IsScheduledSource(const AudioListNode& node) const
{
    for (const IntrusiveListNode* at = m_ScheduledSources.GetNext(); at != &m_ScheduledSources; at = at->GetNext())
        if (at == &node)
            return true;
    return false;
}

// The empty case is tested first because the head is not an AudioListNode and must not be cast to
// one.
AudioListNode* AudioManager::GetFirstListener() const
{
    return m_Listeners.GetNext() != &m_Listeners ? static_cast<AudioListNode*>(m_Listeners.GetNext())
                                                 : nullptr;
}

void AudioManager::ProcessScheduledSources()
{
    // Read once for the whole batch, so sources scheduled with the same delay start on the same
    // tick.
    const uint64_t now = GetDSPClock();
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    while (m_ScheduledSources.GetNext() != &m_ScheduledSources)
    {
        AudioListNode& node = *static_cast<AudioListNode*>(m_ScheduledSources.GetNext());
        const double time = node.scheduledTime;
        if (time != 0.0 && node.startAt != nullptr)
        {
            // A hostile time saturates instead of overflowing the tick count.
            const double ticks = std::min(static_cast<double>(rate) * (time > 0.0 ? time : -time), 9.0e18);
            // At 48000 Hz with 24000 paused ticks, a time of 2.0 starts at 96000 + 24000 = 120000,
            // because game time leaves pauses out and the kit's clock does not. A time of -0.5
            // starts at now + 24000.
            const uint64_t start = time > 0.0 ? static_cast<uint64_t>(ticks) + m_PausedTicks
                                              : now + static_cast<uint64_t>(ticks);
            node.startAt(node.owner, start);
        }
        // Moves the node from the scheduled list to the playing one. The loop depends on this, as
        // it keeps taking the first scheduled node until none is left.
        node.InsertBefore(m_Sources);
        if (node.updateChannels != nullptr)
            node.updateChannels(node.owner);
    }
}

// Repeating the current state does nothing, so the sources are not refreshed needlessly.
void AudioManager::SetListenerPause(bool paused)
{
    if (m_IsListenerPaused == paused)
        return;
    m_IsListenerPaused = paused;
    UpdatePauseAccounting();
}

void AudioManager::SetApplicationPause(bool paused)
{
    if (m_IsApplicationPaused == paused)
        return;
    m_IsApplicationPaused = paused;
    UpdatePauseAccounting();
}

// Adds up the ticks spent paused: a pause from tick 1000 to 5000 adds 4000 to m_PausedTicks. If
// the listener and application pauses overlap, the start already recorded is kept and the stretch
// is counted once.
void AudioManager::UpdatePauseAccounting()
{
    if (m_FMODSystem == nullptr)
        return;
    const uint64_t now = GetDSPClock();
    // A pause is recorded by its own flag: one that starts at tick 0 is a pause too.
    if (IsPaused() && !m_PauseRecorded)
    {
        m_PauseStartTicks = now;
        m_PauseRecorded = true;
    }
    else if (!IsPaused() && m_PauseRecorded)
    {
        m_PausedTicks += now - m_PauseStartTicks;
        m_PauseStartTicks = 0;
        m_PauseRecorded = false;
    }
    // Done on each flag change, even if the overall pause state is the same, so that sources look
    // at both flags again.
    ForEachNode(m_Sources,
                [](AudioListNode& node)
                {
                    if (node.updateChannels != nullptr)
                        node.updateChannels(node.owner);
                });
}

// Seconds of DSP time with the pauses taken out. At 48000 Hz, a clock of 144000 with 48000 paused
// ticks gives 2.0.
double AudioManager::GetDSPTime() const
{
    if (m_FMODSystem == nullptr)
        return 0.0;
    int rate = 0;
    m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (rate <= 0)
        return 0.0;
    // While paused, the clock value from the start of the pause is used, so the time stands still
    // although the kit's clock runs on.
    const uint64_t clock = IsPaused() && m_PauseRecorded ? m_PauseStartTicks : GetDSPClock();
    // The values are unsigned, so the comparison prevents a wrap to a huge time when the clock is
    // behind the paused ticks. The mask keeps the result within 63 bits.
    const uint64_t ticks = (clock >= m_PausedTicks ? clock - m_PausedTicks : 0) & 0x7FFFFFFFFFFFFFFFull;
    return static_cast<double>(ticks) / rate;
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_FMODSystem == nullptr)
        return 0;
    unsigned int hi = 0;
    unsigned int lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    return JoinClock(hi, lo);
}

// Scales only the two UseVol groups, so sources routed to the IgnoreVol groups keep their level.
// The result goes into m_ActiveVolume and the saved m_Volume is untouched. A NaN volume becomes 0.
void AudioManager::SetVolume(float volume)
{
    if (m_FMODSystem == nullptr)
        return;
    volume = ClampFloat(volume, 0.0f, 1.0f);
    if (m_ChannelGroup_FX_UseVolume != nullptr)
        m_ChannelGroup_FX_UseVolume->setVolume(volume);
    if (m_ChannelGroup_NoFX_UseVolume != nullptr)
        m_ChannelGroup_NoFX_UseVolume->setVolume(volume);
    m_ActiveVolume = volume;
}

// Moves the kit's "SFX Reverb" unit from beside the master group to a point below it, so that its
// output passes through the master group's chain. If an expected neighbour in the graph is
// missing, the reverb stays where it is.
void AudioManager::RerouteSFXReverb()
{
    // Lets the kit carry out pending graph changes, so that the connections read below are
    // current.
    CHECK_FMOD_RESULT(m_FMODSystem->update());
    FMOD::DSP* dspMaster = nullptr;
    if (CHECK_FMOD_RESULT(m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != FMOD_OK ||
        dspMaster == nullptr)
        return;
    FMOD::DSP* dspMasterParent = nullptr;
    if (dspMaster->getOutput(0, &dspMasterParent, nullptr) != FMOD_OK || dspMasterParent == nullptr)
        return;
    FMOD::DSP* first = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    // Two steps down from the master head: its first input, and then that unit's first input,
    // which will receive the reverb.
    if (dspMaster->getInput(0, &first, nullptr) != FMOD_OK || first == nullptr ||
        first->getInput(0, &dspTarget, nullptr) != FMOD_OK || dspTarget == nullptr)
        return;
    int inputs = 0;
    CHECK_FMOD_RESULT(dspMasterParent->getNumInputs(&inputs));
    for (int index = 0; index < inputs; ++index)
    {
        FMOD::DSP* input = nullptr;
        if (CHECK_FMOD_RESULT(dspMasterParent->getInput(index, &input, nullptr)) != FMOD_OK ||
            input == nullptr)
            continue;
        char name[32] = {};
        CHECK_FMOD_RESULT(input->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        // The unit is recognized by name only; with any other name it would be passed over without
        // a message.
        if (std::strcmp(name, "SFX Reverb") != 0)
            continue;
        // Cuts only the outputs: the units feeding the reverb stay connected, and the new
        // connection below replaces the old path instead of adding a second one.
        CHECK_FMOD_RESULT(input->disconnectAll(false, true));
        CHECK_FMOD_RESULT(dspTarget->addInput(input, nullptr));
    }
}

// Gives null when the slot is empty or holds an object of another type, so callers have to test
// the result.
AudioManager* GetAudioManager()
{
    Object* manager = GetManagerFromContext(kManagerAudioManager);
    return manager != nullptr && manager->IsDerivedFrom(*TypeOf<AudioManager>())
               ? static_cast<AudioManager*>(manager)
               : nullptr;
}

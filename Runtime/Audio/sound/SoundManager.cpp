/*
 * Turns audio resources into FMOD sounds, hands them out through counted handles, plays channels
 * on them and releases them once nobody needs them. CreateFMODSoundInstance opens a sound and
 * IntegrateFMODSound links it into the manager's loading or loaded list. SoundManager::Update then
 * advances the opens, starts channels that waited for them and destroys what DisposeSound has
 * queued. Handles point at a small counted block instead of the instance, so a handle can outlive
 * its sound and then finds null. Sample data is read and written in place through a lock shared by
 * SetData and GetData. The manager's entry points assert the main thread, because its lists have
 * no lock of their own.
 */
#include "Runtime/Audio/sound/SoundManager.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/Word.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
void LogSoundError(const core::string& text)
{
    ReportLogMessage(text, 0, "", 0, kLogModeError, 0, 0, 0);
}

SoundHandle::Instance* OwnerOf(IntrusiveListNode* node)
{
    return static_cast<SoundHandle::Instance::Node*>(node)->owner;
}

// Visits the owner of each node between the head and itself. The visitor may unlink, move or
// delete the instance it is given, but must leave the following node in place, since that one has
// already been picked.
template <typename Visit>
void ForEachInstance(IntrusiveListNode& head, Visit visit)
{
    IntrusiveListNode* node = head.GetNext();
    while (node != &head)
    {
        // Read before the visit: afterwards the node may sit in another list or be freed, and its
        // next pointer would lead the loop astray.
        IntrusiveListNode* next = node->GetNext();
        visit(OwnerOf(node));
        node = next;
    }
}

// The first subsound of a bank at the index, or null when the sound has none.
FMOD::Sound* GetSubSoundAt(FMOD::Sound* container, int index)
{
    int count = 0;
    CHECK_FMOD_RESULT(container->getNumSubSounds(&count));
    // Zero subsounds means the sound is plain audio and not a bank; callers then use the container
    // itself as the sound.
    if (count <= 0)
        return nullptr;
    FMOD::Sound* subsound = nullptr;
    // Callers without a particular subsound pass -1, which becomes 0 and picks the first one. The
    // result stays null when the kit refuses the index.
    container->getSubSound(std::max(index, 0), &subsound);
    return subsound;
}

void LogSoundWarning(const core::string& text)
{
    ReportLogMessage(text, 0, "", 0, kLogModeWarning, 0, 0, 0);
}

const char* OwnerName(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetName() : "";
}

int32_t OwnerID(const SampleClip* clip)
{
    return clip != nullptr ? clip->GetInstanceID() : 0;
}

// Same walk as ForEachInstance, for lists of channels: the visitor may delete the channel it gets,
// as ~Instance and ~SoundManager do.
template <typename Visit>
void ForEachChannel(IntrusiveListNode& head, Visit visit)
{
    IntrusiveListNode* node = head.GetNext();
    while (node != &head)
    {
        IntrusiveListNode* next = node->GetNext();
        visit(*SoundChannelInstance::OwnerOf(node));
        node = next;
    }
}

FMOD::System* GetKitSystem()
{
    AudioManager* audio = GetAudioManager();
    return audio != nullptr ? audio->GetFMODSystem() : nullptr;
}

// Zero doubles as the refusal: LockSampleData turns it into the "compressed samples" error, so no
// later code divides by it.
int BytesPerSample(FMOD_SOUND_FORMAT format)
{
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8: return 1;
    case FMOD_SOUND_FORMAT_PCM16: return 2;
    case FMOD_SOUND_FORMAT_PCM24: return 3;
    case FMOD_SOUND_FORMAT_PCMFLOAT: return 4;
    default: return 0; // 32-bit integer and compressed data are not editable
    }
}

// Full scale maps to the largest value of the signed range: 1.0 x 32768 would wrap to -32768.
int32_t ToInteger(float sample, float scale, int32_t high)
{
    // Only NaN differs from itself. It becomes silence here, because it would fail both range
    // checks below and reach the integer cast, which is undefined for it.
    if (!(sample == sample))
        return 0;
    const float scaled = sample * scale;
    if (scaled >= static_cast<float>(high))
        return high;
    // The negative limit is one further out than the positive one: with high 127 and scale 128,
    // -1.0 gives -128 and is kept, while 1.0 gives 128 and is cut to 127.
    if (scaled <= -static_cast<float>(high) - 1.0f)
        return -high - 1;
    return static_cast<int32_t>(scaled);
}

// Converts count samples, not frames, so a stereo frame counts as two. The region must hold count
// times BytesPerSample(format) bytes.
void WriteSamples(const float* from, unsigned count, FMOD_SOUND_FORMAT format, void* region)
{
    unsigned char* bytes = static_cast<unsigned char*>(region);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (unsigned i = 0; i < count; ++i)
            reinterpret_cast<int8_t*>(bytes)[i] = static_cast<int8_t>(ToInteger(from[i], 128.0f, 127));
        break;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        // Whole samples from an allocation's start: the region is aligned for them.
        int16_t* out = reinterpret_cast<int16_t*>(bytes);
        for (unsigned i = 0; i < count; ++i)
        {
            // Same clamp and NaN rule as ToInteger, written inline. Example: 0.5 becomes 16384,
            // 1.0 becomes 32767 and -1.0 becomes -32768.
            const float scaled = from[i] * 32768.0f;
            out[i] = static_cast<int16_t>(scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768
                                                                     : scaled == scaled      ? int(scaled)
                                                                                             : 0);
        }
        break;
    }
    case FMOD_SOUND_FORMAT_PCM24:
        for (unsigned i = 0; i < count; ++i)
        {
            const int32_t value = ToInteger(from[i], 8388608.0f, 8388607);
            // Stored low byte first, and ReadSamples puts the bytes together in the same order.
            // Writing single bytes also avoids any alignment need, as samples start at multiples
            // of three.
            bytes[3 * i] = static_cast<unsigned char>(value);
            bytes[3 * i + 1] = static_cast<unsigned char>(value >> 8);
            bytes[3 * i + 2] = static_cast<unsigned char>(value >> 16);
        }
        break;
    // Float samples need no conversion and keep values beyond full scale. Only PCMFLOAT gets here
    // from SetData, since LockSampleData refuses formats without a sample size.
    default:
        std::memcpy(bytes, from, size_t(count) * 4);
        break;
    }
}

// Inverse of WriteSamples: integers are divided by 128, 32768 or 8388608, so the lowest value
// gives exactly -1.0 and the highest stays just under 1.0.
void ReadSamples(const void* region, unsigned count, FMOD_SOUND_FORMAT format, float* to)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(region);
    switch (format)
    {
    case FMOD_SOUND_FORMAT_PCM8:
        for (unsigned i = 0; i < count; ++i)
            to[i] = static_cast<float>(reinterpret_cast<const int8_t*>(bytes)[i]) * 0.0078125f;
        break;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        const int16_t* in = reinterpret_cast<const int16_t*>(bytes);
        for (unsigned i = 0; i < count; ++i)
            to[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
        break;
    }
    case FMOD_SOUND_FORMAT_PCM24:
        for (unsigned i = 0; i < count; ++i)
        {
            int32_t value = bytes[3 * i] | (bytes[3 * i + 1] << 8) | (bytes[3 * i + 2] << 16);
            // Extends the sign of the 24-bit value: 0xFFFFFF becomes 0x7FFFFF after the flip and
            // -1 after the subtraction, while 0x000001 comes back as 1.
            value = (value ^ 0x800000) - 0x800000;
            to[i] = static_cast<float>(value) * (1.0f / 8388608.0f);
        }
        break;
    case FMOD_SOUND_FORMAT_PCMFLOAT:
        std::memcpy(to, bytes, size_t(count) * 4);
        break;
    default:
        LogSoundError("Conversion from this format NOT supported");
        break;
    }
}

void DestroyInstance(SoundHandle::Instance* instance)
{
    NIMBO_DELETE(instance, kMemAudio);
}
} // namespace

// Reports a call from another thread as an error and returns false; it does not stop the program
// itself.
bool AssertMainThread(const char* signature)
{
    if (CurrentThreadIsMainThread())
        return true;
    LogSoundError(Format("Function %s may only be called from main thread!", signature));
    return false;
}

// The tag below is computed from this exact text, so a changed character changes the tag.
// Instances store the pointer, which works because a literal lives as long as the program.
const char* SoundInstanceTypeText()
{
    return "static const char* SoundUserDataGeneric::GetTypeName() [with T = SoundHandle::Instance]";
}

uint32_t SoundInstanceUserDataTag()
{
    // Computed on the first call and kept, so creating an instance does not hash the text again.
    static const uint32_t tag = ComputeCRC32OfString(SoundInstanceTypeText());
    return tag;
}

// ---- SoundHandle ----

SoundHandle::SoundHandle(Instance* instance)
{
    // An instance that has been detached has no shared block, so a handle made from it is empty.
    // Relaxed order is enough for adding a share, as the instance already holds one.
    if (instance != nullptr && instance->m_Shared != nullptr)
    {
        m_Shared = instance->m_Shared;
        m_Shared->count.fetch_add(1, std::memory_order_relaxed);
    }
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Shared(other.m_Shared)
{
    if (m_Shared != nullptr)
        m_Shared->count.fetch_add(1, std::memory_order_relaxed);
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    // The new share is taken before the old one is dropped. On self-assignment a count of 2 goes
    // to 3 and back to 2, never touching the 1 at which ReleaseIfNotReferenced disposes the sound.
    Shared* old = m_Shared;
    m_Shared = other.m_Shared;
    if (m_Shared != nullptr)
        m_Shared->count.fetch_add(1, std::memory_order_relaxed);
    if (old == nullptr)
        return *this;
    // Read before ReleaseShared, which may delete the block. It is null when the instance has
    // already detached, and then there is nothing left to dispose.
    Instance* instance = old->instance;
    ReleaseShared(old);
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
    return *this;
}

SoundHandle::~SoundHandle()
{
    if (m_Shared == nullptr)
        return;
    // As in the assignment: take the instance out of the block, drop the share, then let the
    // instance check whether this was its last handle.
    Shared* old = m_Shared;
    m_Shared = nullptr;
    Instance* instance = old->instance;
    ReleaseShared(old);
    if (instance != nullptr)
        instance->ReleaseIfNotReferenced();
}

void SoundHandle::ReleaseShared(Shared* shared)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last share.
    // Acquire-release order makes other threads' work on the block visible before it is deleted.
    if (shared->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        NIMBO_DELETE(shared, kMemAudio);
}

SoundHandleAPI* SoundHandle::operator->() const
{
    // One object stands in for every empty handle, so a call through an empty handle still has an
    // object to run on instead of a null pointer.
    static SoundHandleAPI s_Empty;
    Instance* instance = GetInstance();
    return instance != nullptr ? static_cast<SoundHandleAPI*>(instance) : &s_Empty;
}

// ---- SoundHandle::Instance ----

SoundHandle::Instance::Instance(SampleClip* owner) : m_Owner(owner)
{
    // A list head points at itself when empty. Loops and emptiness tests compare against the head,
    // so they need this before any channel is added.
    m_Channels.InitializeAsListHead();
    m_Pending.InitializeAsListHead();
    m_Node.owner = this;
    m_UserData.tag = SoundInstanceUserDataTag();
    // FMOD is later given the address of m_UserData, which ties the kit's sound to this object:
    // the instance must stay at one address while the sound exists.
    m_UserData.owner = this;
    m_UserData.typeText = SoundInstanceTypeText();
    m_Shared = NIMBO_NEW(SoundHandle::Shared, kMemAudio);
    // The instance holds one share of the block itself. A count of 1 therefore means that no
    // handle is left, and 3 means two handles.
    m_Shared->instance = this;
}

SoundHandle::Instance::~Instance()
{
    // Detached first: a channel that lets go of its handle here must not dispose this instance.
    DetachShared();
    if (m_Channels.GetNext() != nullptr)
        ForEachChannel(m_Channels, [](SoundChannelInstance& channel) {
            // One that never got a kit channel has no end callback to delete it.
            if (channel.GetFMODChannel() == nullptr)
                NIMBO_DELETE(&channel, kMemAudio);
            else
            {
                // A started channel is only stopped and unlinked, not deleted, because its end
                // callback does that. Unlinking matters since the list heads are members of the
                // instance and vanish with it.
                channel.Stop();
                channel.m_ChannelNode.Unlink();
                channel.m_PendingNode.Unlink();
            }
        });
    // Neighbours would otherwise keep pointers to freed memory.
    LeaveRing();
    // Releasing a bank also releases its subsounds, so m_Sound must not be released as well. It is
    // released by itself only when there is no container.
    if (m_FSB != nullptr)
        CHECK_FMOD_RESULT(m_FSB->release());
    else if (m_Sound != nullptr)
        CHECK_FMOD_RESULT(m_Sound->release());
    m_FSB = nullptr;
    m_Sound = nullptr;
    m_Node.Unlink();
}

// Cuts the tie between handles and instance. Remaining handles keep the block alive but read a
// null instance from it; the last of them deletes it. Calling this twice does nothing the second
// time.
void SoundHandle::Instance::DetachShared()
{
    if (m_Shared == nullptr)
        return;
    Shared* shared = m_Shared;
    m_Shared = nullptr;
    shared->instance = nullptr;
    SoundHandle::ReleaseShared(shared);
}

// Inserts this instance right after the other: in a ring A, C, a B that joins A gives A, B, C. It
// leaves its former ring first, so it is in one ring at a time.
void SoundHandle::Instance::JoinRing(Instance& other)
{
    LeaveRing();
    m_RingNext = other.m_RingNext;
    m_RingPrevious = &other;
    other.m_RingNext->m_RingPrevious = this;
    other.m_RingNext = this;
}

// An instance alone in its ring is its own neighbour, which makes a repeated call harmless:
// Dispose leaves the ring and the destructor does so again.
void SoundHandle::Instance::LeaveRing()
{
    m_RingPrevious->m_RingNext = m_RingNext;
    m_RingNext->m_RingPrevious = m_RingPrevious;
    m_RingPrevious = this;
    m_RingNext = this;
}

// Moves a load forward by at most one stage per call. A bank with subsounds needs at least two
// calls: one finds the container ready and picks the subsound, a later one finds that subsound
// ready. Loaded and failed instances pass through unchanged.
FMOD_RESULT SoundHandle::Instance::UpdateLoadState()
{
    FMOD_OPENSTATE state = FMOD_OPENSTATE_READY;
    if (m_LoadState == SoundHandleShared::kLoadingContainer && m_FSB != nullptr)
    {
        // If the state cannot be read, the load state stays as it was and the next call asks
        // again.
        const FMOD_RESULT result = m_FSB->getOpenState(&state, nullptr, nullptr);
        if (result != FMOD_OK)
            return result;
        if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kFailed;
        else if (state == FMOD_OPENSTATE_READY)
        {
            m_Sound = GetSubSoundAt(m_FSB, m_SubsoundIndex);
            if (m_Sound != nullptr)
                m_LoadState = SoundHandleShared::kLoadingSubsound;
            else
            {
                // No subsounds: the container is the playable sound. Clearing m_FSB keeps
                // ownership in one pointer, so the destructor releases it once. Its user data was
                // already set when it was created.
                m_Sound = m_FSB;
                m_FSB = nullptr;
                m_LoadState = SoundHandleShared::kLoaded;
            }
        }
    }
    else if (m_LoadState == SoundHandleShared::kLoadingSubsound && m_Sound != nullptr)
    {
        const FMOD_RESULT result = m_Sound->getOpenState(&state, nullptr, nullptr);
        if (result != FMOD_OK)
            return result;
        if (state == FMOD_OPENSTATE_ERROR)
            m_LoadState = SoundHandleShared::kFailed;
        else if (state == FMOD_OPENSTATE_READY)
        {
            // The user data given at creation went to the container, so the subsound needs it set
            // separately before it counts as loaded.
            CHECK_FMOD_RESULT(m_Sound->setUserData(&m_UserData));
            m_LoadState = SoundHandleShared::kLoaded;
        }
    }
    return FMOD_OK;
}

// Called after a handle lets go of its share. Disposes the sound when the instance's own share is
// the last one; a detached instance has no block and is skipped.
void SoundHandle::Instance::ReleaseIfNotReferenced()
{
    if (m_Shared == nullptr || m_Shared->count.load(std::memory_order_acquire) != 1)
        return;
    // A sound that is still opening stays on its list even without handles; from here only loaded
    // and failed sounds are queued for release.
    if (m_LoadState != SoundHandleShared::kLoaded && m_LoadState != SoundHandleShared::kFailed)
        return;
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

void SoundHandle::Instance::Dispose()
{
    SOUND_ASSERT_MAIN_THREAD();
    // Holds the shared block, not the instance, until the end of the call. By then the block's
    // instance is null, so this handle's destructor does not try to dispose the sound again.
    SoundHandle keep(this);
    // Handles go empty at once, while the instance itself is destroyed later, when Update works
    // through the disposed list.
    DetachShared();
    LeaveRing();
    if (SoundManager* manager = GetSoundManager())
        manager->DisposeSound(this);
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    SOUND_ASSERT_MAIN_THREAD();
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    // Passes this handle by reference because the instance may point it at a different instance,
    // see the one-per-playback case below.
    return instance->CreateChannel(*this, paused);
}

bool SoundHandle::Instance::StartPendingChannel(SoundChannelInstance& channel)
{
    FMOD::System* system = GetKitSystem();
    FMOD::Channel* kitChannel = nullptr;
    // The kit channel starts paused, so nothing is heard before SetFMODChannel has taken it over.
    const FMOD_RESULT result =
        system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel) : FMOD_ERR_UNINITIALIZED;
    if (result == FMOD_OK && kitChannel != nullptr)
    {
        // Only a successful start leaves the pending list. After a failure the channel stays
        // there, and Update tries it again.
        channel.m_PendingNode.Unlink();
        channel.SetFMODChannel(kitChannel);
        return true;
    }
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        LogSoundWarning("Ran out of virtual channels. Sound will not be played.");
    else if (result == FMOD_ERR_NOTREADY)
        LogSoundWarning(Format("Streaming system overload -- deferring playback. FMOD Error: %s",
                               FMOD_ErrorString(result)));
    else
        LogSoundError(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)));
    return false;
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        LogSoundError("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    if (manager == nullptr)
        return SoundChannel();
    // With this flag a sound carries one channel. While it has one, playing it again opens a
    // second instance of the same resource with the same settings.
    if ((m_Flags & kSoundOnePerPlayback) != 0 && m_Channels.GetNext() != &m_Channels)
    {
        SoundHandle another = manager->GetHandle(m_Resource, m_SubsoundIndex, m_Mode, m_Flags, m_Owner);
        Instance* instance = another.GetInstance();
        if (instance == nullptr)
            return SoundChannel();
        // Ties the copy to the instance it was made from, so the instances playing one resource
        // can be reached from each other.
        instance->JoinRing(*this);
        if (instance->m_LoadState == SoundHandleShared::kFailed)
        {
            manager->DisposeSound(instance);
            return SoundChannel();
        }
        // The caller's handle now refers to the copy. Its share in this instance is dropped, and
        // the following steps work on the copy only.
        handle = another;
        // The copy has no channels yet, so the one-per-playback branch is not taken again and this
        // goes one level deep.
        if (instance->m_LoadState == SoundHandleShared::kLoaded)
            return instance->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        // The copy is still loading, so the channel waits on its pending list and Update starts it
        // when the load ends. It also joins m_Channels, which marks the copy as in use.
        channel.GetInstance()->m_PendingNode.InsertBefore(instance->m_Pending);
        channel.GetInstance()->m_ChannelNode.InsertBefore(instance->m_Channels);
        return channel;
    }
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance& made = *channel.GetInstance();
    if (m_LoadState == SoundHandleShared::kLoaded)
    {
        FMOD::System* system = GetKitSystem();
        FMOD::Channel* kitChannel = nullptr;
        const FMOD_RESULT result = system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &kitChannel)
                                                     : FMOD_ERR_UNINITIALIZED;
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            LogSoundWarning("Ran out of virtual channels. Sound will not be played.");
            NIMBO_DELETE(&made, kMemAudio);
            return SoundChannel();
        }
        if (result == FMOD_ERR_NOTREADY)
        {
            // Unlike the other failures this one is temporary, so the channel is kept. The sound
            // is already loaded and no load step will start it, hence the request for a retry.
            LogSoundWarning(Format("Streaming system overload -- deferring playback. FMOD Error: %s",
                                   FMOD_ErrorString(result)));
            made.m_PendingNode.InsertBefore(m_Pending);
            manager->RetryPendingChannels();
        }
        else if (result != FMOD_OK || kitChannel == nullptr)
        {
            LogSoundError(Format("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result)));
            NIMBO_DELETE(&made, kMemAudio);
            return SoundChannel();
        }
        else
            made.SetFMODChannel(kitChannel);
    }
    else
        made.m_PendingNode.InsertBefore(m_Pending);
    // Pending and started channels alike are listed here. The destructor and the one-per-playback
    // test rely on it.
    made.m_ChannelNode.InsertBefore(m_Channels);
    return channel;
}

// ---- SoundHandleAPI ----

int SoundHandleAPI::GetLoadState() const
{
    SOUND_ASSERT_MAIN_THREAD();
    return m_LoadState;
}

unsigned SoundHandleAPI::GetLengthPCM() const
{
    // The length is unknown until the load has finished; 0 therefore means either not loaded or
    // empty. The other getters below follow the same rule.
    SOUND_ASSERT_MAIN_THREAD();
    if (m_LoadState != SoundHandleShared::kLoaded)
        return 0;
    unsigned length = 0;
    // Counted in frames: one second of stereo at 48000 Hz gives 48000, not 96000.
    CHECK_FMOD_RESULT(m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_LoadState != SoundHandleShared::kLoaded)
        return 0.0f;
    unsigned length = 0;
    CHECK_FMOD_RESULT(m_Sound->getLength(&length, FMOD_TIMEUNIT_MS));
    return static_cast<float>(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_LoadState != SoundHandleShared::kLoaded)
        return 0;
    int channels = 0;
    CHECK_FMOD_RESULT(m_Sound->getFormat(nullptr, nullptr, &channels, nullptr));
    return channels;
}

float SoundHandleAPI::GetFrequency() const
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_LoadState != SoundHandleShared::kLoaded)
        return 0.0f;
    float frequency = 0.0f;
    // This is the sound's default rate; a channel playing at another pitch does not change it.
    CHECK_FMOD_RESULT(m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr));
    return frequency;
}

namespace
{
// What SetData and GetData share: the stream and format refusals, the length clamp and the lock.
struct SampleDataLock
{
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    unsigned bytesPerSample = 0;
    unsigned requested = 0; // bytes
    // The kit returns two regions when the locked range runs past the end of the sound: the first
    // up to the end, the second from the beginning. Otherwise second is null. Both must go back to
    // unlock as received.
    void* first = nullptr;
    void* second = nullptr;
    unsigned firstBytes = 0;
    unsigned secondBytes = 0;
};

// Lets one routine serve both directions. The tooLong text must take a string and then an integer,
// in that order, because LockSampleData formats it with the owner's name and a count.
struct SampleDataTexts
{
    const char* stream;
    const char* compressed;
    const char* tooLong;
    bool reportsDiscarded; // the warning names the discarded count, else the length
    bool readsByteLength;
};

constexpr SampleDataTexts kSetDataTexts = {
    "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback "
    "was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to "
    "DecompressOnLoad on the AudioClip will allow modification of the data.",
    "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
    "this.",
    "Data too long to fit the audioclip: %s. %i sample(s) discarded", true, false};

constexpr SampleDataTexts kGetDataTexts = {
    "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
    "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type "
    "to DecompressOnLoad on the AudioClip will allow modification of the data.",
    "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix "
    "this.",
    "Data longer than the AudioClip: %s. %i sample(s) copied", false, true};

// Returns true only with the lock held, and the caller must then unlock it. Each refusal returns
// false before anything is locked.
bool LockSampleData(const SoundHandle::Instance& instance, const SampleDataTexts& texts, const void* samples,
                    int frameCount, int frameOffset, SampleDataLock& lock)
{
    FMOD::Sound* sound = instance.m_Sound;
    if (sound == nullptr || samples == nullptr || frameCount <= 0 || frameOffset < 0)
        return false;
    // A streamed sound keeps only a small part decoded at a time, so its samples cannot be edited
    // as a whole.
    if ((instance.m_Mode & FMOD_CREATESTREAM) != 0)
    {
        ReportLogMessage(texts.stream, 0, "", 0, kLogModeError, OwnerID(instance.m_Owner), 0, 0);
        return false;
    }
    int channels = 0;
    CHECK_FMOD_RESULT(sound->getFormat(nullptr, &lock.format, &channels, nullptr));
    lock.bytesPerSample = unsigned(BytesPerSample(lock.format));
    if (lock.bytesPerSample == 0 || channels <= 0)
    {
        LogSoundError(texts.compressed);
        return false;
    }
    unsigned length = 0;
    CHECK_FMOD_RESULT(sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    unsigned frames = static_cast<unsigned>(frameCount);
    // Clamps against the whole length, not against what is left after the offset. With 1000
    // frames, offset 600 and count 1000 nothing is cut: 400 frames go to the first region and 600
    // wrap to the second.
    if (frames > length)
    {
        // For 1200 frames on a sound of 1000, SetData names the 200 discarded and GetData the 1000
        // copied.
        LogSoundWarning(Format(texts.tooLong, OwnerName(instance.m_Owner),
                               static_cast<int>(texts.reportsDiscarded ? frames - length : length)));
        frames = length;
    }
    if (texts.readsByteLength)
    {
        unsigned lengthBytes = 0;
        CHECK_FMOD_RESULT(sound->getLength(&lengthBytes, FMOD_TIMEUNIT_PCMBYTES));
    }
    // Worked out in 64 bits, since the kit takes 32-bit byte values. A stereo PCM16 frame has 4
    // bytes, so an offset of 1073741824 frames gives 4294967296 bytes and is refused instead of
    // wrapping to 0.
    const uint64_t frameBytes = uint64_t(channels) * lock.bytesPerSample;
    if (uint64_t(frameOffset) * frameBytes > 0xFFFFFFFFull || uint64_t(frames) * frameBytes > 0xFFFFFFFFull)
        return false;
    lock.requested = static_cast<unsigned>(frames * frameBytes);
    return CHECK_FMOD_RESULT(sound->lock(static_cast<unsigned>(frameOffset * frameBytes), lock.requested, &lock.first,
                                         &lock.second, &lock.firstBytes, &lock.secondBytes)) == FMOD_OK;
}
} // namespace

bool SoundHandleAPI::SetData(const float* samples, int frameCount, int frameOffset)
{
    SOUND_ASSERT_MAIN_THREAD();
    SampleDataLock lock;
    if (!LockSampleData(*this, kSetDataTexts, samples, frameCount, frameOffset, lock))
        return false;
    // Counts samples over all channels: 100 stereo PCM16 frames are 400 bytes, thus 200 floats.
    // The array holds interleaved samples, frameCount times the channel count.
    const unsigned firstCount = lock.firstBytes / lock.bytesPerSample;
    WriteSamples(samples, firstCount, lock.format, lock.first);
    // The wrapped part continues in the array where the first region stopped.
    if (lock.second != nullptr)
        WriteSamples(samples + firstCount, lock.secondBytes / lock.bytesPerSample, lock.format, lock.second);
    CHECK_FMOD_RESULT(m_Sound->unlock(lock.first, lock.second, lock.firstBytes, lock.secondBytes));
    return true;
}

bool SoundHandleAPI::GetData(float* samples, int frameCount, int frameOffset) const
{
    SOUND_ASSERT_MAIN_THREAD();
    SampleDataLock lock;
    if (!LockSampleData(*this, kGetDataTexts, samples, frameCount, frameOffset, lock))
        return false;
    // The array is sized for the requested bytes. If the two regions together hold more, copying
    // them would run past its end, so nothing is copied and only the lock is released.
    if (lock.second != nullptr && uint64_t(lock.firstBytes) + lock.secondBytes > lock.requested)
        LogSoundWarning(Format("Array can not hold the number of samples (%d)",
                               static_cast<int>(uint64_t(lock.firstBytes) + lock.secondBytes - lock.requested)));
    else
    {
        const unsigned firstCount = lock.firstBytes / lock.bytesPerSample;
        ReadSamples(lock.first, firstCount, lock.format, samples);
        if (lock.second != nullptr)
            ReadSamples(lock.second, lock.secondBytes / lock.bytesPerSample, lock.format, samples + firstCount);
    }
    CHECK_FMOD_RESULT(m_Sound->unlock(lock.first, lock.second, lock.firstBytes, lock.secondBytes));
    return true;
}

// ---- CreateFMODSoundInstance ----

FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance** out, const char* name, FMOD_MODE mode, SampleClip* owner,
                                    unsigned length, unsigned fileOffset, FMOD_CREATESOUNDEXINFO* exinfo)
{
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = nullptr;
    AudioManager* audio = GetAudioManager();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    if (system == nullptr)
        return FMOD_ERR_UNINITIALIZED;

    // Used when the caller has no settings of its own. With a caller's exinfo the length and
    // fileOffset arguments are not looked at.
    FMOD_CREATESOUNDEXINFO local = {};
    FMOD_CREATESOUNDEXINFO* info = exinfo;
    if (info == nullptr)
    {
        local.cbsize = sizeof(local);
        local.length = length;
        // Lets one sound be opened out of a larger file: reading starts at the offset and covers
        // length bytes.
        local.fileoffset = fileOffset;
        // A suggested type makes the kit try that codec directly. A non-blocking open reports a
        // wrong format only later through its open state, too late for the retry below, so no type
        // is suggested there.
        if ((mode & FMOD_NONBLOCKING) == 0)
            local.suggestedsoundtype = FMOD_SOUND_TYPE_BANK;
        info = &local;
    }

    SoundHandle::Instance* instance = NIMBO_NEW(SoundHandle::Instance, kMemAudio, owner);
    // A first value only: IntegrateFMODSound sets the state that Update goes by.
    instance->m_LoadState =
        (mode & FMOD_NONBLOCKING) != 0 ? SoundHandleShared::kLoadingContainer : SoundHandleShared::kLoadingSubsound;
    instance->m_Mode = mode;
    // Also overwrites the user data in a caller's exinfo. The instance has to exist before
    // createSound, because the sound gets this pointer while it is being created.
    info->userdata = &instance->m_UserData;

    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = system->createSound(name, mode, info, &sound);
    // The data is not a bank, so the kit is asked to find the type itself. This is limited to the
    // local settings; a caller's own choice is not replaced.
    if (result == FMOD_ERR_FORMAT && info == &local)
    {
        local.suggestedsoundtype = FMOD_SOUND_TYPE_UNKNOWN;
        result = system->createSound(name, mode, info, &sound);
    }
    if (result != FMOD_OK)
    {
        // With user file callbacks the name is the caller's handle, not text.
        const char* shown = name == nullptr || info->useropen != nullptr ? "" : name;
        LogSoundError(Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", shown,
                             FMOD_ErrorString(result)));
        // The instance is in no list and has no sound yet, so it can be deleted directly without
        // going through the disposed list.
        DestroyInstance(instance);
        return result;
    }
    // The new sound goes in as the container whatever it holds. IntegrateFMODSound,
    // UpdateLoadState or CreateSoundInternal decides later whether it is the playable sound
    // itself.
    instance->m_FSB = sound;
    *out = instance;
    return FMOD_OK;
}

// ---- SoundManager ----

SoundManager* GetSoundManager()
{
    AudioManager* audio = GetAudioManager();
    return audio != nullptr ? audio->GetSoundManager() : nullptr;
}

SoundManager::SoundManager()
{
    for (IntrusiveListNode* head : {&m_Channels, &m_Loading, &m_Loaded, &m_Disposed, &m_ModifiedClips})
        head->InitializeAsListHead();
    // The callback is a static function without a manager argument; it finds the manager through
    // GetSoundManager when the event comes.
    GetEngineEventCallbacks().exitPlayMode.Register(&SoundManager::OnExitPlayModeStatic);
}

SoundManager::~SoundManager()
{
    AudioManager* audio = GetAudioManager();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    // Waits for opens in progress. Update moves finished sounds on, and the kit's own update lets
    // it proceed with its work.
    while (m_Loading.GetNext() != &m_Loading)
    {
        Update();
        if (system != nullptr)
            system->update();
    }
    ForEachInstance(m_Loaded, [this](SoundHandle::Instance* instance) { DisposeSound(instance); });
    FlushDisposedSounds();
    // Channels whose end the kit has not reported yet: the system closes after this, so no end
    // callback will come to delete them.
    ForEachChannel(m_Channels, [](SoundChannelInstance& channel) {
        if (FMOD::Channel* kitChannel = channel.GetFMODChannel())
        {
            // The wrapper is about to be deleted, so the kit must neither keep a pointer to it nor
            // call back into it.
            kitChannel->setUserData(nullptr);
            kitChannel->setCallback(nullptr);
        }
        NIMBO_DELETE(&channel, kMemAudio);
    });
    // The nodes belong to the clips, which may live longer than the manager. Left linked, they
    // would point at a list head that is gone.
    while (m_ModifiedClips.GetNext() != &m_ModifiedClips)
        m_ModifiedClips.GetNext()->Unlink();
    GetEngineEventCallbacks().exitPlayMode.Unregister(&SoundManager::OnExitPlayModeStatic);
}

bool SoundManager::IsLoading(const SoundHandle::Instance& instance) const
{
    for (const IntrusiveListNode* node = m_Loading.GetNext(); node != &m_Loading; node = node->GetNext())
        if (node == &instance.m_Node)
            return true;
    return false;
}

// Walks the whole list, so the cost grows with the number of loaded sounds. Update stores -1 as
// its loaded counter instead of counting every frame.
int SoundManager::CountLoaded() const
{
    int count = 0;
    for (const IntrusiveListNode* node = m_Loaded.GetNext(); node != &m_Loaded; node = node->GetNext())
        ++count;
    return count;
}

SoundHandle SoundManager::GetHandle(const StreamedResource& resource, int subsoundIndex, FMOD_MODE mode,
                                    unsigned flags, SampleClip* owner)
{
    SOUND_ASSERT_MAIN_THREAD();
    // The kit's file offsets and lengths are 32-bit: a resource past that cannot be opened.
    if (resource.m_Offset > 0xFFFFFFFFull || resource.m_Size > 0xFFFFFFFFull)
    {
        LogSoundError(Format("Error: Cannot create FMOD::Sound instance for resource %s, (%s)",
                             resource.m_Source.c_str(), FMOD_ErrorString(FMOD_ERR_INVALID_PARAM)));
        return SoundHandle();
    }
    SoundHandle::Instance* instance = nullptr;
    if (CreateFMODSoundInstance(&instance, resource.m_Source.c_str(), mode, owner,
                                static_cast<unsigned>(resource.m_Size), static_cast<unsigned>(resource.m_Offset),
                                nullptr) != FMOD_OK)
        return SoundHandle();
    // Passes the loading state for both kinds of open; IntegrateFMODSound raises it to loaded when
    // the open was blocking.
    return IntegrateFMODSound(instance, resource, flags, subsoundIndex, SoundHandleShared::kLoadingContainer);
}

SoundHandle SoundManager::IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource,
                                             unsigned flags, int subsoundIndex, int state)
{
    SOUND_ASSERT_MAIN_THREAD();
    if (instance == nullptr)
        return SoundHandle();
    instance->m_SubsoundIndex = subsoundIndex;
    // A blocking open is already complete when createSound returns, so the subsound is picked here
    // and the instance skips the loading list. This mirrors the container stage of
    // UpdateLoadState.
    if ((instance->m_Mode & FMOD_NONBLOCKING) == 0 && state == SoundHandleShared::kLoadingContainer &&
        instance->m_FSB != nullptr)
    {
        instance->m_Sound = GetSubSoundAt(instance->m_FSB, subsoundIndex);
        if (instance->m_Sound == nullptr)
        {
            instance->m_Sound = instance->m_FSB;
            instance->m_FSB = nullptr;
        }
        state = SoundHandleShared::kLoaded;
    }
    instance->m_Flags = flags;
    instance->m_LoadState = state;
    instance->m_Resource = resource;
    if (instance->m_Sound != nullptr)
        CHECK_FMOD_RESULT(instance->m_Sound->setUserData(&instance->m_UserData));
    // List and state must agree: Update polls only the loading list, while retries and the lookup
    // of existing sounds walk only the loaded one.
    instance->m_Node.InsertBefore(state == SoundHandleShared::kLoaded ? m_Loaded : m_Loading);
    // AAC data starts with the codec's 2112 priming frames: the loop skips them.
    if (instance->m_Owner != nullptr && instance->m_Owner->m_CompressionFormat == 7)
    {
        // The kit's sample bank holds no frames of its own: the picked subsound takes them when
        // there is one.
        FMOD::Sound* looped = instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB;
        const SampleClip& clip = *instance->m_Owner;
        // The end is shifted by the same priming frames: 2 seconds at 44100 Hz give 88200 + 2112 =
        // 90312. Working in double lets the next line reject values that do not fit the kit's
        // 32-bit argument.
        const double end = double(clip.m_Frequency) * double(clip.m_Length) + 2112.0;
        if (looped != nullptr && end >= 0.0 && end < 4294967296.0)
            CHECK_FMOD_RESULT(looped->setLoopPoints(2112, FMOD_TIMEUNIT_PCM, static_cast<unsigned>(end),
                                                    FMOD_TIMEUNIT_PCM));
    }
    // The instance's share and this handle make 2. If the caller drops the handle of a loaded
    // sound at once, the sound is queued for release.
    return SoundHandle(instance);
}

SoundHandle SoundManager::GetHandleFromFMODSound(SoundHandle::Instance* instance, unsigned flags, SampleClip* owner)
{
    SOUND_ASSERT_MAIN_THREAD();
    if (instance == nullptr)
        return SoundHandle();
    FMOD::Sound* sound = instance->m_Sound != nullptr ? instance->m_Sound : instance->m_FSB;
    if (sound == nullptr)
        return SoundHandle();
    SoundHandle existing;
    ForEachInstance(m_Loaded, [&](SoundHandle::Instance* loaded) {
        // Two instances owning one kit sound would both release it, so a loaded instance that
        // already has it is returned instead.
        if (existing.IsNull() && loaded != instance && loaded->m_Sound == sound)
            existing = SoundHandle(loaded);
    });
    if (!existing.IsNull())
        return existing;
    instance->m_Owner = owner;
    // Put back as the container so that IntegrateFMODSound picks the subsound as for a new sound.
    // The index -1 means the first subsound, or the sound itself when there are none.
    instance->m_FSB = sound;
    instance->m_Sound = nullptr;
    return IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoadingContainer);
}

FMOD_RESULT SoundManager::CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                              SoundHandle& out, unsigned flags, SampleClip* owner)
{
    SOUND_ASSERT_MAIN_THREAD();
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateFMODSoundInstance(&instance, name, mode, owner, 0, 0, exinfo);
    if (result != FMOD_OK)
    {
        // The caller's handle is emptied, so it does not go on naming a sound it held before the
        // failed call.
        out.Release();
        return result;
    }
    // The created sound is used directly with no subsound picked, and moving the pointer leaves
    // m_Sound as the one to release.
    instance->m_Sound = instance->m_FSB;
    instance->m_FSB = nullptr;
    out = IntegrateFMODSound(instance, StreamedResource(), flags, -1, SoundHandleShared::kLoaded);
    return FMOD_OK;
}

void SoundManager::UpdateChannels()
{
    ForEachChannel(m_Channels, [](SoundChannelInstance& channel) { channel.Update(); });
}

bool SoundManager::StartPendingChannels(SoundHandle::Instance& instance)
{
    bool attempted = false;
    bool onlyStopped = false;
    IntrusiveListNode* node = instance.m_Pending.GetNext();
    while (node != &instance.m_Pending)
    {
        // Taken first, because both stopping and a successful start unlink the node from this
        // list.
        IntrusiveListNode* next = node->GetNext();
        SoundChannelInstance& channel = *SoundChannelInstance::OwnerOf(node);
        if (channel.IsStoppedWhilePending())
        {
            channel.m_PendingNode.Unlink();
            onlyStopped = true;
        }
        else
        {
            attempted = true;
            instance.StartPendingChannel(channel);
        }
        node = next;
    }
    // False only when channels were waiting and all of them had been stopped. Update then leaves
    // the sound on the loading list; on the next call nothing is pending, the result is true and
    // it moves to the loaded list.
    return attempted || !onlyStopped;
}

// Call once per frame. Channels come first, then retries, loads and disposals, so a sound that
// fails to load is queued and destroyed within the same call.
void SoundManager::Update()
{
    SOUND_ASSERT_MAIN_THREAD();
    if (m_Channels.GetNext() != &m_Channels)
        UpdateChannels();
    // Channels left pending on loaded sounds (a deferred or failed start) are tried again, each
    // attempt with its message, until they start or are stopped.
    if (m_RetryPending)
    {
        // Cleared first and set again by any sound that still has waiting channels, so the walk
        // over loaded sounds stops once no channel is left waiting.
        m_RetryPending = false;
        ForEachInstance(m_Loaded, [&](SoundHandle::Instance* instance) {
            if (instance->HasPendingChannels())
                StartPendingChannels(*instance);
            m_RetryPending |= instance->HasPendingChannels();
        });
    }
    // The common frame: nothing loads and nothing waits to be released.
    if (m_Loading.GetNext() == &m_Loading && m_Disposed.GetNext() == &m_Disposed)
    {
        m_Counters.loadingProcessed = 0;
        m_Counters.disposedDestroyed = 0;
        m_Counters.disposedStillLoading = 0;
        m_Counters.loaded = -1; // counted when asked
        return;
    }
    Counters counters;
    ForEachInstance(m_Loading, [&](SoundHandle::Instance* instance) {
        ++counters.loadingProcessed;
        ++instance->m_FramesSpentLoading;
        instance->UpdateLoadState();
        if (instance->m_LoadState == SoundHandleShared::kLoaded)
        {
            // A start that fails still counts as an attempt: the sound moves to the loaded list
            // and its channel is left to the retries above.
            if (StartPendingChannels(*instance))
                instance->m_Node.InsertBefore(m_Loaded);
            m_RetryPending |= instance->HasPendingChannels();
        }
        else if (instance->m_LoadState == SoundHandleShared::kFailed)
            DisposeSound(instance);
    });
    ForEachInstance(m_Disposed, [&](SoundHandle::Instance* instance) {
        // A disposed sound that the kit is still opening is not released yet. It is polled here
        // and destroyed in the first Update that finds its load finished.
        if (instance->m_LoadState != SoundHandleShared::kLoaded && instance->m_LoadState != SoundHandleShared::kFailed)
        {
            ++counters.disposedStillLoading;
            instance->UpdateLoadState();
            return;
        }
        ++counters.disposedDestroyed;
        DestroyInstance(instance);
    });
    counters.loaded = -1;
    // Stored as a whole at the end, so the counters describe one complete pass.
    m_Counters = counters;
}

// Only queues the sound; Update destroys it. Handles still reach the instance until then, unless
// Dispose has detached them, and CreateChannel refuses it through the flag.
void SoundManager::DisposeSound(SoundHandle::Instance* instance)
{
    SOUND_ASSERT_MAIN_THREAD();
    if (instance == nullptr || instance->m_Disposed)
        return;
    // The node is still linked into the loading or loaded list at this point, so this moves it.
    // Being in one list at a time is what lets Update's loops handle each sound once.
    instance->m_Node.InsertBefore(m_Disposed);
    instance->m_Disposed = true;
}

void SoundManager::UnloadResource(const StreamedResource& resource)
{
    SOUND_ASSERT_MAIN_THREAD();
    for (IntrusiveListNode* list : {&m_Loading, &m_Loaded})
        ForEachInstance(*list, [&](SoundHandle::Instance* instance) {
            if (instance->m_Resource == resource)
                instance->Dispose();
        });
    // Blocks until the disposed list is empty, including sounds queued earlier for other reasons.
    // After this the resource's data is no longer in use by these instances.
    FlushDisposedSounds();
}

void SoundManager::UnloadClip(SampleClip& clip)
{
    SOUND_ASSERT_MAIN_THREAD();
    UnloadResource(clip.m_Resource);
    // Takes the clip off the modified list, so that leaving play mode does not reload or unload it
    // again.
    clip.m_ModifiedNode.Unlink();
}

void SoundManager::RegisterModifiedClip(SampleClip& clip)
{
    SOUND_ASSERT_MAIN_THREAD();
    // Each clip has a single node, so registering it twice does not list it twice.
    clip.m_ModifiedNode.InsertBefore(m_ModifiedClips);
}

void SoundManager::OnExitPlayModeStatic()
{
    if (SoundManager* manager = GetSoundManager())
        manager->OnExitPlayMode();
}

void SoundManager::OnExitPlayMode()
{
    SOUND_ASSERT_MAIN_THREAD();
    while (m_ModifiedClips.GetNext() != &m_ModifiedClips)
    {
        SampleClip& clip = *static_cast<SampleClip::ModifiedNode*>(m_ModifiedClips.GetNext())->clip;
        // The loop runs until the list is empty, so the node must leave before the clip is
        // handled; otherwise the same clip would come up again.
        clip.m_ModifiedNode.Unlink();
        if (clip.m_PreloadAudioData)
            clip.ReloadFromDisk();
        else
            clip.UnloadAudioData();
    }
}

// Runs whole Update passes until nothing is left to destroy, so channels and other loads advance
// as well while the caller waits.
void SoundManager::FlushDisposedSounds()
{
    SOUND_ASSERT_MAIN_THREAD();
    AudioManager* audio = GetAudioManager();
    FMOD::System* system = audio != nullptr ? audio->GetFMODSystem() : nullptr;
    bool first = true;
    while (m_Disposed.GetNext() != &m_Disposed)
    {
        // The first pass runs at once, which is enough when the queued sounds have finished
        // loading. Each further pass waits 10 ms for the kit's open, so three passes sleep for 20
        // ms in total.
        if (!first)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        first = false;
        Update();
        if (system != nullptr)
            system->update();
    }
}

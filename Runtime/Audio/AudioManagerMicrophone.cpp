// The audio manager's microphone: the kit's record drivers under unique names and recordings into
// clips named "Microphone". Listing and starting need the user's microphone authorization.
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/UserAuthorization.h"

#include <cstring>

namespace
{
// The mode bit that HasUserAuthorization is asked for. With granted modes 3 the check passes; once
// bit 2 is cleared only 1 is left, and both listing and starting give up.
constexpr int kMicrophoneAuthorization = 2;

// The recording format the driver's capability bits allow, in order of preference.
FMOD_SOUND_FORMAT RecordFormat(FMOD_CAPS caps, unsigned& bytesPerSample)
{
    struct Choice
    {
        FMOD_CAPS bit;
        FMOD_SOUND_FORMAT format;
        unsigned bytes;
    };
    static constexpr Choice kChoices[] = {
        {FMOD_CAPS_OUTPUT_FORMAT_PCM16, FMOD_SOUND_FORMAT_PCM16, 2},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM8, FMOD_SOUND_FORMAT_PCM8, 1},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM24, FMOD_SOUND_FORMAT_PCM24, 3},
        {FMOD_CAPS_OUTPUT_FORMAT_PCM32, FMOD_SOUND_FORMAT_PCM32, 4},
        {FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT, FMOD_SOUND_FORMAT_PCMFLOAT, 4},
    };
    for (const Choice& choice : kChoices)
        if ((caps & choice.bit) != 0)
        {
            bytesPerSample = choice.bytes;
            return choice.format;
        }
    // None of the bits is set, as with caps of 0: PCM16 and its 2 bytes are handed back as a
    // matching pair.
    bytesPerSample = 2;
    return FMOD_SOUND_FORMAT_PCM16;
}
} // namespace

// Rebuilds m_RecordDevices along with the returned list. The map is cleared before the checks, so
// a refused call leaves it empty too, which GetRecordDeviceIndex takes to mean that there is no
// driver.
std::vector<core::string> AudioManager::GetRecordDevices()
{
    std::vector<core::string> names;
    m_RecordDevices.clear();
    if (m_FMODSystem == nullptr || !HasUserAuthorization(kMicrophoneAuthorization))
        return names;
    int count = 0;
    if (m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        return names;
    for (int index = 0; index < count; ++index)
    {
        char name[256] = {};
        FMOD_GUID guid = {};
        // The kit is told of 255 bytes in a zeroed buffer of 256, so the last byte stays zero and
        // ends the name.
        m_FMODSystem->getRecordDriverInfo(index, name, 255, &guid);
        core::string unique = name;
        // Counts up until the name is free in the map. Each try starts from name again, not from
        // the try before, so a third Headset becomes "Headset 2" and not "Headset 1 2".
        for (int suffix = 1; m_RecordDevices.count(unique) != 0; ++suffix)
            unique = Format("%s %i", name, suffix);
        names.push_back(unique);
        m_RecordDevices[unique] = index;
    }
    return names;
}

int AudioManager::GetRecordDeviceIndex(const core::string& name)
{
    // Filled on first need and not refreshed while it has entries: a driver added later is unknown
    // by name until GetRecordDevices runs again.
    if (m_RecordDevices.empty())
        GetRecordDevices();
    if (m_RecordDevices.empty())
        return -1;
    auto found = m_RecordDevices.find(name);
    if (found != m_RecordDevices.end())
        return found->second;
    int count = 0;
    if (m_FMODSystem == nullptr || m_FMODSystem->getRecordNumDrivers(&count) != FMOD_OK)
        count = 0;
    for (int index = 0; index < count; ++index)
    {
        char unused[64] = {};
        FMOD_GUID guid = {};
        // A driver whose information cannot be read is passed over, so its zeroed guid is not
        // compared.
        if (m_FMODSystem->getRecordDriverInfo(index, unused, sizeof(unused), &guid) == FMOD_OK &&
            std::memcmp(&guid, m_RecordDeviceGUID, sizeof(m_RecordDeviceGUID)) == 0)
            return index;
    }
    return 0;
}

// Uses m_FMODSystem without a check, so the caller must have made sure of it, as StartMicrophone
// does.
SoundHandle::Instance* AudioManager::CreateRecordSound(int deviceID, unsigned lengthSec, int frequency, AudioClip* clip)
{
    FMOD_CAPS caps = FMOD_CAPS_NONE;
    FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, &caps, nullptr, nullptr);
    if (result != FMOD_OK)
    {
        CheckFMODResultWithMessage("Failed to get record driver caps", result);
        return nullptr;
    }
    unsigned bytesPerSample = 2;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    info.numchannels = 1;
    info.format = RecordFormat(caps, bytesPerSample);
    info.defaultfrequency = frequency;
    // Script values: the byte count is refused rather than wrapped.
    const unsigned long long length = 1ull * bytesPerSample * lengthSec * static_cast<unsigned>(frequency);
    if (length > 0xFFFFFFFEull)
    {
        CheckFMODResultWithMessage("Failed to create sound clip for recording", FMOD_ERR_INVALID_PARAM);
        return nullptr;
    }
    info.length = static_cast<unsigned>(length);
    SoundHandle::Instance* instance = nullptr;
    // FMOD_OPENUSER makes an empty sound of info.length bytes for the record driver to fill, so
    // there is no file name to pass.
    result = CreateFMODSoundInstance(&instance, nullptr, FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D, clip, 0, 0, &info);
    if (result != FMOD_OK || instance == nullptr)
    {
        CheckFMODResultWithMessage("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return instance;
}

// Arguments are checked before anything is made. After that each failure undoes the steps before
// it and returns 0, so an id is handed out only for a clip whose recording has started.
InstanceID AudioManager::StartMicrophone(int deviceID, bool loop, int lengthSec, int frequency)
{
    if (m_FMODSystem == nullptr || !HasUserAuthorization(kMicrophoneAuthorization))
        return 0;
    if (lengthSec <= 0)
    {
        LogError(Format("Length of the recording must be greater than zero (%d)", lengthSec));
        return 0;
    }
    if (frequency <= 0)
    {
        LogError(Format("Frequency must be greater than zero (%d)", frequency));
        return 0;
    }
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (clip == nullptr)
        return 0;
    SoundHandle::Instance* instance = CreateRecordSound(deviceID, static_cast<unsigned>(lengthSec), frequency, clip);
    if (instance == nullptr)
    {
        DeleteObjectImmediate(clip);
        return 0;
    }
    // Records into m_FSB when the instance has one, else into m_Sound. The failure path below
    // releases by the same choice.
    FMOD::Sound* sound = instance->m_FSB != nullptr ? instance->m_FSB : instance->m_Sound;
    const FMOD_RESULT result = m_FMODSystem->recordStart(deviceID, sound, loop);
    if (result != FMOD_OK)
    {
        // Nothing of the failed start stays: the kit sound, its instance and the clip.
        if (instance->m_FSB != nullptr)
            instance->m_FSB->release();
        else if (instance->m_Sound != nullptr)
            instance->m_Sound->release();
        // Cleared after the release, so the instance holds no pointer to a released sound when it
        // is deleted.
        instance->m_FSB = nullptr;
        instance->m_Sound = nullptr;
        NIMBO_DELETE(instance, kMemAudio);
        DeleteObjectImmediate(clip);
        CheckFMODResultWithMessage("Starting Microphone failed", result);
        return 0;
    }
    // Reset comes first, so that the sound and the name set after it stand.
    clip->Reset();
    clip->InitWithSound(instance);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

// True means that a system exists, not that a recording was running: the result of recordStop is
// not looked at.
bool AudioManager::EndMicrophone(int deviceID)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_FMODSystem->recordStop(deviceID);
    return true;
}

bool AudioManager::IsMicrophoneRecording(int deviceID) const
{
    bool recording = false;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->isRecording(deviceID, &recording);
    return recording;
}

unsigned AudioManager::GetMicrophonePosition(int deviceID) const
{
    unsigned position = 0;
    if (m_FMODSystem != nullptr)
        m_FMODSystem->getRecordPosition(deviceID, &position);
    return position;
}

// Without a system neither output is written, so callers should set both beforehand.
void AudioManager::GetMicrophoneDeviceCaps(int deviceID, int* minFreq, int* maxFreq) const
{
    if (m_FMODSystem == nullptr)
        return;
    const FMOD_RESULT result = m_FMODSystem->getRecordDriverCaps(deviceID, nullptr, minFreq, maxFreq);
    if (result != FMOD_OK)
        CheckFMODResultWithMessage("Failed to get record driver caps", result);
}

// The audio classes' internal calls other than the mixer's: one list (AUDIO_SCRIPTING_CALLS, in the
// managed classes' order) gives the null-terminated table of managed names and the parallel table
// of native functions, with each function's parameter count. Each call reads its native object
// through the wrapper it is given (a null or gone one raises System.NullReferenceException);
// script arrays are read and written only within their lengths; script strings arrive as UTF-8.
// Main thread only.
#include "Runtime/Audio/modules/Audio/AudioBindings.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Script booleans come as one byte that may hold any value.
bool ScriptBool(uint8_t value)
{
    // The parameter is a byte and not a C++ bool because a bool holding anything but 0 or 1 is
    // undefined behaviour; the comparison turns 2 or 255 into true just as it does 1.
    return value != 0;
}

// A null script string becomes an empty one, so callers can pass the result on, or take its
// c_str(), without a null check of their own. The text is returned by value, so it does not depend
// on the managed string staying alive.
core::string AudioCallText(ScriptingStringPtr text)
{
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

// Logs one message for this file's calls. The context object is passed on by its instance ID, with
// 0 standing for no context, so the logger gets a number and no pointer that could outlive the
// object.
void LogWithContext(const char* message, int32_t mode, const Object* context)
{
    ReportLogMessage(message, 0, "", 0, mode, context != nullptr ? context->GetInstanceID() : 0, 0, 0);
}

// A script float array: its first element and its length (null and empty: none).
struct ScriptFloats
{
    // This is a bare view into the managed array's own storage: nothing is copied or owned, so it
    // is meant to be used within the call that made it and not kept.
    float* data = nullptr;
    size_t count = 0;
};
// Turns a script array into a pointer and count that agree with each other: a count above 0 comes
// with a non-null pointer, and a null or empty array gives null and 0. Callers can therefore test
// the count alone.
ScriptFloats FloatsOf(ScriptingArrayPtr array)
{
    ScriptFloats floats;
    floats.count = array != nullptr ? ScriptingArrayLength(array) : 0;
    // Element 0 exists only when the array has a length, so its address is asked for only then.
    if (floats.count > 0)
        floats.data = static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(float)));
    // Without an address the length is dropped too, which keeps the pair consistent: a reader told
    // of 0 floats does not touch the null pointer.
    if (floats.data == nullptr)
        floats.count = 0;
    return floats;
}

// The curve record a managed AnimationCurve keeps in its "m_Ptr" field; null for null.
AnimationCurve* CurveOf(ScriptingObjectPtr curve)
{
    // Asking for the class of a null object is avoided by answering null first, so the curve
    // setters can treat a null curve and a curve without keys in one test.
    if (curve == nullptr)
        return nullptr;
    // The field is looked up by name on the object's own class, so a managed class without an
    // "m_Ptr" field gives null here and no read at a wrong offset.
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(curve), "m_Ptr");
    if (field == nullptr)
        return nullptr;
    AnimationCurve* record = nullptr;
    // The pointer is copied as bytes from the object's address plus the field's offset, which
    // avoids reading a managed field through an unrelated C++ type. The record stays the managed
    // object's property: callers may read or assign through the pointer but must not delete it.
    std::memcpy(&record, reinterpret_cast<char*>(curve) + ScriptingFieldGetOffset(field), sizeof(record));
    return record;
}

// A new managed AnimationCurve (its constructor makes the record it owns) holding a copy.
ScriptingObjectPtr NewManagedCurve(const AnimationCurve& curve)
{
    ScriptingClassHandle klass = FindEngineClassByName("AnimationCurve");
    // Null goes back to the script as a null curve when the class is missing, the object cannot be
    // made or its constructor raises; the exception is taken in here and not passed on.
    if (klass == nullptr)
        return nullptr;
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr managed = ScriptingObjectNewWithDefaultConstructor(klass, &exception);
    if (managed == nullptr || exception != nullptr)
        return nullptr;
    // The keys are assigned into the record the constructor made, so that record keeps its single
    // owner. Putting a pointer to the native curve into the field instead would tie the script's
    // object to an audio source's or filter's own data. If there is no record, the curve is
    // returned as its constructor left it.
    if (AnimationCurve* record = CurveOf(managed))
        *record = curve;
    return managed;
}

// Reads back as a single number a setting that is kept as a curve. For a curve with keys 0.2 and
// 1.0 it gives 0.2, so a script reading the plain property sees just the first key of a longer
// curve. A curve without keys gives 0, and key 0 is not asked for.
float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

// The disabled-audio texts are logged only when the project disabled audio.
void ReportIfAudioDisabled(const AudioManager* manager, const char* message)
{
    // The texts blame the project's setting, so they would mislead when the sound system is
    // missing for another reason, or when there is no manager at all. In those cases the caller
    // returns its default silently.
    if (manager != nullptr && manager->m_DisableAudio)
        LogWithContext(message, kLogModeError, nullptr);
}

// A deprecated setter of the output: warn, change one field of the configuration, apply it.
template <typename Change>
void ApplyChangedConfiguration(const char* deprecation, const char* failure, Change change)
{
    // The deprecation warning comes before the manager is looked up, so a script is told about it
    // even when there is nothing to change.
    LogWithContext(deprecation, kLogModeWarning, nullptr);
    AudioManager* manager = GetAudioManager();
    if (manager == nullptr)
        return;
    // The current configuration is read into a local first so that the fields the caller does not
    // touch keep their values. Setting just the sample rate, for example, sends back the present
    // speaker mode and buffer size along with the new rate.
    AudioConfiguration configuration = manager->GetConfiguration();
    change(configuration);
    // The setters that use this return nothing to the script, so a refused configuration shows up
    // only as this warning.
    if (!manager->SetConfiguration(configuration))
        LogWithContext(failure, kLogModeWarning, nullptr);
}

// The text starts with a space because it is joined straight onto the name of the deprecated
// member. The callers wrap that name in a core::string first, since two plain character pointers
// cannot be added.
constexpr const char* kDeprecatedSuffix =
    " is deprecated and has been replaced by audio project settings and the "
    "AudioSettings.GetConfiguration/AudioSettings.Reset API.";
} // namespace

namespace AudioSettingsBindings
{
// Answers from the manager's control panel speaker mode, which is a different value from the
// project's default mode that get_speakerMode reads. Without a manager both give 0.
int32_t get_driverCapabilities()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetControlPanelSpeakerMode() : 0;
}
int32_t get_speakerMode()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->m_DefaultSpeakerMode : 0;
}
// The joined text lives in a local for the whole call, because ApplyChangedConfiguration is given
// only a pointer to its characters. The lambda changes the one field, and reading, applying and
// reporting are left to the shared helper.
void set_speakerMode(int32_t mode)
{
    const core::string deprecation = core::string("Setting AudioSettings.speakerMode") + kDeprecatedSuffix;
    ApplyChangedConfiguration(deprecation.c_str(), "Setting AudioSettings.speakerMode failed",
                              [mode](AudioConfiguration& configuration) { configuration.speakerMode = mode; });
}
int32_t get_profilerCaptureFlags()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetProfilerCaptureFlags() : 0;
}
double get_dspTime()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}
int32_t get_outputSampleRate()
{
    AudioManager* manager = GetAudioManager();
    // There are two ways to have no sound system: no manager, or a manager that holds no FMOD
    // system. Both end in the branch below, and the manager is still passed on there so the helper
    // can tell them apart.
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        ReportIfAudioDisabled(manager, "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. "
                                       "Please check the audio project settings.");
        return 0;
    }
    int rate = 0;
    // Only the rate is wanted, and FMOD accepts null for the outputs it need not fill. The rate
    // starts at 0, so a failed query answers 0, the same as a missing sound system.
    system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rate;
}
void set_outputSampleRate(int32_t rate)
{
    const core::string deprecation = core::string("Setting AudioSettings.outputSampleRate") + kDeprecatedSuffix;
    ApplyChangedConfiguration(deprecation.c_str(), "Setting AudioSettings.outputSampleRate failed",
                              [rate](AudioConfiguration& configuration) { configuration.sampleRate = rate; });
}
// Hands two numbers back through pointers to the script's variables. Without a sound system it
// returns before writing, so the script's variables keep what they held before the call.
void GetDSPBufferSize(int32_t* bufferLength, int32_t* numBuffers)
{
    AudioManager* manager = GetAudioManager();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        ReportIfAudioDisabled(manager, "Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. "
                                       "Please check the audio project settings.");
        return;
    }
    // FMOD writes the length as an unsigned value, while the script's variable is signed, so the
    // results go through locals. They start at 0, which is what the script receives if FMOD
    // reports an error and fills nothing in.
    unsigned int length = 0;
    int count = 0;
    CheckFMODResult(system->getDSPBufferSize(&length, &count), __FILE__, __LINE__,
                    "system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers)");
    // Each output is written only if its pointer was given, so one of the two can be left out.
    if (bufferLength != nullptr)
        *bufferLength = int32_t(length);
    if (numBuffers != nullptr)
        *numBuffers = count;
}
// Only the buffer length reaches the configuration. The number of buffers stays in the signature
// because the managed method passes it, and it has no effect here.
void SetDSPBufferSize(int32_t bufferLength, int32_t numBuffers)
{
    (void)numBuffers;
    const core::string deprecation = core::string("SetDSPBufferSize") + kDeprecatedSuffix;
    ApplyChangedConfiguration(deprecation.c_str(), "SetDSPBufferSize failed",
                              [bufferLength](AudioConfiguration& configuration)
                              { configuration.dspBufferSize = bufferLength; });
}
// Fills the caller's structure in place of returning one. Without a manager it writes a
// default-constructed configuration, so the structure is filled in either case and holds no
// leftovers.
void INTERNAL_CALL_GetConfiguration(AudioConfiguration* configuration)
{
    if (configuration == nullptr)
        return;
    AudioManager* manager = GetAudioManager();
    *configuration = manager != nullptr ? manager->GetConfiguration() : AudioConfiguration();
}
// The path that the deprecated setters point to: the script supplies a whole configuration, so
// there is no reading and merging here as in ApplyChangedConfiguration. A refusal is told by the
// result alone, with no warning logged; a missing manager or a null structure also gives false.
bool INTERNAL_CALL_Reset(const AudioConfiguration* configuration)
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr && configuration != nullptr && manager->SetConfiguration(*configuration);
}
bool get_nimboAudioDisabled()
{
    AudioManager* manager = GetAudioManager();
    // Without a manager the answer is false, so true means that the manager's own disable flag was
    // read.
    return manager != nullptr && manager->m_DisableAudio;
}
} // namespace AudioSettingsBindings

namespace AudioClipBindings
{
// As in the clip getters below, the value is asked of the native clip on each call and nothing is
// kept on this side, so a script sees a change as soon as the clip has it.
float get_length(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).GetLength();
}
int32_t get_samples(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).GetSampleCount();
}
int32_t get_channels(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).GetChannelCount();
}
int32_t get_frequency(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).GetFrequency();
}
bool get_isReadyToPlay(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).IsReadyToPlay();
}
int32_t get_loadType(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).m_LoadType;
}
bool LoadAudioData(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).LoadAudioData();
}
bool UnloadAudioData(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).UnloadAudioData();
}
bool get_preloadAudioData(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).m_PreloadAudioData;
}
// Picks between two sources of the state: a clip with legacy data that is streamed or belongs to a
// movie answers from its stream state, and the others from the clip's own load state.
int32_t get_loadState(ScriptingObjectPtr self)
{
    AudioClip& clip = ScriptingSelf<AudioClip>(self);
    // Legacy data alone is not enough to take this branch: if it is neither streamed nor tied to a
    // movie, control falls through to the normal load state below. In the branch, a stream state
    // of 0 gives the script 2 and any other state gives 0.
    if (const LegacyClipData* legacy = clip.GetLegacyData())
        if (legacy->streamed || legacy->movie != nullptr)
            return legacy->streamState == 0 ? 2 : 0;
    // The native load state is converted before it goes out, because the script's numbers are not
    // assumed to match the native ones.
    return AudioClipLoadStateForScripts(clip.GetLoadState());
}
bool get_loadInBackground(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioClip>(self).m_LoadInBackground;
}
// Copies sample data from the clip into the script's array. The clip counts in frames, one value
// per channel, while the array counts single floats, so the length is divided by the channel count
// before the clip is asked.
bool GetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t offsetSamples)
{
    AudioClip& clip = ScriptingSelf<AudioClip>(self);
    const int channels = clip.GetChannelCount();
    // This test also guards the division further down: a clip without data has no channels, and
    // dividing by 0 must not be reached. It is an error in the log and a false result, not an
    // exception.
    if (channels <= 0)
    {
        LogWithContext(Format("AudioClip.GetData failed; AudioClip %s contains no data", clip.GetName()).c_str(),
                       kLogModeError, &clip);
        return false;
    }
    // With 2 channels an array of 1001 floats gives 500 frames, so 1000 floats are asked for and
    // the last one stays as it was. A null or empty array gives a null pointer and 0 frames.
    const ScriptFloats floats = FloatsOf(data);
    // Whole frames only: the array is never written past its length.
    return clip.GetData(floats.data, int(floats.count / size_t(channels)), offsetSamples);
}
// The writing counterpart of GetData, with stricter checks: a bad offset or an array without
// elements raises an exception, while a clip without channels is logged and gives false. The
// channel check comes first because the frame count divides by it.
bool SetData(ScriptingObjectPtr self, ScriptingArrayPtr data, int32_t offsetSamples)
{
    AudioClip& clip = ScriptingSelf<AudioClip>(self);
    const int channels = clip.GetChannelCount();
    if (channels <= 0)
    {
        LogWithContext(Format("AudioClip.SetData failed; AudioClip %s contains no data", clip.GetName()).c_str(),
                       kLogModeError, &clip);
        return false;
    }
    // The offset counts frames, not floats, so it is compared with the sample count per channel. A
    // clip of 1000 samples accepts 0 to 999; for an empty clip no offset passes.
    if (offsetSamples < 0 || offsetSamples >= clip.GetSampleCount())
        RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const ScriptFloats floats = FloatsOf(data);
    // Covers a null array as well as an empty one, since FloatsOf gives a count of 0 for both.
    if (floats.count == 0)
        RaiseArgumentException("AudioClip.SetData failed; invalid data");
    // Whole frames only, as in GetData: 7 floats for a 2-channel clip are passed as 3 frames, and
    // the seventh float is not used.
    return clip.SetData(floats.data, int(floats.count / size_t(channels)), offsetSamples);
}
// Makes an empty native clip and returns its wrapper. The clip has no sound yet; Init_Internal
// gives it one in a second call, on the wrapper made here.
ScriptingObjectPtr Construct_Internal()
{
    auto* clip = static_cast<AudioClip*>(
        Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (clip == nullptr)
        return nullptr;
    // A clip made from code has no loaded data, so Reset puts its fields in their starting state
    // before AwakeFromLoad finishes the set-up, and the flag tells that step that the object came
    // from code. The wrapper is made last, so a script first sees the clip after both steps.
    clip->Reset();
    clip->AwakeFromLoad(kDidLoadFromCode);
    return ScriptingWrapperFor(clip);
}
// Gives a clip from Construct_Internal its sound. The stream flag arrives as a raw byte and goes
// through ScriptBool, and a null name is handed on as empty text.
void Init_Internal(ScriptingObjectPtr self, ScriptingStringPtr name, int32_t lengthSamples, int32_t channels,
                   int32_t frequency, uint8_t stream)
{
    AudioClip& clip = ScriptingSelf<AudioClip>(self);
    // The sizes make the sound's buffer: a script's values are refused before anything is made.
    if (lengthSamples <= 0 || channels <= 0 || frequency <= 0)
        RaiseArgumentException("AudioClip.Create failed; invalid length, channel count or frequency");
    // The temporary string made from the name lives until the end of this statement, so its
    // characters stay valid for the whole of CreateUserSound.
    clip.CreateUserSound(AudioCallText(name).c_str(), lengthSamples, channels, frequency, ScriptBool(stream));
}
} // namespace AudioClipBindings

namespace
{
// The listener's and the master group's data calls share their checks.
template <typename Read>
void ReadMasterData(ScriptingArrayPtr samples, int32_t channel, const char* disabledText, const char* channelText,
                    Read read)
{
    // The checks run in a fixed order: sound system, master group, channel, and then the array.
    // The read callback therefore gets a live group and an accepted channel and has to deal only
    // with its own FMOD call.
    AudioManager* manager = GetAudioManager();
    FMOD::System* system = manager != nullptr ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        ReportIfAudioDisabled(manager, disabledText);
        return;
    }
    FMOD::ChannelGroup* master = nullptr;
    // With no master group there is nothing to read, so the call ends quietly and the script's
    // array keeps its contents.
    if (system->getMasterChannelGroup(&master) != FMOD_OK || master == nullptr)
        return;
    // The channel is checked against the channels the output really has: with stereo output 0 and
    // 1 pass, while 2 and -1 raise. If the format cannot be read there is no limit to compare
    // with, so that raises the same exception. The text goes in through "%s" so that a percent
    // sign in it would not be taken as a format.
    int outputChannels = 0;
    if (system->getSoftwareFormat(nullptr, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK ||
        channel < 0 || channel >= outputChannels)
        RaiseArgumentException("%s", channelText);
    // The array is looked at only after the checks, so a bad channel raises even when the array is
    // null or empty.
    const ScriptFloats floats = FloatsOf(samples);
    read(*master, floats);
}
} // namespace

namespace AudioListenerBindings
{
// Volume and pause take no wrapper because they belong to the audio manager and so are shared, not
// kept per listener. The velocity update mode further down is different: it is read from and
// written to the one listener it is called on.
float get_volume()
{
    AudioManager* manager = GetAudioManager();
    return manager != nullptr ? manager->GetVolume() : 0.0f;
}
void set_volume(float volume)
{
    // Without a manager the value is dropped, and a later get_volume gives 0 and not the value
    // that was set.
    if (AudioManager* manager = GetAudioManager())
        manager->SetVolume(volume);
}
bool get_pause()
{
    AudioManager* manager = GetAudioManager();
    // Without a manager the listener counts as not paused, so a script that waits for the pause to
    // end does not hang on a missing sound system.
    return manager != nullptr && manager->GetListenerPause();
}
void set_pause(uint8_t pause)
{
    if (AudioManager* manager = GetAudioManager())
        manager->SetListenerPause(ScriptBool(pause));
}
int32_t get_velocityUpdateMode(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioListener>(self).GetVelocityUpdateMode();
}
void set_velocityUpdateMode(ScriptingObjectPtr self, int32_t mode)
{
    ScriptingSelf<AudioListener>(self).SetVelocityUpdateMode(mode);
}
// Reads the wave data of everything mixed into the master group. ReadMasterData does the checks
// and the lambda makes the single FMOD call; the length passed is the array's own, which bounds
// how much FMOD writes.
void GetOutputDataHelper(ScriptingArrayPtr samples, int32_t channel)
{
    ReadMasterData(samples, channel,
                   "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the "
                   "audio project settings.",
                   "AudioListener.GetOutputDataHelper failed; invalid channel",
                   [channel](FMOD::ChannelGroup& master, const ScriptFloats& floats)
                   { master.getWaveData(floats.data, int(floats.count), channel); });
}
// Goes the same way as GetOutputDataHelper but asks for the spectrum, with the window kind as an
// extra choice captured by the lambda.
void GetSpectrumDataHelper(ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    ReadMasterData(samples, channel,
                   "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the "
                   "audio project settings.",
                   "AudioListener.GetSpectrumDataHelper failed; invalid channel",
                   [channel, window](FMOD::ChannelGroup& master, const ScriptFloats& floats)
                   {
                       // A window number outside the kit's list goes through as the one it refuses.
                       const FMOD_DSP_FFT_WINDOW kind =
                           window >= FMOD_DSP_FFT_WINDOW_RECT && window < FMOD_DSP_FFT_WINDOW_MAX
                               ? static_cast<FMOD_DSP_FFT_WINDOW>(window)
                               : FMOD_DSP_FFT_WINDOW_MAX;
                       // The kind is settled before the call because casting an arbitrary script
                       // number could make an enum value that the enum cannot hold. A window of -1
                       // or 1000 arrives here as FMOD_DSP_FFT_WINDOW_MAX.
                       master.getSpectrum(floats.data, int(floats.count), channel, kind);
                   });
}
} // namespace AudioListenerBindings

namespace AudioSourceBindings
{
// The shared first step of the audio source calls. It returns a reference and raises for a null or
// gone wrapper, so the functions below need no null check on the source.
AudioSource& Source(ScriptingObjectPtr self)
{
    return ScriptingSelf<AudioSource>(self);
}
// The one-line pairs from here on pass the value straight between script and source. Where a
// setter does more than that, such as the pitch, it has a body of its own.
float get_volume(ScriptingObjectPtr self) { return Source(self).GetVolume(); }
void set_volume(ScriptingObjectPtr self, float value) { Source(self).SetVolume(value); }
float get_pitch(ScriptingObjectPtr self) { return Source(self).GetPitch(); }
void set_pitch(ScriptingObjectPtr self, float value)
{
    AudioSource& source = Source(self);
    // Infinity of either sign and NaN are turned away before they reach the source, which keeps
    // its previous pitch. The script gets a warning that names the source, not an exception, so
    // its code carries on. Finite values, negative ones included, are passed on unchanged.
    if (std::isinf(value))
    {
        LogWithContext("Attempt to set pitch to infinite value from script ignored!", kLogModeWarning, &source);
        return;
    }
    if (std::isnan(value))
    {
        LogWithContext("Attempt to set pitch to NaN value from script ignored!", kLogModeWarning, &source);
        return;
    }
    source.SetPitch(value);
}
float get_time(ScriptingObjectPtr self) { return Source(self).GetTime(); }
void set_time(ScriptingObjectPtr self, float value) { Source(self).SetTime(value); }
int32_t get_timeSamples(ScriptingObjectPtr self) { return int32_t(Source(self).GetTimeSamples()); }
// A negative position becomes 0. Cast directly, -1 would turn into 4294967295 where unsigned is 32
// bits wide, a position far past the end of a clip.
void set_timeSamples(ScriptingObjectPtr self, int32_t value) { Source(self).SetTimeSamples(value > 0 ? unsigned(value) : 0u); }
ScriptingObjectPtr get_clip(ScriptingObjectPtr self) { return ScriptingWrapperFor(Source(self).GetAudioClip()); }
void set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    // The source is resolved before the clip, so a call on a gone source raises before the
    // argument is looked at. Several setters below keep this order.
    AudioSource& source = Source(self);
    source.SetAudioClip(ScriptingObjectToNative<AudioClip>(clip));
}
ScriptingObjectPtr get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    // The group is handled here as a plain Object, since making its wrapper needs nothing more
    // specific than that.
    return ScriptingWrapperFor(static_cast<Object*>(Source(self).GetOutputAudioMixerGroup()));
}
void set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    AudioSource& source = Source(self);
    // The source is given the group's instance ID and not a pointer, unlike set_clip, which passes
    // the native clip itself.
    source.SetOutputAudioMixerGroup(ScriptingObjectToInstanceID(group));
}
// One number carries two meanings for AudioSource::Play, and its sign tells them apart: this call
// and PlayDelayed pass a wait in seconds as a negative value, while PlayScheduled passes a point
// in time as a positive one. Zero means neither.
void Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource& source = Source(self);
    if (delay != 0)
        LogWithContext("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!",
                       kLogModeWarning, &source);
    // The deprecated argument counts samples at a fixed 44100 per second, whatever the clip's own
    // rate is. A delay of 88200 becomes -2.0, that is, two seconds from now; a delay of 0 gives
    // negative zero, which compares equal to 0.
    source.Play(-(double(delay) / 44100.0));
}
void PlayDelayed(ScriptingObjectPtr self, float delay)
{
    AudioSource& source = Source(self);
    // A NaN delay plays at once, like a negative one.
    source.Play(delay > 0.0f ? -double(delay) : 0.0);
}
void PlayScheduled(ScriptingObjectPtr self, double time)
{
    AudioSource& source = Source(self);
    // A time that is zero, negative or NaN is sent as 0. Letting a negative one through would make
    // it look like a delay: -3.0 would be read as three seconds from now and not as a moment
    // already past.
    source.Play(time > 0.0 ? time : 0.0);
}
void SetScheduledStartTime(ScriptingObjectPtr self, double time) { Source(self).SetScheduledStartTime(time); }
void SetScheduledEndTime(ScriptingObjectPtr self, double time) { Source(self).SetScheduledEndTime(time); }
void Stop(ScriptingObjectPtr self) { Source(self).Stop(true); }
void INTERNAL_CALL_Pause(ScriptingObjectPtr self) { Source(self).Pause(); }
void INTERNAL_CALL_UnPause(ScriptingObjectPtr self) { Source(self).UnPause(); }
bool get_isPlaying(ScriptingObjectPtr self) { return Source(self).IsPlaying(); }
bool get_isVirtual(ScriptingObjectPtr self) { return Source(self).IsVirtual(); }
void PlayOneShot(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    // If the clip argument yields no native clip, nothing is played and nothing is logged. The
    // source is still resolved first, so a gone source raises whatever the clip is.
    AudioSource& source = Source(self);
    if (AudioClip* native = ScriptingObjectToNative<AudioClip>(clip))
        source.PlayOneShot(*native, volumeScale);
}
bool get_loop(ScriptingObjectPtr self) { return Source(self).GetLoop(); }
// Flags come in as bytes and pass through ScriptBool in the flag setters of this class; the
// getters can return bool, because the value starts on the native side.
void set_loop(ScriptingObjectPtr self, uint8_t value) { Source(self).SetLoop(ScriptBool(value)); }
bool get_ignoreListenerVolume(ScriptingObjectPtr self) { return Source(self).GetIgnoreListenerVolume(); }
void set_ignoreListenerVolume(ScriptingObjectPtr self, uint8_t value) { Source(self).SetIgnoreListenerVolume(ScriptBool(value)); }
bool get_playOnAwake(ScriptingObjectPtr self) { return Source(self).GetPlayOnAwake(); }
void set_playOnAwake(ScriptingObjectPtr self, uint8_t value) { Source(self).SetPlayOnAwake(ScriptBool(value)); }
bool get_ignoreListenerPause(ScriptingObjectPtr self) { return Source(self).GetIgnoreListenerPause(); }
void set_ignoreListenerPause(ScriptingObjectPtr self, uint8_t value) { Source(self).SetIgnoreListenerPause(ScriptBool(value)); }
int32_t get_velocityUpdateMode(ScriptingObjectPtr self) { return Source(self).GetVelocityUpdateMode(); }
void set_velocityUpdateMode(ScriptingObjectPtr self, int32_t mode) { Source(self).SetVelocityUpdateMode(mode); }
float get_panStereo(ScriptingObjectPtr self) { return Source(self).GetPanStereo(); }
void set_panStereo(ScriptingObjectPtr self, float value) { Source(self).SetPanStereo(value); }
// The blend is read from the curve's first key because the curve is what the source offers here.
// After SetCustomCurve with several keys the result is just the value at the first of them.
float get_spatialBlend(ScriptingObjectPtr self)
{
    return FirstKeyValue(Source(self).GetCustomCurve(AudioSource::kCurveSpatialBlend));
}
void set_spatialBlend(ScriptingObjectPtr self, float value) { Source(self).SetSpatialBlend(value); }
bool get_spatialize(ScriptingObjectPtr self) { return Source(self).GetSpatialize(); }
void set_spatialize(ScriptingObjectPtr self, uint8_t value) { Source(self).SetSpatialize(ScriptBool(value)); }
bool get_spatializePostEffects(ScriptingObjectPtr self) { return Source(self).GetSpatializePostEffects(); }
void set_spatializePostEffects(ScriptingObjectPtr self, uint8_t value) { Source(self).SetSpatializePostEffects(ScriptBool(value)); }

// The script's curve types 0 to 3 as the source's curve kinds.
bool CurveKindOfScriptType(int32_t type, AudioSource::CurveKind& kind)
{
    // The position in this table is the script's number for the curve type, so its order is part
    // of the contract with the managed enum. Moving an entry would quietly send a script's curve
    // to another setting.
    static constexpr AudioSource::CurveKind kKinds[] = {AudioSource::kCurveRolloff, AudioSource::kCurveSpatialBlend,
                                                        AudioSource::kCurveReverbZoneMix, AudioSource::kCurveSpread};
    // The limit follows the table's size, so an entry added at the end is accepted without further
    // change. As it stands, 3 gives kCurveSpread, while 4 and -1 give false and leave the caller's
    // variable unwritten.
    if (type < 0 || type >= int32_t(std::size(kKinds)))
        return false;
    kind = kKinds[type];
    return true;
}
// Replaces one of the source's curves with the script's. The curve is checked before the type, so
// when both are wrong only the message about the curve is logged. Either fault leaves the source
// unchanged and is an error in the log, not an exception.
void SetCustomCurve(ScriptingObjectPtr self, int32_t type, ScriptingObjectPtr curve)
{
    AudioSource& source = Source(self);
    // A null curve counts as one without keys.
    const AnimationCurve* native = CurveOf(curve);
    // A curve without keys is refused because the single-number getters such as get_spread depend
    // on a first key and would otherwise fall back to 0.
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        LogWithContext("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.",
                       kLogModeError, &source);
        return;
    }
    // Left unset on purpose: CurveKindOfScriptType writes it only when it returns true, so it must
    // not be read on the failing path.
    AudioSource::CurveKind kind;
    if (!CurveKindOfScriptType(type, kind))
    {
        LogWithContext("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", kLogModeError, &source);
        return;
    }
    // Only the curve record is passed on here; the managed object that owns it remains the
    // script's.
    source.SetCustomCurve(kind, *native);
}
// The script receives a new curve object on each call. Changing its keys does not alter the
// source; the changed curve has to be given back through SetCustomCurve. An unknown type is logged
// and gives null.
ScriptingObjectPtr GetCustomCurve(ScriptingObjectPtr self, int32_t type)
{
    AudioSource& source = Source(self);
    AudioSource::CurveKind kind;
    if (!CurveKindOfScriptType(type, kind))
    {
        LogWithContext("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", kLogModeError, &source);
        return nullptr;
    }
    return NewManagedCurve(source.GetCustomCurve(kind));
}
// Works like get_spatialBlend: the value of the first key stands for the whole curve.
float get_reverbZoneMix(ScriptingObjectPtr self)
{
    return FirstKeyValue(Source(self).GetCustomCurve(AudioSource::kCurveReverbZoneMix));
}
void set_reverbZoneMix(ScriptingObjectPtr self, float value) { Source(self).SetReverbZoneMix(value); }
bool get_bypassEffects(ScriptingObjectPtr self) { return Source(self).GetBypassEffects(); }
void set_bypassEffects(ScriptingObjectPtr self, uint8_t value) { Source(self).SetBypassEffects(ScriptBool(value)); }
bool get_bypassListenerEffects(ScriptingObjectPtr self) { return Source(self).GetBypassListenerEffects(); }
void set_bypassListenerEffects(ScriptingObjectPtr self, uint8_t value) { Source(self).SetBypassListenerEffects(ScriptBool(value)); }
bool get_bypassReverbZones(ScriptingObjectPtr self) { return Source(self).GetBypassReverbZones(); }
void set_bypassReverbZones(ScriptingObjectPtr self, uint8_t value) { Source(self).SetBypassReverbZones(ScriptBool(value)); }
float get_dopplerLevel(ScriptingObjectPtr self) { return Source(self).GetDopplerLevel(); }
void set_dopplerLevel(ScriptingObjectPtr self, float value) { Source(self).SetDopplerLevel(value); }
float get_spread(ScriptingObjectPtr self)
{
    // The curve holds the spread as a fraction of a full circle, and scripts work in degrees: a
    // first key of 0.5 is returned as 180, and a curve without keys as 0.
    return FirstKeyValue(Source(self).GetCustomCurve(AudioSource::kCurveSpread)) * 360.0f;
}
void set_spread(ScriptingObjectPtr self, float value) { Source(self).SetSpread(value); }
int32_t get_priority(ScriptingObjectPtr self) { return Source(self).GetPriority(); }
void set_priority(ScriptingObjectPtr self, int32_t value) { Source(self).SetPriority(value); }
bool get_mute(ScriptingObjectPtr self) { return Source(self).GetMute(); }
void set_mute(ScriptingObjectPtr self, uint8_t value) { Source(self).SetMute(ScriptBool(value)); }
float get_minDistance(ScriptingObjectPtr self) { return Source(self).GetMinDistance(); }
void set_minDistance(ScriptingObjectPtr self, float value) { Source(self).SetMinDistance(value); }
float get_maxDistance(ScriptingObjectPtr self) { return Source(self).GetMaxDistance(); }
void set_maxDistance(ScriptingObjectPtr self, float value) { Source(self).SetMaxDistance(value); }
int32_t get_rolloffMode(ScriptingObjectPtr self) { return Source(self).GetRolloffMode(); }
void set_rolloffMode(ScriptingObjectPtr self, int32_t value) { Source(self).SetRolloffMode(value); }
// The whole array is filled for one channel, so its length is passed as it is. There is no
// division by the channel count as in AudioClip's GetData, where the channels are interleaved.
void GetOutputDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel)
{
    AudioSource& source = Source(self);
    const ScriptFloats floats = FloatsOf(samples);
    source.GetOutputData(floats.data, int(floats.count), channel);
}
// The window number goes to the source as a plain integer. This differs from the listener's
// version, which calls FMOD directly and so has to make the enum value itself.
void GetSpectrumDataHelper(ScriptingObjectPtr self, ScriptingArrayPtr samples, int32_t channel, int32_t window)
{
    AudioSource& source = Source(self);
    const ScriptFloats floats = FloatsOf(samples);
    source.GetSpectrumData(floats.data, int(floats.count), channel, window);
}

// Each of these texts is shared by a getter and a setter, so reading and writing the same old
// property report the same thing.
constexpr const char* kMinVolumeText = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr const char* kMaxVolumeText = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr const char* kRolloffFactorText =
    "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
// The old volume limits and rolloff factor exist so that scripts using them still find their
// calls. A getter logs the error and gives 0, and a setter logs it and ignores the value. The
// source is resolved for the log's context, so a gone wrapper still raises here.
float get_minVolume(ScriptingObjectPtr self)
{
    LogWithContext(kMinVolumeText, kLogModeError, &Source(self));
    return 0.0f;
}
void set_minVolume(ScriptingObjectPtr self, float) { LogWithContext(kMinVolumeText, kLogModeError, &Source(self)); }
float get_maxVolume(ScriptingObjectPtr self)
{
    LogWithContext(kMaxVolumeText, kLogModeError, &Source(self));
    return 0.0f;
}
void set_maxVolume(ScriptingObjectPtr self, float) { LogWithContext(kMaxVolumeText, kLogModeError, &Source(self)); }
float get_rolloffFactor(ScriptingObjectPtr self)
{
    LogWithContext(kRolloffFactorText, kLogModeError, &Source(self));
    return 0.0f;
}
void set_rolloffFactor(ScriptingObjectPtr self, float) { LogWithContext(kRolloffFactorText, kLogModeError, &Source(self)); }
bool SetSpatializerFloat(ScriptingObjectPtr self, int32_t index, float value)
{
    return Source(self).SetSpatializerFloat(index, value);
}
bool GetSpatializerFloat(ScriptingObjectPtr self, int32_t index, float* value)
{
    AudioSource& source = Source(self);
    // The value is read into a local that starts at 0, and the script's variable is written
    // whether or not the parameter was found. A script that ignores the false result therefore
    // does not go on with an old number. The null test allows a caller to ask only whether the
    // parameter exists.
    float read = 0.0f;
    const bool found = source.GetSpatializerFloat(index, &read);
    if (value != nullptr)
        *value = read;
    return found;
}
} // namespace AudioSourceBindings

// A reverb zone's reverb property: stored, the zone's clamps, then sent to the kit.
#define AUDIO_ZONE_PROPERTY(Name, Field, Type)                                                              \
    Type get_##Name(ScriptingObjectPtr self) { return ScriptingSelf<AudioReverbZone>(self).Field; }         \
    void set_##Name(ScriptingObjectPtr self, Type value)                                                     \
    {                                                                                                        \
        AudioReverbZone& zone = ScriptingSelf<AudioReverbZone>(self);                                        \
        zone.Field = value;                                                                                  \
        zone.CheckConsistency();                                                                             \
        zone.UpdateReverb();                                                                                 \
    }

namespace AudioReverbZoneBindings
{
// The distances and the preset are written out by hand because their setters are methods of the
// zone, while the properties made by the macro below write a field and then call the zone's two
// update steps.
float get_minDistance(ScriptingObjectPtr self) { return ScriptingSelf<AudioReverbZone>(self).m_MinDistance; }
void set_minDistance(ScriptingObjectPtr self, float value) { ScriptingSelf<AudioReverbZone>(self).SetMinDistance(value); }
float get_maxDistance(ScriptingObjectPtr self) { return ScriptingSelf<AudioReverbZone>(self).m_MaxDistance; }
void set_maxDistance(ScriptingObjectPtr self, float value) { ScriptingSelf<AudioReverbZone>(self).SetMaxDistance(value); }
int32_t get_reverbPreset(ScriptingObjectPtr self) { return ScriptingSelf<AudioReverbZone>(self).m_ReverbPreset; }
void set_reverbPreset(ScriptingObjectPtr self, int32_t value) { ScriptingSelf<AudioReverbZone>(self).SetReverbPreset(value); }
// Each line makes a get_ and a set_ function, and the name must match the managed property
// exactly, because the call list turns the function's name into the managed one. The third
// argument is the type that crosses to the script, so it has to agree with the managed side. A
// script may read back another value than it set, since the zone's check runs straight after the
// store.
AUDIO_ZONE_PROPERTY(room, m_Room, int32_t)
AUDIO_ZONE_PROPERTY(roomHF, m_RoomHF, int32_t)
AUDIO_ZONE_PROPERTY(roomLF, m_RoomLF, int32_t)
AUDIO_ZONE_PROPERTY(decayTime, m_DecayTime, float)
AUDIO_ZONE_PROPERTY(decayHFRatio, m_DecayHFRatio, float)
AUDIO_ZONE_PROPERTY(reflections, m_Reflections, int32_t)
AUDIO_ZONE_PROPERTY(reflectionsDelay, m_ReflectionsDelay, float)
AUDIO_ZONE_PROPERTY(reverb, m_Reverb, int32_t)
AUDIO_ZONE_PROPERTY(reverbDelay, m_ReverbDelay, float)
AUDIO_ZONE_PROPERTY(HFReference, m_HFReference, float)
AUDIO_ZONE_PROPERTY(LFReference, m_LFReference, float)
AUDIO_ZONE_PROPERTY(roomRolloffFactor, m_RoomRolloffFactor, float)
AUDIO_ZONE_PROPERTY(diffusion, m_Diffusion, float)
AUDIO_ZONE_PROPERTY(density, m_Density, float)
} // namespace AudioReverbZoneBindings
#undef AUDIO_ZONE_PROPERTY

// A filter's stored float: read as it is; set without clamping, then written to the filter's unit.
#define AUDIO_FILTER_PROPERTY(Filter, Name, Field)                                                          \
    float get_##Name(ScriptingObjectPtr self) { return ScriptingSelf<Filter>(self).Field; }                \
    void set_##Name(ScriptingObjectPtr self, float value)                                                    \
    {                                                                                                        \
        Filter& filter = ScriptingSelf<Filter>(self);                                                        \
        filter.Field = value;                                                                                \
        filter.ApplyParameters();                                                                            \
    }

namespace AudioLowPassFilterBindings
{
// The cutoff goes through the filter's own methods and not the macro, because this filter also has
// a cutoff curve that the plain field access of the macro would know nothing about.
float get_cutoffFrequency(ScriptingObjectPtr self) { return ScriptingSelf<AudioLowPassFilter>(self).GetCutoffFrequency(); }
void set_cutoffFrequency(ScriptingObjectPtr self, float value) { ScriptingSelf<AudioLowPassFilter>(self).SetCutoffFrequency(value); }
ScriptingObjectPtr get_customCutoffCurve(ScriptingObjectPtr self)
{
    // The script gets its own copy, as with the source's curves, so edits to its keys take effect
    // only when the curve is assigned back to the property.
    return NewManagedCurve(ScriptingSelf<AudioLowPassFilter>(self).GetCustomCutoffCurve());
}
void set_customCutoffCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
{
    // The filter is resolved before the curve is looked at, both to raise for a gone wrapper and
    // to serve as the context of the error below.
    AudioLowPassFilter& filter = ScriptingSelf<AudioLowPassFilter>(self);
    // A null curve counts as one without keys.
    const AnimationCurve* native = CurveOf(curve);
    // A refused curve leaves the filter's present one in place. The message goes to the log as an
    // error, and the script carries on without an exception.
    if (native == nullptr || native->GetKeyCount() == 0)
    {
        LogWithContext("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.",
                       kLogModeError, &filter);
        return;
    }
    filter.SetCustomCutoffCurve(*native);
}
// The macro is used inside the filter's own namespace, which is what keeps equal names apart:
// several filters have a get_dryMix or a get_delay.
AUDIO_FILTER_PROPERTY(AudioLowPassFilter, lowpassResonanceQ, m_LowpassResonanceQ)
} // namespace AudioLowPassFilterBindings

namespace AudioHighPassFilterBindings
{
// Here the cutoff is an ordinary stored float, so the macro is enough, unlike the low-pass
// filter's cutoff above.
AUDIO_FILTER_PROPERTY(AudioHighPassFilter, cutoffFrequency, m_CutoffFrequency)
AUDIO_FILTER_PROPERTY(AudioHighPassFilter, highpassResonanceQ, m_HighpassResonanceQ)
} // namespace AudioHighPassFilterBindings

namespace AudioDistortionFilterBindings
{
// The macro's setter writes the field first and applies it second. The order matters:
// ApplyParameters takes no argument, so it can only work from what the filter already holds.
AUDIO_FILTER_PROPERTY(AudioDistortionFilter, distortionLevel, m_DistortionLevel)
} // namespace AudioDistortionFilterBindings

namespace AudioEchoFilterBindings
{
// The delay is converted to float on the way out because the macro's plain read is not used for
// this field. The script can therefore see a value that differs from the one it set if the stored
// type is coarser.
float get_delay(ScriptingObjectPtr self) { return float(ScriptingSelf<AudioEchoFilter>(self).m_Delay); }
void set_delay(ScriptingObjectPtr self, float value)
{
    AudioEchoFilter& filter = ScriptingSelf<AudioEchoFilter>(self);
    // SetDelay takes the script's float and settles what is stored, and ApplyParameters then
    // brings the filter's unit up to date, the same two steps as in the macro but with a method in
    // place of the assignment.
    filter.SetDelay(value);
    filter.ApplyParameters();
}
// These three are plain floats, so they need none of the conversion the delay has above.
AUDIO_FILTER_PROPERTY(AudioEchoFilter, decayRatio, m_DecayRatio)
AUDIO_FILTER_PROPERTY(AudioEchoFilter, dryMix, m_DryMix)
AUDIO_FILTER_PROPERTY(AudioEchoFilter, wetMix, m_WetMix)
} // namespace AudioEchoFilterBindings

namespace AudioChorusFilterBindings
{
// The delay of this filter is a float field read and written directly, although the echo filter's
// property of the same name goes through its own setter.
AUDIO_FILTER_PROPERTY(AudioChorusFilter, dryMix, m_DryMix)
AUDIO_FILTER_PROPERTY(AudioChorusFilter, wetMix1, m_WetMix1)
AUDIO_FILTER_PROPERTY(AudioChorusFilter, wetMix2, m_WetMix2)
AUDIO_FILTER_PROPERTY(AudioChorusFilter, wetMix3, m_WetMix3)
AUDIO_FILTER_PROPERTY(AudioChorusFilter, delay, m_Delay)
AUDIO_FILTER_PROPERTY(AudioChorusFilter, rate, m_Rate)
AUDIO_FILTER_PROPERTY(AudioChorusFilter, depth, m_Depth)
// No longer supported: nothing stored.
float get_feedback(ScriptingObjectPtr self)
{
    // The result is dropped on purpose. The call is made for its check alone, so that a null or
    // gone wrapper raises here as it does for the other properties, and the script then reads 0.
    ScriptingSelf<AudioChorusFilter>(self);
    return 0.0f;
}
void set_feedback(ScriptingObjectPtr self, float)
{
    // Only the wrapper is checked and the value is ignored, so get_feedback goes on giving 0
    // whatever was set.
    ScriptingSelf<AudioChorusFilter>(self);
}
} // namespace AudioChorusFilterBindings

namespace AudioReverbFilterBindings
{
// The preset is read and set through the filter's methods, unlike the levels below, which are
// single stored floats with nothing else to follow.
int32_t get_reverbPreset(ScriptingObjectPtr self) { return ScriptingSelf<AudioReverbFilter>(self).GetReverbPreset(); }
void set_reverbPreset(ScriptingObjectPtr self, int32_t value) { ScriptingSelf<AudioReverbFilter>(self).SetReverbPreset(value); }
// All of these are floats, while the reverb zone has room, roomHF and roomLF as integers. The
// names are equal but the signatures are not, so the lines of the two classes cannot be swapped or
// shared.
AUDIO_FILTER_PROPERTY(AudioReverbFilter, dryLevel, m_DryLevel)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, room, m_Room)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, roomHF, m_RoomHF)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, roomRolloff, m_RoomRolloff)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, decayTime, m_DecayTime)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, decayHFRatio, m_DecayHFRatio)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, reflectionsLevel, m_ReflectionsLevel)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, reflectionsDelay, m_ReflectionsDelay)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, reverbLevel, m_ReverbLevel)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, reverbDelay, m_ReverbDelay)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, diffusion, m_Diffusion)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, density, m_Density)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, hfReference, m_HFReference)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, roomLF, m_RoomLF)
AUDIO_FILTER_PROPERTY(AudioReverbFilter, lfReference, m_LFReference)
} // namespace AudioReverbFilterBindings
#undef AUDIO_FILTER_PROPERTY

namespace MicrophoneBindings
{
// The record device a script names (-1: none). Every call but the device list asks first; with
// no device each answers its empty value.
int RecordDevice(ScriptingStringPtr deviceName)
{
    AudioManager* manager = GetAudioManager();
    // A null device name is handed to the manager as empty text. Without a manager the answer is
    // -1, so any other result also proves that a manager exists, and the calls below rely on that.
    return manager != nullptr ? manager->GetRecordDeviceIndex(AudioCallText(deviceName)) : -1;
}
// Starts recording and returns the clip that receives the sound, or null if there is no such
// device, no manager, or the start failed.
ScriptingObjectPtr Start(ScriptingStringPtr deviceName, uint8_t loop, int32_t lengthSec, int32_t frequency)
{
    const int device = RecordDevice(deviceName);
    AudioManager* manager = GetAudioManager();
    if (device == -1 || manager == nullptr)
        return nullptr;
    // The manager answers with an instance ID and not a pointer, and 0 means that no recording was
    // started. The object is then looked up by that ID to give the script its wrapper.
    const InstanceID clip = manager->StartMicrophone(device, loop != 0, lengthSec, frequency);
    return clip != 0 ? ScriptingWrapperFor(Object::IDToPointer(clip)) : nullptr;
}
void End(ScriptingStringPtr deviceName)
{
    const int device = RecordDevice(deviceName);
    // The manager is used here without a null test because RecordDevice gives -1 when there is
    // none. An unknown device ends the call silently.
    if (device != -1)
        GetAudioManager()->EndMicrophone(device);
}
// Gives the script a new array with the devices' names. If there is no manager the list stays
// empty, and the script gets an array of length 0 and not null, so it can loop over the result
// without a test.
ScriptingArrayPtr get_devices()
{
    std::vector<core::string> names;
    if (AudioManager* manager = GetAudioManager())
        manager->GetRecordDeviceNames(names);
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    // The elements are references to strings, so the element size is that of a pointer and not of
    // any text.
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), names.size());
    if (array == nullptr)
        return nullptr;
    // Each string is made with an explicit length, so the native name's bytes are taken as
    // counted, without relying on a terminator. The cast is needed because the setter takes
    // general object references. The order of the names is the manager's.
    for (size_t i = 0; i < names.size(); ++i)
        ScriptingArraySetRef(array, i,
                             reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(
                                 names[i].data(), static_cast<unsigned>(names[i].size()))));
    return array;
}
bool IsRecording(ScriptingStringPtr deviceName)
{
    const int device = RecordDevice(deviceName);
    // The device test comes first, and the short circuit keeps the manager from being reached when
    // it may be null.
    return device != -1 && GetAudioManager()->IsMicrophoneRecording(device);
}
int32_t GetPosition(ScriptingStringPtr deviceName)
{
    const int device = RecordDevice(deviceName);
    // No device gives 0, which a script cannot tell from a recording that is still at its first
    // sample; IsRecording is the call that separates the two.
    return device != -1 ? static_cast<int32_t>(GetAudioManager()->GetMicrophonePosition(device)) : 0;
}
// Passes the script's two pointers straight to the manager. With no matching device nothing is
// written, so the script's variables keep their earlier values.
void GetDeviceCaps(ScriptingStringPtr deviceName, int32_t* minFreq, int32_t* maxFreq)
{
    const int device = RecordDevice(deviceName);
    if (device != -1)
        GetAudioManager()->GetMicrophoneDeviceCaps(device, minFreq, maxFreq);
}
} // namespace MicrophoneBindings

// The one list: managed class, bindings namespace, function (named as the managed method).
#define AUDIO_SCRIPTING_CALLS(CALL) \
    /* AudioSettings: 12 */ \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, get_driverCapabilities) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, get_speakerMode) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, set_speakerMode) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, get_profilerCaptureFlags) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, get_dspTime) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, get_outputSampleRate) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, set_outputSampleRate) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, GetDSPBufferSize) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, SetDSPBufferSize) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, INTERNAL_CALL_GetConfiguration) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, INTERNAL_CALL_Reset) \
    CALL("NimboEngine.AudioSettings", AudioSettingsBindings, get_nimboAudioDisabled) \
    /* AudioClip: 15 */ \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_length) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_samples) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_channels) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_frequency) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_isReadyToPlay) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_loadType) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, LoadAudioData) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, UnloadAudioData) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_preloadAudioData) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_loadState) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, get_loadInBackground) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, GetData) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, SetData) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, Construct_Internal) \
    CALL("NimboEngine.AudioClip", AudioClipBindings, Init_Internal) \
    /* AudioListener: 8 */ \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, get_volume) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, set_volume) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, get_pause) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, set_pause) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, get_velocityUpdateMode) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, set_velocityUpdateMode) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, GetOutputDataHelper) \
    CALL("NimboEngine.AudioListener", AudioListenerBindings, GetSpectrumDataHelper) \
    /* AudioSource: 75 */ \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_volume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_volume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_pitch) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_pitch) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_time) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_time) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_timeSamples) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_timeSamples) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_clip) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_clip) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_outputAudioMixerGroup) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_outputAudioMixerGroup) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, Play) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, PlayDelayed) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, PlayScheduled) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, SetScheduledStartTime) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, SetScheduledEndTime) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, Stop) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, INTERNAL_CALL_Pause) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, INTERNAL_CALL_UnPause) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_isPlaying) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_isVirtual) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, PlayOneShot) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_loop) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_loop) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_ignoreListenerVolume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_ignoreListenerVolume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_playOnAwake) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_playOnAwake) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_ignoreListenerPause) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_ignoreListenerPause) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_velocityUpdateMode) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_velocityUpdateMode) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_panStereo) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_panStereo) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_spatialBlend) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_spatialBlend) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_spatialize) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_spatialize) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_spatializePostEffects) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_spatializePostEffects) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, SetCustomCurve) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, GetCustomCurve) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_reverbZoneMix) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_reverbZoneMix) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_bypassEffects) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_bypassEffects) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_bypassListenerEffects) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_bypassListenerEffects) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_bypassReverbZones) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_bypassReverbZones) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_dopplerLevel) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_dopplerLevel) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_spread) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_spread) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_priority) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_priority) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_mute) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_mute) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_minDistance) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_minDistance) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_maxDistance) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_maxDistance) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_rolloffMode) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_rolloffMode) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, GetOutputDataHelper) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, GetSpectrumDataHelper) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_minVolume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_minVolume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_maxVolume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_maxVolume) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, get_rolloffFactor) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, set_rolloffFactor) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, SetSpatializerFloat) \
    CALL("NimboEngine.AudioSource", AudioSourceBindings, GetSpatializerFloat) \
    /* AudioReverbZone: 34 */ \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_minDistance) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_minDistance) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_maxDistance) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_maxDistance) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_reverbPreset) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_reverbPreset) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_room) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_room) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_roomHF) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_roomHF) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_roomLF) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_roomLF) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_decayTime) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_decayTime) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_decayHFRatio) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_decayHFRatio) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_reflections) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_reflections) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_reflectionsDelay) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_reflectionsDelay) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_reverb) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_reverb) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_reverbDelay) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_reverbDelay) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_HFReference) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_HFReference) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_LFReference) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_LFReference) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_roomRolloffFactor) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_roomRolloffFactor) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_diffusion) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_diffusion) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, get_density) \
    CALL("NimboEngine.AudioReverbZone", AudioReverbZoneBindings, set_density) \
    /* AudioLowPassFilter: 6 */ \
    CALL("NimboEngine.AudioLowPassFilter", AudioLowPassFilterBindings, get_cutoffFrequency) \
    CALL("NimboEngine.AudioLowPassFilter", AudioLowPassFilterBindings, set_cutoffFrequency) \
    CALL("NimboEngine.AudioLowPassFilter", AudioLowPassFilterBindings, get_customCutoffCurve) \
    CALL("NimboEngine.AudioLowPassFilter", AudioLowPassFilterBindings, set_customCutoffCurve) \
    CALL("NimboEngine.AudioLowPassFilter", AudioLowPassFilterBindings, get_lowpassResonanceQ) \
    CALL("NimboEngine.AudioLowPassFilter", AudioLowPassFilterBindings, set_lowpassResonanceQ) \
    /* AudioHighPassFilter: 4 */ \
    CALL("NimboEngine.AudioHighPassFilter", AudioHighPassFilterBindings, get_cutoffFrequency) \
    CALL("NimboEngine.AudioHighPassFilter", AudioHighPassFilterBindings, set_cutoffFrequency) \
    CALL("NimboEngine.AudioHighPassFilter", AudioHighPassFilterBindings, get_highpassResonanceQ) \
    CALL("NimboEngine.AudioHighPassFilter", AudioHighPassFilterBindings, set_highpassResonanceQ) \
    /* AudioDistortionFilter: 2 */ \
    CALL("NimboEngine.AudioDistortionFilter", AudioDistortionFilterBindings, get_distortionLevel) \
    CALL("NimboEngine.AudioDistortionFilter", AudioDistortionFilterBindings, set_distortionLevel) \
    /* AudioEchoFilter: 8 */ \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, get_delay) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, set_delay) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, get_decayRatio) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, set_decayRatio) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, get_dryMix) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, set_dryMix) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, get_wetMix) \
    CALL("NimboEngine.AudioEchoFilter", AudioEchoFilterBindings, set_wetMix) \
    /* AudioChorusFilter: 16 */ \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_dryMix) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_dryMix) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_wetMix1) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_wetMix1) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_wetMix2) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_wetMix2) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_wetMix3) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_wetMix3) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_delay) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_delay) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_rate) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_rate) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_depth) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_depth) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, get_feedback) \
    CALL("NimboEngine.AudioChorusFilter", AudioChorusFilterBindings, set_feedback) \
    /* AudioReverbFilter: 32 */ \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_reverbPreset) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_reverbPreset) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_dryLevel) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_dryLevel) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_room) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_room) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_roomHF) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_roomHF) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_roomRolloff) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_roomRolloff) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_decayTime) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_decayTime) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_decayHFRatio) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_decayHFRatio) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_reflectionsLevel) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_reflectionsLevel) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_reflectionsDelay) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_reflectionsDelay) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_reverbLevel) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_reverbLevel) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_reverbDelay) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_reverbDelay) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_diffusion) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_diffusion) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_density) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_density) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_hfReference) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_hfReference) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_roomLF) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_roomLF) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, get_lfReference) \
    CALL("NimboEngine.AudioReverbFilter", AudioReverbFilterBindings, set_lfReference) \
    /* Microphone: 6 */ \
    CALL("NimboEngine.Microphone", MicrophoneBindings, Start) \
    CALL("NimboEngine.Microphone", MicrophoneBindings, End) \
    CALL("NimboEngine.Microphone", MicrophoneBindings, get_devices) \
    CALL("NimboEngine.Microphone", MicrophoneBindings, IsRecording) \
    CALL("NimboEngine.Microphone", MicrophoneBindings, GetPosition) \
    CALL("NimboEngine.Microphone", MicrophoneBindings, GetDeviceCaps)

namespace
{
// Three adjacent literals are joined into one at compile time, so AudioClip's GetData becomes
// "NimboEngine.AudioClip::GetData". Because the text comes from the function's own identifier,
// renaming a function here also changes the managed name it is registered under.
#define AUDIO_CALL_NAME(managedClass, bindings, function) managedClass "::" #function,
// The address is taken by name alone, with no signature to choose by, so a listed function must
// not be overloaded within its namespace. The cast wipes out the type, which means the compiler
// cannot check it against the managed declaration.
#define AUDIO_CALL_FUNCTION(managedClass, bindings, function) reinterpret_cast<const void*>(&bindings::function),
// The count is taken from the same function whose address is stored, so adding or removing a
// parameter updates it without a second place to edit.
#define AUDIO_CALL_PARAMETERS(managedClass, bindings, function) ScriptingInternalCallParameterCount(&bindings::function),
// The list is expanded once for each of the three tables, so entry i in one belongs to entry i in
// the others. Each expansion ends in a comma, which lets the closing null follow directly.
const char* const kAudioCallNames[] = {AUDIO_SCRIPTING_CALLS(AUDIO_CALL_NAME) nullptr};
// The closing null keeps this table as long as the names, so both can be walked with one index up
// to the end.
const void* const kAudioCallFunctions[] = {AUDIO_SCRIPTING_CALLS(AUDIO_CALL_FUNCTION) nullptr};
// Being constexpr, the counts are worked out while compiling. The last 0 is only there to match
// the null entries and is not a function without parameters.
constexpr int kAudioCallParameterCounts[] = {AUDIO_SCRIPTING_CALLS(AUDIO_CALL_PARAMETERS) 0};
#undef AUDIO_CALL_NAME
#undef AUDIO_CALL_FUNCTION
#undef AUDIO_CALL_PARAMETERS
// The expected number is a constant declared apart from the list, so adding or removing a call has
// to change both or the build stops here. The 1 is for the closing null: 12 + 15 + 8 + 75 + 34 + 6
// + 4 + 2 + 8 + 16 + 32 + 6 gives 218 calls and 219 entries.
static_assert(std::size(kAudioCallNames) == kAudioScriptingCallCount + 1, "218 names and the null entry");
// This and the next check hold as long as the tables come from the same list. They catch an entry
// written into one table by hand, which would shift the pairs after it.
static_assert(std::size(kAudioCallFunctions) == std::size(kAudioCallNames), "a function for every name");
static_assert(std::size(kAudioCallParameterCounts) == std::size(kAudioCallNames), "a count for every name");
} // namespace

// Returns the static table itself, so the caller must not free it and can keep the pointer for the
// life of the program. It carries no length: the end is the null entry.
const char* const* GetAudioScriptingCallNames()
{
    return kAudioCallNames;
}

// Goes together with GetAudioScriptingCallNames: the function at an index belongs to the name at
// the same index. The pointers have lost their types, so whoever calls through one must already
// know the signature.
const void* const* GetAudioScriptingCallFunctions()
{
    return kAudioCallFunctions;
}

// Hands each call in the tables to the scripting runtime, one at a time and in the list's order. A
// managed method declared as an internal call is bound by its name, so this has to run before a
// script first uses one of these methods.
void RegisterAudioScriptingCalls()
{
    // The loop stops at the null name and so does not register the closing entries. The function
    // and the count are read at the same index, which is right only because the three tables are
    // built from the one list.
    for (size_t i = 0; kAudioCallNames[i] != nullptr; ++i)
        ScriptingRegisterInternalCall(
            ScriptingInternalCall{kAudioCallNames[i], kAudioCallFunctions[i], kAudioCallParameterCounts[i]});
}

#pragma once
// The kit's controls outside the kit's own calls: what tests, the fuzzers and the benchmarks use
// to run the real mixer without a device or a clock (the non-realtime mode), to stand a driver
// list in for the devices (AudioDriverSource; the fakes of Fakes/ implement it), and to listen
// to the calls made (the call trace). None of them is used by the player. Caller's thread only,
// except the trace listener, which receives calls of every thread.
#include "Platform/AudioKit/AudioKit.h"

#include <atomic>

namespace audiokit
{
// A playback device as an output lists it.
struct AudioDriverDescription
{
    char name[256] = {};
    FMOD_GUID guid = {};
    FMOD_CAPS caps = FMOD_CAPS_NONE;
    FMOD_SPEAKERMODE controlPanelSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    int controlPanelRate = 0;
    unsigned speakerModeMask = 0xFF; // bit m: speaker mode m is taken
    int minRate = 8000;
    int maxRate = 192000;
};

// A driver list in place of the SDL output's devices. With one installed, the default output
// lists its drivers and asks Open whether init and setDriver may open one; it then mixes on the
// kit's timer thread (or not at all, in the non-realtime mode) and touches no device.
class AudioDriverSource
{
public:
    virtual ~AudioDriverSource() = default;
    virtual int Count() = 0;
    virtual bool Describe(int index, AudioDriverDescription& out) = 0;
    // The answer of init (or setDriver) on the driver: FMOD_OK, or the failure to answer.
    virtual FMOD_RESULT Open(int index) = 0;
    // The answer of init on the null output while the source is installed (a device's refusal
    // that the null output cannot show by itself).
    virtual FMOD_RESULT OpenNullOutput() { return FMOD_OK; }
};
// A recording device as a record driver source lists it.
struct RecordDriverDescription
{
    char name[256] = {};
    FMOD_GUID guid = {};
    FMOD_CAPS caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16;
    int minFrequency = 8000;
    int maxFrequency = 48000;
};

// Receives a started recording's samples, one channel in the format Start was given, on any thread.
class RecordSink
{
public:
    virtual ~RecordSink() = default;
    virtual void Write(const void* bytes, unsigned length) = 0;
};

// The record drivers in place of SDL's capture devices. Start answers FMOD_OK and then delivers
// samples to the sink until Stop, which returns once no delivery runs any more.
class RecordDriverSource
{
public:
    virtual ~RecordDriverSource() = default;
    virtual int Count() = 0;
    virtual bool Describe(int index, RecordDriverDescription& out) = 0;
    virtual FMOD_RESULT Start(int index, int frequency, FMOD_SOUND_FORMAT format, RecordSink* sink) = 0;
    virtual void Stop(int index) = 0;
};
// Null puts SDL's capture devices back. Only while nothing records.
void SetRecordDriverSource(RecordDriverSource* source);

// The GUID of a device: derived from its name (the same name, the same GUID).
FMOD_GUID GuidFromName(const char* name);

// Null puts the devices back. Only while no system is initialized.
void SetAudioDriverSource(AudioDriverSource* source);

// Non-realtime mode: systems initialized while it is on start no thread and open no device; the
// caller mixes their blocks with MixBlocks. Only while no system is initialized.
void SetNonRealtimeMixing(bool on);
bool IsNonRealtimeMixing();
// Mixes blocks on the calling thread (the mixer thread for the time of the call) and, when out is
// not null, writes them there (blocks x buffer length x output channels floats).
FMOD_RESULT MixBlocks(FMOD::System* system, unsigned blocks, float* out);

// Queues FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED for every initialized system (the SDL
// output's device events, and a driver source whose list changed).
void NotifyDeviceListChanged();

// Every kit call, while a listener is installed: its text is the call's name, its arguments and
// its result, "System::init(512, 0, null) = 0"; onMixerThread marks calls made inside a read
// callback. Without a listener a call costs one atomic load.
class AudioCallListener
{
public:
    virtual ~AudioCallListener() = default;
    virtual void OnCall(const char* text, bool onMixerThread) = 0;
};
void SetAudioCallListener(AudioCallListener* listener);
} // namespace audiokit

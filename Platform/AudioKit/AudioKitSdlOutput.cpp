// The default output: SDL2 audio. Its drivers are SDL's playback devices; SDL's audio thread
// asks for samples and the kit mixes blocks for it. The one file of the kit that includes SDL.
#include "Platform/AudioKit/AudioKitInternal.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace audiokit
{
namespace
{
// Maps a device's channel count to a speaker mode for the driver description: 6 gives 5POINT1, and
// a count without a case, such as 3 or 7, falls back to stereo.
FMOD_SPEAKERMODE ModeOfChannels(int channels)
{
    switch (channels)
    {
    case 1: return FMOD_SPEAKERMODE_MONO;
    case 4: return FMOD_SPEAKERMODE_QUAD;
    case 5: return FMOD_SPEAKERMODE_SURROUND;
    case 6: return FMOD_SPEAKERMODE_5POINT1;
    case 8: return FMOD_SPEAKERMODE_7POINT1;
    default: return FMOD_SPEAKERMODE_STEREO;
    }
}

// Pull model: Start opens a paused SDL device and then lets it run, after which SDL's audio thread
// calls Fill, and FillStream cuts the system's mixed blocks to the length SDL asks for. The device
// must be closed before the members that the callback uses are freed or changed.
class SdlOutput : public Output
{
public:
    explicit SdlOutput(SystemImpl& system) : m_System(system)
    {
        // SDL counts the initialisations of a subsystem, so this one is paired with the quit in
        // the destructor and doesn't disturb other users of SDL audio.
        m_Ready = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (m_Ready)
            SDL_AddEventWatch(&SdlOutput::Watch, this);
    }

    ~SdlOutput() override
    {
        // The device goes first, while the object and SDL's audio are still whole, because the
        // callback works on this object.
        Stop();
        if (m_Ready)
        {
            SDL_DelEventWatch(&SdlOutput::Watch, this);
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        }
    }

    int DriverCount() override
    {
        if (!m_Ready)
            return 0;
        // A back-end that names no device still plays on its default one.
        const int count = SDL_GetNumAudioDevices(0);
        return count > 0 ? count : 1;
    }

    bool Describe(int index, AudioDriverDescription& out) override
    {
        out = AudioDriverDescription();
        if (index < 0 || index >= DriverCount())
            return false;
        // Asks for the count again because DriverCount also answers 1 when SDL lists nothing;
        // index 0 then has no SDL name, and the label is made from the back-end, such as "dummy
        // default output".
        const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(index, 0) : nullptr;
        if (name)
            std::snprintf(out.name, sizeof(out.name), "%s", name);
        else
            std::snprintf(out.name, sizeof(out.name), "%s default output", SDL_GetCurrentAudioDriver());
        out.guid = GuidFromName(out.name);
        out.caps = FMOD_CAPS_REALTIME | FMOD_CAPS_OUTPUT_MULTICHANNEL;
        SDL_AudioSpec spec;
        // When the device can't be queried, spec is left unread and the description keeps its
        // initial speaker mode and rate.
        if (name && SDL_GetAudioDeviceSpec(index, 0, &spec) == 0)
        {
            out.controlPanelSpeakerMode = ModeOfChannels(spec.channels);
            out.controlPanelRate = spec.freq;
        }
        return true;
    }

    FMOD_RESULT Start(int driver) override
    {
        if (!m_Ready || driver < 0 || driver >= DriverCount())
            return FMOD_ERR_OUTPUT_INIT;
        // Non-realtime mixing needs no device: Start succeeds with m_Device at 0 and no block
        // allocated, and no callback pulls blocks.
        if (IsNonRealtimeMixing())
            return FMOD_OK;
        m_Channels = m_System.outputChannels;
        m_Pending = static_cast<float*>(KitAllocate(m_System.BlockSamples() * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
        if (!m_Pending)
            return FMOD_ERR_MEMORY;
        // Equal counters mean that the block is used up, so the first callback mixes a new one
        // before it copies.
        m_PendingFrames = 0;
        m_PendingPosition = 0;
        SDL_AudioSpec want = {};
        want.freq = m_System.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(m_Channels);
        Uint16 samples = 1;
        // Rounds the block length up to a power of two, at most 8192: 800 gives 1024. SDL's
        // request may thus differ from the kit's block, which FillStream evens out.
        while (samples < m_System.bufferLength && samples < 8192)
            samples = static_cast<Uint16>(samples * 2);
        want.samples = samples;
        want.callback = &SdlOutput::Fill;
        want.userdata = this;
        const char* name = SDL_GetNumAudioDevices(0) > 0 ? SDL_GetAudioDeviceName(driver, 0) : nullptr;
        SDL_AudioSpec have;
        // No change allowed: SDL converts to the device's own format.
        m_Device = SDL_OpenAudioDevice(name, 0, &want, &have, 0);
        if (m_Device == 0)
        {
            KitFree(m_Pending, FMOD_MEMORY_DSP_BUFFER);
            m_Pending = nullptr;
            return FMOD_ERR_OUTPUT_INIT;
        }
        // SDL opens devices paused. The callback starts from here, so everything it reads has to
        // be set by now.
        SDL_PauseAudioDevice(m_Device, 0);
        return FMOD_OK;
    }

    // Closes the device before freeing the block, since the callback copies from it. The zeroed
    // members let the destructor call this again after an explicit stop.
    void Stop() override
    {
        if (m_Device != 0)
        {
            // Returns once SDL's audio thread has left the callback for good.
            SDL_CloseAudioDevice(m_Device);
            m_Device = 0;
        }
        KitFree(m_Pending, FMOD_MEMORY_DSP_BUFFER);
        m_Pending = nullptr;
    }

private:
    // SDL gives the length in bytes: 8192 bytes are 2048 floats, or 1024 stereo frames.
    static void SDLCALL Fill(void* self, Uint8* stream, int length)
    {
        static_cast<SdlOutput*>(self)->FillStream(reinterpret_cast<float*>(stream), unsigned(length) / sizeof(float));
    }

    // Carries the rest of a block over to the next call. With blocks of 800 frames and a request
    // for 1024, it copies 800, mixes again, copies 224 and leaves 576 for the next request.
    void FillStream(float* out, unsigned samples)
    {
        const unsigned channels = unsigned(m_Channels);
        unsigned frames = samples / channels;
        while (frames > 0)
        {
            if (m_PendingPosition == m_PendingFrames)
            {
                m_System.MixBlock(m_Pending);
                m_PendingFrames = m_System.bufferLength;
                m_PendingPosition = 0;
            }
            const unsigned take = std::min(frames, m_PendingFrames - m_PendingPosition);
            std::memcpy(out, m_Pending + m_PendingPosition * channels, take * channels * sizeof(float));
            out += take * channels;
            m_PendingPosition += take;
            frames -= take;
        }
    }

    // SDL may run event watches on the thread that adds the event, so this just queues the notice.
    // SDL ignores the return value of a watch.
    static int SDLCALL Watch(void* self, SDL_Event* event)
    {
        if ((event->type == SDL_AUDIODEVICEADDED || event->type == SDL_AUDIODEVICEREMOVED) && !event->adevice.iscapture)
            static_cast<SdlOutput*>(self)->m_System.QueueEvent(FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED);
        return 0;
    }

    SystemImpl& m_System;
    bool m_Ready = false;
    SDL_AudioDeviceID m_Device = 0;
    int m_Channels = 2;
    float* m_Pending = nullptr;
    // Frames held in m_Pending and how many of them SDL has taken; once the device runs, the audio
    // thread advances both.
    unsigned m_PendingFrames = 0;
    unsigned m_PendingPosition = 0;
};

// SDL's capture devices; a started one delivers its samples from SDL's audio thread. Closing a
// device waits for its callback to return.
class SdlRecordSource : public RecordDriverSource
{
public:
    int Count() override
    {
        if (!Ready())
            return 0;
        return std::max(0, SDL_GetNumAudioDevices(1));
    }

    bool Describe(int index, RecordDriverDescription& out) override
    {
        out = RecordDriverDescription();
        if (index < 0 || index >= Count())
            return false;
        const char* name = SDL_GetAudioDeviceName(index, 1);
        std::strncpy(out.name, name ? name : "", sizeof(out.name) - 1);
        out.guid = GuidFromName(out.name);
        out.caps = FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
        return true;
    }

    FMOD_RESULT Start(int index, int frequency, FMOD_SOUND_FORMAT format, RecordSink* sink) override
    {
        RecordDriverDescription driver;
        if (!Describe(index, driver))
            return FMOD_ERR_INVALID_PARAM;
        if (format != FMOD_SOUND_FORMAT_PCM16 && format != FMOD_SOUND_FORMAT_PCMFLOAT)
            return FMOD_ERR_FORMAT;
        // Closes an earlier recording on this index, so that m_Devices holds at most one entry per
        // index.
        Stop(index);
        SDL_AudioSpec want = {};
        want.freq = frequency;
        want.format = format == FMOD_SOUND_FORMAT_PCM16 ? AUDIO_S16SYS : AUDIO_F32SYS;
        want.channels = 1;
        want.samples = 1024;
        want.callback = &SdlRecordSource::Capture;
        want.userdata = sink;
        // With no format change allowed, SDL converts to the requested mono format, so the sink
        // gets what the caller asked for whatever the hardware delivers.
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(driver.name, 1, &want, nullptr, 0);
        if (device == 0)
            return FMOD_ERR_OUTPUT_INIT;
        m_Devices.push_back({index, device});
        SDL_PauseAudioDevice(device, 0);
        return FMOD_OK;
    }

    void Stop(int index) override
    {
        for (size_t i = 0; i < m_Devices.size(); ++i)
            if (m_Devices[i].first == index)
            {
                // Once the close returns, the callback no longer uses the sink.
                SDL_CloseAudioDevice(m_Devices[i].second);
                m_Devices.erase(m_Devices.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
    }

private:
    // Starts SDL audio at the first need; a failure is not remembered, so the next call tries
    // again.
    bool Ready()
    {
        if (!m_Initialized)
            m_Initialized = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        return m_Initialized;
    }

    static void SDLCALL Capture(void* sink, Uint8* stream, int length)
    {
        if (length > 0)
            static_cast<RecordSink*>(sink)->Write(stream, static_cast<unsigned>(length));
    }

    bool m_Initialized = false;
    std::vector<std::pair<int, SDL_AudioDeviceID>> m_Devices;
};
} // namespace

RecordDriverSource& SdlRecordDriverSource()
{
    static SdlRecordSource source;
    return source;
}

Output* CreateSdlOutput(SystemImpl& system)
{
    return KitNew<SdlOutput>(FMOD_MEMORY_NORMAL, system);
}
} // namespace audiokit

#pragma once
// The audio kit: systems, outputs, channel groups, DSP units and their connections, with the
// calls, result codes and constants the engine's audio code makes and relies on. It is our own
// software mixer; nothing of it comes from another audio library.
//
// What it guarantees:
// - Mixing: 32-bit float blocks of the DSP buffer length (setDSPBufferSize) at the software-format
//   rate, with the output channel count of the speaker mode. The DSP clock (getDSPClock) is the
//   64-bit count of frames mixed since init; every block advances it by the buffer length.
// - The graph: a root unit feeds the output; the master channel group's chain feeds the root.
//   Every channel group owns a head unit that mixes its channels and child groups; addDSP puts a
//   unit on top of the group's chain (the first unit added is processed first) and getDSPHead
//   answers the top. A group's volume and mute scale what its chain sends to its parent (the
//   units in its own chain included); setAudibilityFactor only weighs the group's channels when
//   the kit picks the voices to mix and changes no sample. createChannelGroup hangs the new group
//   under the master group; addGroup moves a group (child groups of a released group move to the
//   master group). An inactive unit (setActive(false)) outputs silence and pulls nothing of what
//   lies below it; a bypassed unit passes its mixed input through unchanged. A new unit is active
//   and not bypassed.
// - Threads: every call is made from one caller thread (the engine's main thread), except the few
//   a DSP read callback makes on its own unit (getUserData, getInfo, getSystemObject, getBypass,
//   getActive, getNumInputs), which are taken on the mixer thread too. Read callbacks run on the
//   mixer thread (the output's timer thread, SDL's audio thread, or the caller's thread in the
//   non-realtime test mode) while the mixer holds the graph lock; a call that changes the graph
//   or releases an object takes that lock, so DSP::release and ChannelGroup::release return only
//   once the mixer has left every callback on the object, and the release callback then runs on
//   the caller's thread. Volumes, mute, bypass, active and mix levels are atomics the mixer reads
//   once a block. Graph calls made from the mixer thread answer FMOD_ERR_INVALID_THREAD.
// - The system callback is queued by the mixer or the output and delivered inside System::update,
//   on the caller's thread.
// - Memory: every allocation of the kit goes through the Memory_Initialize callbacks (with the
//   memory type; DSP buffers as FMOD_MEMORY_DSP_BUFFER), or through malloc without them; handles
//   are checked against the kit's list of live objects, so a released object answers
//   FMOD_ERR_INVALID_HANDLE. SDL keeps its own memory.
// - Outputs: FMOD_OUTPUTTYPE_NOSOUND mixes in real time on a timer thread of the kit (one driver);
//   FMOD_OUTPUTTYPE_SDL (the default) plays through SDL2 audio, its drivers SDL's playback
//   devices, each with a GUID derived from its name; device additions and removals queue the
//   system callback FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED. When the environment variable
//   "NIMBO_AUDIO_CAPTURE" names a file, every block mixed from init to close, whatever the output,
//   is appended there as a 32-bit float WAV file of the mixing rate and channel count (the file
//   is started again at each init; its header is rewritten at close).
// - Sounds and channels: createSound reads WAV (8, 16, 24-bit integer and float PCM), the kit's
//   sample bank (SampleBankWriter.h), raw PCM (FMOD_OPENRAW), Ogg Vorbis (libvorbisfile), MPEG
//   audio (libmpg123) and IT, MOD, S3M and XM modules (libopenmpt, rendered in stereo at the
//   mixing rate, their length always the scanned song's), or a user sound's PCM callbacks; a
//   suggested type that is not the file's answers FMOD_ERR_FORMAT, and no suggestion tries each
//   reader (MPEG last). A bank's subsounds may be MPEG or module files too. FMOD_MPEGSEARCH lets
//   the MPEG reader look through the whole file for its first frame (else through 1024 bytes);
//   FMOD_IGNORETAGS has it skip ID3v2 tags unparsed; tags are never read. Samples are held in
//   memory (compressed samples keep their Vorbis, MPEG or module bytes and decode as they play;
//   MPEG and modules asked for as streams do the same); streams read their file as they
//   play, one channel at a time (a second playSound takes the stream over). A non-blocking
//   stream's setPosition is done by the next System::update: until then the stream is silent in
//   state FMOD_OPENSTATE_SETPOSITION and another position or playSound answers
//   FMOD_ERR_NOTREADY. A channel plays into a group's head, resampled by linear interpolation
//   from its frequency to the mixing rate, mono to every output channel and other counts channel
//   by channel, its pan a balance. DSP-clock delays start and end it on the exact frame. At most
//   setSoftwareChannels channels are mixed: the others, the least audible by volume, group
//   volumes and audibility factors, weighed by priority ((257 - priority) / 257), run on
//   silently as virtual voices. The END and VIRTUALVOICE channel callbacks are queued by the
//   mixer and delivered inside System::update; a channel that ended is released right after its
//   END callback. A user read answering FMOD_ERR_NOTREADY is starvation: silence, and the
//   channel lives on.
// - Built-in effects (createDSPByType, AudioKitEffects.cpp): pass-through, low-pass and high-pass
//   with resonance, echo, distortion, chorus and the SFX reverb, written here from their
//   parameters. Each works at the mixing channel count it was created for (channels beyond it
//   pass through) and allocates its delay lines at creation, never on the mixer thread.
// - Reverb zones (createReverb, AudioKitReverb.cpp): the active zones are weighed by listener 0's
//   distance (1 inside the minimum, falling linearly to 0 at the maximum) in System::update; their
//   weighted properties drive one internal SFX reverb unit named "SFX Reverb", made at the first
//   createReverb as an input of the root. Every mixed channel sends to it at its reverb
//   properties' Room (millibels, -10000 none), before its group volumes; the unit reads the sends
//   one block late (the sends of a block are complete only once every group was mixed).
// - Analysis: ChannelGroup::getWaveData and getSpectrum read the output of the group's chain
//   (before the group's own volume). A group keeps that history (4096 frames, or as many as the
//   largest call asked for) from its first analysis call on, so the first call of a group answers
//   silence for the frames not yet kept.
#include <cstdint>

namespace FMOD
{
class System;
class ChannelGroup;
class DSP;
class DSPConnection;
class Sound;
class Channel;
class Reverb;
} // namespace FMOD

enum FMOD_RESULT : int
{
#define FMOD_RESULT_ENTRY(name, value, text) name = value,
#include "Platform/AudioKit/AudioKitResults.inc"
#undef FMOD_RESULT_ENTRY
};

// Memory types handed to the memory callbacks; the type mask of Memory_Initialize picks which
// types go through them (FMOD_MEMORY_NORMAL always does).
typedef unsigned int FMOD_MEMORY_TYPE;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x00000000;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x00000001;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x00000002;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x00000004;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_BUFFER = 0x00000008;
constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xFFFFFFFF;

enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0, // the SDL output
    FMOD_OUTPUTTYPE_UNKNOWN = 1,
    FMOD_OUTPUTTYPE_NOSOUND = 2,
    FMOD_OUTPUTTYPE_SDL = 3,
};

enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0, // the channel count given to setSoftwareFormat (2 when 0)
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_MATRIX = 7, // matrix-encoded surround, mixed as stereo
    FMOD_SPEAKERMODE_MAX = 8,
};

enum FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_VORBIS = 6, // a compressed sample: decoded as it plays, never locked
    FMOD_SOUND_FORMAT_MPEG = 7,   // the same for MPEG audio
    FMOD_SOUND_FORMAT_MAX = 8,
};

// Sound types (getFormat, and the suggested type of FMOD_CREATESOUNDEXINFO).
enum FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_BANK = 8, // the kit's sample bank: subsounds of PCM data (SampleBankWriter.h)
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 18,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
    FMOD_OPENSTATE_SETPOSITION = 7, // a non-blocking stream seeking: done by the next System::update
};

enum FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,          // the channel ended or was stopped
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1, // commanddata1: 1 became virtual, 0 became real
};

enum FMOD_DSP_RESAMPLER
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
    FMOD_DSP_RESAMPLER_CUBIC = 2,
    FMOD_DSP_RESAMPLER_SPLINE = 3,
    FMOD_DSP_RESAMPLER_MAX = 4,
};

enum FMOD_DSP_FFT_WINDOW
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
    FMOD_DSP_FFT_WINDOW_MAX = 6,
};

enum FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0, // both data null
};

// Driver capability bits (getDriverCaps).
typedef unsigned int FMOD_CAPS;
constexpr FMOD_CAPS FMOD_CAPS_NONE = 0x00000000;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_MULTICHANNEL = 0x00000004;
constexpr FMOD_CAPS FMOD_CAPS_REALTIME = 0x00000100; // the output plays in real time
// The sample formats a record driver delivers (getRecordDriverCaps).
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x00000008;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x00000010;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x00000020;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x00000040;
constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x00000080;

typedef unsigned int FMOD_INITFLAGS;
constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0x00000000;

typedef unsigned int FMOD_TIMEUNIT;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_MS = 0x00000001;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCM = 0x00000002;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_PCMBYTES = 0x00000004;
constexpr FMOD_TIMEUNIT FMOD_TIMEUNIT_RAWBYTES = 0x00000008;

// Sound and channel modes. 0x52 is software, 3D and normal looping together.
typedef unsigned int FMOD_MODE;
constexpr FMOD_MODE FMOD_DEFAULT = 0x00000000;
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x00000001;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x00000002;
constexpr FMOD_MODE FMOD_2D = 0x00000008;
constexpr FMOD_MODE FMOD_3D = 0x00000010;
constexpr FMOD_MODE FMOD_HARDWARE = 0x00000020;
constexpr FMOD_MODE FMOD_SOFTWARE = 0x00000040;
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x00000080;
constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x00000100;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x00000200;
constexpr FMOD_MODE FMOD_OPENUSER = 0x00000400;
constexpr FMOD_MODE FMOD_OPENMEMORY = 0x00000800;
constexpr FMOD_MODE FMOD_OPENRAW = 0x00001000;
constexpr FMOD_MODE FMOD_ACCURATETIME = 0x00004000;
constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x00008000;
constexpr FMOD_MODE FMOD_NONBLOCKING = 0x00010000;
constexpr FMOD_MODE FMOD_IGNORETAGS = 0x02000000;

enum FMOD_CHANNELINDEX
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

constexpr unsigned int FMOD_VERSION = 0x00041000;

struct FMOD_GUID
{
    unsigned int Data1;
    unsigned short Data2;
    unsigned short Data3;
    unsigned char Data4[8];
};
static_assert(sizeof(FMOD_GUID) == 16, "device GUIDs are 16 bytes");

struct FMOD_CHANNEL; // a channel as a channel callback receives it: an FMOD::Channel
struct FMOD_SOUND;   // a sound as a sound callback receives it: an FMOD::Sound

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

// A channel's send to the reverb, in millibels (Room; -10000 sends nothing; 12 bytes).
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
};

// A reverb's properties: 80 bytes in this field order; levels in millibels, times in seconds,
// references in hertz, diffusion and density in percent.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};
static_assert(sizeof(FMOD_REVERB_PROPERTIES) == 80, "reverb records are 80 bytes");

// The built-in effect types createDSPByType makes; any other number answers FMOD_ERR_UNSUPPORTED
// (an int underneath, so a caller's unknown number is a value of the type, not undefined).
enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_MIXER = 1, // a pass-through unit
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17,
};

// Their parameters: index, then (range, default).
enum FMOD_DSP_LOWPASS
{
    FMOD_DSP_LOWPASS_CUTOFF = 0,    // Hz [10, 22000], 5000
    FMOD_DSP_LOWPASS_RESONANCE = 1, // Q [1, 10], 1
};
enum FMOD_DSP_HIGHPASS
{
    FMOD_DSP_HIGHPASS_CUTOFF = 0,    // Hz [10, 22000], 5000
    FMOD_DSP_HIGHPASS_RESONANCE = 1, // Q [1, 10], 1
};
enum FMOD_DSP_ECHO
{
    FMOD_DSP_ECHO_DELAY = 0,       // ms [10, 5000], 500
    FMOD_DSP_ECHO_DECAYRATIO = 1,  // [0, 1], 0.5: each repeat is the one before times this
    FMOD_DSP_ECHO_MAXCHANNELS = 2, // [0, 16], 0 (the unit's channel count)
    FMOD_DSP_ECHO_DRYMIX = 3,      // [0, 1], 1
    FMOD_DSP_ECHO_WETMIX = 4,      // [0, 1], 1
};
enum FMOD_DSP_DISTORTION
{
    FMOD_DSP_DISTORTION_LEVEL = 0, // [0, 1], 0.5
};
enum FMOD_DSP_CHORUS
{
    FMOD_DSP_CHORUS_DRYMIX = 0,  // [0, 1], 0.5
    FMOD_DSP_CHORUS_WETMIX1 = 1, // [0, 1], 0.5 (tap at LFO phase 0)
    FMOD_DSP_CHORUS_WETMIX2 = 2, // [0, 1], 0.5 (a third of a cycle on)
    FMOD_DSP_CHORUS_WETMIX3 = 3, // [0, 1], 0.5 (two thirds on)
    FMOD_DSP_CHORUS_DELAY = 4,   // ms [0.1, 100], 40
    FMOD_DSP_CHORUS_RATE = 5,    // Hz [0, 20], 0.8
    FMOD_DSP_CHORUS_DEPTH = 6,   // [0, 1], 0.03
    FMOD_DSP_CHORUS_FEEDBACK = 7, // [0, 1], 0
};
enum FMOD_DSP_SFXREVERB
{
    FMOD_DSP_SFXREVERB_DRYLEVEL = 0,         // mB [-10000, 0], 0
    FMOD_DSP_SFXREVERB_ROOM = 1,             // mB [-10000, 0], -10000
    FMOD_DSP_SFXREVERB_ROOMHF = 2,           // mB [-10000, 0], 0
    FMOD_DSP_SFXREVERB_DECAYTIME = 3,        // s [0.1, 20], 1
    FMOD_DSP_SFXREVERB_DECAYHFRATIO = 4,     // [0.1, 2], 0.5
    FMOD_DSP_SFXREVERB_REFLECTIONSLEVEL = 5, // mB [-10000, 1000], -10000
    FMOD_DSP_SFXREVERB_REFLECTIONSDELAY = 6, // s [0, 0.3], 0.02
    FMOD_DSP_SFXREVERB_REVERBLEVEL = 7,      // mB [-10000, 2000], 0
    FMOD_DSP_SFXREVERB_REVERBDELAY = 8,      // s [0, 0.1], 0.04
    FMOD_DSP_SFXREVERB_DIFFUSION = 9,        // % [0, 100], 100
    FMOD_DSP_SFXREVERB_DENSITY = 10,         // % [0, 100], 100
    FMOD_DSP_SFXREVERB_HFREFERENCE = 11,     // Hz [20, 20000], 5000
    FMOD_DSP_SFXREVERB_ROOMLF = 12,          // mB [-10000, 0], 0
    FMOD_DSP_SFXREVERB_LFREFERENCE = 13,     // Hz [20, 10000], 250
};

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);

// File callbacks: every file the kit opens by name goes through them (sounds, with the sound
// layer). The handle and user data are the callbacks' own.
typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
struct FMOD_ASYNCREADINFO;
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREADCALLBACK)(FMOD_ASYNCREADINFO* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);

// A user sound's data: fill datalen bytes of the sound's format. FMOD_ERR_NOTREADY means no data
// yet: the channel plays silence and asks again next block.
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD_SOUND* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD_SOUND* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);
typedef FMOD_RESULT (*FMOD_SOUND_NONBLOCKCALLBACK)(FMOD_SOUND* sound, FMOD_RESULT result);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void* commanddata2);

// What createSound takes beyond the name and the mode; cbsize must be sizeof the record. Zero
// fields take the kit's own choice.
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    unsigned int length;     // bytes of the file (or of the user sound's data) to read
    unsigned int fileoffset; // where the sound starts in the file
    int numchannels;         // user and raw sounds
    int defaultfrequency;    // user and raw sounds
    FMOD_SOUND_FORMAT format; // user and raw sounds
    unsigned int decodebuffersize; // frames a stream or user sound reads at a time
    int initialsubsound;
    int numsubsounds;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    FMOD_SOUND_NONBLOCKCALLBACK nonblockcallback;
    void* userdata; // the sound's user data until setUserData
    FMOD_SOUND_TYPE suggestedsoundtype; // tried first; FMOD_ERR_FORMAT when the file is another
    FMOD_FILE_OPENCALLBACK useropen; // this sound's own file callbacks, in place of the system's
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
};

typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD::System* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD_CHANNEL* channel, float distance);

// What a DSP callback receives: the unit, and a slot the unit's owner may use.
struct FMOD_DSP_STATE
{
    FMOD::DSP* instance;
    void* plugindata;
    unsigned short speakermask;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* dsp_state);
// Interleaved floats; inbuffer holds length x inchannels samples (the kit's: read only),
// outbuffer length x outchannels.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* dsp_state, float* inbuffer, float* outbuffer, unsigned int length, int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* dsp_state, unsigned int pos);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float* value, char* valuestr);
typedef FMOD_RESULT (*FMOD_DSP_DIALOGCALLBACK)(FMOD_DSP_STATE* dsp_state, void* hwnd, int show);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

// The description is copied by createDSP except paramdesc, which must live as long as the unit.
// channels 0: the unit works at the channel count of its input (the mixing channel count).
struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    FMOD_DSP_DIALOGCALLBACK config;
    int configwidth;
    int configheight;
    void* userdata;
};

namespace FMOD
{
FMOD_RESULT System_Create(System** system);
// Only before the first system exists (or after the last is released): FMOD_ERR_INITIALIZED
// otherwise. A fixed pool is not offered (FMOD_ERR_UNSUPPORTED); all three callbacks null go back
// to malloc, realloc and free; alloc and free must come together.
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc,
                              FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree,
                              FMOD_MEMORY_TYPE memtypeflags);
// The kit has no debug output: both answer FMOD_ERR_UNSUPPORTED.
FMOD_RESULT Debug_GetLevel(unsigned int* level);
FMOD_RESULT Debug_SetLevel(unsigned int level);

class System
{
public:
    FMOD_RESULT release();

    // Before init.
    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode);
    // Also after init: the output moves to the driver; when it cannot open it, it goes back to the
    // previous driver and answers FMOD_ERR_OUTPUT_INIT.
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    // A rate outside the driver's range answers FMOD_ERR_INVALID_PARAM; numoutputchannels 0 takes
    // the speaker mode's count.
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                  FMOD_DSP_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels,
                                  int* maxinputchannels, FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose,
                              FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek,
                              FMOD_FILE_ASYNCREADCALLBACK userasyncread, FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel,
                              int blockalign);
    // A mode the current driver cannot play answers FMOD_ERR_INVALID_SPEAKER.
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);
    FMOD_RESULT getStreamBufferSize(unsigned int* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype);
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    // Listener 0 only. A zero (or non-finite) forward or up vector, or a forward along up, keeps
    // the previous orientation; the Doppler of the kit stays off whatever the velocity.
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward,
                                        FMOD_VECTOR* up);

    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    // Stops the output and releases every group and unit created on the system.
    FMOD_RESULT close();
    // FMOD_ERR_UNINITIALIZED before init. Delivers the queued system callbacks.
    FMOD_RESULT update();

    FMOD_RESULT getVersion(unsigned int* version);
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createDSP(FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    // A built-in effect (FMOD_DSP_TYPE); another type answers FMOD_ERR_UNSUPPORTED and leaves
    // *dsp null. FMOD_ERR_UNINITIALIZED before init.
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    // A 3D reverb zone, inactive, at the origin with distances 0 and 0 and the properties of no
    // reverb (Room -10000). The first one makes the internal "SFX Reverb" unit.
    FMOD_RESULT createReverb(Reverb** reverb);

    // A sound from a named file (through the file callbacks), from memory (FMOD_OPENMEMORY: the
    // name is the data, exinfo->length its size) or from user callbacks (FMOD_OPENUSER). With
    // FMOD_NONBLOCKING the sound opens during the following System::update calls
    // (Sound::getOpenState).
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    // FMOD_CHANNEL_FREE only; FMOD_ERR_CHANNEL_ALLOC once init's channel count plays.
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel);
    FMOD_RESULT getChannelsPlaying(int* channels);

    // Recording: the record drivers (SDL's capture devices, or an installed record driver source)
    // and a recording into a sound of the caller, which the driver's samples fill from its start,
    // wrapping when loop is set and stopping at its end otherwise. A recording sound must be a
    // one-channel PCM sample; a driver records into one sound at a time.
    FMOD_RESULT getRecordNumDrivers(int* numdrivers);
    FMOD_RESULT getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency);
    FMOD_RESULT recordStart(int id, Sound* sound, bool loop);
    FMOD_RESULT recordStop(int id);
    FMOD_RESULT isRecording(int id, bool* recording);
    // In samples of the recording sound.
    FMOD_RESULT getRecordPosition(int id, unsigned int* position);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    System() = default;
    ~System() = default;
};

class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);

    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setAudibilityFactor(float factor);
    FMOD_RESULT getAudibilityFactor(float* factor);

    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);

    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);

    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT getChannel(int index, Channel** channel);

    // The last numvalues samples (at most 16384) of one channel of the group's output.
    FMOD_RESULT getWaveData(float* wavearray, int numvalues, int channeloffset);
    // numvalues bins (a power of two from 64 to 8192) over the last 2 x numvalues samples of one
    // channel; bin i is the frequency i x rate / (2 x numvalues); 1 is a full-scale sine.
    FMOD_RESULT getSpectrum(float* spectrumarray, int numvalues, int channeloffset, FMOD_DSP_FFT_WINDOW windowtype);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);

    // target becomes an input of this unit (a cycle answers FMOD_ERR_DSP_CONNECTION).
    FMOD_RESULT addInput(DSP* target, DSPConnection** connection);
    FMOD_RESULT disconnectFrom(DSP* target);
    FMOD_RESULT disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of its chain, joining what fed it to what it fed.
    FMOD_RESULT remove();
    FMOD_RESULT getNumInputs(int* numinputs);
    FMOD_RESULT getNumOutputs(int* numoutputs);
    FMOD_RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    FMOD_RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);

    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT reset();

    // A value outside the parameter's range answers FMOD_ERR_INVALID_PARAM, NaN or infinity
    // FMOD_ERR_INVALID_FLOAT.
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

class Sound
{
public:
    // Stops every channel playing it; a bank's subsounds go with it.
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    // Samples only: up to two regions of the sound's bytes (the second from the start when the
    // range wraps past the end).
    FMOD_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving);
    // End inclusive, in FMOD_TIMEUNIT_PCM or FMOD_TIMEUNIT_MS.
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

// One playback. A channel that ended is gone once its END callback was delivered (inside
// System::update): its handle then answers FMOD_ERR_INVALID_HANDLE.
class Channel
{
public:
    FMOD_RESULT stop();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    // Playback rate in Hz: the sound's own rate plays at its pitch (linear interpolation).
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    FMOD_RESULT setPan(float pan); // -1 left to 1 right, a balance
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    // 0 is the most important, 256 the least; weighs the channel when voices are picked.
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setMode(FMOD_MODE mode); // FMOD_LOOP_OFF or FMOD_LOOP_NORMAL
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype);
    // FMOD_ERR_NOTREADY while the sound is still opening.
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    // DSP-clock times, sample exact: START begins, END ends, PAUSE pauses the channel there.
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);
    // A 3D channel (its sound opened FMOD_3D) is panned around listener 0 at constant power over
    // the speaker layout and scaled by its distance gain (the rolloff callback, asked in
    // System::update, else an inverse rolloff); the pan level blends that with the 2D pan.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DConeSettings(float insideconeangle, float outsideconeangle, float outsidevolume);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);

protected:
    Channel() = default;
    ~Channel() = default;
};

// A 3D reverb zone (see the header's design note). Caller's thread only.
class Reverb
{
public:
    FMOD_RESULT release();
    // A null position keeps the current one; NaN answers FMOD_ERR_INVALID_FLOAT, a negative
    // minimum or a maximum below the minimum FMOD_ERR_INVALID_PARAM.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    // Non-finite floats answer FMOD_ERR_INVALID_FLOAT; values are clamped to the SFX reverb's
    // parameter ranges when they drive the unit.
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Reverb() = default;
    ~Reverb() = default;
};

class DSPConnection
{
public:
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};
} // namespace FMOD

// The kit's text for a result; "Unknown error." for a value it does not know.
const char* FMOD_ErrorString(FMOD_RESULT errcode);

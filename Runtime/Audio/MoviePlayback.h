#pragma once
// One movie held in memory as an Ogg stream with at most one Theora and at most one Vorbis
// stream: the headers are parsed at load, video packets decode into YUV frames and the frame that
// is due is converted into the owning video texture's ARGB32 image; audio packets decode into
// interleaved 16-bit PCM handed to the movie's AudioClip queue in whole buffers. Frames follow the
// audio position while the movie's clip plays, else a wall clock that never jumps by more than
// 0.1 s per query.
//
// The bytes are not owned: a texture's stored movie data, or the growing buffer of a download,
// read only under the download's partial-data lock. Everything here runs on the main thread; the
// PCM crosses to the kit's mixer thread only through the clip's queue. Never copied.
#include "Runtime/Audio/sound/SoundChannel.h"

#include <ogg/ogg.h>
#include <theora/theora.h>
#include <vorbis/codec.h>

#include <cstddef>
#include <cstdint>

class AudioClip;
class BaseVideoTexture;
class WWW;

// One decoded picture as the conversion reads it. The plane heights bound the rows read, so a
// stream whose picture claims more than its planes hold is never read past.
struct YUVFrame
{
    const uint8_t* y = nullptr;
    const uint8_t* u = nullptr;
    const uint8_t* v = nullptr;
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;
    int offsetX = 0;
    int offsetY = 0;
    int uvStep = 1;
    int yPlaneHeight = 0;
    int uvPlaneHeight = 0;
};

// Writes the picture into an ARGB32 image of imageWidth x imageHeight (rows of rowBytes, bottom
// row first): the first picture row lands in the last image row. With an odd picture height the
// last pair's second row goes to the row before the image (the texture keeps a spare one there).
// Alpha bytes are never written. The tables are built on first use and shared by all movies.
void ConvertYUVFrameToImage(const YUVFrame& frame, uint8_t* image, int imageWidth, int imageHeight, int rowBytes);
// Builds the conversion tables now (textures do it when they register).
void InitYUVToRGBTables();

// Real time since start-up in seconds, as the player's time manager keeps it. The player sits
// above this library and installs its reader at start-up; until then (and for null) the
// process's monotonic clock.
using MovieRealtimeSource = double (*)();
void SetMovieRealtimeSource(MovieRealtimeSource source);

class MoviePlayback
{
public:
    static constexpr int kAudioBufferSize = 16384;
    static constexpr int kMinimumDownloadBytes = 16384;
    static constexpr int kReadChunk = 4096;

    MoviePlayback();
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    bool LoadMovieData(const uint8_t* data, int size);
    bool LoadFromWWW(WWW* download);
    // True when a new frame was written into the texture image this call.
    bool Update();
    void Play();
    void Pause();
    void Stop();
    void Rewind();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetAudioClip(AudioClip* clip);
    AudioClip* GetAudioClip() const { return m_AudioClip; }
    void SetAudioChannel(const SoundChannel& channel);
    void SetMovieTexture(BaseVideoTexture* texture) { m_Texture = texture; }

    int GetMovieWidth() const;
    int GetMovieHeight() const;
    int GetMovieAudioRate() const;
    int GetMovieAudioChannelCount() const;
    int GetMovieBitrate() const;
    float GetDuration() const { return m_Duration; }
    void SetDuration(float duration) { m_Duration = duration; }
    // True from Play until the movie has ended: for a movie whose sound plays, until that sound has
    // been heard to its end, so a script waiting on it never cuts the last of it.
    bool IsPlaying() const { return m_IsPlaying; }
    bool IsAudioReady() const { return m_AudioReady; }
    bool IsVideoReady() const { return m_VideoReady; }
    bool IsLoaded() const { return m_Loaded; }
    WWW* GetDownload() const { return m_Download; }
    // Bytes of the PCM buffer used per hand-over: a whole number of sample frames.
    int GetAudioCapacity() const { return m_AudioCapacity; }

    void Unload();
    // Unload, then detach the clip.
    void Cleanup();

    // The movie clock in seconds (see the wall-clock and audio forms in the .cpp).
    double GetMovieTime(bool audioPlaying);

    // Samples as the hand-over converts them: floor(x * 32767 + 0.5), clamped to 16 bits.
    static int16_t ConvertSample(float sample);

private:
    int ReadSourceBytes();
    void QueuePage(const ogg_page& page);
    bool DecodeLoop();
    bool AudioIsPlaying() const;
    void StopChannelAndClearQueue();
    // A looping movie's rewind at the end of its data: the sound decoded since the last hand-over
    // is the end of this pass and goes ahead of the next pass's first samples.
    void RewindForNextPass();
    // The end of the data with the sound still buffered: the picture is done, the channel plays on
    // until it has played every byte of movie handed to it.
    bool BeginDrain();
    bool DrainStep();
    // Ends a drain at once: not playing, channel stopped and released, the clip's queue cleared.
    void FinishEnd();
    void BeginChannelCount();
    // Bytes decoded but not yet heard: the PCM buffer, the clip's queue and what the channel has
    // read from the queue and not yet played.
    int64_t BytesAheadOfListener();
    void ForgetChannelCount();

    ogg_sync_state m_Sync{};
    ogg_page m_Page{};
    ogg_stream_state m_VideoStream{};
    theora_info m_TheoraInfo{};
    theora_comment m_TheoraComment{};
    theora_state m_TheoraState{};
    ogg_stream_state m_AudioStream{};
    vorbis_info m_VorbisInfo{};
    vorbis_comment m_VorbisComment{};
    vorbis_dsp_state m_VorbisDSP{};
    vorbis_block m_VorbisBlock{};

    bool m_Loaded = false;
    bool m_AudioFound = false;
    bool m_VideoFound = false;
    bool m_AudioReady = false;
    bool m_VideoReady = false;

    const uint8_t* m_Data = nullptr;
    int m_Size = 0;
    int m_ReadPosition = 0;

    bool m_Started = false;
    double m_StartTime = 0.0;
    double m_LastTime = 0.0;
    bool m_FrameReady = false;
    double m_FrameTime = 0.0;

    int16_t* m_AudioBuffer = nullptr;
    int m_AudioCapacity = 0;
    int m_AudioFill = 0;
    bool m_AudioBufferReady = false;
    int64_t m_AudioGranule = -1;
    double m_AudioDecodeTime = 0.0;
    // What lay ahead of the listener at the last decode, in bytes.
    double m_AheadBytes = 0.0;
    // Bytes handed to the current channel's queue (what it held when counting began included),
    // and the channel's position then; -1 until the first hand-over to that channel.
    int64_t m_HandedBytes = 0;
    int64_t m_PlayedBase = -1;
    // While draining: the handed-over byte count at which the movie's sound ends (silence is
    // handed after it so the channel's last read completes).
    bool m_Draining = false;
    int64_t m_DrainEndBytes = 0;

    bool m_EndOfData = false;
    bool m_IsPlaying = false;
    bool m_Loop = false;
    float m_Duration = -1.0f;

    BaseVideoTexture* m_Texture = nullptr;
    AudioClip* m_AudioClip = nullptr;
    WWW* m_Download = nullptr;
    SoundChannel m_Channel;
};

#pragma once
// The movie-playing video texture: its stored movie bytes (or a download streaming them), the
// playback that decodes them into the texture's image, and the clip that plays the movie's sound.
// Loaded movies load at once; a movie from a download waits until 16384 bytes have arrived and it
// is played or asked whether it is ready. Updated by VideoTextures only while playing. Main thread.
#include "Runtime/Audio/MoviePlayback.h"
#include "Runtime/Audio/VideoTexture.h"
#include "Runtime/Objects/PPtr.h"

class AudioClip;
class WWW;

class MovieTexture final : public BaseVideoTexture
{
public:
    MovieTexture(MemoryLabel label, ObjectCreationMode mode);
    ~MovieTexture() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CleanupOnMainThread() override;
    void UnloadFromGfxDevice(bool force) override;
    void UploadToGfxDevice() override;

    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;

    void InitStream();
    void SetMovieStream(WWW* download);
    bool IsReadyToPlay();
    void SetLoop(bool loop) { m_Playback.SetLoop(loop); }
    bool GetLoop() const { return m_Playback.GetLoop(); }
    float GetDuration() const { return m_Playback.GetDuration(); }
    AudioClip* GetMovieAudioClip() const;

    MoviePlayback& GetPlayback() { return m_Playback; }
    dynamic_array<uint8_t>& GetMovieData() { return m_MovieData; }
    void SetAudioClipReference(AudioClip* clip);

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    bool HasDecoder() const { return m_Playback.IsVideoReady() || m_Playback.IsAudioReady(); }

    dynamic_array<uint8_t> m_MovieData{kMemTexture};
    MoviePlayback m_Playback;
    PPtr<AudioClip> m_AudioClip;
    WWW* m_Download = nullptr;
};

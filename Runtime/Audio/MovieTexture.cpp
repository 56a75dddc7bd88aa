/*
 * Connects a movie's byte source to its playback and to the texture on the device. Loading goes
 * through InitStream, which feeds the playback either the download or the stored bytes and then
 * sizes the image. Play and IsReadyToPlay call it again while no decoder exists, which is how a
 * movie whose bytes arrive late gets started. Once decoding works, Update moves the playback on
 * and uploads the image when the playback reports a change.
 */
#include "Runtime/Audio/MovieTexture.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Objects/ObjectTransfer.h"

#include <climits>

TypeRecord MovieTexture::s_TypeRecord{};

MovieTexture::MovieTexture(MemoryLabel label, ObjectCreationMode mode) : BaseVideoTexture(label, mode)
{
    m_TextureSettings.m_WrapMode = 1;
    m_Playback.SetMovieTexture(this);
}

MovieTexture::~MovieTexture()
{
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = nullptr;
}

// The loop flag lives in the playback, so it passes through a local and is put back only on
// reading. The order of the calls is the stored field order.
template <typename TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    bool loop = m_Playback.GetLoop();
    transfer.Transfer(loop, "m_Loop", kMetaFlagAlignBytes);
    if constexpr (TransferFunction::IsReading())
        m_Playback.SetLoop(loop);
    transfer.Transfer(m_AudioClip, "m_AudioClip");
    transfer.Transfer(m_MovieData, "m_MovieData", kMetaFlagAlignBytes);
    transfer.Transfer(ColorSpaceField(), "m_ColorSpace");
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MovieTexture, "MovieTexture")

AudioClip* MovieTexture::GetMovieAudioClip() const
{
    return m_AudioClip;
}

void MovieTexture::SetAudioClipReference(AudioClip* clip)
{
    m_AudioClip = clip;
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode mode)
{
    BaseVideoTexture::AwakeFromLoad(mode);
    // The clip is handed over before the stream loads, so that the playback already has it by
    // then.
    if (AudioClip* clip = m_AudioClip)
        m_Playback.SetAudioClip(clip);
    InitStream();
}

void MovieTexture::InitStream()
{
    if (m_Download != nullptr)
        m_Playback.LoadFromWWW(m_Download);
    else
    {
        // The playback takes an int size, so larger data is cut to INT_MAX.
        const int size = m_MovieData.size() > size_t(INT_MAX) ? INT_MAX : int(m_MovieData.size());
        m_Playback.LoadMovieData(m_MovieData.empty() ? nullptr : m_MovieData.data(), size);
    }
    // A movie with sound alone gets no image.
    if (m_Playback.IsVideoReady())
        InitVideoMemory(m_Playback.GetMovieWidth(), m_Playback.GetMovieHeight());
}

void MovieTexture::SetMovieStream(WWW* download)
{
    // The new reference is taken before the old one is dropped, so passing the current download
    // again cannot destroy it in between.
    if (download != nullptr)
        download->AddRef();
    if (m_Download != nullptr)
        m_Download->Release();
    m_Download = download;
    if (download != nullptr)
    {
        auto* clip = static_cast<AudioClip*>(
            Object::Produce(TypeOf<AudioClip>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        m_AudioClip = clip;
        if (clip != nullptr)
            clip->Reset();
    }
    else
        m_AudioClip = nullptr;
    if (AudioClip* clip = m_AudioClip)
        m_Playback.SetAudioClip(clip);
}

bool MovieTexture::IsReadyToPlay()
{
    if (!HasDecoder())
    {
        InitStream();
        if (!HasDecoder())
            return false;
    }
    if (m_Download == nullptr)
        return true;
    // Written as a negated comparison so that -1, zero and NaN all count as unknown.
    if (!(m_Playback.GetDuration() > 0.0f))
    {
        m_Download->LockPartialData();
        const float progress = m_Download->GetProgress();
        const uint32_t bytes = uint32_t(std::min<size_t>(m_Download->GetPartialSize(), UINT32_MAX));
        m_Download->UnlockPartialData();
        // No progress yet: the estimate would divide by it (and convert an unbounded value).
        if (!(progress > 0.0f))
            return false;
        // 30000 bytes at progress 0.25 mean 120000 in all; at 400000 bits per second, or 50000
        // bytes, that lasts 2.4 s, so the movie is ready once less than 2.64 s of download remain.
        const double total = double(bytes) / double(progress);
        const int totalBytes = total >= double(INT_MAX) ? INT_MAX : int(total);
        const int bitrate = m_Playback.GetMovieBitrate();
        if (bitrate <= 0)
            return m_Download->IsDone();
        m_Playback.SetDuration(float(double(totalBytes) / (double(bitrate) * 0.125)));
    }
    return m_Download->GetETA() < 1.1f * m_Playback.GetDuration();
}

void MovieTexture::Play()
{
    if (!HasDecoder())
    {
        InitStream();
        if (!HasDecoder())
            return;
    }
    m_Playback.Play();
    m_IsPlaying = true;
}

void MovieTexture::Pause()
{
    if (!HasDecoder())
        return;
    m_Playback.Pause();
    m_IsPlaying = false;
}

void MovieTexture::Stop()
{
    if (!HasDecoder())
        return;
    m_Playback.Stop();
    m_IsPlaying = false;
}

bool MovieTexture::IsPlaying() const
{
    return HasDecoder() && m_Playback.IsPlaying();
}

void MovieTexture::Update()
{
    if (HasDecoder() && m_Playback.Update())
        UploadTextureData();
}

void MovieTexture::UnloadFromGfxDevice(bool)
{
    if (!HasDecoder())
        return;
    if (GfxDevice* device = GetCurrentOrMainGfxDevice())
        device->DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!HasDecoder())
        return;
    const int width = m_Playback.GetMovieWidth();
    const int height = m_Playback.GetMovieHeight();
    // An image that still has the movie's size is kept, and its picture with it; otherwise it is
    // made anew.
    if (m_Image != nullptr && m_Width == width && m_Height == height)
    {
        if (IsReadable())
            UploadFullImage();
        ApplyVideoTextureParams();
    }
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(width, height);
    }
    UploadTextureData();
}

void MovieTexture::CleanupOnMainThread()
{
    m_Playback.Cleanup();
    BaseVideoTexture::CleanupOnMainThread();
}

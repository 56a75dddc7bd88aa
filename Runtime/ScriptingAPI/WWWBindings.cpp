#include "Runtime/ScriptingAPI/WWWBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Threads/CurrentThread.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Networking/WWWCached.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ScriptingAPI/ScriptNativePointerField.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
bool WaitForDownload(ScriptingObjectPtr managed, void (*callback)(Object*, void*), Object* object, void* record,
                     void (*cleanup)(void*))
{
    WWW* download = GetNativeWWW(managed);
    if (download == nullptr)
        return false;
    download->CallWhenDone(callback, object, record, cleanup);
    return true;
}

WWW& Download(ScriptingObjectPtr self)
{
    WWW* download = GetNativeWWW(self);
    if (download == nullptr)
        RaiseNullReferenceExceptionFormat("WWW class has already been disposed.");
    return *download;
}

// True (with the error logged) for a download through the bundle cache.
bool RefusedAsCached(const WWW& download)
{
    if (download.GetType() != 2)
        return false;
    ErrorString("WWWCached data can only be accessed using the assetBundle property!");
    return true;
}

// True when the download's data may be read; a "file://" download may still be running, so its
// thread is waited for first.
bool ReadyToRead(WWW& download)
{
    if (!download.CheckDownloadUsable())
        return false;
    download.WaitForDownloadThread();
    return true;
}

ScriptingArrayPtr NewByteArray(const uint8_t* data, size_t size)
{
    ScriptingArrayPtr bytes = ScriptingArrayNew(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte"), 1,
                                                data != nullptr ? size : 0);
    if (bytes != nullptr && data != nullptr && size != 0)
        std::memcpy(ScriptingArrayElementAddress(bytes, 0, 1), data, size);
    return bytes;
}

void CancelAndReleaseJob(void* data)
{
    WWW* download = static_cast<WWW*>(data);
    download->Abort();
    download->Release();
}

// The source an audio clip reads a download through; it holds one reference to the download, so
// the download outlives a disposed managed object while the clip still reads.
class WWWAudioStream final : public AudioStreamSource
{
public:
    explicit WWWAudioStream(WWW& download) : m_Download(download) { m_Download.AddRef(); }
    ~WWWAudioStream() override
    {
        m_Download.SetAudioClip(nullptr);
        m_Download.Release();
    }
    bool IsDone() const override { return m_Download.IsDone(); }
    void LockPartialData() override { m_Download.LockPartialData(); }
    void UnlockPartialData() override { m_Download.UnlockPartialData(); }
    size_t GetExpectedLength() const override
    {
        // Nothing can be told before the download reports progress.
        const float progress = m_Download.GetProgress();
        if (!(progress > 0.0f))
            return 0;
        return static_cast<size_t>(static_cast<double>(m_Download.GetPartialSize()) / progress);
    }
    const uint8_t* GetPartialData() const override { return m_Download.GetPartialData(); }
    size_t GetPartialSize() const override { return m_Download.GetPartialSize(); }

private:
    WWW& m_Download;
};

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}
} // namespace

WWW* GetNativeWWW(ScriptingObjectPtr managed)
{
    return GetScriptNativePointer<WWW>(managed);
}

void InstallWWWCoroutineWait()
{
    SetCoroutineDownloadWaitFunction(&WaitForDownload);
}

namespace WWWBindings
{
void InitWWW(ScriptingObjectPtr self, ICallString url, ScriptingArrayPtr postData, ScriptingArrayPtr headers)
{
    WWWHeaders map;
    const size_t count = headers != nullptr ? GetScriptingArrayLength(headers) : 0;
    // An odd last element has no value and is left out.
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        const core::string key =
            ICallString{reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(headers, i))}.ToUTF8();
        const core::string value =
            ICallString{reinterpret_cast<ScriptingStringPtr>(ScriptingArrayGetRef(headers, i + 1))}.ToUTF8();
        map[key] = value;
    }
    const uint8_t* body = nullptr;
    uint32_t length = 0;
    if (postData != nullptr)
    {
        length = static_cast<uint32_t>(GetScriptingArrayLength(postData));
        body = length != 0 ? static_cast<const uint8_t*>(ScriptingArrayElementAddress(postData, 0, 1)) : nullptr;
    }
    WWW* download = WWW::Create(url.ToUTF8(), body, length, map, false, Hash128(), 0);
    if (!SetScriptNativePointer(self, download))
        download->Release();
}

void INTERNAL_CALL_WWW(ScriptingObjectPtr self, ICallString url, Hash128* hash, uint32_t crc)
{
    WWW* download = new WWWCached(url.ToUTF8(), hash != nullptr ? *hash : Hash128(), crc);
    if (!SetScriptNativePointer(self, download))
        download->Release();
}

void DestroyWWW(ScriptingObjectPtr self, bool cancel)
{
    WWW* download = GetNativeWWW(self);
    if (download == nullptr)
        return;
    SetScriptNativePointer<WWW>(self, nullptr);
    // A bundle the cache loaded for the download and nobody took goes with it; objects are
    // unloaded on the main thread only, so a finalizer elsewhere leaves that out.
    if (CurrentThreadIsMainThread())
        download->Cleanup();
    if (cancel)
    {
        JobGroupFence fence;
        SubmitJob(fence, &CancelAndReleaseJob, download);
        ClearFence(fence);
    }
    else
        download->Release();
}

bool enforceWebSecurityRestrictions()
{
    return false;
}

ScriptingStringPtr get_responseHeadersString(ScriptingObjectPtr self)
{
    return ScriptingStringNew(Download(self).GetResponseHeaders().c_str());
}

ScriptingArrayPtr get_bytes(ScriptingObjectPtr self)
{
    WWW& download = Download(self);
    if (RefusedAsCached(download))
        return nullptr;
    // A failed download still hands out what it received.
    if (!download.GetError().empty())
    {
        download.WaitForDownloadThread();
        return NewByteArray(download.GetData(), download.GetSize());
    }
    if (ReadyToRead(download))
        return NewByteArray(download.GetData(), download.GetSize());
    return NewByteArray(nullptr, 0);
}

int32_t get_size(ScriptingObjectPtr self)
{
    WWW& download = Download(self);
    return ReadyToRead(download) ? static_cast<int32_t>(download.GetSize()) : 0;
}

ScriptingStringPtr get_error(ScriptingObjectPtr self)
{
    const core::string error = Download(self).GetError();
    return error.empty() ? nullptr : ScriptingStringNew(error.c_str());
}

ScriptingObjectPtr GetAudioClipInternal(ScriptingObjectPtr self, bool threeD, bool stream, bool compressed,
                                        int32_t audioType)
{
    (void)threeD;
    // Without audio nothing else is looked at, not even a disposed download.
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    WWW& download = Download(self);
    if (RefusedAsCached(download))
        return nullptr;
    // The module owns the source from here on and destroys it when it makes no clip.
    AudioStreamSource* source = NIMBO_NEW(WWWAudioStream, kMemAudio, download);
    Object* clip = audio->CreateAudioClipFromStream(source, download.GetURL().c_str(), stream, compressed,
                                                       audioType);
    download.SetAudioClip(clip);
    return clip != nullptr ? ScriptingWrapperFor(clip) : nullptr;
}

ScriptingObjectPtr get_movie(ScriptingObjectPtr self)
{
    WWW& download = Download(self);
    if (RefusedAsCached(download))
        return nullptr;
    AudioModuleInterface* audio = GetAudioModule();
    if (audio == nullptr)
        return nullptr;
    Object* movie = audio->CreateMovieTextureFromWWW(download);
    return movie != nullptr ? ScriptingWrapperFor(movie) : nullptr;
}

ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, bool markNonReadable)
{
    WWW& download = Download(self);
    if (RefusedAsCached(download))
        return nullptr;
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(TypeOf<Texture2D>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    texture->Reset();
    texture->AwakeFromLoad(kDidLoadFromCode);
    // A download that cannot be read leaves the texture as it was made.
    if (ReadyToRead(download))
        texture->LoadImage(download.GetData(), download.GetSize(), 0, markNonReadable);
    else
        texture->LoadImage(nullptr, 0, 0, markNonReadable);
    return ScriptingWrapperFor(texture);
}

void LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr tex)
{
    WWW& download = Download(self);
    if (RefusedAsCached(download) || !ReadyToRead(download))
        return;
    Texture2D* texture = ScriptingObjectToNative<Texture2D>(tex);
    if (texture == nullptr)
        RaiseNullReferenceException();
    const int32_t format = texture->GetTextureFormat();
    const int compressMode = format >= 10 && format <= 12 ? 2 : 0;
    texture->LoadImage(download.GetData(), download.GetSize(), compressMode, false);
}

bool get_isDone(ScriptingObjectPtr self)
{
    return Download(self).IsDone();
}

float get_progress(ScriptingObjectPtr self)
{
    return Download(self).GetProgress();
}

float get_uploadProgress(ScriptingObjectPtr self)
{
    return Download(self).GetUploadProgress();
}

int32_t get_bytesDownloaded(ScriptingObjectPtr self)
{
    return static_cast<int32_t>(Download(self).GetSize());
}

ScriptingStringPtr get_url(ScriptingObjectPtr self)
{
    return ScriptingStringNew(Download(self).GetURL().c_str());
}

ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self)
{
    AssetBundle* bundle = Download(self).GetAssetBundle();
    return bundle != nullptr ? ScriptingWrapperFor(bundle) : nullptr;
}

ScriptingStringPtr GetURL(ICallString url)
{
    WWW* download = WWW::Create(url.ToUTF8(), nullptr, 0, WWWHeaders(), false, Hash128(), 0);
    core::string text;
    if (ReadyToRead(*download) && download->GetData() != nullptr)
        text.assign(reinterpret_cast<const char*>(download->GetData()), download->GetSize());
    download->Release();
    return ScriptingStringNew(text.c_str());
}

int32_t get_threadPriority(ScriptingObjectPtr self)
{
    return Download(self).GetPriority();
}

void set_threadPriority(ScriptingObjectPtr self, int32_t value)
{
    Download(self).SetPriority(value);
}
} // namespace WWWBindings

namespace Hash128Bindings
{
void INTERNAL_CALL_Parse(ICallString hashString, Hash128* result)
{
    const core::string text = hashString.ToUTF8();
    uint8_t bytes[16] = {};
    const size_t pairs = std::min<size_t>(text.size() / 2, 16);
    for (size_t i = 0; i < pairs; ++i)
        bytes[i] = static_cast<uint8_t>(16 * HexValue(text[2 * i]) + HexValue(text[2 * i + 1]));
    if (result != nullptr)
        std::memcpy(result, bytes, sizeof(bytes));
}

ScriptingStringPtr Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3)
{
    const uint32_t words[4] = {d0, d1, d2, d3};
    uint8_t bytes[16];
    std::memcpy(bytes, words, sizeof(bytes));
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02hhx", bytes[i]);
    return ScriptingStringNew(text);
}
} // namespace Hash128Bindings

namespace NimboLogWriterBindings
{
void WriteStringToNimboLog(ICallString text)
{
    if (text.string == nullptr)
        return;
    const core::string utf8 = text.ToUTF8();
    if (utf8 == "\r")
        return;
    core::string joined;
    joined.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        joined.push_back(utf8[i]);
    }
    PrintToConsole("%s", joined.c_str());
}
} // namespace NimboLogWriterBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    WWW,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.WWW", WWWBindings, InitWWW, INTERNAL_CALL_WWW, DestroyWWW,
                                 enforceWebSecurityRestrictions, get_responseHeadersString, get_bytes,
                                 get_size, get_error, GetAudioClipInternal, get_movie, GetTexture,
                                 LoadImageIntoTexture, get_isDone, get_progress, get_uploadProgress,
                                 get_bytesDownloaded, get_url, get_assetBundle, GetURL, get_threadPriority,
                                 set_threadPriority),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Hash128", Hash128Bindings, INTERNAL_CALL_Parse,
                                 Internal_Hash128ToString),
    SCRIPTING_INTERNAL_CALL("NimboEngine.NimboLogWriter", NimboLogWriterBindings, WriteStringToNimboLog))

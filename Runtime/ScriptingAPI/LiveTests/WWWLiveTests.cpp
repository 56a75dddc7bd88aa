// WWW, Hash128, the log writer and the event queue over the real runtime: a data folder our
// builder writes, the internal calls bound when the root domain starts (the managers' ones added
// as the player executable adds them), downloads over libcurl against a loopback server each test
// starts, and a probe class that calls them as scripts do.
#include "Runtime/Core/Logging/LogCaptureTestSupport.h"
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveDataFolderTestSupport.h"
#include "Runtime/Mono/LiveTests/LiveFileEnvironment.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Networking/Bindings/WWWBindings.h"
#include "Runtime/Networking/LoopbackHttpServerTestSupport.h"
#include "Runtime/Networking/WWW.h"
#include "Runtime/Objects/AudioModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Objects/Scripting/TextAsset.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/Player/PlayerTestSupport.h"
#include "Runtime/Player/PluginEventQueue.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"
#include "Runtime/Textures/Formats/ImageConversion.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// The file shares one unit with the other files of its executable: its names stay in a namespace
// of its own.
namespace www_live
{
namespace
{
// Starts downloads from a script probe against small local servers and checks the outcome from
// three sides: what the server received, what the script reads, and the state of the native
// download behind the script object. Calls that may raise are told apart in two steps: a null
// answer with an empty TakeRaised is a quiet refusal, a null answer with text in it is an
// exception. Tests about movies and clips put a recording audio module in the engine's slot and
// must empty the slot before that local object dies. The data folder and the graphics device are
// set up once and shared.
constexpr const char* kWWWProbe = "Assembly - WWWProbe.dll";
// The path strings and the file system pointer are filled while the environment opens the folder
// and are empty until then.
std::string s_WWWRoot;
std::string s_WWWData;
FileSystem* s_WWWFileSystem = nullptr;
GraphicsCaps s_WWWCaps;
RecordingGfxDevice* s_WWWDevice = nullptr;

// The folder is asked for through a function pointer without context, so it is answered from the
// static.
core::string WWWDataFolder()
{
    return s_WWWData.c_str();
}

class WWWLiveEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        EnsurePlayerClassesInitialized();
        // Comes before the folder is opened, because the calls are bound as the root domain
        // starts; a registrar added later would miss that moment.
        AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
        // A fatal assertion inside a helper returns from the helper alone. The wrapper makes SetUp
        // stop too, so nothing goes on with a folder that failed to open.
        ASSERT_NO_FATAL_FAILURE(WriteAndOpenLiveDataFolder(TemporaryPath("nimbo-wwwlive-XXXXXX"),
                                                           WWW_PROBE_ASSEMBLY_PATH, {}, &WWWDataFolder,
                                                           s_WWWRoot, s_WWWData, s_WWWFileSystem));
        ASSERT_NO_FATAL_FAILURE(LoadLiveGlobalManagers());
        // Downloaded images become textures.
        s_WWWCaps.npotSupport = 2;
        // Well above the 4x3 image of the texture test. Its height of 3 is not a power of two,
        // which is why the capability set just before this matters as well.
        s_WWWCaps.maxTextureSize = 4096;
        s_WWWDevice = new RecordingGfxDevice(kGfxRendererNull, s_WWWCaps);
        SetCurrentGfxDeviceForThread(s_WWWDevice);
    }
    // The thread lets go of the device first, the folder closes while the device still exists, and
    // the device is deleted last. After a SetUp that stopped early the pointer is still null, and
    // deleting null does nothing.
    void TearDown() override
    {
        SetCurrentGfxDeviceForThread(nullptr);
        CloseLiveDataFolder(s_WWWRoot);
        delete s_WWWDevice;
    }
};
const ::testing::Environment* const s_WWWEnvironment =
    AddLiveFileEnvironment(__FILE__, new WWWLiveEnvironment);

// Writes a null result as "<null>" so that it differs from an empty string. The tests need both: a
// cached download answers null for its bytes, an unfinished one an empty array. The temporary
// UTF-8 string lives until the returned string has been built.
std::string ProbeText(ScriptingObjectPtr result)
{
    return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "<null>";
}

// Calls a probe method that takes the download as its one argument and returns the raw object, for
// callers that ignore the answer.
ScriptingObjectPtr Probe(const char* method, ScriptingObjectPtr www)
{
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", method);
    call.AddObject(www);
    return call.Invoke();
}

std::string ProbeString(const char* method, ScriptingObjectPtr www)
{
    return ProbeText(Probe(method, www));
}

// Gives the text of an exception the probe caught, or an empty string. Read it right after the
// call it belongs to, so that text from an earlier call is not taken for this one.
std::string TakeRaised()
{
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "TakeRaised");
    return ProbeText(call.Invoke());
}

// The elements are managed references, so each is stored through ScriptingArraySetRef and not
// copied as bytes. An odd number of strings is passed on as it is, which the header test relies
// on.
ScriptingArrayPtr StringArray(const std::vector<std::string>& strings)
{
    ScriptingArrayPtr array =
        ScriptingArrayNew(ScriptingClassFromName(ScriptingGetCorlib(), "System", "String"), sizeof(void*), strings.size());
    for (size_t i = 0; i < strings.size(); ++i)
        ScriptingArraySetRef(array, i, reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewUTF8(strings[i].c_str())));
    return array;
}

ScriptingArrayPtr ByteArray(const std::string& bytes)
{
    ScriptingArrayPtr array = ScriptingArrayNew(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Byte"), 1,
                                                bytes.size());
    // An empty array has no element 0 whose address could be taken. The result is still an array
    // of length zero and not null.
    if (!bytes.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, 1), bytes.data(), bytes.size());
    return array;
}

// A download started with the raw header array, waited for.
ScriptingObjectPtr StartAndWait(const std::string& url, ScriptingArrayPtr body, ScriptingArrayPtr headers)
{
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "Start");
    call.AddString(url.c_str());
    call.AddArray(body);
    call.AddArray(headers);
    ScriptingObjectPtr www = call.Invoke();
    // A non-fatal check, since the fatal ones return without a value and cannot stand in a
    // function that returns something.
    EXPECT_NE(www, nullptr);
    ScriptingInvocation wait(kWWWProbe, "", "WWWProbe", "Wait");
    wait.AddObject(www);
    EXPECT_NE(wait.Invoke(), nullptr);
    return www;
}

// Moves on by one character after a hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

TEST(WWWLive, HeaderArrayPairsGoOutOnceWithTheLaterValueAndAnOddLastElementIsLeftOut)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "ok"));
    StartAndWait(server.URL(), nullptr, StringArray({"X-First", "1", "X-Dangling"}));
    const std::string odd = server.LastHead();
    // The line ends on both sides tie the match to a complete header line; a longer name ending in
    // X-First or a longer value would not match.
    EXPECT_NE(odd.find("\r\nX-First: 1\r\n"), std::string::npos) << odd;
    EXPECT_EQ(odd.find("X-Dangling"), std::string::npos) << odd;
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // head begins with the request line. Without a body the request is a GET.
    EXPECT_EQ(odd.rfind("GET / HTTP/1.1\r\n", 0), 0u) << odd;

    StartAndWait(server.URL(), nullptr, StringArray({"X-Same", "first", "X-Same", "second"}));
    const std::string repeated = server.LastHead();
    // One occurrence of the name rules out that both pairs were sent, and the next check shows
    // that the later value won.
    EXPECT_EQ(Occurrences(repeated, "X-Same"), 1u) << repeated;
    EXPECT_NE(repeated.find("\r\nX-Same: second\r\n"), std::string::npos) << repeated;
}

TEST(WWWLive, AHeaderPairWithALineEndIsDroppedAndNothingIsInjected)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "ok"));
    LogCapture log;
    // Written out raw, the value would end its own line and start a second header. The whole pair
    // is dropped, not cut at the line end, and the pair after it still goes out.
    StartAndWait(server.URL(), nullptr, StringArray({"X-Evil", "1\r\nX-Injected: yes", "X-Good", "2"}));
    const std::string head = server.LastHead();
    EXPECT_EQ(head.find("X-Injected"), std::string::npos) << head;
    EXPECT_EQ(head.find("X-Evil"), std::string::npos) << head;
    EXPECT_NE(head.find("\r\nX-Good: 2\r\n"), std::string::npos) << head;
    EXPECT_EQ(log.CountContaining("WWW: dropped the request header 'X-Evil'"), 1u);
}

TEST(WWWLive, ABodyIsPostedAndTheFinishedDownloadReadsBack)
{
    LoopbackHttpServer server(
        LoopbackHttpServer::Response("200 OK", "Content-Type: text/plain; charset=utf-8\r\n", "posted back"));
    // Passing a body turns the request into a POST; the calls with a null body above go out as
    // GET.
    ScriptingObjectPtr www = StartAndWait(server.URL("/form"), ByteArray("name=value"), nullptr);
    EXPECT_EQ(server.LastHead().rfind("POST /form HTTP/1.1\r\n", 0), 0u) << server.LastHead();
    EXPECT_EQ(server.LastBody(), "name=value");
    // "posted back" is 11 bytes long, which is the 11 at the end of the answer.
    EXPECT_EQ(ProbeString("Progress", www), "1 1 True 11 11");
    EXPECT_EQ(ProbeString("Text", www), "posted back");
    EXPECT_EQ(ProbeString("Bytes", www), "posted back");
    EXPECT_EQ(ProbeString("Error", www), "<null>");
    EXPECT_EQ(ProbeString("Url", www), server.URL("/form"));
    EXPECT_EQ(ProbeString("Priority", www), "2 0");
    ScriptingInvocation header(kWWWProbe, "", "WWWProbe", "Header");
    header.AddObject(www);
    // The server sent the name as Content-Type, so finding it in capitals shows that the lookup
    // ignores case.
    header.AddString("CONTENT-TYPE");
    EXPECT_EQ(ProbeText(header.Invoke()), "text/plain; charset=utf-8");
    EXPECT_EQ(TakeRaised(), "");
}

TEST(WWWLive, AFailedDownloadHandsOutItsBytesButItsTextRaises)
{
    // The head promises 100 bytes, but the connection closes after the 7 of "partial", so the
    // transfer ends in an error with some data already stored.
    LoopbackHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\npartial");
    ScriptingObjectPtr www = StartAndWait(server.URL(), nullptr, nullptr);
    const std::string error = ProbeString("Error", www);
    EXPECT_NE(error, "<null>");
    EXPECT_EQ(ProbeString("Bytes", www), "partial");
    // Shows that reading the bytes raised nothing, so the exception found below comes from the
    // text.
    EXPECT_EQ(TakeRaised(), "");
    EXPECT_EQ(ProbeString("Text", www), "<null>");
    // The exception ends with the download's own error. That text comes from the transfer library,
    // so it is read first and appended here, not written out.
    EXPECT_EQ(TakeRaised(), "NimboEngine.NimboException: You are trying to load data from a www stream which had the "
                            "following error when downloading.\n" + error);
}

TEST(WWWLive, ACachedDownloadRefusesItsRawData)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "not a bundle"));
    ScriptingInvocation start(kWWWProbe, "", "WWWProbe", "StartCached");
    start.AddString(server.URL("/cached").c_str());
    ScriptingObjectPtr www = start.Invoke();
    ASSERT_NE(www, nullptr);
    // Made after the start, so the count covers the refusal and not what starting may log.
    LogCapture log;
    EXPECT_EQ(ProbeString("Bytes", www), "<null>");
    EXPECT_EQ(TakeRaised(), "");
    EXPECT_EQ(log.CountContaining("WWWCached data can only be accessed using the assetBundle property!"), 1u);
    // Nothing waited for this download, so it is disposed of while its server is still alive.
    Probe("Dispose", www);
}

TEST(WWWLive, ADisposedDownloadRaisesOnEveryCallAndDisposesOnce)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "ok"));
    ScriptingObjectPtr www = StartAndWait(server.URL(), nullptr, nullptr);
    Probe("Dispose", www);
    // The second call has to be harmless: no exception is recorded for either.
    Probe("Dispose", www);
    EXPECT_EQ(TakeRaised(), "");
    const std::string disposed = "System.NullReferenceException: WWW class has already been disposed.";
    std::string expected;
    // The probe makes 14 calls on the disposed object and joins their exceptions with a bar, with
    // none before the first. A call added to or removed from the probe changes this number.
    for (int i = 0; i < 14; ++i)
        expected += (i ? "|" : "") + disposed;
    EXPECT_EQ(ProbeString("AfterDispose", www), expected);
    // Without an audio module the clip is null before the download is looked at.
    EXPECT_EQ(ProbeString("AudioClip", www), "<null>");
    EXPECT_EQ(TakeRaised(), "");
    ScriptingInvocation enforce(kWWWProbe, "", "WWWProbe", "EnforcesWebSecurity");
    ScriptingObjectPtr answer = enforce.Invoke();
    ASSERT_NE(answer, nullptr);
    // Starts as true, the opposite of the expected answer, so a value that was never copied would
    // fail.
    bool value = true;
    // A boxed value lies directly behind the object's header, so the bool is read at that offset.
    std::memcpy(&value, reinterpret_cast<char*>(answer) + GetScriptingObjectLayout().headerSize, sizeof(value));
    EXPECT_FALSE(value);
}

// An audio module that makes no movies but remembers which download it was asked for.
class MovieRecordingAudio : public AudioModuleInterface
{
public:
    // Keeps the address for comparison and owns nothing. Returning null is how the module says
    // that it made no movie.
    Object* CreateMovieTextureFromWWW(WWW& download) override
    {
        asked = &download;
        return nullptr;
    }
    WWW* asked = nullptr;
};

TEST(WWWLive, WithAnAudioModuleTheMovieIsAskedOfItAndADisposedDownloadRaisesForAClip)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "movie"));
    ScriptingObjectPtr www = StartAndWait(server.URL(), nullptr, nullptr);
    MovieRecordingAudio audio;
    // The slot keeps a pointer to a local object, which is why it is set back to null at the end
    // of the test.
    SetAudioModule(&audio);
    ScriptingInvocation movie(kWWWProbe, "", "WWWProbe", "Movie");
    movie.AddObject(www);
    EXPECT_EQ(ProbeText(movie.Invoke()), "<null>");
    // The module was handed the same native download that stands behind the script's object, not a
    // second one.
    EXPECT_EQ(audio.asked, GetNativeWWW(www));
    // A module without clip support makes none, and lets go of the source it was handed.
    EXPECT_EQ(ProbeString("AudioClip", www), "<null>");
    EXPECT_EQ(TakeRaised(), "");
    // Zero means that no clip is remembered for the download.
    EXPECT_EQ(GetNativeWWW(www)->GetAudioClip(), 0);
    Probe("Dispose", www);
    // With a module present the disposed download is noticed and raises. In the previous test,
    // without a module, the same call answered null in silence.
    EXPECT_EQ(ProbeString("AudioClip", www), "<null>");
    EXPECT_EQ(TakeRaised(), "System.NullReferenceException: WWW class has already been disposed.");
    SetAudioModule(nullptr);
}

// An audio module whose clips stream from their download: it keeps the source of the clip it made
// and reads it when the test says, as the clip would while playing; it can be told to refuse.
class StreamingAudio : public AudioModuleInterface
{
public:
    // One view of the stream taken under a single lock, so its fields belong together even while
    // the download grows.
    struct Reading
    {
        bool done;
        size_t expected;
        std::string data;
    };

    // Takes over the source together with the call: it is either kept for the clip or deleted
    // here, and the caller does not get it back. The arguments are written into one string, so a
    // test can compare them at once, as in "<url> stream compressed type 21".
    Object* CreateAudioClipFromStream(AudioStreamSource* source, const char* url, bool stream, bool compressed,
                                         int32_t audioType) override
    {
        asked = std::string(url) + (stream ? " stream" : "") + (compressed ? " compressed" : "") + " type " +
                std::to_string(audioType);
        if (refuse)
        {
            // A refusing module still has to free the source, under the memory label that
            // DestroyClip uses too.
            NIMBO_DELETE(source, kMemAudio);
            return nullptr;
        }
        m_Source = source;
        // A TextAsset serves as the clip because the test needs no more than an object with a name
        // and an instance ID. It is produced registered under a lock and deleted by the matching
        // locked call.
        clip = static_cast<TextAsset*>(
            Object::Produce(TypeOf<TextAsset>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        clip->SetName("streamed clip");
        return clip;
    }
    Reading Read()
    {
        // The transfer may add data meanwhile, so the bytes are copied while the lock is held; the
        // pointer is not used after the unlock. Null data gives an empty string. A source has to
        // be held, so this must not follow DestroyClip.
        m_Source->LockPartialData();
        const uint8_t* data = m_Source->GetPartialData();
        Reading reading{m_Source->IsDone(), m_Source->GetExpectedLength(),
                        data != nullptr ? std::string(reinterpret_cast<const char*>(data), m_Source->GetPartialSize())
                                        : std::string()};
        m_Source->UnlockPartialData();
        return reading;
    }
    // The clip is gone: its source with it.
    void DestroyClip()
    {
        // The source goes first, as the clip that read from it is about to go too. Both pointers
        // are cleared, so neither is used again.
        NIMBO_DELETE(m_Source, kMemAudio);
        m_Source = nullptr;
        DeleteObjectLocked(clip);
        clip = nullptr;
    }

    bool refuse = false;
    std::string asked;
    TextAsset* clip = nullptr;

private:
    AudioStreamSource* m_Source = nullptr;
};

// A 16-bit mono WAV of the given count of samples.
std::string WavFile(size_t samples)
{
    // Writes the lowest byte first, as RIFF files store numbers: 44100 is 0xAC44 and becomes 44 AC
    // 00 00 in four bytes.
    auto word = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        return out;
    };
    std::string data;
    // The samples climb by 37 and wrap at 65536, so sample 1771 is 65527 and the next is 28.
    // Changing content lets a comparison notice bytes that were lost, doubled or moved.
    for (size_t i = 0; i < samples; ++i)
        data += word(static_cast<uint32_t>(i * 37) & 0xffff, 2);
    // The head takes 44 bytes, and the first size counts all but the first 8 bytes of the file.
    // For 2000 samples the data is 4000 bytes, the file 4044, and that size 4036. The rate of
    // 44100 bytes a second is 22050 samples of two bytes.
    return "RIFF" + word(static_cast<uint32_t>(36 + data.size()), 4) + "WAVEfmt " + word(16, 4) + word(1, 2) +
           word(1, 2) + word(22050, 4) + word(44100, 4) + word(2, 2) + word(16, 2) + "data" +
           word(static_cast<uint32_t>(data.size()), 4) + data;
}

TEST(WWWLive, AClipStreamsFromTheDownloadAsItArrivesAndKeepsReadingItAfterTheScriptLetsGo)
{
    const std::string wav = WavFile(2000);
    const std::string answer = LoopbackHttpServer::Response("200 OK", "Content-Type: audio/wav\r\n", wav);
    // What remains of the answer without the WAV is the HTTP head. Counting from its end, the
    // server stops after 1044 bytes of the body: the 44 of the WAV head and 1000 of samples.
    const size_t headLength = answer.size() - wav.size();
    LoopbackHttpServer server(answer);
    server.HoldAnswersAfter(headLength + 1044);
    ScriptingObjectPtr www = nullptr;
    {
        ScriptingInvocation start(kWWWProbe, "", "WWWProbe", "Start");
        start.AddString(server.URL("/tone.wav").c_str());
        start.AddArray(nullptr);
        start.AddArray(nullptr);
        www = start.Invoke();
    }
    ASSERT_NE(www, nullptr);
    WWW* download = GetNativeWWW(www);
    ASSERT_NE(download, nullptr);
    // Waits for the held-back amount in steps of a millisecond, up to 2000 of them, so a stuck
    // transfer fails in the assertion below and does not hang.
    for (int i = 0; i < 2000 && download->GetSize() < 1044; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(download->GetSize(), 1044u);

    StreamingAudio audio;
    SetAudioModule(&audio);
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "StreamedClip");
    call.AddObject(www);
    call.AddBoolean(true);
    call.AddInt(0);
    EXPECT_EQ(ProbeText(call.Invoke()), "streamed clip");
    EXPECT_EQ(TakeRaised(), "");
    // The module sees the address the script asked for, and the call's true and 0 arrive as
    // streaming and as type 0.
    EXPECT_EQ(audio.asked, server.URL("/tone.wav") + " stream compressed type 0");
    ASSERT_NE(audio.clip, nullptr);
    // The download remembers the clip by its instance ID and not by pointer.
    EXPECT_EQ(download->GetAudioClip(), audio.clip->GetInstanceID());

    // Part of the file: the length it will have is told by the progress so far.
    StreamingAudio::Reading early = audio.Read();
    EXPECT_FALSE(early.done);
    EXPECT_EQ(early.data, wav.substr(0, 1044));
    // Early on the length is computed back from the progress, 1044 divided by about 0.258, so
    // rounding may put it a byte off. At the end it must be exact.
    EXPECT_NEAR(static_cast<double>(early.expected), static_cast<double>(wav.size()), 1.0);

    // The script's object is finalized (disposing would cancel the transfer): the clip still
    // reads the download to its end.
    download->AddRef();
    // The reference added just before belongs to the test. It keeps the native pointer valid once
    // the script's object has dropped its own, and the Release at the end gives it back.
    Probe("LetGo", www);
    EXPECT_EQ(GetNativeWWW(www), nullptr);
    server.SendAnswers();
    // The rest of the file arrives on the transfer's own time, so the source is read again until
    // it reports the end, with a bound of 5000 tries.
    StreamingAudio::Reading late = audio.Read();
    for (int i = 0; i < 5000 && !late.done; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        late = audio.Read();
    }
    EXPECT_TRUE(late.done);
    EXPECT_EQ(late.data, wav);
    EXPECT_EQ(late.expected, wav.size());
    // Deleting the source must also make the download forget its clip. The test's own reference is
    // what still allows the question on the next line.
    audio.DestroyClip();
    EXPECT_EQ(download->GetAudioClip(), 0);
    download->Release();
    // The download and the clip are done with by now, so the slot can be emptied before the local
    // module goes away.
    SetAudioModule(nullptr);
}

TEST(WWWLive, AClipTheModuleRefusesOrOneOfACachedDownloadIsNull)
{
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", WavFile(10)));
    ScriptingObjectPtr www = StartAndWait(server.URL("/song.xm"), nullptr, nullptr);
    StreamingAudio audio;
    audio.refuse = true;
    SetAudioModule(&audio);
    ScriptingInvocation refused(kWWWProbe, "", "WWWProbe", "StreamedClip");
    refused.AddObject(www);
    refused.AddBoolean(true);
    refused.AddInt(21);
    EXPECT_EQ(ProbeText(refused.Invoke()), "<null>");
    // Shows that the null came from the module's refusal: it was asked, with type 21 passed
    // through unchanged.
    EXPECT_EQ(audio.asked, server.URL("/song.xm") + " stream compressed type 21");
    EXPECT_EQ(GetNativeWWW(www)->GetAudioClip(), 0);
    Probe("Dispose", www);

    // Cleared so that an empty string further down proves the module was not asked at all for the
    // cached download.
    audio.asked.clear();
    ScriptingInvocation start(kWWWProbe, "", "WWWProbe", "StartCached");
    start.AddString(server.URL("/cached.wav").c_str());
    ScriptingObjectPtr cached = start.Invoke();
    ASSERT_NE(cached, nullptr);
    LogCapture log;
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "StreamedClip");
    call.AddObject(cached);
    call.AddBoolean(false);
    call.AddInt(20);
    // Null again, but for another reason: the cached download is turned away with a log message
    // before any source is made.
    EXPECT_EQ(ProbeText(call.Invoke()), "<null>");
    EXPECT_EQ(TakeRaised(), "");
    EXPECT_EQ(audio.asked, "");
    EXPECT_EQ(log.CountContaining("WWWCached data can only be accessed using the assetBundle property!"), 1u);
    Probe("Dispose", cached);
    SetAudioModule(nullptr);
}

TEST(WWWLive, ScriptsGetThePlayersPluginEventQueue)
{
    // The queue native plug-ins are handed (made at start-up; an existing one is returned as is).
    PluginEventQueue* queue = CreatePluginEventQueue(kMemPermanent);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue, GetPluginEventQueue());
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "EventQueue");
    // The script sees the queue as a number, so the address is compared as decimal text of a
    // signed, pointer-sized integer.
    EXPECT_EQ(ProbeText(call.Invoke()), std::to_string(reinterpret_cast<intptr_t>(queue)));
}

TEST(WWWLive, ADownloadedImageBecomesANewTextureOrLoadsIntoAGivenOne)
{
    // 4 by 3 pixels of 4 bytes each. The content does not matter, as only the sizes are compared;
    // the 16 in the next call is the length of one row.
    const uint8_t pixels[4 * 3 * 4] = {};
    dynamic_array<uint8_t> png;
    ASSERT_TRUE(EncodeImageToPNG(pixels, 4, 3, 16, 4, png));
    LoopbackHttpServer server(LoopbackHttpServer::Response(
        "200 OK", "Content-Type: image/png\r\n", std::string(reinterpret_cast<const char*>(png.data()), png.size())));
    ScriptingObjectPtr www = StartAndWait(server.URL("/image.png"), nullptr, nullptr);
    // The same finished download is decoded in both rounds, so making a texture does not use up
    // its data.
    for (bool nonReadable : {false, true})
    {
        ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "Texture");
        call.AddObject(www);
        call.AddBoolean(nonReadable);
        EXPECT_EQ(ProbeText(call.Invoke()), "4x3 System.NullReferenceException: 4x3") << nonReadable;
        EXPECT_EQ(TakeRaised(), "");
    }
}

TEST(WWWLive, AFileDownloadIsReadWholeAtOnceAndANetworkFetchThatIsNotDoneGivesNothing)
{
    const std::string path = s_WWWRoot + "/local.txt";
    // Long enough that a fetch returning just a first piece would give a shorter text and fail.
    const std::string content(200000, 'x');
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(content.data(), 1, content.size(), file);
    // Closing writes out what is still buffered, so the whole content is on disk before the fetch
    // reads it.
    std::fclose(file);
    ScriptingInvocation fetchFile(kWWWProbe, "", "WWWProbe", "FetchText");
    fetchFile.AddString(("file://" + path).c_str());
    EXPECT_EQ(ProbeText(fetchFile.Invoke()), content);

    // A server that holds its answer back: the download cannot be read yet.
    LoopbackHttpServer server(LoopbackHttpServer::Response("200 OK", "", "late"));
    // Set before the download starts; otherwise the answer could arrive before the bytes are asked
    // for.
    server.HoldAnswers();
    LogCapture log;
    ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "Start");
    call.AddString(server.URL().c_str());
    call.AddArray(nullptr);
    call.AddArray(nullptr);
    ScriptingObjectPtr www = call.Invoke();
    // An unfinished download gives an empty array and a log message, not null and not an
    // exception.
    EXPECT_EQ(ProbeString("Bytes", www), "");
    EXPECT_EQ(log.CountContaining("You are trying to load data from a www stream which has not completed the "
                                  "download yet.\nYou need to yield the download or wait until isDone returns true."),
              1u);
    server.SendAnswers();
    Probe("Wait", www);
    // The early read did no harm: once finished, the same object hands out the complete body.
    EXPECT_EQ(ProbeString("Bytes", www), "late");
    Probe("Wait", www);
}

TEST(WWWLive, Hash128ParsesPairsOfDigitsAndPrintsEveryByte)
{
    // Pairs of digits fill the bytes from the front, and the first byte is the lowest of the first
    // word, so "0123" prints as 00002301 there and as 0123 in the byte form. A pair that is no hex
    // number counts as 00, so "zzAb" sets the second byte alone. A lone digit is left out, and
    // digits after the 32nd are not read.
    struct Case
    {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"0123", "00002301 00000000 00000000 00000000 01230000000000000000000000000000"},
        {"zzAb", "0000ab00 00000000 00000000 00000000 00ab0000000000000000000000000000"},
        {"00112233445566778899aabbccddeeff0011", "33221100 77665544 bbaa9988 ffeeddcc 00112233445566778899aabbccddeeff"},
        {"7", "00000000 00000000 00000000 00000000 00000000000000000000000000000000"},
    };
    for (const Case& c : cases)
    {
        ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "ParseAndPrint");
        call.AddString(c.text);
        EXPECT_EQ(ProbeText(call.Invoke()), c.expected) << c.text;
    }
}

TEST(WWWLive, TheLogWriterSkipsALoneCarriageReturnAndJoinsLineEnds)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    // A carriage return goes away when it is the whole text or stands before a line feed. In
    // "c\rd\n" it is followed by a letter and stays. No line feed is added either: "a\nb" comes
    // out without one at its end.
    const Case cases[] = {{"\r", ""}, {"a\r\nb", "a\nb"}, {"", ""}, {"c\rd\n", "c\rd\n"}};
    for (const Case& c : cases)
    {
        // The writer's text goes to standard output, so the capture has to begin before the call,
        // and a new one is made for each case.
        testing::internal::CaptureStdout();
        ScriptingInvocation call(kWWWProbe, "", "WWWProbe", "WriteToLog");
        call.AddString(c.text);
        call.Invoke();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written) << c.text;
    }
}
} // namespace
} // namespace www_live

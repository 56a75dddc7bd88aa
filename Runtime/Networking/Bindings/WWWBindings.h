#pragma once
// The calls of the managed WWW, Hash128 and NimboLogWriter. The managed WWW's native pointer
// field holds one reference to its download from InitWWW or INTERNAL_CALL_WWW until DestroyWWW;
// every other WWW call first raises System.NullReferenceException "WWW class has already been
// disposed." when there is none. Results of a download through the bundle cache other than its
// bundle are refused with a logged error and a null answer. Main thread only.
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/ScriptingAPI.h"

#include <cstdint>

class WWW;

// The download behind the managed object; null for null or an object without one.
WWW* GetNativeWWW(ScriptingObjectPtr managed);
// Installs the coroutine's wait for a yielded managed WWW.
void InstallWWWCoroutineWait();

namespace WWWBindings
{
// Header pairs holding a line end, or a name holding ':', are logged and dropped.
void InitWWW(ScriptingObjectPtr self, ICallString url, ScriptingArrayPtr postData, ScriptingArrayPtr headers);
void INTERNAL_CALL_WWW(ScriptingObjectPtr self, ICallString url, Hash128* hash, uint32_t crc);
// A download through the bundle cache first unloads the bundle it loaded that nobody took. With
// cancel the download is cancelled and released on the job queue, so the caller does not wait
// for the download thread.
void DestroyWWW(ScriptingObjectPtr self, bool cancel);
bool enforceWebSecurityRestrictions();
ScriptingStringPtr get_responseHeadersString(ScriptingObjectPtr self);
ScriptingArrayPtr get_bytes(ScriptingObjectPtr self);
int32_t get_size(ScriptingObjectPtr self);
ScriptingStringPtr get_error(ScriptingObjectPtr self);
// The audio module's clip streaming from the download through a source holding a reference to it
// (the download outlives its disposed managed object while the clip reads); null without a
// module, before any other test.
ScriptingObjectPtr GetAudioClipInternal(ScriptingObjectPtr self, bool threeD, bool stream, bool compressed,
                                        int32_t audioType);
ScriptingObjectPtr get_movie(ScriptingObjectPtr self);
// A new texture, holding the downloaded image when the download is usable.
ScriptingObjectPtr GetTexture(ScriptingObjectPtr self, bool markNonReadable);
// Nothing while the download is not usable; a null or destroyed tex raises then.
void LoadImageIntoTexture(ScriptingObjectPtr self, ScriptingObjectPtr tex);
bool get_isDone(ScriptingObjectPtr self);
float get_progress(ScriptingObjectPtr self);
float get_uploadProgress(ScriptingObjectPtr self);
int32_t get_bytesDownloaded(ScriptingObjectPtr self);
ScriptingStringPtr get_url(ScriptingObjectPtr self);
// Waits for the end of the download.
ScriptingObjectPtr get_assetBundle(ScriptingObjectPtr self);
// The text of a download that is usable at once (a "file://" URL, or one that finished or failed
// already), else empty.
ScriptingStringPtr GetURL(ICallString url);
int32_t get_threadPriority(ScriptingObjectPtr self);
void set_threadPriority(ScriptingObjectPtr self, int32_t value);
} // namespace WWWBindings

namespace Hash128Bindings
{
void INTERNAL_CALL_Parse(ICallString hashString, Hash128* result);
ScriptingStringPtr Internal_Hash128ToString(uint32_t d0, uint32_t d1, uint32_t d2, uint32_t d3);
} // namespace Hash128Bindings

namespace NimboLogWriterBindings
{
void WriteStringToNimboLog(ICallString text);
} // namespace NimboLogWriterBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(WWW);

// The folder's one registration, added to the player's registrars: the coroutine's wait for a
// yielded WWW and the calls above. Main thread, before the root domain binds its internal calls.
void RegisterNetworkingBindingsInternalCalls();

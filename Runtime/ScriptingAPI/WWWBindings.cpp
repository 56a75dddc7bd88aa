#include "Runtime/ScriptingAPI/WWWBindings.h"

#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Networking/WWW.h"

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
} // namespace

WWW* GetNativeWWW(ScriptingObjectPtr managed)
{
    if (managed == nullptr)
        return nullptr;
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(managed), "m_Ptr");
    WWW* download = nullptr;
    if (field != nullptr)
        std::memcpy(&download, reinterpret_cast<const char*>(managed) + ScriptingFieldGetOffset(field),
                    sizeof(download));
    return download;
}

void InstallWWWCoroutineWait()
{
    SetCoroutineDownloadWaitFunction(&WaitForDownload);
}

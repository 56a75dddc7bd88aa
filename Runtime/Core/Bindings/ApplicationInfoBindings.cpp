// The managed Application class's identity calls over the process's application info.
#include "Runtime/Core/Utilities/ApplicationInfo.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

namespace ApplicationBindings
{
// No length is passed with the characters, so the text ends at its first null byte. Should the
// getter return a temporary, it still lives until the end of the full expression, after the
// managed string is made.
ScriptingStringPtr get_bundleIdentifier()
{
    return ScriptingStringNewUTF8(GetApplicationInfo().GetBundleIdentifier().c_str());
}
ScriptingStringPtr get_version()
{
    return ScriptingStringNewUTF8(GetApplicationInfo().GetVersion().c_str());
}
ScriptingStringPtr get_installerName()
{
    return ScriptingStringNewUTF8(GetApplicationInfo().GetInstallerName().c_str());
}
// The value reaches managed code as a plain int, so the numbers themselves are part of the
// interface.
int get_installMode()
{
    return GetApplicationInfo().GetInstallMode();
}
int get_sandboxType()
{
    return GetApplicationInfo().GetSandboxType();
}
// Passes the delegate on unchanged and returns the native call's bool directly.
bool RequestAdvertisingIdentifierAsync(ScriptingObjectPtr scriptDelegate)
{
    return RequestAdvertisingIdentifier(scriptDelegate);
}
} // namespace ApplicationBindings

// The listed names must match the functions above; a new call has to be added in both places.
DEFINE_SCRIPTING_INTERNAL_CALLS(ApplicationInfo,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Application", ApplicationBindings,
                                                             get_bundleIdentifier, get_version,
                                                             get_installerName, get_installMode,
                                                             get_sandboxType,
                                                             RequestAdvertisingIdentifierAsync))

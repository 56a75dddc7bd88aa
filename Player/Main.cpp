// The standalone player's process entry.
#include "Platform/Host/HostProcess.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Objects/StartupServices.h"
#include "Runtime/ScriptingAPI/Managers/ScriptingAPIManagersRegistration.h"

int main(int argc, char** argv)
{
    host::SetProcessArguments(argc, argv);
    // The bindings over the managers sit above the platform layer: only the executable sees them.
    AddInternalCallRegistrar(&RegisterScriptingAPIManagersInternalCalls);
    char emptyCommandLine[] = "";
    return WinMain(host::GetProcessInstance(), nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}

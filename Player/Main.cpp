// The standalone player's process entry.
#include "Platform/Host/HostProcess.h"
#include "Platform/Windows/PlayerMain.h"

int main(int argc, char** argv)
{
    host::SetProcessArguments(argc, argv);
    char emptyCommandLine[] = "";
    return WinMain(host::GetProcessInstance(), nullptr, emptyCommandLine, SW_SHOWDEFAULT);
}

#include "Platform/Host/SignalHandlers.h"

#include <csignal>

namespace
{
HostSignalHandler s_AbortHandler = nullptr;
}

HostSignalHandler SetAbortSignalHandler(HostSignalHandler handler)
{
    struct sigaction action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler != nullptr ? handler : SIG_DFL;
    // A handler that returns lets the raising code go on; restarting keeps interrupted system
    // calls of other code intact.
    action.sa_flags = SA_RESTART;
    sigaction(SIGABRT, &action, nullptr);
    HostSignalHandler previous = s_AbortHandler;
    s_AbortHandler = handler;
    return previous;
}

#pragma once
// Handlers for the signal the C runtime raises on abort. The handler runs on the thread that
// raised the signal and must only do async-signal-safe work or accept the risk; when it returns,
// a raise() returns to its caller. Installing is a start-up step.
using HostSignalHandler = void (*)(int signal);

// Installs handler for SIGABRT (null restores the default action); returns the handler that was
// installed before through this call, or null.
HostSignalHandler SetAbortSignalHandler(HostSignalHandler handler);

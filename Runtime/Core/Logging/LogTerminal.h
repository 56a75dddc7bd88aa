#pragma once
// The process's own standard error, for the few messages that must reach the user's terminal even
// once the player log has taken descriptors 1 and 2 (a fatal start-up error).

// The descriptor: the saved copy of standard error while the player log redirects it, else 2.
int GetTerminalErrorDescriptor();

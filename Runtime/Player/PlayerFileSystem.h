#pragma once
// The player's side of the virtual file system: the data folder, creation and destruction of
// the one FileSystem (with the local disk's handler), and the current directory, which is the
// data folder while the engine runs and empty after shutdown. Start-up and shutdown run on the
// main thread before and after every other user of the file system; GetDataFolder may be called
// from any thread once the file system exists.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Player/DataFolder.h"

class LocalFileSystemHandlerInterface;
// The local disk's handler belongs to the platform layer, above the player: the platform
// installs the function that makes it at start-up (the file is "File"-labelled, owned by the
// FileSystem). Until then CreateFileSystem makes no file system.
using LocalFileSystemHandlerFactory = LocalFileSystemHandlerInterface* (*)();
void SetLocalFileSystemHandlerFactory(LocalFileSystemHandlerFactory factory);

// Creates the global FileSystem once, before anything touches a file; a second call does nothing.
void CreateFileSystem();
// Destroys the global FileSystem; GetFileSystem answers null afterwards.
void DestroyFileSystem();

// Engine start-up: the data folder becomes the current directory, and its player-data archive
// ("data.nimbo3d") is mounted when present.
void SetupPlayerDataFolder();
// Engine shutdown: the current directory becomes empty again.
void ResetPlayerCurrentDirectory();

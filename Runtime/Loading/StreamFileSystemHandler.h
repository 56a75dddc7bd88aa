#pragma once
// Binds one FileStream to one FileEntry, so that File::Open on the entry (or on copies of it)
// reads and writes the stream. Each binding has its own small handler that lives while entries
// are bound to it; an owned stream is closed and destroyed by the File::Close that ends its use.
#include "Runtime/Loading/FileSystem.h"

class FileStream;

void MakeFileEntryForStream(FileEntry& entry, MemoryLabel label, FileStream* stream, bool owned);

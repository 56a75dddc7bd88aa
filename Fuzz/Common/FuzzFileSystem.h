#pragma once
// For targets that load files: the local disk behind the file system and the asynchronous
// reads, installed once per fuzzing process as the player's start-up installs them, and scratch
// folders that go with the process.
#include "Fuzz/Common/FuzzScratchFolder.h"
#include "Platform/Windows/LocalFileSystemHandler.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Loading/AsyncReadManager.h"
#include "Runtime/Loading/FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

inline void InitializeFileSystemForFuzzing()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    SetFileSystem(NIMBO_NEW(FileSystem, kMemFile, NIMBO_NEW(LocalFileSystemHandler, kMemFile)));
    CreateAsyncReadManager();
}

// Always a new file: a file truncated and written again is flushed to the disk on close, which
// costs more than the input's whole run.
inline void WriteFileForFuzzing(const std::string& path, const uint8_t* data, size_t size)
{
    std::remove(path.c_str());
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

inline std::vector<uint8_t> ReadFileForFuzzing(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

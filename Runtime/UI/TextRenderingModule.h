#pragma once
// The text rendering module: it registers Font, publishes the module interface, frees cached
// text generators nobody used for more than 5 frames once a frame, and owns the one FreeType
// library of the process, every FreeType allocation served by the engine allocator under the
// label "Font". Main thread only; FreeType's library is not guarded.
#include "Runtime/Core/Containers/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_MemoryRec_;

// One cached text generator with the frame of its last use; destroy frees it (its mesh, its
// buffers, the generator).
struct TextGeneratorCacheEntry
{
    void* generator;
    int32_t lastUsedFrame;
    void (*destroy)(void* generator);
    // A digest of the generator's key its owner compares first (equal keys give equal digests).
    uint32_t keyDigest = 0;
};

// The process-wide generator cache, in creation order (the text generators fill it).
dynamic_array<TextGeneratorCacheEntry>& GetTextGeneratorCache();

// The class hooks of Font: FreeType's start and stop.
void InitializeFontEngine();
void CleanupFontEngine();
bool IsFontEngineStarted();
// The font engine's two lists (null before it starts): the system font folders of the last
// listing and the fallback family names.
std::vector<std::string>* GetOSFontFolderList();
std::vector<std::string>* GetFallbackFontNameList();
// Null until the font engine started (or when FreeType did not start).
FT_LibraryRec_* GetFreeTypeLibrary();
// Changes when the library stops (its faces are then gone with it).
uint32_t GetFreeTypeLibraryGeneration();

// The memory record's hooks: label "Font", 16-byte alignment.
void* FreeTypeAlloc(FT_MemoryRec_* memory, long size);
void FreeTypeFree(FT_MemoryRec_* memory, void* block);
void* FreeTypeRealloc(FT_MemoryRec_* memory, long currentSize, long newSize, void* block);

// FreeType's library set up over the caller's memory record (a copy is kept under "Font"), and
// taken down again; the engine's own names, so that FreeType's public ones stay FreeType's.
int InitFreeTypeLibrary(FT_LibraryRec_** library, const FT_MemoryRec_& memory);
int DoneFreeTypeLibrary(FT_LibraryRec_* library);
// Test seam in front of FT_New_Library (null restores FreeType's); answers the previous one.
using FreeTypeNewLibraryFunction = int (*)(FT_MemoryRec_* memory, FT_LibraryRec_** library);
FreeTypeNewLibraryFunction SetFreeTypeNewLibraryForTests(FreeTypeNewLibraryFunction function);

// FreeType load flags of a font rendering mode (the size is not used). Mode 3 follows the
// desktop's "FontSmoothing", read once per process.
int FontRenderingModeToLoadFlags(int fontSize, int mode);
// Tests read the desktop setting again.
void ForgetFontSmoothingForTests();

void PurgeUnusedTextGenerators();
void FlushTextMeshGenerators();
void RebuildAllFontTextures();
void RefreshAllTextMeshes();

/*
 * Holds the process-wide state behind text drawing: the FreeType library running on the engine's
 * allocator, the font search lists, the cache of laid-out text and the published module object.
 * Two lifetimes meet here. The Font class starts and ends FreeType with the lists, while the
 * module registry's callbacks publish the module object and hook the purge, flush and texture
 * rebuild functions into engine events. Cached generators are dropped by age during play, or all
 * at once when a flush is asked for or the module stops.
 */
#include "Runtime/UI/TextRenderingModule.h"

#include "Platform/Host/PreferenceRegistry.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Utilities/EngineEventCallbacks.h"
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/PlayerLoopHooks.h"
#include "Runtime/GfxDevice/GfxDeviceResetEvent.h"
#include "Runtime/Objects/TextRenderingInterface.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Serialization/RenamedFieldRegistry.h"
#include "Runtime/UI/Bindings/FontBindings.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <string>
#include <vector>

namespace
{
FT_Library s_FreeTypeLibrary = nullptr;
// Set once start-up has run, even if FreeType failed to start, so it does not promise a library
// that is not null.
bool s_FontEngineStarted = false;
// Goes up by one when the engine is cleaned up. A number remembered along with a face that no
// longer equals this one means the face went with its library.
uint32_t s_FreeTypeGeneration = 1;
// The memory record handed to FreeType: user data, allocate, free, reallocate.
FT_MemoryRec_ s_FreeTypeMemory{nullptr, &FreeTypeAlloc, &FreeTypeFree, &FreeTypeRealloc};
// Null means FreeType's own FT_New_Library is used.
FreeTypeNewLibraryFunction s_NewLibrary = nullptr;
// The memory record copy of each library made (FreeType's library record is opaque).
struct FreeTypeLibraryMemory
{
    FT_Library library;
    FT_Memory memory;
};
std::vector<FreeTypeLibraryMemory> s_LibraryMemories;

// The registry answer for rendering mode 3, kept after the first read so that later calls do not
// ask again.
struct FontSmoothingAnswer
{
    bool read = false;
    bool smoothing = true;
};
FontSmoothingAnswer s_FontSmoothing;

// The font face search's lists: the system font folders and the fallback names.
std::vector<std::string>* s_FontFolders = nullptr;
std::vector<std::string>* s_FallbackFontNames = nullptr;

int NewFreeTypeLibrary(FT_MemoryRec_* memory, FT_LibraryRec_** library)
{
    if (s_NewLibrary != nullptr)
        return s_NewLibrary(memory, library);
    return FT_New_Library(memory, library);
}

class TextRenderingModuleObject final : public TextRenderingInterface
{
public:
    TextMeshGenerator* GetTextMeshGenerator(const UTF16String& text, Font& font,
                                            const TextMeshGeneratorSettings& settings) override
    {
        // The leading :: reaches the free function; without it the name would find this member,
        // which takes the font by reference and not by pointer.
        return ::GetTextMeshGenerator(text, &font, settings);
    }
    Vector2f GetCursorPosition(TextMeshGenerator& generator, const Rectf& rect, int index) override
    {
        return generator.GetCursorPosition(rect, index);
    }
    int GetCursorIndexAtPosition(TextMeshGenerator& generator, const Rectf& rect, const Vector2f& point) override
    {
        return generator.GetCursorIndexAtPosition(rect, point);
    }
    void FlushTextMeshGenerators() override { ::FlushTextMeshGenerators(); }
    int GetCharacterCountThatFits(Font& font, const UTF16String& text, float width, int size, int style) override
    {
        // Clamped before narrowing, so that a length above 2147483647 cannot become a negative
        // count.
        const int count = int(std::min<size_t>(text.GetLength(), size_t(INT32_MAX)));
        return font.GetCharacterCountThatFits(text.GetData(), count, width, size, style);
    }
};

void StartTextRenderingModule()
{
    SetTextRenderingModule(NIMBO_NEW(TextRenderingModuleObject, kMemFont));
    GetPlayerLoopExtensionCallbacks().textGeneratorPurge = &PurgeUnusedTextGenerators;
    GetEngineEventCallbacks().resetAfterSceneLoad.Register(&FlushTextMeshGenerators);
    GetRebuildFontTexturesCallbacks().Register(&RebuildAllFontTextures);
    GetFlushTextGeneratorsCallbacks().Register(&FlushTextMeshGenerators);
}

void StopTextRenderingModule()
{
    TextRenderingModule* module = GetTextRenderingModule();
    // Unpublished before it is deleted, so that the getter does not hand out a freed object.
    SetTextRenderingModule(nullptr);
    NIMBO_DELETE(module, kMemFont);
    // This hook is a single slot, not a list, so it is cleared only while it still holds this
    // module's function.
    if (GetPlayerLoopExtensionCallbacks().textGeneratorPurge == &PurgeUnusedTextGenerators)
        GetPlayerLoopExtensionCallbacks().textGeneratorPurge = nullptr;
    GetEngineEventCallbacks().resetAfterSceneLoad.Unregister(&FlushTextMeshGenerators);
    GetRebuildFontTexturesCallbacks().Unregister(&RebuildAllFontTextures);
    GetFlushTextGeneratorsCallbacks().Unregister(&FlushTextMeshGenerators);
    // With the purge hook gone nothing would age the remaining generators out, so they are
    // destroyed here.
    FlushTextMeshGenerators();
}

// Ends only the generator. The entry stays in the cache, and the caller has to erase or clear it;
// otherwise it would be destroyed a second time.
void DestroyCacheEntry(TextGeneratorCacheEntry& entry)
{
    if (entry.destroy != nullptr)
        entry.destroy(entry.generator);
}
} // namespace

// ---- FreeType on the engine allocator

void* FreeTypeAlloc(FT_MemoryRec_*, long size)
{
    return AllocateWithLabelAndOptions(static_cast<size_t>(size), 16, kMemFont, 0, __FILE__, __LINE__);
}

void FreeTypeFree(FT_MemoryRec_*, void* block)
{
    if (block != nullptr)
        FreeWithLabel(block, kMemFont);
}

void* FreeTypeRealloc(FT_MemoryRec_*, long, long newSize, void* block)
{
    return ReallocateWithLabel(block, static_cast<size_t>(newSize), 16, kMemFont, 0, __FILE__, __LINE__);
}

// Gives the library a heap copy of the memory record, because FreeType keeps the pointer for as
// long as the library lives. Returns 0 on success. When FreeType reports an error the copy is
// freed and the caller's pointer set to null, so no half-made library is left to close.
int InitFreeTypeLibrary(FT_LibraryRec_** library, const FT_MemoryRec_& memory)
{
    auto* copy = static_cast<FT_MemoryRec_*>(AllocateWithLabel(sizeof(FT_MemoryRec_), kMemFont, 16, __FILE__, __LINE__));
    if (copy == nullptr)
    {
        // The engine allocator ends the process before it answers null; the branch stays.
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
        return FT_Err_Unimplemented_Feature;
    }
    *copy = memory;
    const int error = NewFreeTypeLibrary(copy, library);
    if (error != 0)
    {
        FreeWithLabel(copy, kMemFont);
        *library = nullptr;
        return error;
    }
    // FT_New_Library makes a library without any modules; until the default ones are added it can
    // open no font format.
    FT_Add_Default_Modules(*library);
    s_LibraryMemories.push_back({*library, copy});
    return 0;
}

int DoneFreeTypeLibrary(FT_LibraryRec_* library)
{
    if (library != nullptr)
    {
        // FreeType frees its blocks through the memory record, so the record may go only after the
        // library is done.
        FT_Done_Library(library);
        for (size_t i = 0; i < s_LibraryMemories.size(); ++i)
            if (s_LibraryMemories[i].library == library)
            {
                FreeWithLabel(s_LibraryMemories[i].memory, kMemFont);
                s_LibraryMemories.erase(s_LibraryMemories.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    return 0;
}

// Returns the function set before, so that a test can put it back; null restores FreeType's own.
FreeTypeNewLibraryFunction SetFreeTypeNewLibraryForTests(FreeTypeNewLibraryFunction function)
{
    FreeTypeNewLibraryFunction previous = s_NewLibrary;
    s_NewLibrary = function;
    return previous;
}

void InitializeFontEngine()
{
    s_FontFolders = NIMBO_NEW(std::vector<std::string>, kMemFont);
    s_FallbackFontNames = NIMBO_NEW(std::vector<std::string>, kMemFont);
    // A failure is logged and start-up goes on: the library pointer stays null while the font
    // lists remain usable.
    if (InitFreeTypeLibrary(&s_FreeTypeLibrary, s_FreeTypeMemory) != 0)
        ErrorString("Could not initialize FreeType");
    s_FontEngineStarted = true;
    RegisterRenamedField("CharacterInfo", "width", "advance");
}

void CleanupFontEngine()
{
    // Released first, while the library still exists.
    ReleaseGlyphConversionBitmap();
    if (s_FontEngineStarted)
    {
        DoneFreeTypeLibrary(s_FreeTypeLibrary);
        s_FreeTypeLibrary = nullptr;
        // Every face of the library went with it.
        s_FreeTypeGeneration += 1;
        // A second cleanup then skips the library and leaves the generation alone.
        s_FontEngineStarted = false;
    }
    DestroyOSFontTable();
    NIMBO_DELETE(s_FontFolders, kMemFont);
    NIMBO_DELETE(s_FallbackFontNames, kMemFont);
    // Nulled so that the getters answer null, not a deleted list, until the engine is started
    // again.
    s_FontFolders = nullptr;
    s_FallbackFontNames = nullptr;
}

std::vector<std::string>* GetOSFontFolderList()
{
    return s_FontFolders;
}

std::vector<std::string>* GetFallbackFontNameList()
{
    return s_FallbackFontNames;
}

bool IsFontEngineStarted()
{
    return s_FontEngineStarted;
}

FT_LibraryRec_* GetFreeTypeLibrary()
{
    return s_FreeTypeLibrary;
}

uint32_t GetFreeTypeLibraryGeneration()
{
    return s_FreeTypeGeneration;
}

// ---- Load flags

int FontRenderingModeToLoadFlags(int, int mode)
{
    switch (mode)
    {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    case 3:
        if (!s_FontSmoothing.read)
        {
            s_FontSmoothing.read = true;
            // Only the exact string 2 counts as smoothing; 0, for example, leads to one-bit
            // glyphs.
            s_FontSmoothing.smoothing =
                ReadRegistryStringAnyRoot(u"Control Panel\\Desktop", u"FontSmoothing", u"2") == u"2";
        }
        return s_FontSmoothing.smoothing ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
    // An unknown mode, such as 4, is logged and then treated like mode 0.
    default:
        ErrorString("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

void ForgetFontSmoothingForTests()
{
    s_FontSmoothing = FontSmoothingAnswer{};
}

// ---- The generator cache

dynamic_array<TextGeneratorCacheEntry>& GetTextGeneratorCache()
{
    // Made on the first call and shared by all callers, who get the array itself and not a copy.
    static dynamic_array<TextGeneratorCacheEntry> s_Cache(kMemFont);
    return s_Cache;
}

void PurgeUnusedTextGenerators()
{
    const TimeManager* time = GetTimeManager();
    // Without a time manager the frame counts as 0, so an entry last used at frame 0 or later is
    // kept.
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    dynamic_array<TextGeneratorCacheEntry>& cache = GetTextGeneratorCache();
    // Backwards, so that the entries not visited yet keep their places.
    for (size_t i = cache.size(); i-- > 0;)
        if (frame - cache[i].lastUsedFrame > 5)
        {
            DestroyCacheEntry(cache[i]);
            cache.erase(cache.begin() + i);
        }
}

// Pointers to cached generators are dead after this, so a user has to look its generator up again.
void FlushTextMeshGenerators()
{
    dynamic_array<TextGeneratorCacheEntry>& cache = GetTextGeneratorCache();
    for (size_t i = cache.size(); i-- > 0;)
        DestroyCacheEntry(cache[i]);
    cache.clear();
}

void RefreshAllTextMeshes()
{
    // Text meshes regenerate from the flushed generators when they are drawn next.
    FlushTextMeshGenerators();
}

void RebuildAllFontTextures()
{
    dynamic_array<Object*> fonts(kMemTempAlloc);
    Object::FindObjectsOfType(*TypeOf<Font>(), fonts);
    // The fonts are reset before the generators are flushed, so that text laid out afterwards
    // starts from the reset textures and not from old glyph positions.
    for (Object* font : fonts)
        static_cast<Font*>(font)->ResetCachedTexture();
    RefreshAllTextMeshes();
}

// ---- The module

// Font itself comes with the library's class list (RegisterUIClasses): the module registry also
// runs in processes that register no classes.
void RegisterModule_TextRendering()
{
    // Only registers callbacks; the module object does not exist until the registry runs the
    // initialize ones.
    ModuleRegistry& registry = GetModuleRegistry();
    // The text calls: the one table of Bindings/FontBindings.
    registry.internalCallCallbacks.Register(&RegisterTextInternalCalls);
    registry.initializeCallbacks.Register(&StartTextRenderingModule);
    registry.cleanupCallbacks.Register(&StopTextRenderingModule);
}

void Font::InitializeClass()
{
    InitializeFontEngine();
}

void Font::CleanupClass()
{
    CleanupFontEngine();
}

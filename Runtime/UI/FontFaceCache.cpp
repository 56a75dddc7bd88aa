/*
 * Turns a family name, style bits and a character into an open FreeType face. A lookup goes from
 * the font's own map to the maps of its fallback fonts and last to the table of installed fonts,
 * whose file is then opened and kept in the own map. That table is shared by the process, built on
 * the first query by opening the faces of the font files found on disk, and built again after it
 * was destroyed. An embedded font enters the same map under the family its file reports, so it is
 * found before an installed one. Faces die with the FreeType library that opened them, so the map
 * is checked against the library generation before its faces are used or closed.
 */
#include "Runtime/UI/FontFaceCache.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/TextRenderingModule.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

namespace
{
using OSFontTable = std::map<FontFaceKey, OSFontFile>;
// Null means not indexed yet. A table that exists but is empty counts as built, so a system
// without fonts is not walked again on the next search.
OSFontTable* s_OSFontTable = nullptr;
FontFaceSearchObserver s_SearchObserver = nullptr;
std::vector<core::string> s_TestFolders;

// The order is the search order: the first family here that has the character wins.
constexpr const char* kFallbackFontNames[] = {"Arial",      "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif",
                                              "Microsoft YaHei", "Gulim",       "Malgun Gothic",  "MS Gothic",
                                              "Nirmala UI", "LastResort"};

// FreeType numbers italic 1 and bold 2, the reverse of the key's bits, so the flags are mapped one
// by one instead of copied.
uint32_t FaceStyleBits(const FT_FaceRec_* face)
{
    uint32_t style = 0;
    if ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= 2;
    if ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= 1;
    return style;
}

// The first occurrence of piece taken out of name; true when there was one.
bool RemoveFirst(core::string& name, const char* piece)
{
    const size_t at = name.find(piece);
    if (at == core::string::npos)
        return false;
    // The pieces passed in start with a space, so "Verdana Bold" leaves "Verdana" with no trailing
    // blank. A match in the middle joins its two sides: "A Bold Italic Bold" without " Bold" is "A
    // Italic Bold".
    name = name.substr(0, at) + name.substr(at + std::char_traits<char>::length(piece));
    return true;
}

bool IsFontFileExtension(const core::string& path)
{
    core::string extension = GetFileExtension(path);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

// Every file below folder (its subfolders too), as full paths in byte order; false when the
// folder cannot be listed.
bool ListFontFolder(const core::string& folder, std::set<std::string>& out)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder.c_str(), error))
        return false;
    // An unreadable subfolder is skipped; without the option it would end the walk as an error.
    fs::recursive_directory_iterator it(folder.c_str(), fs::directory_options::skip_permission_denied, error);
    if (error)
        return false;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(error))
    {
        if (error)
            break;
        std::error_code typeError;
        if (it->is_regular_file(typeError))
            out.insert(it->path().string());
    }
    // A walk that broke off midway still returns true, with the files found up to then.
    return true;
}
} // namespace

// ---- The face cache

FontFaceCache::~FontFaceCache()
{
    Clear();
}

uint32_t FontFaceCache::CurrentLibraryGeneration()
{
    return GetFreeTypeLibraryGeneration();
}

void FontFaceCache::Clear()
{
    // The rasterizer remembers the size it last set. A face opened later may get the address of
    // one closed here, so that memory has to go first.
    ForgetGlyphFaceSize();
    // Stopping the library has already freed its faces, so after a restart the pointers are
    // dropped without FT_Done_Face, which would free them twice.
    if (m_Generation == GetFreeTypeLibraryGeneration() && GetFreeTypeLibrary() != nullptr)
        for (auto& entry : m_Faces)
            if (entry.second != nullptr)
                FT_Done_Face(entry.second);
    m_Faces.clear();
}

void SetFontFaceSearchObserverForTests(FontFaceSearchObserver observer)
{
    s_SearchObserver = observer;
}

FT_FaceRec_* FontFaceCache::FindFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks)
{
    // Reported before the map is consulted, so the observer sees keys that are answered from the
    // cache too.
    if (s_SearchObserver != nullptr)
        s_SearchObserver(key);
    // Dropped, not closed: these faces went with the library that opened them.
    if (!IsCurrent())
        m_Faces.clear();
    auto found = m_Faces.find(key);
    if (found != m_Faces.end())
        return found->second;
    // One level deep: a fallback's own fallbacks are not visited.
    for (const PPtr<Font>& reference : fallbacks)
    {
        if (reference.GetInstanceID() == 0)
            continue;
        Font* fallback = reference;
        if (fallback == nullptr)
            continue;
        const FontFaceCache& other = fallback->GetImpl().m_FaceCache;
        // A fallback whose faces belong to a stopped library is passed over; its map is left for
        // its own next search or load to empty.
        if (!other.IsCurrent())
            continue;
        const Faces& faces = other.GetFaces();
        auto inFallback = faces.find(key);
        if (inFallback != faces.end())
            return inFallback->second;
    }
    return LoadOSFace(key);
}

FT_FaceRec_* FontFaceCache::LoadOSFace(const FontFaceKey& key)
{
    const OSFontFile file = FindOSFontFile(key);
    // A family that is not installed leaves no entry in the map, unlike a file that fails to open.
    if (file.path.empty())
        return nullptr;
    // The entry is made before the file is opened, so a failure stays behind as null and the file
    // is not tried again while the map lives.
    FT_Face& face = GetFaces()[key];
    face = nullptr;
    if (FT_Library library = GetFreeTypeLibrary())
        if (FT_New_Face(library, file.path.c_str(), file.faceIndex, &face) != 0)
            face = nullptr;
    return face;
}

FT_FaceRec_* FontFaceCache::FindFaceWithCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks,
                                                  uint32_t ch)
{
    FT_Face face = FindFace(key, fallbacks);
    // Glyph index 0 is FreeType's answer for a character the face does not map.
    if (face != nullptr && FT_Get_Char_Index(face, ch) != 0)
        return face;
    // The retry drops both bits at once: style 3 goes straight to 0, without trying 1 or 2. With
    // style 0 the condition fails, so the recursion is one level deep.
    if (key.style != 0)
        return FindFaceWithCharacter(FontFaceKey{key.name, 0}, fallbacks, ch);
    return nullptr;
}

FT_FaceRec_* FontFaceCache::FindFaceForCharacter(const std::vector<core::string>& names,
                                                 const std::vector<PPtr<Font>>& fallbacks, uint32_t style, uint32_t ch)
{
    for (const core::string& name : names)
    {
        // The full name comes first, since a family may really be called that. "Verdana Bold" at
        // style 2 asks for ("Verdana Bold", 2), ("Verdana Bold", 0), ("Verdana", 3) and
        // ("Verdana", 0).
        if (FT_Face face = FindFaceWithCharacter(FontFaceKey{name, style}, fallbacks, ch))
            return face;
        // Only the first " Bold" and " Italic" are taken as style bits.
        core::string plain = name;
        uint32_t styled = style;
        if (RemoveFirst(plain, " Bold"))
            styled |= 1;
        if (RemoveFirst(plain, " Italic"))
            styled |= 2;
        if (FT_Face face = FindFaceWithCharacter(FontFaceKey{plain, styled}, fallbacks, ch))
            return face;
    }
    // These names are used as they stand, with the caller's style and no suffix handling.
    for (const std::string& name : GetFallbackFontNames())
        if (FT_Face face = FindFaceWithCharacter(FontFaceKey{core::string(name.c_str()), style}, fallbacks, ch))
            return face;
    return nullptr;
}

bool FontFaceCache::GetFontMetrics(const std::vector<core::string>& names, int size,
                                   const std::vector<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing)
{
    for (const core::string& name : names)
    {
        FT_Face face = FindFace(FontFaceKey{name, 0}, fallbacks);
        if (face == nullptr)
            continue;
        // The size is about to change behind the rasterizer's back; without this it could draw its
        // next glyph at the size set here.
        ForgetGlyphFaceSize();
        const bool sized = size > 0 && FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size), 0) == 0;
        // A face without outlines has no units per em: its metrics read as 0 rather than a division by it.
        const double ppem = sized && face->size != nullptr ? double(face->size->metrics.y_ppem) : 0.0;
        const double units = double(face->units_per_EM);
        // With 2048 units per em, an ascender of 1536 and 16 pixels per em, the ascent is 16 *
        // 1536 / 2048 = 12. A size of 0, or one the face refuses, gives 0 for both metrics, and
        // the result is still true.
        ascent = units > 0.0 ? float(ppem * double(face->ascender) / units) : 0.0f;
        lineSpacing = units > 0.0 ? float(ppem * double(face->height) / units) : 0.0f;
        return true;
    }
    return false;
}

// ---- The embedded face

void LoadFontFaceFromMemory(FontImpl& impl)
{
    FontFaceCache& cache = impl.m_FaceCache;
    if (!cache.IsCurrent())
        cache.Clear();
    FT_Library library = GetFreeTypeLibrary();
    // The embedded face is opened only into an empty map, so a repeated call goes on to the
    // metrics without opening it twice.
    if (!impl.m_FontData.empty() && cache.IsEmpty() && library != nullptr)
    {
        FT_Face face = nullptr;
        // FreeType does not copy these bytes and reads them while the face is open, so the font
        // data must stay in place and unchanged until the cache is cleared.
        const auto* bytes = reinterpret_cast<const FT_Byte*>(impl.m_FontData.data());
        const auto count = static_cast<FT_Long>(impl.m_FontData.size());
        if (FT_New_Memory_Face(library, bytes, count, 0, &face) != 0)
            ReportLogMessage("Failed to load font from memory", 0, __FILE__, __LINE__, kLogModeError,
                             impl.m_Owner.GetInstanceID(), 0, 0);
        else
        {
            // A file without a family name gets this text both as its map key and in the name
            // list, so the search by name still reaches it.
            const core::string family = face->family_name != nullptr ? core::string(face->family_name)
                                                                     : core::string("Unreadeable font name.");
            // The family goes in front so that the embedded face is tried before the other names.
            if (impl.m_FontNames.empty() || family != impl.m_FontNames[0])
                impl.m_FontNames.insert(impl.m_FontNames.begin(), family);
            const uint32_t style = FaceStyleBits(face);
            FT_Face& stored = cache.GetFaces()[FontFaceKey{family, style}];
            if (stored != nullptr)
            {
                ForgetGlyphFaceSize();
                FT_Done_Face(stored);
            }
            stored = face;
            // A bold or italic file is also stored under style 0, so a plain request finds the
            // embedded font. It is opened a second time because Clear closes each entry, and one
            // face under two keys would be closed twice.
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(library, bytes, count, 0, &regular) == 0)
                {
                    FT_Face& slot = cache.GetFaces()[FontFaceKey{family, 0}];
                    if (slot != nullptr)
                    {
                        ForgetGlyphFaceSize();
                        FT_Done_Face(slot);
                    }
                    slot = regular;
                }
            }
        }
    }
    // An ascent that is already set is kept, and the line spacing with it.
    if (impl.m_Ascent != 0.0f)
        return;
    Font& font = impl.m_Owner;
    float ascent = 0.0f;
    float lineSpacing = 0.0f;
    bool found = cache.GetFontMetrics(impl.m_FontNames, font.GetFontSize(), impl.m_FallbackFonts, ascent, lineSpacing);
    if (!found)
    {
        std::vector<core::string> fallbackNames;
        for (const std::string& name : GetFallbackFontNames())
            fallbackNames.emplace_back(name.c_str());
        found = cache.GetFontMetrics(fallbackNames, font.GetFontSize(), impl.m_FallbackFonts, ascent, lineSpacing);
    }
    if (found)
    {
        impl.m_Ascent = ascent;
        font.SetLineSpacing(lineSpacing);
    }
    else if (auto* builtin = static_cast<Font*>(GetBuiltinResource(*TypeOf<Font>(), "Arial.ttf")))
    {
        impl.m_Ascent = builtin->GetAscent();
        font.SetLineSpacing(builtin->GetLineSpacing());
    }
}

// ---- The installed fonts

bool IsCanonicalStyleName(const core::string& styleName, uint32_t style)
{
    switch (style)
    {
    case 0: return styleName == "Regular";
    case 1: return styleName == "Bold";
    case 2: return styleName == "Italic";
    case 3: return styleName == "Bold Italic";
    default: return false;
    }
}

void AddOSFontEntry(const OSFontFile& file, const FontFaceKey& key, const core::string& styleName)
{
    if (s_OSFontTable == nullptr)
        s_OSFontTable = NIMBO_NEW(OSFontTable, kMemFont);
    auto found = s_OSFontTable->find(key);
    if (found == s_OSFontTable->end())
    {
        s_OSFontTable->emplace(key, file);
        return;
    }
    // Indexing the same face of the same file again changes nothing.
    if (found->second.faceIndex == file.faceIndex && found->second.path == file.path)
        return;
    // Otherwise the first face found keeps the key. If "Oblique" and then "Italic" arrive for
    // style 2, the second takes over; "Bold Oblique" and then "Heavy" for style 1 keeps the first.
    if (IsCanonicalStyleName(styleName, key.style))
        found->second = file;
}

bool ReadFontFileFace(const core::string& path, int faceIndex, core::string& family, core::string& styleName,
                      long& styleFlags, long& faceFlags, long& faceCount)
{
    FT_Library library = GetFreeTypeLibrary();
    FT_Face face = nullptr;
    if (library == nullptr || FT_New_Face(library, path.c_str(), faceIndex, &face) != 0)
        return false;
    // Set before the family check, so a nameless face does not hide the rest of its collection.
    faceCount = face->num_faces;
    bool result = false;
    if (face->family_name != nullptr)
    {
        // Copied into the caller's strings, because FreeType's own go when the face is closed
        // below.
        family = face->family_name;
        styleName = face->style_name != nullptr ? face->style_name : "";
        styleFlags = face->style_flags;
        faceFlags = face->face_flags;
        result = true;
    }
    FT_Done_Face(face);
    return result;
}

void IndexOSFontFile(const core::string& path)
{
    // One face is assumed until the file opens and reports its number: a collection of three
    // raises this to 3 on the first pass. A file that never opens leaves it at 1, and the loop
    // ends.
    long count = 1;
    for (long i = 0; i < count; ++i)
    {
        core::string family;
        core::string styleName;
        long styleFlags = 0;
        long faceFlags = 0;
        const bool read = ReadFontFileFace(path, static_cast<int>(i), family, styleName, styleFlags, faceFlags, count);
        if (!read || (faceFlags & FT_FACE_FLAG_SCALABLE) == 0)
            continue;
        uint32_t style = 0;
        if ((styleFlags & FT_STYLE_FLAG_ITALIC) != 0)
            style |= 2;
        if ((styleFlags & FT_STYLE_FLAG_BOLD) != 0)
            style |= 1;
        AddOSFontEntry(OSFontFile{path, static_cast<int>(i)}, FontFaceKey{family, style}, styleName);
    }
}

void BuildOSFontTable()
{
    DestroyOSFontTable();
    s_OSFontTable = NIMBO_NEW(OSFontTable, kMemFont);
    std::vector<core::string> paths;
    GetOSFontFiles(paths);
    // The path order decides which file keeps a key when two offer the same family and style.
    for (const core::string& path : paths)
        IndexOSFontFile(path);
}

void DestroyOSFontTable()
{
    if (s_OSFontTable != nullptr)
        NIMBO_DELETE(s_OSFontTable, kMemFont);
    s_OSFontTable = nullptr;
}

const std::map<FontFaceKey, OSFontFile>& GetOSFontTable()
{
    if (s_OSFontTable == nullptr)
        BuildOSFontTable();
    return *s_OSFontTable;
}

OSFontFile FindOSFontFile(const FontFaceKey& key)
{
    const OSFontTable& table = GetOSFontTable();
    auto found = table.find(key);
    return found != table.end() ? found->second : OSFontFile{};
}

void SetOSFontFoldersForTests(const std::vector<core::string>& folders)
{
    // A table built earlier is not dropped here, so the new folders count only from the next
    // build.
    s_TestFolders = folders;
}

void GetOSFontFiles(std::vector<core::string>& paths)
{
    paths.clear();
    std::vector<std::string>* folders = GetOSFontFolderList();
    std::vector<std::string> local;
    if (folders == nullptr)
        folders = &local;
    folders->clear();
    if (!s_TestFolders.empty())
        for (const core::string& folder : s_TestFolders)
            folders->emplace_back(folder.c_str());
    else
    {
        folders->emplace_back("/usr/share/fonts");
        folders->emplace_back("/usr/local/share/fonts");
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] != '\0')
            folders->emplace_back(JoinPath(home, ".local/share/fonts").c_str());
    }
    for (const std::string& folder : *folders)
    {
        // Directory order is unspecified; the set sorts it, which keeps the table the same from
        // run to run.
        std::set<std::string> entries;
        if (!ListFontFolder(folder.c_str(), entries))
            continue;
        for (const std::string& entry : entries)
            if (IsFontFileExtension(entry.c_str()))
                paths.emplace_back(entry.c_str());
    }
}

const std::vector<std::string>& GetFallbackFontNames()
{
    static std::vector<std::string> s_Unstarted;
    std::vector<std::string>* names = GetFallbackFontNameList();
    if (names == nullptr)
        names = &s_Unstarted;
    // Filled when empty, so a list that was emptied gets its names back on the next call.
    if (names->empty())
        names->assign(std::begin(kFallbackFontNames), std::end(kFallbackFontNames));
    return *names;
}

core::string AppendStyleSuffix(const core::string& family, uint32_t style)
{
    switch (style)
    {
    case 1: return family + " Bold";
    case 2: return family + " Italic";
    case 3: return family + " Bold Italic";
    default: return family;
    }
}

void GetOSInstalledFontNames(std::vector<core::string>& names)
{
    // The names are appended; what the caller's list held before stays.
    for (const auto& entry : GetOSFontTable())
        names.push_back(AppendStyleSuffix(entry.first.name, entry.first.style));
}

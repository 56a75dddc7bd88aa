#pragma once
// Where a dynamic font's glyphs come from. A font names families, not files: its face cache holds
// the FreeType faces it opened (its embedded file's and those of installed fonts), keyed by family
// name and style bits; a search for a character tries the font's names, each with its " Bold" and
// " Italic" suffixes taken as style bits, then the faces of its fallback fonts, then the fonts
// installed on the system, then a fixed list of widely installed families. The installed fonts
// are indexed once per process from the system font folders. Main thread only; nothing here is
// guarded.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/PPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Font;
class FontImpl;
struct FT_FaceRec_;

// Family name (compared byte by byte) and style bits (1 bold, 2 italic); ordered by name, then style.
struct FontFaceKey
{
    core::string name;
    uint32_t style = 0;

    bool operator<(const FontFaceKey& other) const
    {
        const int order = name.compare(other.name);
        return order != 0 ? order < 0 : style < other.style;
    }
    bool operator==(const FontFaceKey& other) const { return name == other.name && style == other.style; }
};

// A font's faces. An entry may hold null: a face that failed to open is not opened again.
class FontFaceCache
{
public:
    using Faces = std::map<FontFaceKey, FT_FaceRec_*>;

    FontFaceCache() = default;
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    FT_FaceRec_* FindFace(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks);
    FT_FaceRec_* FindFaceWithCharacter(const FontFaceKey& key, const std::vector<PPtr<Font>>& fallbacks, uint32_t ch);
    FT_FaceRec_* FindFaceForCharacter(const std::vector<core::string>& names, const std::vector<PPtr<Font>>& fallbacks,
                                      uint32_t style, uint32_t ch);
    FT_FaceRec_* LoadOSFace(const FontFaceKey& key);
    bool GetFontMetrics(const std::vector<core::string>& names, int size, const std::vector<PPtr<Font>>& fallbacks,
                        float& ascent, float& lineSpacing);

    // Faces stored here must come from the running library.
    Faces& GetFaces()
    {
        m_Generation = CurrentLibraryGeneration();
        return m_Faces;
    }
    const Faces& GetFaces() const { return m_Faces; }
    bool IsEmpty() const { return m_Faces.empty(); }
    // False once the library its faces came from stopped.
    bool IsCurrent() const { return m_Faces.empty() || m_Generation == CurrentLibraryGeneration(); }
    // Closes every face.
    void Clear();

private:
    static uint32_t CurrentLibraryGeneration();

    Faces m_Faces;
    // The library generation the faces were opened in: faces of a stopped library are gone with it.
    uint32_t m_Generation = 0;
};

// Every key a face search asks for, in order, goes to this observer (tests read the search order
// with it; it changes nothing). Null stops it.
using FontFaceSearchObserver = void (*)(const FontFaceKey& key);
void SetFontFaceSearchObserverForTests(FontFaceSearchObserver observer);

// Opens the font's embedded face and fills its missing metrics; without embedded data only the
// metrics step runs.
void LoadFontFaceFromMemory(FontImpl& font);

// ---- The installed fonts

struct OSFontFile
{
    core::string path; // empty: none
    int faceIndex = 0;
};

// The file of an installed face; builds the table on first use.
OSFontFile FindOSFontFile(const FontFaceKey& key);
void BuildOSFontTable();
void IndexOSFontFile(const core::string& path);
bool ReadFontFileFace(const core::string& path, int faceIndex, core::string& family, core::string& styleName,
                      long& styleFlags, long& faceFlags, long& faceCount);
void AddOSFontEntry(const OSFontFile& file, const FontFaceKey& key, const core::string& styleName);
bool IsCanonicalStyleName(const core::string& styleName, uint32_t style);
// Destroyed by the font engine's stop; the next search builds it again.
void DestroyOSFontTable();
// The table in its order (built when needed).
const std::map<FontFaceKey, OSFontFile>& GetOSFontTable();

// The font files of the system font folders ("/usr/share/fonts", "/usr/local/share/fonts",
// "~/.local/share/fonts", each walked through its subfolders), ascending by path per folder,
// those ending "ttf", "ttc", "otf" or "dfont" in any case.
void GetOSFontFiles(std::vector<core::string>& paths);
// Replaces the system folders (tests only); an empty list gives the system's folders back.
void SetOSFontFoldersForTests(const std::vector<core::string>& folders);

// The ten widely installed families tried when none of a font's names has a character.
const std::vector<std::string>& GetFallbackFontNames();
// "F", "F Bold", "F Italic", "F Bold Italic" for the installed faces, in table order.
void GetOSInstalledFontNames(std::vector<core::string>& names);
core::string AppendStyleSuffix(const core::string& family, uint32_t style);

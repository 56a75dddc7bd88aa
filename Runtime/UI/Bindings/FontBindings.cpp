/*
 * Carries calls between managed font and text-generator objects and their native counterparts,
 * converting strings, arrays and structs on the way. Font calls reach the native font through the
 * wrapper attached at creation, while generator calls go through a raw pointer kept in the managed
 * object's "m_Ptr" field. Init sets that pointer, the later calls read it and Dispose_cpp clears
 * it, so Init has to come first and Populate has to run before there are results to read. Struct
 * records go into managed arrays as raw bytes, so their native and managed layouts must agree.
 */
#include "Runtime/UI/Bindings/FontBindings.h"
#include "Runtime/UI/Bindings/TextGeneratorBindings.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/UI/TextGenerator.h"
#include "Runtime/UI/TextRenderingScriptingCache.h"
#include "Runtime/Mono/ManagedList.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Shaders/Material.h"

#include <algorithm>

#include <cstring>

#include <iterator>
#include <vector>

namespace FontBindings
{
namespace
{
// Builds a managed string array with one new string per name, in the same order. An empty list
// gives an array of length zero; null comes back only when the array itself could not be made.
ScriptingObjectPtr NewStringArray(const std::vector<core::string>& names)
{
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), names.size());
    if (array == nullptr)
        return nullptr;
    // Elements are object references, so they go in one at a time through the reference setter,
    // not by the block copy used for struct records.
    for (size_t i = 0; i < names.size(); ++i)
        ScriptingArraySetRef(array, i,
                             reinterpret_cast<ScriptingObjectPtr>(
                                 ScriptingStringNewLen(names[i].data(), static_cast<unsigned>(names[i].size()))));
    return reinterpret_cast<ScriptingObjectPtr>(array);
}

// The strings of a managed string array (its length from the array's own header); null
// entries are skipped.
std::vector<core::string> StringsOf(MonoArray* array)
{
    std::vector<core::string> names;
    if (array == nullptr)
        return names;
    const size_t count = GetScriptingArrayLength(array);
    // The reserve is an upper bound, since null entries drop out: {"A", null, "B"} reserves 3 and
    // returns 2 names, so positions in the result need not match those in the managed array.
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (ScriptingObjectPtr entry = ScriptingArrayGetRef(array, i))
            names.push_back(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(entry)));
    return names;
}
} // namespace

void Internal_CreateFont(ScriptingObjectPtr self, ICallString name)
{
    // When no object can be produced the call returns quietly and no native font is attached to
    // the managed one.
    Object* object = Object::Produce(TypeOf<Font>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    if (object == nullptr)
        return;
    // Defaults go in before the name, so the caller's name is the later write; a null name keeps
    // whatever the reset left.
    ResetObjectToDefaults(*object);
    if (name.string != nullptr)
        object->SetName(name.ToUTF8().c_str());
    // Attached last, once the font has its defaults and name.
    AttachScriptingWrapper(self, object);
}

void Internal_CreateDynamicFont(ScriptingObjectPtr self, MonoArray* names, int size)
{
    // A negative size is raised to 0, so -5 is passed on as 0. A null name array becomes an empty
    // list.
    Font* font = Font::CreateDynamicFont(StringsOf(names), std::max(size, 0));
    if (font != nullptr)
        AttachScriptingWrapper(self, font);
}

ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(static_cast<Material*>(ScriptingSelf<Font>(self).GetMaterial()));
}

void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ScriptingSelf<Font>(self).SetMaterial(PPtr<Material>(ScriptingObjectToNative<Material>(material)));
}

// Takes a single 16-bit code unit, so a character above U+FFFF, which needs two units, cannot be
// asked for here.
bool HasCharacter(ScriptingObjectPtr self, uint16_t c)
{
    return ScriptingSelf<Font>(self).HasCharacter(c);
}

MonoArray* get_fontNames(ScriptingObjectPtr self)
{
    return reinterpret_cast<MonoArray*>(NewStringArray(ScriptingSelf<Font>(self).GetImpl().m_FontNames));
}

void set_fontNames(ScriptingObjectPtr self, MonoArray* names)
{
    Font& font = ScriptingSelf<Font>(self);
    font.SetFontNames(StringsOf(names));
}

// Returns a snapshot: editing the returned array changes nothing in the font until it is handed
// back through set_characterInfo. The result is null when the managed record class is not
// available.
MonoArray* get_characterInfo(ScriptingObjectPtr self)
{
    const Font& font = ScriptingSelf<Font>(self);
    const TextRenderingScriptingCache* cache = GetTextRenderingScriptingCache();
    if (cache == nullptr || cache->characterInfo == nullptr)
        return nullptr;
    const std::vector<CharacterInfo>& rects = font.GetImpl().m_CharacterRects;
    ScriptingArrayPtr array = ScriptingArrayNew(cache->characterInfo, sizeof(ScriptingCharacterInfo), rects.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < rects.size(); ++i)
    {
        ScriptingCharacterInfo info{};
        info.index = rects[i].index;
        info.uv = rects[i].uv;
        info.vert = rects[i].vert;
        // The managed record's width is the native advance; set_characterInfo maps it back the
        // same way.
        info.width = rects[i].advance;
        info.size = rects[i].size;
        info.style = rects[i].style;
        info.flipped = rects[i].flipped;
        // Copies the whole record into its element, which works only while ScriptingCharacterInfo
        // has exactly the managed struct's size and field order.
        std::memcpy(ScriptingArrayElementAddress(array, i, sizeof(info)), &info, sizeof(info));
    }
    return array;
}

void set_characterInfo(ScriptingObjectPtr self, MonoArray* infos)
{
    Font& font = ScriptingSelf<Font>(self);
    // A null array counts as zero records, so it empties the font's character list instead of
    // raising.
    const size_t count = infos != nullptr ? GetScriptingArrayLength(infos) : 0;
    std::vector<CharacterInfo> rects(count);
    for (size_t i = 0; i < count; ++i)
    {
        ScriptingCharacterInfo info;
        std::memcpy(&info, ScriptingArrayElementAddress(infos, i, sizeof(info)), sizeof(info));
        // Scale and last-used frame are not in the managed record: the native defaults.
        rects[i].index = info.index;
        rects[i].uv = info.uv;
        rects[i].vert = info.vert;
        rects[i].advance = info.width;
        rects[i].size = info.size;
        rects[i].style = info.style;
        rects[i].flipped = info.flipped;
    }
    // The list is replaced whole, not merged, and the map is rebuilt only after the new records
    // are in place, so that it does not go on describing the old ones.
    font.GetImpl().m_CharacterRects = std::move(rects);
    font.BuildCharacterMap();
}

bool get_dynamic(ScriptingObjectPtr self)
{
    return ScriptingSelf<Font>(self).IsDynamic();
}

int get_fontSize(ScriptingObjectPtr self)
{
    return ScriptingSelf<Font>(self).GetFontSize();
}

void RequestCharactersInTexture(ScriptingObjectPtr self, ICallString characters, int size, int style)
{
    Font& font = ScriptingSelf<Font>(self);
    // Characters are passed on with their length and no UTF-8 conversion. The scale is fixed at 1,
    // the same value GetCharacterInfo looks up with, so a character requested here can be found
    // there. Note the argument order: scale comes before style in this call and after it in the
    // lookups.
    font.RequestCharactersInTexture(characters.GetChars(), characters.GetLength(), size, 1.0f, style);
}

bool GetCharacterInfo(ScriptingObjectPtr self, uint16_t ch, ScriptingCharacterInfo* info, int size, int style)
{
    Font& font = ScriptingSelf<Font>(self);
    // On false the caller's record is left untouched. The cache test comes first because the reads
    // below are for a character already cached at this size and style; this call does not request
    // a missing one.
    if (info == nullptr || !font.IsCharacterCached(ch, size, style, 1.0f))
        return false;
    info->index = ch;
    info->size = size;
    info->style = style;
    font.GetCharacterInfo(ch, size, style, 1.0f, info->vert, info->uv, info->flipped);
    info->width = font.GetCharacterAdvance(ch, size, style, 1.0f);
    return true;
}

int get_ascent(ScriptingObjectPtr self)
{
    // The cast drops the fraction instead of rounding: 14.8 becomes 14. get_lineHeight does the
    // same.
    return static_cast<int>(ScriptingSelf<Font>(self).GetAscent());
}

int get_lineHeight(ScriptingObjectPtr self)
{
    return static_cast<int>(ScriptingSelf<Font>(self).GetLineSpacing());
}

MonoArray* GetOSInstalledFontNames()
{
    // The call below needs its leading "::"; inside this namespace the plain name finds this
    // parameterless binding, which hides the global function that fills the list.
    std::vector<core::string> names;
    ::GetOSInstalledFontNames(names);
    ScriptingClassHandle stringClass = ScriptingClassFromName(ScriptingGetCorlib(), "System", "String");
    ScriptingArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), names.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < names.size(); ++i)
        ScriptingArraySetRef(array, i,
                             reinterpret_cast<ScriptingObjectPtr>(
                                 ScriptingStringNewLen(names[i].data(), static_cast<unsigned>(names[i].size()))));
    return array;
}
} // namespace FontBindings

namespace TextGeneratorBindings
{
namespace
{
// Finds where the managed object stores its native pointer: the object's address plus the field's
// offset, so an offset of 16 gives the address 16 bytes in. Null when there is no object or its
// class has no such field. The result points inside a managed object, so use it at once and do not
// keep it.
void* PointerSlot(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return nullptr;
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "m_Ptr");
    return field != nullptr ? reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field) : nullptr;
}

// Null covers both a missing slot and a slot holding no generator, as before Init or after
// Dispose_cpp. Unlike Generator it does not raise, which lets Dispose_cpp accept either state.
TextGenerator* Native(ScriptingObjectPtr self)
{
    TextGenerator* native = nullptr;
    if (void* slot = PointerSlot(self))
        std::memcpy(&native, slot, sizeof(native));
    return native;
}

// The generator record "m_Ptr" holds. It is no engine object behind a wrapper, so it is not read
// through ScriptingSelf: without a record the managed calls raise NullReferenceException "GetRef".
TextGenerator& Generator(ScriptingObjectPtr self)
{
    TextGenerator* native = Native(self);
    if (native == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    // This dereference relies on the raise above leaving the function.
    return *native;
}

// Does nothing when there is no slot, so a caller about to hand over a new generator has to check
// for the slot first.
void StoreNative(ScriptingObjectPtr self, TextGenerator* native)
{
    if (void* slot = PointerSlot(self))
        std::memcpy(slot, &native, sizeof(native));
}
} // namespace

void Init(ScriptingObjectPtr self)
{
    // Checked before allocating: StoreNative would silently skip a missing slot and the new
    // generator would have no owner.
    if (PointerSlot(self) == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    StoreNative(self, NIMBO_NEW(TextGenerator, kMemFont));
}

void Dispose_cpp(ScriptingObjectPtr self)
{
    // Without a record this is a no-op, so a second dispose does not raise. The delete uses the
    // same memory label as the allocation in Init.
    if (TextGenerator* native = Native(self))
    {
        // Cleared as well, so that a later call raises instead of reaching freed memory.
        StoreNative(self, nullptr);
        NIMBO_DELETE(native, kMemFont);
    }
}

bool INTERNAL_CALL_Populate_Internal_cpp(ScriptingObjectPtr self, ICallString text, ScriptingObjectPtr font,
                                         const ColorRGBAf* color, int fontSize, float scaleFactor,
                                         float lineSpacing, int fontStyle, bool richText, bool bestFit,
                                         int minSize, int maxSize, int verticalOverflow, int horizontalOverflow,
                                         bool updateBounds, int anchor, const Vector2f* extents,
                                         const Vector2f* pivot, bool generateOutOfBounds, bool alignByGeometry,
                                         int* error)
{
    // The font is checked before the generator, so when both are missing the caller gets the plain
    // null-reference exception and not the "GetRef" one.
    Font* native = font != nullptr ? ScriptingObjectToNative<Font>(font) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceException();
    TextGenerator& generator = Generator(self);
    TextGenerator::Settings s;
    // Color, extents and pivot are optional: a null pointer keeps the value a fresh Settings
    // starts with.
    if (color != nullptr)
    {
        const ColorRGBA32 bytes{NormalizedFloatToByte(color->r), NormalizedFloatToByte(color->g),
                                NormalizedFloatToByte(color->b), NormalizedFloatToByte(color->a)};
        s.color = bytes.GetUInt32();
    }
    s.fontSize = fontSize;
    s.scaleFactor = scaleFactor;
    s.lineSpacing = lineSpacing;
    s.fontStyle = fontStyle;
    s.richText = richText;
    s.bestFit = bestFit;
    s.minSize = minSize;
    s.maxSize = maxSize;
    s.verticalOverflow = verticalOverflow;
    s.horizontalOverflow = horizontalOverflow;
    s.updateBounds = updateBounds;
    s.anchor = anchor;
    if (extents != nullptr)
        s.extents = *extents;
    if (pivot != nullptr)
        s.pivot = *pivot;
    s.deviceColorOrder = false;
    s.generateOutOfBounds = generateOutOfBounds;
    s.alignByGeometry = alignByGeometry;
    // Held in a local because Populate receives a bare pointer into it; the string has to live
    // until that call returns.
    const core::string utf8 = text.ToUTF8();
    uint32_t bits = 0;
    generator.Populate(utf8.c_str(), native, s, &bits);
    // The error bits are written whether or not the generator ended up valid; the return value
    // reports validity separately.
    if (error != nullptr)
        *error = int(bits);
    return generator.valid;
}

void INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* value)
{
    const TextGenerator& g = Generator(self);
    // The rectangle starts at the origin and takes its size from the stored extents: extents of
    // (100, 50) give x 0, y 0, width 100, height 50.
    if (value != nullptr)
        *value = Rectf(0.0f, 0.0f, g.rectExtents.x, g.rectExtents.y);
}

int get_vertexCount(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    // Reports the generator's own count, not the length of its vertex array; GetVerticesArray
    // reconciles the two. An invalid generator reports 0.
    return g.valid ? g.vertexCount : 0;
}

int get_lineCount(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    return g.valid ? int(g.lines.size()) : 0;
}

int get_characterCount(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    return g.valid ? int(g.characters.size()) : 0;
}

int get_fontSizeUsedForBestFit(ScriptingObjectPtr self)
{
    // Read without looking at the valid flag, unlike the three counts above.
    return Generator(self).fontSizeUsedForBestFit;
}

namespace
{
// The records of a native array into a managed list: a null list raises the argument exception
// before anything is read.
template <typename T>
void FillResults(ScriptingObjectPtr self, ScriptingObjectPtr list, const dynamic_array<T>& (*records)(const TextGenerator&),
                 ScriptingClassHandle TextRenderingScriptingCache::*klass)
{
    // Resolved before the list is checked, so a missing generator raises "GetRef" even when the
    // list is null too.
    const TextGenerator& g = Generator(self);
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const TextRenderingScriptingCache* cache = GetTextRenderingScriptingCache();
    // Without the managed element class the list is left as the caller passed it, with no
    // exception.
    if (cache == nullptr || cache->*klass == nullptr)
        return;
    const dynamic_array<T>& values = records(g);
    FillManagedList(list, cache->*klass, values.data(), sizeof(T), values.size());
}

// Copies count records into a new managed array in one block, so T must match the managed struct
// byte for byte. The klass argument picks which cached class the elements get. A count of 0 gives
// an empty array, while null means the class or the array was not available.
template <typename T>
MonoArray* NewResults(const T* values, size_t count, ScriptingClassHandle TextRenderingScriptingCache::*klass)
{
    const TextRenderingScriptingCache* cache = GetTextRenderingScriptingCache();
    if (cache == nullptr || cache->*klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = ScriptingArrayNew(cache->*klass, sizeof(T), count);
    // The count test also avoids asking for the address of element 0 in an empty array.
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(T)), values, count * sizeof(T));
    return array;
}

// These three accessors are passed as function pointers to FillResults, which deduces its record
// type from their return type.
const dynamic_array<UIVertex>& VerticesOf(const TextGenerator& g) { return g.vertices; }
const dynamic_array<UICharInfo>& CharactersOf(const TextGenerator& g) { return g.characters; }
const dynamic_array<UILineInfo>& LinesOf(const TextGenerator& g) { return g.lines; }
} // namespace

void GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillResults(self, list, &VerticesOf, &TextRenderingScriptingCache::uiVertex);
}

void GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillResults(self, list, &CharactersOf, &TextRenderingScriptingCache::uiCharInfo);
}

void GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    FillResults(self, list, &LinesOf, &TextRenderingScriptingCache::uiLineInfo);
}

MonoArray* GetVerticesArray(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    // The negative clamp must come before the cast, since -1 as size_t would be huge. The smaller
    // of count and array length then bounds the copy: a count of 400 over 396 stored vertices
    // copies 396, and -1 copies none.
    const size_t count = g.valid ? std::min(static_cast<size_t>(std::max(g.vertexCount, 0)), g.vertices.size()) : 0;
    return NewResults(g.vertices.data(), count, &TextRenderingScriptingCache::uiVertex);
}

MonoArray* GetCharactersArray(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    // An invalid generator gives an empty array, not null, in agreement with get_characterCount.
    return NewResults(g.characters.data(), g.valid ? g.characters.size() : 0, &TextRenderingScriptingCache::uiCharInfo);
}

MonoArray* GetLinesArray(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    return NewResults(g.lines.data(), g.valid ? g.lines.size() : 0, &TextRenderingScriptingCache::uiLineInfo);
}
} // namespace TextGeneratorBindings

// The copies above step by the native size. If a record grew to 16 bytes, the second one would be
// written at byte 16 while managed code reads it at byte 12, so a size change must stop the build.
static_assert(sizeof(UICharInfo) == 12 && sizeof(UILineInfo) == 12, "the managed character and line records");

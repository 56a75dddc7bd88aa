#include "Runtime/UI/Bindings/FontBindings.h"
#include "Runtime/UI/Bindings/TextGeneratorBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/UI/TextGenerator.h"

#include <cstring>

#include <iterator>
#include <vector>

namespace FontBindings
{
void RequestCharactersInTexture(ScriptingObjectPtr self, ICallString characters, int size, int style)
{
    Font& font = ScriptingSelf<Font>(self);
    font.RequestCharactersInTexture(characters.GetChars(), characters.GetLength(), size, 1.0f, style);
}

bool GetCharacterInfo(ScriptingObjectPtr self, uint16_t ch, ScriptingCharacterInfo* info, int size, int style)
{
    Font& font = ScriptingSelf<Font>(self);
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
    return static_cast<int>(ScriptingSelf<Font>(self).GetAscent());
}

int get_lineHeight(ScriptingObjectPtr self)
{
    return static_cast<int>(ScriptingSelf<Font>(self).GetLineSpacing());
}

MonoArray* GetOSInstalledFontNames()
{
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
void* PointerSlot(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return nullptr;
    ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "m_Ptr");
    return field != nullptr ? reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field) : nullptr;
}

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
    return *native;
}

void StoreNative(ScriptingObjectPtr self, TextGenerator* native)
{
    if (void* slot = PointerSlot(self))
        std::memcpy(slot, &native, sizeof(native));
}
} // namespace

void Init(ScriptingObjectPtr self)
{
    if (PointerSlot(self) == nullptr)
        RaiseNullReferenceExceptionFormat("GetRef");
    StoreNative(self, NIMBO_NEW(TextGenerator, kMemFont));
}

void Dispose_cpp(ScriptingObjectPtr self)
{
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
    Font* native = font != nullptr ? ScriptingObjectToNative<Font>(font) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceException();
    TextGenerator& generator = Generator(self);
    TextGenerator::Settings s;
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
    const core::string utf8 = text.ToUTF8();
    uint32_t bits = 0;
    generator.Populate(utf8.c_str(), native, s, &bits);
    if (error != nullptr)
        *error = int(bits);
    return generator.valid;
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
    return Generator(self).fontSizeUsedForBestFit;
}

MonoArray* GetCharactersArray(ScriptingObjectPtr self)
{
    const TextGenerator& g = Generator(self);
    ScriptingClassHandle klass = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "UICharInfo");
    const size_t count = g.valid ? g.characters.size() : 0;
    ScriptingArrayPtr array = klass != nullptr ? ScriptingArrayNew(klass, sizeof(UICharInfo), count) : nullptr;
    if (array != nullptr && count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(UICharInfo)), g.characters.data(),
                    count * sizeof(UICharInfo));
    return array;
}
} // namespace TextGeneratorBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(Text,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Font", FontBindings, RequestCharactersInTexture,
                                                             GetCharacterInfo, get_ascent, get_lineHeight,
                                                             GetOSInstalledFontNames),
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.TextGenerator", TextGeneratorBindings, Init,
                                                             Dispose_cpp, INTERNAL_CALL_Populate_Internal_cpp,
                                                             get_lineCount, get_characterCount,
                                                             get_fontSizeUsedForBestFit, GetCharactersArray))

/*
 * Moves the properties of GUIText and TextMesh between scripts and the native components, and
 * registers the table for the whole text module. A getter resolves self and converts the native
 * value to its managed form; a setter converts the other way and limits or drops some values
 * first. The helpers at the top hold the conversions both components share: strings, colours kept
 * as bytes, fonts passed by instance id, sizes and styles. Reading GUIText's material is the one
 * getter that may change the component.
 */
#include "Runtime/UI/Bindings/TextComponentBindings.h"
#include "Runtime/UI/Bindings/FontBindings.h"
#include "Runtime/UI/Bindings/TextGeneratorBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BuiltinResourceManager.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/GUIText.h"
#include "Runtime/UI/TextMesh.h"

#include <algorithm>
#include <cmath>

namespace
{
// The length is passed along with the pointer, so the end of the text is not looked for by a
// terminating zero and an empty string is simply length 0.
ScriptingObjectPtr TextComponentString(const core::string& text)
{
    return reinterpret_cast<ScriptingObjectPtr>(ScriptingStringNewLen(text.data(), static_cast<unsigned>(text.size())));
}

// Dividing by 255 maps the ends of the byte range to exactly 0 and 1: 255 gives 1.0, 51 gives 0.2.
ColorRGBAf TextColorFromBytes(ColorRGBA32 c)
{
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// The way back loses precision. A script that writes 0.5 reads something else, since no byte
// divided by 255 is 0.5: 127 gives about 0.498 and 128 about 0.502.
ColorRGBA32 TextBytesFromColor(const ColorRGBAf& c)
{
    return ColorRGBA32(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                       NormalizedFloatToByte(c.a));
}

// Fonts go to the components as ids and not as pointers. A wrapper without a native object gives
// id 0, so assigning a null font is a normal store and not an error.
InstanceID TextComponentInstanceID(ScriptingObjectPtr wrapper)
{
    const Object* native = ScriptingObjectToNative<Object>(wrapper);
    return native != nullptr ? native->GetInstanceID() : InstanceID(0);
}

// A script's font size is never negative; its style is one of the four.
int FontSizeFrom(int size) { return std::max(size, 0); }
// Sizes are corrected but styles are refused: a size of -5 is stored as 0, while a style of 4 or
// -1 leaves the former style in place.
bool IsFontStyle(int style) { return style >= 0 && style <= 3; }
} // namespace

namespace GUITextBindings
{
ScriptingObjectPtr get_text(ScriptingObjectPtr self) { return TextComponentString(ScriptingSelf<GUIText>(self).GetText()); }
void set_text(ScriptingObjectPtr self, ICallString text) { ScriptingSelf<GUIText>(self).SetText(text.ToUTF8()); }
// More than a read: the material found is passed with the element to GetInstantiated, and a new
// instance is stored in the element, so that a later read starts from that instance.
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    GUIText& element = ScriptingSelf<GUIText>(self);
    // The element's material (its font's, else the default font's), else the built-in one.
    Material* material = element.GetMaterial();
    if (material == nullptr)
        material = static_cast<Material*>(GetBuiltinResource(*TypeOf<Material>(), "Font.mat"));
    // Neither the element nor the built-in resources gave a material; the script gets null and the
    // element is left unchanged.
    if (material == nullptr)
        return nullptr;
    Material* instance = Material::GetInstantiated(material, &element);
    // Stored only when a different material came back. If GetInstantiated returns the one it was
    // given, the setter is not called and the read changes nothing.
    if (instance != nullptr && instance != material)
        element.SetMaterial(instance);
    return ScriptingWrapperFor(instance);
}
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material)
{
    ScriptingSelf<GUIText>(self).SetMaterial(ScriptingObjectToNative<Material>(material));
}
void Internal_GetPixelOffset(ScriptingObjectPtr self, Vector2f* output)
{
    // Read before the pointer is tested, so a null self raises even when there is nowhere to write
    // the result.
    const Vector2f offset = ScriptingSelf<GUIText>(self).GetPixelOffset();
    if (output != nullptr)
        *output = offset;
}
void INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const Vector2f* offset)
{
    // Resolved outside the test below for the same reason: the self check must not depend on
    // whether a value was passed.
    GUIText& element = ScriptingSelf<GUIText>(self);
    if (offset != nullptr)
        element.SetPixelOffset(*offset);
}
ScriptingObjectPtr get_font(ScriptingObjectPtr self) { return ScriptingWrapperFor(ScriptingSelf<GUIText>(self).GetFont()); }
void set_font(ScriptingObjectPtr self, ScriptingObjectPtr font) { ScriptingSelf<GUIText>(self).SetFont(TextComponentInstanceID(font)); }
int get_alignment(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetAlignment(); }
void set_alignment(ScriptingObjectPtr self, int alignment)
{
    // Limits the value to the signed 16-bit range. 40000 becomes 32767, where a plain cast to 16
    // bits would turn it into -25536. Numbers within the range are passed on without checking that
    // they name an alignment.
    ScriptingSelf<GUIText>(self).SetAlignment(std::clamp(alignment, -32768, 32767));
}
int get_anchor(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetAnchor(); }
void set_anchor(ScriptingObjectPtr self, int anchor)
{
    // The same 16-bit limits as for the alignment: -40000 becomes -32768.
    ScriptingSelf<GUIText>(self).SetAnchor(std::clamp(anchor, -32768, 32767));
}
float get_lineSpacing(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetLineSpacing(); }
void set_lineSpacing(ScriptingObjectPtr self, float spacing)
{
    GUIText& element = ScriptingSelf<GUIText>(self);
    // Only NaN is refused, and the former spacing stays. Negative and infinite values go on to the
    // setter.
    if (!std::isnan(spacing))
        element.SetLineSpacing(spacing);
}
float get_tabSize(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetTabSize(); }
void set_tabSize(ScriptingObjectPtr self, float size)
{
    GUIText& element = ScriptingSelf<GUIText>(self);
    // As with the line spacing, NaN is dropped without an exception and the old tab size stays.
    if (!std::isnan(size))
        element.SetTabSize(size);
}
int get_fontSize(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetFontSize(); }
void set_fontSize(ScriptingObjectPtr self, int size) { ScriptingSelf<GUIText>(self).SetFontSize(FontSizeFrom(size)); }
int get_fontStyle(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetFontStyle(); }
void set_fontStyle(ScriptingObjectPtr self, int style)
{
    GUIText& element = ScriptingSelf<GUIText>(self);
    // A style out of range is ignored silently; the script sees this only by reading the style
    // back.
    if (IsFontStyle(style))
        element.SetFontStyle(style);
}
bool get_richText(ScriptingObjectPtr self) { return ScriptingSelf<GUIText>(self).GetRichText(); }
void set_richText(ScriptingObjectPtr self, bool richText) { ScriptingSelf<GUIText>(self).SetRichText(richText != 0); }
void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // The component keeps its colour as four bytes, so the script gets multiples of 1/255 and not
    // the floats it once wrote.
    const ColorRGBA32 color = ScriptingSelf<GUIText>(self).GetColor();
    if (value != nullptr)
        *value = TextColorFromBytes(color);
}
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    GUIText& element = ScriptingSelf<GUIText>(self);
    // A null pointer leaves the colour alone; otherwise each channel is reduced to a byte before
    // the store.
    if (value != nullptr)
        element.SetColor(TextBytesFromColor(*value));
}
} // namespace GUITextBindings

namespace TextMeshBindings
{
ScriptingObjectPtr get_text(ScriptingObjectPtr self) { return TextComponentString(ScriptingSelf<TextMesh>(self).GetText()); }
void set_text(ScriptingObjectPtr self, ICallString text) { ScriptingSelf<TextMesh>(self).SetText(text.ToUTF8()); }
ScriptingObjectPtr get_font(ScriptingObjectPtr self) { return ScriptingWrapperFor(ScriptingSelf<TextMesh>(self).GetFont()); }
// A null font arrives at the mesh as instance id 0, through the same helper as GUIText's.
void set_font(ScriptingObjectPtr self, ScriptingObjectPtr font) { ScriptingSelf<TextMesh>(self).SetFont(TextComponentInstanceID(font)); }
int get_fontSize(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetFontSize(); }
void set_fontSize(ScriptingObjectPtr self, int size) { ScriptingSelf<TextMesh>(self).SetFontSize(FontSizeFrom(size)); }
int get_fontStyle(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetFontStyle(); }
void set_fontStyle(ScriptingObjectPtr self, int style)
{
    TextMesh& mesh = ScriptingSelf<TextMesh>(self);
    // A refused style does not reach SetFontStyle at all, so it cannot start a rebuild of the
    // mesh.
    if (IsFontStyle(style))
        mesh.SetFontStyle(style);
}
float get_offsetZ(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetOffsetZ(); }
void set_offsetZ(ScriptingObjectPtr self, float offset)
{
    TextMesh& mesh = ScriptingSelf<TextMesh>(self);
    // A NaN depth would spread into the vertex positions computed from it; zero and negative
    // offsets are ordinary values and pass.
    if (!std::isnan(offset))
        mesh.SetOffsetZ(offset);
}
int get_alignment(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetAlignment(); }
// The integer goes on unchanged here, where GUIText's setter limits it to 16 bits first. The
// anchor below is handled the same way.
void set_alignment(ScriptingObjectPtr self, int alignment) { ScriptingSelf<TextMesh>(self).SetAlignment(alignment); }
int get_anchor(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetAnchor(); }
void set_anchor(ScriptingObjectPtr self, int anchor) { ScriptingSelf<TextMesh>(self).SetAnchor(anchor); }
float get_characterSize(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetCharacterSize(); }
void set_characterSize(ScriptingObjectPtr self, float size)
{
    TextMesh& mesh = ScriptingSelf<TextMesh>(self);
    // Only NaN is stopped; zero and negative sizes are left to the component.
    if (!std::isnan(size))
        mesh.SetCharacterSize(size);
}
float get_lineSpacing(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetLineSpacing(); }
void set_lineSpacing(ScriptingObjectPtr self, float spacing)
{
    TextMesh& mesh = ScriptingSelf<TextMesh>(self);
    if (!std::isnan(spacing))
        mesh.SetLineSpacing(spacing);
}
float get_tabSize(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetTabSize(); }
void set_tabSize(ScriptingObjectPtr self, float size)
{
    TextMesh& mesh = ScriptingSelf<TextMesh>(self);
    if (!std::isnan(size))
        mesh.SetTabSize(size);
}
bool get_richText(ScriptingObjectPtr self) { return ScriptingSelf<TextMesh>(self).GetRichText(); }
void set_richText(ScriptingObjectPtr self, bool richText) { ScriptingSelf<TextMesh>(self).SetRichText(richText != 0); }
void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value)
{
    const ColorRGBA32 color = ScriptingSelf<TextMesh>(self).GetColor();
    if (value != nullptr)
        *value = TextColorFromBytes(color);
}
void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    TextMesh& mesh = ScriptingSelf<TextMesh>(self);
    if (value != nullptr)
        mesh.SetColor(TextBytesFromColor(*value));
}
} // namespace TextMeshBindings

// Each group names a managed class and the C++ namespace holding its functions, so GUIText and
// TextMesh can both use short names such as get_text without a clash. The function name doubles as
// the managed method name: renaming a function changes what scripts have to call. The font and
// generator functions are listed here though their declarations come from their own headers.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    Text,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.GUIText", GUITextBindings, get_text, set_text, get_material, set_material,
                                 Internal_GetPixelOffset, INTERNAL_CALL_Internal_SetPixelOffset, get_font, set_font,
                                 get_alignment, set_alignment, get_anchor, set_anchor, get_lineSpacing,
                                 set_lineSpacing, get_tabSize, set_tabSize, get_fontSize, set_fontSize, get_fontStyle,
                                 set_fontStyle, get_richText, set_richText, INTERNAL_get_color, INTERNAL_set_color),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.TextMesh", TextMeshBindings, get_text, set_text, get_font, set_font,
                                 get_fontSize, set_fontSize, get_fontStyle, set_fontStyle, get_offsetZ, set_offsetZ,
                                 get_alignment, set_alignment, get_anchor, set_anchor, get_characterSize,
                                 set_characterSize, get_lineSpacing, set_lineSpacing, get_tabSize, set_tabSize,
                                 get_richText, set_richText, INTERNAL_get_color, INTERNAL_set_color),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Font", FontBindings, GetOSInstalledFontNames, Internal_CreateFont,
                                 Internal_CreateDynamicFont, get_material, set_material, HasCharacter, get_fontNames,
                                 set_fontNames, get_characterInfo, set_characterInfo, RequestCharactersInTexture,
                                 GetCharacterInfo, get_dynamic, get_ascent, get_lineHeight, get_fontSize),
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.TextGenerator", TextGeneratorBindings, Init, Dispose_cpp,
                                 INTERNAL_CALL_Populate_Internal_cpp, INTERNAL_get_rectExtents, get_vertexCount,
                                 get_characterCount, get_lineCount, get_fontSizeUsedForBestFit, GetVerticesInternal,
                                 GetCharactersInternal, GetLinesInternal, GetVerticesArray, GetCharactersArray,
                                 GetLinesArray))

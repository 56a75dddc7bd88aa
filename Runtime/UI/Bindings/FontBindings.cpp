#include "Runtime/UI/Bindings/FontBindings.h"
#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"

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

DEFINE_SCRIPTING_INTERNAL_CALLS(Text,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.Font", FontBindings, RequestCharactersInTexture,
                                                             GetCharacterInfo, get_ascent, get_lineHeight,
                                                             GetOSInstalledFontNames))

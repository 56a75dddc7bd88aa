#pragma once
// The text module's internal calls, one table: the font calls scripts need to put characters
// into a dynamic font's atlas and read their glyphs and metrics, and the installed font names.
// Each call on a font takes the managed object first and raises the managed null-reference
// exception when it has no native Font. Main thread only.
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstddef>
#include <cstdint>

struct MonoArray;

// The managed "CharacterInfo" (52 bytes).
struct ScriptingCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width; // the advance
    int32_t size;
    int32_t style;
    bool flipped;
};
static_assert(sizeof(ScriptingCharacterInfo) == 52, "the managed CharacterInfo's layout");

namespace FontBindings
{
void RequestCharactersInTexture(ScriptingObjectPtr self, ICallString characters, int size, int style);
bool GetCharacterInfo(ScriptingObjectPtr self, uint16_t ch, ScriptingCharacterInfo* info, int size, int style);
int get_ascent(ScriptingObjectPtr self);
int get_lineHeight(ScriptingObjectPtr self);
MonoArray* GetOSInstalledFontNames();
} // namespace FontBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Text);

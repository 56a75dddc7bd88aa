#pragma once
// The text module's internal calls, one table of 78 names: "NimboEngine.GUIText" (24, first),
// "NimboEngine.TextMesh" (24), "NimboEngine.Font" (16) and "NimboEngine.TextGenerator" (14).
// The font calls make fonts, put characters into a dynamic font's atlas and read its glyphs,
// metrics and names. Each call on a font takes the managed object first and raises the managed
// null-reference exception when it has no native Font. Main thread only.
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
void Internal_CreateFont(ScriptingObjectPtr self, ICallString name);
void Internal_CreateDynamicFont(ScriptingObjectPtr self, MonoArray* names, int size);
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
bool HasCharacter(ScriptingObjectPtr self, uint16_t c);
MonoArray* get_fontNames(ScriptingObjectPtr self);
void set_fontNames(ScriptingObjectPtr self, MonoArray* names);
MonoArray* get_characterInfo(ScriptingObjectPtr self);
void set_characterInfo(ScriptingObjectPtr self, MonoArray* infos);
bool get_dynamic(ScriptingObjectPtr self);
int get_fontSize(ScriptingObjectPtr self);
void RequestCharactersInTexture(ScriptingObjectPtr self, ICallString characters, int size, int style);
bool GetCharacterInfo(ScriptingObjectPtr self, uint16_t ch, ScriptingCharacterInfo* info, int size, int style);
int get_ascent(ScriptingObjectPtr self);
int get_lineHeight(ScriptingObjectPtr self);
MonoArray* GetOSInstalledFontNames();
} // namespace FontBindings

DECLARE_SCRIPTING_INTERNAL_CALLS(Text);

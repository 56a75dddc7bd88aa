#pragma once
// The canvas text generator's internal calls: the managed object keeps its native TextGenerator
// in "m_Ptr" from Init to Dispose_cpp; a call on a generator without one raises the managed
// null-reference exception "GetRef". Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

#include <cstdint>

struct MonoArray;

namespace TextGeneratorBindings
{
void Init(ScriptingObjectPtr self);
void Dispose_cpp(ScriptingObjectPtr self);
bool INTERNAL_CALL_Populate_Internal_cpp(ScriptingObjectPtr self, ICallString text, ScriptingObjectPtr font,
                                         const ColorRGBAf* color, int fontSize, float scaleFactor,
                                         float lineSpacing, int fontStyle, bool richText, bool bestFit,
                                         int minSize, int maxSize, int verticalOverflow, int horizontalOverflow,
                                         bool updateBounds, int anchor, const Vector2f* extents,
                                         const Vector2f* pivot, bool generateOutOfBounds, bool alignByGeometry,
                                         int* error);
void INTERNAL_get_rectExtents(ScriptingObjectPtr self, Rectf* value);
int get_vertexCount(ScriptingObjectPtr self);
int get_characterCount(ScriptingObjectPtr self);
int get_lineCount(ScriptingObjectPtr self);
int get_fontSizeUsedForBestFit(ScriptingObjectPtr self);
// A null list raises System.ArgumentException "The results list cannot be null".
void GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
void GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr list);
MonoArray* GetVerticesArray(ScriptingObjectPtr self);
MonoArray* GetCharactersArray(ScriptingObjectPtr self);
MonoArray* GetLinesArray(ScriptingObjectPtr self);
} // namespace TextGeneratorBindings

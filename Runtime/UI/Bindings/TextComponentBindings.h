/*
 * Declares the script entry points of both text components, so that their definitions and the
 * registration table agree on the signatures. The calls the two have in common come from one
 * macro, expanded once for each component into a namespace of its own. The calls that belong to
 * just one of them follow by hand: material and pixel offset for GUIText, depth offset and
 * character size for TextMesh.
 */
#pragma once
// The internal calls of the managed "GUIText" and "TextMesh" (24 each, in the text module's
// table). GUIText's setters only store, since every draw lays the text out again; TextMesh's go
// through its setters, which rebuild the mesh only on a change. Values a script stores are
// checked: negative font sizes become 0, styles outside 0..3 and NaN spacings are refused.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Scripting/ScriptingGCHandle.h"
#include "Runtime/Core/Scripting/ScriptingStrings.h"

// Pasting the argument onto "Bindings" forms the namespace, so GUIText gives GUITextBindings. One
// expansion declares 20 functions, and the four added by hand below bring each component to 24. A
// call added here has to be defined in both namespaces and listed in both groups of the table.
#define TEXT_COMPONENT_BINDINGS(Class)                                                                        \
    namespace Class##Bindings                                                                                \
    {                                                                                                        \
    ScriptingObjectPtr get_text(ScriptingObjectPtr self);                                                    \
    void set_text(ScriptingObjectPtr self, ICallString text);                                                \
    ScriptingObjectPtr get_font(ScriptingObjectPtr self);                                                    \
    void set_font(ScriptingObjectPtr self, ScriptingObjectPtr font);                                         \
    int get_fontSize(ScriptingObjectPtr self);                                                               \
    void set_fontSize(ScriptingObjectPtr self, int size);                                                    \
    int get_fontStyle(ScriptingObjectPtr self);                                                              \
    void set_fontStyle(ScriptingObjectPtr self, int style);                                                  \
    int get_alignment(ScriptingObjectPtr self);                                                              \
    void set_alignment(ScriptingObjectPtr self, int alignment);                                              \
    int get_anchor(ScriptingObjectPtr self);                                                                 \
    void set_anchor(ScriptingObjectPtr self, int anchor);                                                    \
    float get_lineSpacing(ScriptingObjectPtr self);                                                          \
    void set_lineSpacing(ScriptingObjectPtr self, float spacing);                                            \
    float get_tabSize(ScriptingObjectPtr self);                                                              \
    void set_tabSize(ScriptingObjectPtr self, float size);                                                   \
    bool get_richText(ScriptingObjectPtr self);                                                              \
    void set_richText(ScriptingObjectPtr self, bool richText);                                               \
    void INTERNAL_get_color(ScriptingObjectPtr self, ColorRGBAf* value);                                      \
    void INTERNAL_set_color(ScriptingObjectPtr self, const ColorRGBAf* value);                                \
    }
// The component names serve only as parts of identifiers here, so this header needs no declaration
// of either class.
TEXT_COMPONENT_BINDINGS(GUIText)
TEXT_COMPONENT_BINDINGS(TextMesh)
#undef TEXT_COMPONENT_BINDINGS

namespace GUITextBindings
{
// May store a new material instance in the element, so it is not a call for code that must leave
// the element unchanged.
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
void set_material(ScriptingObjectPtr self, ScriptingObjectPtr material);
// A null output is accepted and nothing is written; self is checked all the same.
void Internal_GetPixelOffset(ScriptingObjectPtr self, Vector2f* output);
// A null offset keeps the stored one, after the check of self.
void INTERNAL_CALL_Internal_SetPixelOffset(ScriptingObjectPtr self, const Vector2f* offset);
} // namespace GUITextBindings

namespace TextMeshBindings
{
float get_offsetZ(ScriptingObjectPtr self);
// NaN is ignored and the former offset stays.
void set_offsetZ(ScriptingObjectPtr self, float offset);
float get_characterSize(ScriptingObjectPtr self);
// NaN is ignored; zero and negative sizes are passed on to the mesh.
void set_characterSize(ScriptingObjectPtr self, float size);
} // namespace TextMeshBindings

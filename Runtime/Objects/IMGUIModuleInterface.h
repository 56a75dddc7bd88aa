#pragma once
// What the scripting host reaches of the immediate-mode GUI module: its interface object,
// published in the module interface slot GetIMGUIModule (null when the module is stripped, and
// until the module's GUI manager publishes it). Declared here, beside the other slots' classes,
// because the libraries that call it sit below the module. Main thread only.
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"

#include <cstdint>

class Material;
class Texture;
class Object;
class BehaviourListNode;
struct ScriptingClass;

// The module's managed classes; the scripting host reads the first word.
struct IMGUIScriptingClasses
{
    ScriptingClass* guiStyle = nullptr; // recognises GUIStyle script fields
};

// A textured screen rectangle: borders in pixels, the source rectangle normalized, material null
// for the built-in GUI texture material, pass -1 for all passes.
struct GUITextureDraw
{
    Rectf screenRect;
    Texture* texture = nullptr;
    Rectf sourceRect;
    int32_t leftBorder = 0;
    int32_t rightBorder = 0;
    int32_t topBorder = 0;
    int32_t bottomBorder = 0;
    ColorRGBA32 color;
    Material* material = nullptr;
    int32_t pass = -1;
};

class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() = default;
    // The module's value for a script class, kept by the behaviour while it is in the GUI list.
    virtual int32_t GetScriptClassValue(const void* scriptClass) = 0;
    // Links a behaviour's GUI node into the list of behaviours whose OnGUI runs.
    virtual void AddGUIBehaviour(BehaviourListNode& node) = 0;
    // Runs a behaviour's OnGUI for the current event; guiState is the behaviour's GUI state
    // record, which the module makes on first use. True when the event was used.
    virtual bool CallOnGUI(Object& behaviour, void*& guiState, void* arguments, const void* method,
                           int32_t instanceID) = 0;
    // Frees a GUI state record the module made.
    virtual void ReleaseGUIState(void* guiState) = 0;
    // Null while the module has no managed classes.
    virtual const IMGUIScriptingClasses* GetScriptingClasses() { return nullptr; }
    // The developer console of development builds; a module without one clears nothing and is
    // never visible.
    virtual void ClearDeveloperConsole() {}
    virtual bool IsDeveloperConsoleVisible() const { return false; }
    virtual void SetDeveloperConsoleVisible(bool visible) { (void)visible; }
    // Draws the rectangle on the current device; the caller has refused a null texture and a
    // pass the material lacks. A module that draws no GUI draws nothing.
    virtual void DrawGUITexture(const GUITextureDraw& draw) { (void)draw; }
};

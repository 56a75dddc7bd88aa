#pragma once
// The least immediate-mode GUI modules for tests and fuzz targets, until the module publishes one:
// one only names the managed GUIStyle class, so that style script fields have their kind; the
// other keeps the GUI texture draws it is asked for.
#include "Runtime/Objects/IMGUIModuleInterface.h"

#include <vector>

class StyleClassGUIModule final : public IMGUIModuleInterface
{
public:
    int32_t GetScriptClassValue(const void*) override { return 0; }
    void AddGUIBehaviour(BehaviourListNode&) override {}
    bool CallOnGUI(Object&, void*&, void*, const void*, int32_t) override { return false; }
    void ReleaseGUIState(void*) override {}
    const IMGUIScriptingClasses* GetScriptingClasses() override { return &classes; }
    IMGUIScriptingClasses classes;
};

// Keeps every GUI texture draw it is asked for, so tests see what scripts drew.
class RecordingGUITextureModule final : public IMGUIModuleInterface
{
public:
    int32_t GetScriptClassValue(const void*) override { return 0; }
    void AddGUIBehaviour(BehaviourListNode&) override {}
    bool CallOnGUI(Object&, void*&, void*, const void*, int32_t) override { return false; }
    void ReleaseGUIState(void*) override {}
    void DrawGUITexture(const GUITextureDraw& draw) override { draws.push_back(draw); }
    std::vector<GUITextureDraw> draws;
};

#pragma once
// The least immediate-mode GUI module for tests and fuzz targets while the module is not built:
// it only names the managed GUIStyle class, so that style script fields have their kind.
#include "Runtime/IMGUI/IMGUIModuleInterface.h"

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

#include <vector>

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

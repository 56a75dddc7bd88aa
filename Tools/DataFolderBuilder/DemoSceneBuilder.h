#pragma once
// The demo scene of DemoScene.h as a data folder: its meshes, its materials (the built-in
// "Standard" shader), camera, light, render settings and the cube's DemoSpinner script. The builder loads the managed
// runtime to write the script's fields, so a process writes at most one such folder. Main thread.
#include "Runtime/Core/Containers/String.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

// The files the folder's scripting is copied from.
struct DemoSceneFiles
{
    core::string runtimeLibrary;
    core::string corlib;
    core::string engineAssembly;
    // The assembly holding DemoSpinner.
    core::string scriptsAssembly;
};

// Writes the scene into the folder over `base` (product name, scene paths and the like are kept;
// the scene's own fields are replaced), its camera on the given rendering path (1 forward, 3
// deferred shading); false with the builder's error.
bool WriteDemoDataFolder(const core::string& folder, DataFolderDescription base, const DemoSceneFiles& files,
                         core::string* error = nullptr, int renderingPath = 1);

#pragma once
// Least terrain module until terrain lands: it publishes the terrain module interface with the
// physics side of a heightmap (its kit height field, made on demand, and the terrain size it
// spans) and nothing else of terrain: no terrain renderers, LOD groups or probe anchors exist yet,
// so the rendering operations find none. Main thread only.

class TerrainModuleInterface;

// The module's interface object, for tests of an interface not published.
TerrainModuleInterface& GetTerrainModuleObject();

// Module registration and its initialize and cleanup callbacks.
void RegisterModule_Terrain();
void CreateTerrainModuleInterface();
void DestroyTerrainModuleInterface();

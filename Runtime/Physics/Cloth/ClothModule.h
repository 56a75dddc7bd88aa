#pragma once
// The cloth module: the cloth scene every Cloth component shares (created on first use, released
// by the step once it holds no cloth), the cloth step in the player loop's cloth slot, the cloth
// lock, and ICloth, published in GetClothModule by the module's initialize callback before the
// physics manager's class initialisation calls ICloth::Init. Main thread only, except the cloth
// scene's step, which runs as one engine job between simulate and fetchResults.
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Objects/PhysicsModuleInterface.h"

class PxClothScene;
class PxCloth;

// What the step asks of the component that owns a cloth actor (its user data): the Cloth
// component fills these when its class registers; a null entry is skipped.
struct ClothComponentCalls
{
    void (*setSkinnedVertices)(Component& cloth, void* vertices, void* normals, int stride) = nullptr;
    void (*writeBack)(Component& cloth) = nullptr;
    AABB (*worldBounds)(Component& cloth) = nullptr;
};
void SetClothComponentCalls(const ClothComponentCalls& calls);
const ClothComponentCalls& GetClothComponentCalls();

// Held while the cloth scene is released and while a Cloth is destroyed.
Mutex& GetClothLock();

// The cloth step (the cloth slot's hook): once the player loop has started and while the current
// device is in a valid state, StartSimulation then FinishSimulation.
void ClothUpdateAll();
// Smooths the step time (dt at first, then 0.3 × previous + 0.7 × dt); without a cloth scene
// stops; skins the renderers that have a cloth; simulates and writes back when the scene holds
// cloths, else releases the scene.
void ClothStartSimulation(float dt, bool playing);
// Simulates by the step time when playing with dt > 0, fetches the results and writes every
// cloth actor back (also while paused).
void ClothSimulateAndWriteBack(float dt, bool playing);
// Uploads the collected renderers' vertices and empties the list.
void ClothFinishSimulation();
float GetClothStepTime();
// The scene when one exists (no creation), for the step and tests.
PxClothScene* PeekClothScene();

// The module's interface object, for tests of an interface not published.
ICloth& GetClothModuleObject();

// Module registration and its initialize and cleanup callbacks.
void RegisterModule_Cloth();
void CreateClothModuleInterface();
void DestroyClothModuleInterface();

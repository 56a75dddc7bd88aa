#pragma once
// The physics module's IRaycast object: made and published at the physics class initialisation,
// withdrawn and freed at its clean-up.
class IRaycast;

void CreateRaycastInterface();
void DestroyRaycastInterface();
// The object of the interface's operations, for tests of an interface not published.
IRaycast& GetPhysicsRaycastObject();

#pragma once
// The meshes library's classes and the hooks it installs below itself (the vertex format presets'
// fill, the mesh upload for the device layer). AddClassListRegistrar(&RegisterMeshClasses) before
// RegisterAllClasses.
void RegisterMeshClasses();
// The hooks alone, for tests that bring up no class registry.
void InstallMeshHooks();

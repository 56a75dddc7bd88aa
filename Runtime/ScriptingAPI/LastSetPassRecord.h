#pragma once
// The pass a script last made current through the material's SetPass, with the instance id of
// its shader. The shader asset forgets the pass when that shader's runtime form is destroyed, so
// no one reads a freed pass through the record. Main thread only.
#include "Runtime/Objects/BaseObject.h"

class ShaderPass;

struct LastSetPassRecord
{
    ShaderPass* pass = nullptr;
    InstanceID shader = 0;
    // The vertex channels that pass reads, which Graphics.DrawMeshNow binds.
    uint32_t channels = 0;
};
LastSetPassRecord& GetLastSetPassRecord();

// Clears the pass when the record belongs to the shader; the shader asset's hook.
void ClearLastSetPassRecordIfShader(InstanceID shader);
// Installs the hook into the shader asset.
void InstallLastSetPassRecordHook();

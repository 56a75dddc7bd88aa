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
    // False before the first SetPass and after a failed one: there is no device pass then.
    bool applied = false;
};
LastSetPassRecord& GetLastSetPassRecord();

// What a SetPass of a material with that shader left: channels is null when it failed, which
// keeps the shader but no device pass.
void RecordSetPass(InstanceID shader, const uint32_t* channels);
// The channels of the device pass last applied while its shader still exists, else null.
const uint32_t* GetLastSetPassChannels();

// Clears the pass when the record belongs to the shader; the shader asset's hook.
void ClearLastSetPassRecordIfShader(InstanceID shader);
// Installs the hook into the shader asset.
void InstallLastSetPassRecordHook();

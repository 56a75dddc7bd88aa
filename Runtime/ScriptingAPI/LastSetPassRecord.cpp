/*
 * Holds the single last-pass record and the hook that clears it.
 */
#include "Runtime/ScriptingAPI/LastSetPassRecord.h"

#include "Runtime/Shaders/Shader.h"

LastSetPassRecord& GetLastSetPassRecord()
{
    static LastSetPassRecord s_Record;
    return s_Record;
}

void ClearLastSetPassRecordIfShader(InstanceID shader)
{
    LastSetPassRecord& record = GetLastSetPassRecord();
    // Records of other shaders stay; shader and channels keep their values.
    if (record.shader == shader)
        record.pass = nullptr;
}

void InstallLastSetPassRecordHook()
{
    GetShaderAssetHooks().clearLastSetPassIfShader = &ClearLastSetPassRecordIfShader;
}

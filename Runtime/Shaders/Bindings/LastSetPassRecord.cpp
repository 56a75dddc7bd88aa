/*
 * Keeps one record, shared by all callers, of the last pass set, and answers which vertex channels
 * it reads as long as its shader exists. The hook has to be installed for a destroyed shader to
 * clear its pass.
 */
#include "Runtime/Shaders/Bindings/LastSetPassRecord.h"

#include "Runtime/Shaders/Shader.h"

LastSetPassRecord& GetLastSetPassRecord()
{
    static LastSetPassRecord s_Record;
    return s_Record;
}

void ClearLastSetPassRecordIfShader(InstanceID shader)
{
    LastSetPassRecord& record = GetLastSetPassRecord();
    if (record.shader == shader)
    {
        record.pass = nullptr;
        record.applied = false;
    }
}

void RecordSetPass(InstanceID shader, const uint32_t* channels)
{
    LastSetPassRecord& record = GetLastSetPassRecord();
    record.shader = shader;
    record.channels = channels != nullptr ? *channels : 0;
    record.applied = channels != nullptr;
}

const uint32_t* GetLastSetPassChannels()
{
    LastSetPassRecord& record = GetLastSetPassRecord();
    // Looking the id up again detects a destroyed shader without touching freed memory.
    if (!record.applied || record.shader == 0 || Object::IDToPointer(record.shader) == nullptr)
        return nullptr;
    return &record.channels;
}

void InstallLastSetPassRecordHook()
{
    GetShaderAssetHooks().clearLastSetPassIfShader = &ClearLastSetPassRecordIfShader;
}

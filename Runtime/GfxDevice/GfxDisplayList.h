#pragma once
// GfxDisplayList: a recorded run of device commands (render states, textures, programs and
// their parameter buffers) that is played again with the values of another property sheet.
// The patch records name the recorded bytes that each playback rewrites; the worker (or, on an
// unthreaded client, the calling thread) plays the bytes as a command stream. Every playback
// rewrites the bytes, so one thread plays a list at a time.
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/Core/Utilities/SharedObject.h"
#include "Runtime/GfxDevice/GpuProgramParams.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class GfxDevice;
class ShaderPropertySheet;

// Bytes per patched element of each kind, as the parameter writer lays them out.
inline constexpr size_t kGfxPatchElementBytes[kPatchKindCount] = {4, 16, 64, 12, 8};

class GfxDisplayList : public SharedObject
{
public:
    GfxDisplayList(const void* bytes, size_t size, const GpuProgramPatchList& patches, bool stagesChanged,
                   const bool stageActive[kShaderTypeCount], int stencilRefBits);
    ~GfxDisplayList() override;

    // Plays the list on the calling thread's current device (a device client) with the values
    // of sheet (null: every patched value is zero).
    virtual void Call(const ShaderPropertySheet* sheet);

    uint8_t* GetData() { return m_Data.data(); }
    size_t GetSize() const { return m_Data.size(); }
    const GpuProgramPatchList& GetPatches() const { return m_Patches; }
    bool GetStagesChanged() const { return m_StagesChanged; }
    const bool* GetStageActive() const { return m_StageActive; }
    int GetStencilRefBits() const { return m_StencilRefBits; }
    // Takes over one reference on each list this one calls (released with this list).
    void AdoptCalledLists(const std::vector<GfxDisplayList*>& lists) { m_CalledLists = lists; }
    // Takes over one reference on each sheet its SetShaderPrograms commands name: every playback
    // uses them and none releases them.
    void AdoptHeldSheets(const std::vector<ShaderPropertySheet*>& sheets) { m_HeldSheets = sheets; }

    // The bytes all patches of kind take, in record order.
    size_t PatchValueBytes(int kind) const;
    // Writes the values of kind's patches one after another into destination
    // (PatchValueBytes(kind) bytes), from sheet or from device's built-in tables.
    void FillPatchValues(int kind, const ShaderPropertySheet* sheet, const GfxDevice& device,
                         uint8_t* destination) const;
    // Copies values laid out as FillPatchValues writes them to each patch's place in the bytes.
    void ApplyPatchValues(int kind, const uint8_t* values);

private:
    dynamic_array<uint8_t> m_Data;
    GpuProgramPatchList m_Patches;
    bool m_StagesChanged = false;
    bool m_StageActive[kShaderTypeCount] = {};
    int m_StencilRefBits = 0;
    std::vector<GfxDisplayList*> m_CalledLists;
    std::vector<ShaderPropertySheet*> m_HeldSheets;
};

// A name id with one of its two top bits set (and not -1) names a built-in parameter.
constexpr bool IsBuiltinPatchName(int32_t nameId)
{
    return nameId != -1 && (uint32_t(nameId) & 0xC0000000u) != 0;
}
constexpr int BuiltinPatchIndex(int32_t nameId)
{
    return int(uint32_t(nameId) & 0x3FFFFFFFu);
}

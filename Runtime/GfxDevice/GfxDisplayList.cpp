/*
 * Holds a private copy of one captured command run and rewrites the patched values inside it for
 * each playback. PatchValueBytes gives the size of one kind's values, FillPatchValues packs them
 * from a property sheet or the device's built-in tables, and ApplyPatchValues spreads them over
 * the recorded bytes. Filling and applying walk the same records in the same order, so the packed
 * block carries no offsets of its own. Call only passes the list and the sheet on to the current
 * device client.
 */
#include "Runtime/GfxDevice/GfxDisplayList.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <algorithm>
#include <cstring>

namespace
{
// Indexed by patch kind, so its order has to match the kind constants and kGfxPatchElementBytes.
constexpr int kKindSheetType[kPatchKindCount] = {kShaderPropertyFloat, kShaderPropertyVector,
                                                  kShaderPropertyMatrix, kShaderPropertyTexture,
                                                  kShaderPropertyBuffer};

// The sheet's property of the patch's kind: by index when the index holds a property of that
// kind and name (a sheet of another layout falls back to the name), else by name; -1 when absent.
int FindPatchedProperty(const ShaderPropertySheet& sheet, int type, const GpuProgramParamPatch& patch)
{
    const int index = patch.sheetIndex;
    // The range test comes first, so an index captured from a larger sheet is never used to read a
    // name from a smaller one.
    if (index >= sheet.GetRangeBegin(type) && index < sheet.GetRangeEnd(type) && sheet.GetNameId(index) == patch.nameId)
        return index;
    return LookupGpuProgramProperty(sheet, type, patch.nameId).index;
}

// Writes exactly count times the element size at destination, whichever source the value comes
// from.
void FillValue(int kind, const GpuProgramParamPatch& patch, const ShaderPropertySheet* sheet, const GfxDevice& device,
               uint8_t* destination)
{
    const size_t elementBytes = kGfxPatchElementBytes[kind];
    const size_t bytes = size_t(patch.count) * elementBytes;
    // Clearing first lets every early exit below leave zeros instead of stale bytes.
    std::memset(destination, 0, bytes);
    // Name id 0x40000003 gives index 3; the kind, not the top bits, picks the table. A built-in
    // record of the buffer kind matches no branch and stays zero.
    if (IsBuiltinPatchName(patch.nameId))
    {
        const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
        const int first = BuiltinPatchIndex(patch.nameId);
        for (int i = 0; i < patch.count; ++i)
        {
            uint8_t* element = destination + size_t(i) * elementBytes;
            if (kind == kPatchFloat || kind == kPatchVector)
            {
                // A float takes the first component of its built-in vector.
                const int at = kind == kPatchFloat ? first : first + i;
                // Vector arrays take consecutive built-ins and stop at the table's end; a float
                // record fills only its first element.
                if (at >= kShaderVecCount || (kind == kPatchFloat && i > 0))
                    break;
                std::memcpy(element, &builtins.GetVectorParam(BuiltinShaderVectorParam(at)), elementBytes);
            }
            else if (kind == kPatchMatrix)
            {
                if (first + i >= kShaderMatCount)
                    break;
                std::memcpy(element, &builtins.GetMatrixParam(BuiltinShaderMatrixParam(first + i)), elementBytes);
            }
            else if (kind == kPatchTexture)
            {
                if (first >= kShaderTexCount || i > 0)
                    break;
                GfxTextureParam binding;
                binding.texture = TextureID(builtins.GetTextureParam(BuiltinShaderTextureParam(first)).textureID);
                // The low half is the texture unit and the high half the sampler unit: 0x00020005
                // gives units 5 and 2.
                binding.textureUnit = int16_t(patch.unitWord & 0xFFFFu);
                binding.samplerUnit = int16_t(patch.unitWord >> 16);
                std::memcpy(element, &binding, sizeof(binding));
            }
        }
        return;
    }
    if (sheet == nullptr)
        return;
    // Tested before the lookup, which would otherwise find a texture by name that the capture did
    // not bind.
    if (kind == kPatchTexture && patch.sheetIndex < 0)
        return; // no per-draw texture was bound at capture: the binding stays empty
    const int found = FindPatchedProperty(*sheet, kKindSheetType[kind], patch);
    if (found < 0)
        return;
    if (kind == kPatchTexture)
    {
        GfxTextureParam binding;
        uint32_t id = 0;
        std::memcpy(&id, sheet->GetValueData(found), sizeof(id));
        binding.texture = TextureID(id);
        binding.textureUnit = int16_t(patch.unitWord & 0xFFFFu);
        binding.samplerUnit = int16_t(patch.unitWord >> 16);
        std::memcpy(destination, &binding, sizeof(binding));
        return;
    }
    if (kind == kPatchBuffer)
    {
        const uint64_t handle = sheet->GetComputeBuffer(found);
        std::memcpy(destination, &handle, sizeof(handle));
        return;
    }
    // A size below one still counts as one element. With 4 vectors recorded and 2 in the sheet, 32
    // of the 64 bytes are copied and the rest stay zero; a longer array is cut so it cannot run
    // into the next value.
    const int available = std::max(ShaderPropertySheet::GetArraySize(sheet->GetDescriptor(found)), 1);
    const int count = std::min<int>(available, patch.count);
    std::memcpy(destination, sheet->GetValueData(found), size_t(count) * elementBytes);
}
} // namespace

// Copies the bytes, records and stage flags, so the caller's buffers can be reused afterwards.
// Empty sources skip memcpy, since their pointer may be null.
GfxDisplayList::GfxDisplayList(const void* bytes, size_t size, const GpuProgramPatchList& patches,
                               bool stagesChanged, const bool stageActive[kShaderTypeCount], int stencilRefBits)
    : SharedObject(kMemGfxDevice), m_Data(kMemGfxDevice), m_StagesChanged(stagesChanged),
      m_StencilRefBits(stencilRefBits)
{
    m_Data.resize_uninitialized(size);
    if (size != 0)
        std::memcpy(m_Data.data(), bytes, size);
    for (int kind = 0; kind < kPatchKindCount; ++kind)
    {
        const dynamic_array<GpuProgramParamPatch>& source = patches.patches[kind];
        m_Patches.patches[kind].resize_uninitialized(source.size());
        if (!source.empty())
            std::memcpy(m_Patches.patches[kind].data(), source.data(), source.size() * sizeof(GpuProgramParamPatch));
    }
    std::copy(std::begin(patches.elementTotals), std::end(patches.elementTotals), std::begin(m_Patches.elementTotals));
    std::copy(stageActive, stageActive + kShaderTypeCount, m_StageActive);
}

// Gives back the one reference adopted on each called list and held sheet, which the recorded
// commands need for as long as the list can play.
GfxDisplayList::~GfxDisplayList()
{
    for (GfxDisplayList* called : m_CalledLists)
        called->Release();
    for (ShaderPropertySheet* sheet : m_HeldSheets)
        sheet->Release();
}

// Two vector records with counts 1 and 4 take 5 * 16 = 80 bytes.
size_t GfxDisplayList::PatchValueBytes(int kind) const
{
    size_t elements = 0;
    for (const GpuProgramParamPatch& patch : m_Patches.patches[kind])
        elements += patch.count;
    return elements * kGfxPatchElementBytes[kind];
}

void GfxDisplayList::FillPatchValues(int kind, const ShaderPropertySheet* sheet, const GfxDevice& device,
                                     uint8_t* destination) const
{
    for (const GpuProgramParamPatch& patch : m_Patches.patches[kind])
    {
        FillValue(kind, patch, sheet, device, destination);
        destination += size_t(patch.count) * kGfxPatchElementBytes[kind];
    }
}

void GfxDisplayList::ApplyPatchValues(int kind, const uint8_t* values)
{
    for (const GpuProgramParamPatch& patch : m_Patches.patches[kind])
    {
        // In a list of 104 bytes, a 64-byte record at offset 36 fits, as 68 bytes remain.
        // Comparing the offset first keeps the unsigned subtraction from wrapping.
        const size_t bytes = size_t(patch.count) * kGfxPatchElementBytes[kind];
        // The offsets come from this list's own capture; a record past the bytes is never written.
        if (patch.offset <= m_Data.size() && m_Data.size() - patch.offset >= bytes)
            std::memcpy(m_Data.data() + patch.offset, values, bytes);
        // Advances even when a record was skipped, so the later ones still read their own values.
        values += bytes;
    }
}

void GfxDisplayList::Call(const ShaderPropertySheet* sheet)
{
    // The cast also gives null when there is no current device, so that case logs the same error
    // and plays nothing.
    auto* client = dynamic_cast<GfxDeviceClient*>(GetCurrentGfxDevice());
    if (client == nullptr)
    {
        ErrorString("A display list can only be played on a device client");
        return;
    }
    client->PlayDisplayList(*this, sheet);
}

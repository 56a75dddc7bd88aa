#pragma once
// The stored fields of a Shader object in order: its name, the parsed form, the program blob
// container, the shader dependencies and the baked flag. The Shader class's six transfers call
// TransferShaderRecord with its members.
//
// Reading decompresses the executing platform's slice into the program blob and drops the
// compressed container. Writing stores the five container arrays empty (the compressed data is
// never kept) and the baked flag as true. A released parsed form (null) is read into a
// throw-away tree and written as an empty one. The remap transfer visits the dependencies only.
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderProgramBlob.h"

#include <type_traits>

// The container's arrays under their stored names, compressedBlob followed by its Align.
template <typename TransferFunction>
void TransferShaderProgramContainer(TransferFunction& transfer, ShaderProgramContainer& container)
{
    transfer.Transfer(container.platforms, "platforms");
    transfer.Transfer(container.offsets, "offsets");
    transfer.Transfer(container.compressedLengths, "compressedLengths");
    transfer.Transfer(container.decompressedLengths, "decompressedLengths");
    transfer.Transfer(container.compressedBlob, "compressedBlob", kMetaFlagAlignBytes);
}

template <typename TransferFunction, typename ShaderPPtrArray>
void TransferShaderRecord(TransferFunction& transfer, core::string& name, SerializedShader* parsedForm,
                          dynamic_array<uint8_t>& programBlob, ShaderPPtrArray& dependencies, bool& isBaked)
{
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(dependencies, "m_Dependencies");
        (void)name;
        (void)parsedForm;
        (void)programBlob;
        (void)isBaked;
    }
    else
    {
        transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
        SerializedShader released;
        transfer.Transfer(parsedForm != nullptr ? *parsedForm : released, "m_ParsedForm");

        ShaderProgramContainer container;
        TransferShaderProgramContainer(transfer, container);
        if constexpr (TransferFunction::IsReading())
            DecompressProgramBlob(container, programBlob);

        transfer.Transfer(dependencies, "m_Dependencies");
        if constexpr (TransferFunction::IsWriting())
        {
            bool baked = true;
            transfer.Transfer(baked, "m_ShaderIsBaked", kMetaFlagAlignBytes);
        }
        else
            transfer.Transfer(isBaked, "m_ShaderIsBaked", kMetaFlagAlignBytes);
    }
}

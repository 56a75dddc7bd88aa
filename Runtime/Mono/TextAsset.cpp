#include "Runtime/Objects/Scripting/TextAsset.h"

#include "Runtime/Mono/ScriptingFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/RemapTransfer.h"

namespace
{
// Marks a string whose bytes need not be text.
constexpr uint32_t kMetaFlagAnyBytes = 0x4000000;

// The runtime's own answer: its string maker gives null for text it cannot take.
bool RuntimeTakesAsString(const core::string& text)
{
    ScriptingFunctionTable& runtime = GetScriptingFunctionTable();
    return runtime.mono_string_new_wrapper == nullptr || runtime.mono_string_new_wrapper(text.c_str()) != nullptr;
}
} // namespace

bool TextAsset::SetScript(const core::string& text, bool keepBytes)
{
    m_Script = text;
    if (keepBytes || GetMonoManager() == nullptr || !IsScriptingRuntimeLoaded() || RuntimeTakesAsString(text))
        return true;
    core::string ascii;
    for (char c : text)
        if (static_cast<unsigned char>(c) < 127)
            ascii += c;
    m_Script = ascii;
    return true;
}

template <typename TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_Script, "m_Script", kMetaFlagAnyBytes | kMetaFlagHideInEditor | kMetaFlagAlignBytes);
        transfer.Transfer(m_PathName, "m_PathName", kMetaFlagHideInEditor | kMetaFlagAlignBytes);
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(TextAsset, "TextAsset")

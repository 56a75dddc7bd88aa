#pragma once
// A shader program source kept as a text asset, so that files holding one still load. Nothing in
// the player makes one or stores its two added texts: its transfers are the text asset's, and the
// texts stay empty for a loaded object. Main thread only.
#include "Runtime/Objects/Scripting/TextAsset.h"

class CGProgram : public TextAsset
{
public:
    CGProgram(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~CGProgram() override = default;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // The second added text, where a plain text asset answers an empty one.
    core::string GetScriptClassName() const override { return m_SecondText; }

    static TypeRecord s_TypeRecord;

private:
    core::string m_FirstText;
    core::string m_SecondText;
};

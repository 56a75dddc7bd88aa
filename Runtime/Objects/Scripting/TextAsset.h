#pragma once
// An asset holding a text, or any bytes, loaded from the game's data: "m_Script" is the content,
// "m_PathName" where it came from. Main thread only.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Objects/NamedObject.h"

class TextAsset : public NamedObject
{
public:
    TextAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // SetScript without keeping the bytes.
    virtual void SetScriptText(const core::string& text) { SetScript(text, false); }
    // Stores the text. Unless the bytes are kept, a text the runtime does not take as a string
    // (while the MonoManager exists) keeps only its bytes below 127. Always true.
    virtual bool SetScript(const core::string& text, bool keepBytes);
    // Empty for a text asset; a script's class name.
    virtual core::string GetScriptClassName() const { return core::string(); }

    const core::string& GetScript() const { return m_Script; }
    const core::string& GetPathName() const { return m_PathName; }
    void SetPathName(const core::string& path) { m_PathName = path; }

    // "m_Script" (which may hold any bytes), then "m_PathName", each aligned.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    core::string m_PathName;
    core::string m_Script;
};

#pragma once
// The asset that stands for one script class: what the object model needs of it until the
// scripting host exists — the managed class it was made from, its check code, whether it is an
// editor script, and its execution order. The host (or a test double) sets them. Main thread
// only.
#include "Runtime/Mono/ScriptingClass.h"
#include "Runtime/Objects/NamedObject.h"

// Answers of the host's script check.
enum ScriptCheckCode : int32_t
{
    kScriptUsable = 0,
    kScriptNotCompiled = -1, // also: no script record
    kScriptFileNameMismatch = -3,
    kScriptAbstract = -4,
    kScriptInterface = -5,
    kScriptGeneric = -6,
    // Any other code: the class does not derive from MonoBehaviour.
};

class MonoScript : public NamedObject
{
public:
    MonoScript(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    void Reset() override
    {
        m_ScriptingClass = nullptr;
        m_CheckCode = kScriptNotCompiled;
        m_IsEditorScript = false;
        m_ExecutionOrder = 0;
    }

    // Set from the class: its name, and a usable check code.
    void InitializeFromClass(ScriptingClassPtr klass)
    {
        m_ScriptingClass = klass;
        m_CheckCode = klass != nullptr ? kScriptUsable : kScriptNotCompiled;
        SetName(ScriptingClassGetName(klass));
    }

    ScriptingClassPtr GetScriptingClass() const { return m_ScriptingClass; }
    int32_t GetScriptCheckCode() const { return m_CheckCode; }
    void SetScriptCheckCode(int32_t code) { m_CheckCode = code; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetEditorScript(bool editor) { m_IsEditorScript = editor; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }

    static TypeRecord s_TypeRecord;

private:
    ScriptingClassPtr m_ScriptingClass = nullptr;
    int32_t m_CheckCode = kScriptNotCompiled;
    bool m_IsEditorScript = false;
    int32_t m_ExecutionOrder = 0;
};

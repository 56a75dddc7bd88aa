#pragma once
// The asset that names one script class (class name, namespace, assembly) and holds a counted
// reference to the class's shared record (MonoScriptCache.h), through which behaviours find their
// message methods. Its record is rebuilt when it is loaded and when it is made from a class at
// run time. Main thread only.
//
// The lower libraries include this header without linking the scripting host: they use the
// inline queries below and test objects against MonoScript's type record, which the object model
// stores and the scripting host registers.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Objects/Scripting/MonoScriptCache.h"
#include "Runtime/Objects/Scripting/ScriptingClass.h"
#include "Runtime/Objects/Scripting/TextAsset.h"

// What the object model tells of a script when it adds one as a component: the record's script
// type, or the codes below.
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

class MonoScript : public TextAsset
{
public:
    MonoScript(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}
    ~MonoScript() override;

    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Rebuilds the record unless the mode has bit 2.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void PostLoadThreaded() override;
    // Releases the record.
    void CleanupOnMainThread() override;
    bool GetVirtualFlag() const override { return true; }
    core::string GetScriptClassName() const override { return m_ClassName; }

    // Sets the text, the names and the editor flag, clears the properties hash and enters the
    // script in the MonoManager's "m_Scripts".
    void Init(const core::string& scriptText, const core::string& className, const core::string& classNamespace,
              const core::string& assemblyName, bool isEditorScript);
    // Init with the class's name, namespace and image name.
    void InitFromClass(ScriptingClassHandle klass);
    // A new script made at run time for a class, with its record built; null for no class.
    static MonoScript* CreateFromClass(ScriptingClassHandle klass);
    // Resolves the class in the loaded assemblies and takes its record (a record saying why
    // when the class is missing or cannot be a script).
    void Rebuild();
    // Takes over one reference of the record (null for none), releasing the one held before.
    void SetScriptCache(MonoScriptCache* cache);
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    ScriptingClassHandle GetScriptClass() const { return m_ScriptCache != nullptr ? m_ScriptCache->klass : nullptr; }
    // The record's script type; -1 without a record.
    int32_t GetScriptType() const
    {
        return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotInitialized;
    }
    // "Namespace.Class", or the class name alone without a namespace.
    core::string GetScriptFullClassName() const
    {
        return m_Namespace.empty() ? m_ClassName : m_Namespace + "." + m_ClassName;
    }

    // The object model's names for the same queries.
    ScriptingClassPtr GetScriptingClass() const { return GetScriptClass(); }
    int32_t GetScriptCheckCode() const { return GetScriptType(); }

    const core::string& GetClassName() const { return m_ClassName; }
    const core::string& GetNamespace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    void SetEditorScript(bool editor) { m_IsEditorScript = editor; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }

    // Version 4: the named object's fields (not the text's), "m_ExecutionOrder",
    // "m_PropertiesHash", the three names, "m_IsEditorScript".
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    DECLARE_OBJECT_VIRTUAL_TRANSFERS();

    static TypeRecord s_TypeRecord;

private:
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
    bool m_IsEditorScript = false;
};

/*
 * Ties a script asset to the shared record of its managed class: the stored assembly, namespace
 * and class name are looked up through the MonoManager, and the MonoScriptCache that results is
 * held by one counted reference. Init or Transfer fills in the names; AwakeFromLoad or
 * PostLoadThreaded then calls Rebuild, which resolves them. Cleanup and destruction give the
 * reference back through SetScriptCache. Without a manager the names stay, but nothing is
 * resolved. Transfer fixes the stored layout and also reads the version 1 form of the assembly
 * name.
 */
#include "Runtime/Objects/Scripting/MonoScript.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/Scripting/MonoManager.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"

namespace
{
constexpr int kMonoScriptVersion = 4;
// Stored, but not for editing.
constexpr uint32_t kMetaFlagNotEditable = 0x10;

// The assembly identifier of the oldest data names an assembly by its role.
void ConvertAssemblyIdentifier(core::string& assembly, core::string& classNamespace)
{
    if (assembly == "Nimbo Engine Special")
    {
        assembly = "NimboEngine.dll";
        classNamespace = "NimboEngine";
    }
    else if (assembly == "Nimbo Editor Special")
    {
        assembly = "NimboEditor.dll";
        classNamespace = "NimboEditor";
    }
    else
        assembly = "Assembly - " + assembly + ".dll";
}
} // namespace

MonoScript::~MonoScript()
{
    // After CleanupOnMainThread the pointer is already null, so the reference is not given back
    // twice.
    SetScriptCache(nullptr);
}

void MonoScript::AwakeFromLoad(AwakeFromLoadMode mode)
{
    TextAsset::AwakeFromLoad(mode);
    if ((mode & 2) == 0)
        Rebuild();
}

void MonoScript::PostLoadThreaded()
{
    Rebuild();
}

void MonoScript::CleanupOnMainThread()
{
    SetScriptCache(nullptr);
    TextAsset::CleanupOnMainThread();
}

void MonoScript::Init(const core::string& scriptText, const core::string& className,
                      const core::string& classNamespace, const core::string& assemblyName, bool isEditorScript)
{
    SetScriptText(scriptText);
    m_ClassName = className;
    m_Namespace = classNamespace;
    m_AssemblyName = assemblyName;
    m_IsEditorScript = isEditorScript;
    m_PropertiesHash = Hash128();
    // Registration comes last, so the manager receives the script with its names already set. Init
    // does not touch m_ScriptCache; the class is looked up in Rebuild.
    if (MonoManager* manager = GetMonoManager())
        manager->RegisterScript(*this);
}

void MonoScript::InitFromClass(ScriptingClassHandle klass)
{
    Init(core::string(), ScriptingClassGetName(klass), ScriptingClassGetNamespace(klass),
         klass != nullptr ? ScriptingClassGetImageName(klass) : "", false);
}

MonoScript* MonoScript::CreateFromClass(ScriptingClassHandle klass)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(TypeOf<MonoScript>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->InitFromClass(klass);
    script->AwakeFromLoad(kDidLoadFromCode);
    return script;
}

void MonoScript::Rebuild()
{
    MonoManager* manager = GetMonoManager();
    if (manager == nullptr)
        return;
    ScriptingClassHandle klass =
        manager->GetScriptingClassFromAssembly(m_AssemblyName.c_str(), m_Namespace.c_str(), GetScriptClassName().c_str());
    SetScriptCache(nullptr);
    // A null class still gets a record, one classified as a missing class, so m_ScriptCache is set
    // whenever there is a manager.
    MonoScriptCache* cache = GetOrCreateMonoScriptCache(klass, this, m_ExecutionOrder);
    cache->Retain();
    // GetOrCreate hands out a record without the caller's reference; Retain took it.
    m_ScriptCache = cache;
}

void MonoScript::SetScriptCache(MonoScriptCache* cache)
{
    // Takes over a reference the caller already holds and adds none. The member is changed before
    // the old record is released, so it never points at a record that Release has deleted.
    MonoScriptCache* previous = m_ScriptCache;
    m_ScriptCache = cache;
    if (previous != nullptr)
        previous->Release();
}

template <typename TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kMonoScriptVersion);
    // The text and its path are not stored for a script.
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
        return;
    else
    {
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", kMetaFlagNotEditable);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", kMetaFlagNotEditable);
        transfer.Transfer(m_ClassName, "m_ClassName", kMetaFlagNotEditable | kMetaFlagAlignBytes);
        transfer.Transfer(m_Namespace, "m_Namespace", kMetaFlagNotEditable | kMetaFlagAlignBytes);
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", kMetaFlagNotEditable | kMetaFlagAlignBytes);
        transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaFlagHideInEditor);
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Runs after the current fields were read, so the identifier replaces whatever they
            // left in m_AssemblyName. "Scripts" becomes "Assembly - Scripts.dll" and keeps the
            // stored namespace; the two special identifiers replace the namespace as well.
            if (transfer.IsFileVersionAtMost(1))
            {
                transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier", kMetaFlagAlignBytes);
                ConvertAssemblyIdentifier(m_AssemblyName, m_Namespace);
            }
        }
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(MonoScript, "MonoScript")

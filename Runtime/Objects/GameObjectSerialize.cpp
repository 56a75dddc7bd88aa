// The stored forms of GameObject and Component and the repair pass a game object gets after
// loading.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/RemapTransfer.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/SwappedStreamReadTransfer.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <type_traits>

#include <unordered_map>

namespace
{
// Stored files at version 4 or below take the old pair layout, and those at 3 or below also get
// the active-flag rule, so raising this number needs a matching version test in the reading
// branch.
constexpr int kGameObjectVersion = 5;
// Hide flags of a component dropped because another game object owns it.
constexpr uint32_t kOrphanedComponentHideFlags = 61;

// The id comes from GetInstanceIDSafe, so the context object is recorded by id and not by pointer.
void LogErrorWithContext(const core::string& message, const Object* context)
{
    // The file and line recorded are those of this helper, the same for each caller; messages are
    // told apart by text and context id.
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, GetInstanceIDSafe(context), 0, 0);
}

// Returns an empty string, not null, for an index outside the table, an empty slot or a nameless
// record, because callers pass the result to a %s format.
const char* ClassNameOfTypeIndex(uint32_t typeIndex)
{
    const RuntimeTypeArray& table = GetRuntimeTypeTable();
    if (typeIndex >= table.count || typeIndex >= static_cast<uint32_t>(kRuntimeTypeTableCapacity))
        return "";
    const TypeRecord* record = table.types[typeIndex];
    return record != nullptr && record->className != nullptr ? record->className : "";
}

// Asks the component's virtual type record, so the index is that of its actual class; null gives
// 0, the same value a null pair holds.
uint32_t TypeIndexOf(const Component* component)
{
    return component != nullptr ? component->GetTypeRecord()->runtimeTypeIndex : 0;
}

} // namespace

template <typename TransferFunction>
void ComponentPair::Transfer(TransferFunction& transfer)
{
    // Works on a local pointer, so a pass that doesn't resolve pointers leaves the pair as it was.
    PPtr<Component> pointer(component);
    transfer.Transfer(pointer, "component");
    // The type index isn't stored and has to be derived again whenever the pointer changes;
    // otherwise type queries, which look only at the index, would answer for the previous
    // component.
    if (TransferResolvesPointers(transfer))
    {
        component = ResolveTransferredPointer(pointer);
        typeIndex = TypeIndexOf(component);
    }
}

// ---------------------------------------------------------------------------------------------
// Component

template <typename TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    // Under this flag a read consumes nothing here and the component keeps the owner it has.
    if (transfer.GetFlags() & kSkipOwnerReferences)
        return;
    PPtr<GameObject> owner(m_GameObject);
    transfer.Transfer(owner, "m_GameObject", kOwnerReferenceMetaFlags);
    if (TransferResolvesPointers(transfer))
        m_GameObject = ResolveTransferredPointer(owner);
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(Component, "Component")

// ---------------------------------------------------------------------------------------------
// GameObject

template <typename TransferFunction>
void GameObject::Transfer(TransferFunction& transfer)
{
    // The calls below also fix the byte order of the stream formats, so moving one changes the
    // layout of stored data.
    transfer.SetVersion(kGameObjectVersion);
    if (!(transfer.GetFlags() & kSkipOwnerReferences))
    {
        // Decided at compile time because TransferOldComponents accepts only SafeReadTransfer; the
        // other classes use the current layout.
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            if (transfer.IsFileVersionAtMost(4))
                TransferOldComponents(transfer);
            else
                transfer.Transfer(m_Component, "m_Component", kOwnerReferenceMetaFlags);
        }
        else
            transfer.Transfer(m_Component, "m_Component", kOwnerReferenceMetaFlags);
    }

    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        transfer.TransferUInt32(m_Layer, "m_Layer");
    else
        transfer.Transfer(m_Layer, "m_Layer");

    // The name passes through a temporary string; only a reading pass copies it back into m_Name,
    // under this object's memory label.
    core::string name(m_Name.c_str());
    transfer.Transfer(name, "m_Name", kMetaFlagAlignBytes);
    if constexpr (TransferFunction::IsReading())
        m_Name.assign(name.c_str(), GetMemoryLabel());

    transfer.Transfer(m_Tag, "m_Tag");
    transfer.Transfer(m_IsActive, "m_IsActive");

    // Has to follow the read of m_IsActive, which would overwrite the forced value. A persistent
    // version 3 object stored with 0 ends up active; a version 4 one, or one that isn't
    // persistent, stays inactive.
    if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        // Assets of the oldest data were stored inactive while meaning active.
        if (transfer.IsFileVersionAtMost(3) && IsPersistent())
            m_IsActive = true;
}

void GameObject::TransferOldComponents(SafeReadTransfer& transfer)
{
    // An absent field is left without EndTransfer and the current list is kept.
    if (transfer.BeginTransfer("m_Component", "vector", nullptr, false) == SafeReadTransfer::kFieldAbsent)
        return;
    int32_t count = 0;
    if (transfer.BeginArrayTransfer("Array", "Array", count))
    {
        // Cleared only once the array has been entered, since the loop appends.
        m_Component.clear();
        for (int32_t i = 0; i < count; ++i)
        {
            // Leaving the loop here still runs the two closing calls below, which keeps the
            // reader's stacks balanced.
            if (transfer.BeginTransfer("data", "pair", nullptr, false) == SafeReadTransfer::kFieldAbsent)
                break;
            int32_t oldClassID = 0;
            // Read and then ignored: the type index comes from the class of the resolved
            // component.
            transfer.TransferNamed4Bytes(oldClassID, "first", "int");
            PPtr<Component> second;
            transfer.Transfer(second, "second");
            transfer.EndTransfer();
            // Null pointers are dropped here, while the current layout keeps them as entries with
            // type index 0.
            if (Component* component = second)
                m_Component.push_back({TypeIndexOf(component), component});
        }
        transfer.EndArrayTransfer();
    }
    transfer.EndTransfer();
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(GameObject, "GameObject")

void GameObject::CheckConsistency()
{
    // A null component stands for id 0, so two null entries are duplicates too. One pass that
    // keeps each first entry: a loaded list may be long, and pairwise search is quadratic.
    {
        // Maps each instance id to the slot its first entry has in the compacted list.
        std::unordered_map<InstanceID, size_t> first;
        size_t kept = 0;
        for (size_t i = 0; i < m_Component.size(); ++i)
        {
            // For entries A, B, A, C the second A finds slot 0 and is skipped, C moves to slot 2,
            // and the list shrinks to 3.
            const auto [at, isFirst] = first.emplace(GetInstanceIDSafe(m_Component[i].component), kept);
            if (!isFirst)
            {
                LogErrorWithContext(
                    Format("Object %s (named '%s') has multiple entries of the same %s component. "
                           "Removing it!",
                           GetClassName(), m_Name.c_str(),
                           ClassNameOfTypeIndex(m_Component[at->second].typeIndex)),
                    this);
                continue;
            }
            // The write position never passes the read position, so no unread entry is
            // overwritten.
            m_Component[kept++] = m_Component[i];
        }
        m_Component.resize_uninitialized(kept);
    }

    for (size_t i = 0; i < m_Component.size();)
    {
        const Component* component = m_Component[i].component;
        if (component != nullptr && InstanceIDExists(component->GetInstanceID()))
        {
            ++i;
            continue;
        }
        LogErrorWithContext("Component could not be loaded when loading game object. Cleaning up!", this);
        // The next entry moves into slot i, so i isn't advanced.
        m_Component.erase(m_Component.begin() + i);
    }

    // Has to come before the transform check at the end, since type queries trust these cached
    // indices and loaded ones may be stale.
    for (ComponentPair& pair : m_Component)
        pair.typeIndex = TypeIndexOf(pair.component);

    // Three outcomes: an entry owned by this object stays, one without an owner is adopted, and
    // one owned by another game object leaves this list but keeps its owner.
    for (size_t i = 0; i < m_Component.size();)
    {
        Component* component = m_Component[i].component;
        GameObject* owner = component != nullptr ? component->GetGameObjectPtr() : nullptr;
        if (component != nullptr && owner == this)
        {
            ++i;
            continue;
        }
        if (component != nullptr && owner == nullptr)
        {
            LogErrorWithContext(Format("Component (%s) has a broken GameObject reference. Fixing!",
                                       component->GetClassName()),
                                this);
            component->SetGameObjectInternal(this);
            ++i;
            continue;
        }
        LogErrorWithContext(Format("Failed to load component (%s)! Removing it!",
                                   component != nullptr ? component->GetClassName()
                                                        : ClassNameOfTypeIndex(m_Component[i].typeIndex)),
                            this);
        if (component != nullptr)
            component->SetHideFlags(kOrphanedComponentHideFlags);
        m_Component.erase(m_Component.begin() + i);
    }

    // Runs last, on a list already repaired. A count of 0 is not logged; a count of 2 is, with the
    // text depending on persistence.
    int found = 0;
    if (!EnsureSingleTransform(false, false, &found) && found > 1)
        LogErrorWithContext(
            IsPersistent()
                ? "Prefab has multiple Transform components! Removing them automatically would not be "
                  "safe."
                : "GameObject has multiple Transform components! Merged into single one.",
            this);
}

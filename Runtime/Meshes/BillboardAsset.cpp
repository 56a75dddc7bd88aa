/*
 * Keeps a billboard's size, shape and image rectangles in a shared block and tells the linked
 * users when the size changes or the asset goes away. Writers pass through MakeUniqueData first,
 * so a block that someone else holds is left as it was. Loading fills the block in Transfer and
 * reports the change later, in AwakeFromLoad. The two free functions at the end work from a block
 * alone, so drawing code can call them without the asset.
 */
#include "Runtime/Meshes/BillboardAsset.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Objects/ClassRegistration.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/BuiltinShaderPropertyNames.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cmath>
#include <numbers>
#include <type_traits>

TypeRecord BillboardAsset::s_TypeRecord;

namespace
{
// The built-in table is asked first; the name is looked up only when the table has no valid handle
// for the property.
FastPropertyName BillboardProperty(BuiltinShaderProperty property, const char* name)
{
    FastPropertyName handle = GetBuiltinShaderProperty(property);
    if (!handle.IsValid())
        handle.Init(name);
    return handle;
}
} // namespace

// The base is built from the label, not copied from the other block, so the copy starts a
// reference count of its own.
BillboardAssetData::BillboardAssetData(const BillboardAssetData& other)
    : SharedObject(other.GetMemoryLabel()), width(other.width), height(other.height), bottom(other.bottom),
      imageTexCoords(other.GetMemoryLabel()), vertices(other.GetMemoryLabel()), indices(other.GetMemoryLabel())
{
    imageTexCoords.assign(other.imageTexCoords.begin(), other.imageTexCoords.end());
    vertices.assign(other.vertices.begin(), other.vertices.end());
    indices.assign(other.indices.begin(), other.indices.end());
}

BillboardAsset::BillboardAsset(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    // An empty list is a head that points at itself, which is the end test of each loop over
    // m_Users.
    m_Users.InitializeAsListHead();
    m_Data = NIMBO_NEW(BillboardAssetData, label, label);
    BillboardAsset::Reset();
}

BillboardAsset::~BillboardAsset()
{
    // Does nothing if CleanupOnMainThread has already emptied the list.
    ForgetUsers();
    if (m_Data != nullptr)
        m_Data->Release();
    m_Data = nullptr;
}

// With a count of 1 the asset is the only holder and writes in place. With a render node holding
// the block too, the count is 2: the asset moves to a copy and the node keeps the old block with
// count 1. A reference taken from GetData before this call may therefore show the old values.
BillboardAssetData& BillboardAsset::MakeUniqueData()
{
    if (m_Data->GetRefCount() == 1)
        return *m_Data;
    BillboardAssetData* copy = NIMBO_NEW(BillboardAssetData, m_Data->GetMemoryLabel(), *m_Data);
    m_Data->Release();
    m_Data = copy;
    return *copy;
}

void BillboardAsset::Reset()
{
    NamedObject::Reset();
    BillboardAssetData& data = MakeUniqueData();
    data.width = data.height = data.bottom = 0.0f;
    data.imageTexCoords.clear_dealloc();
    data.vertices.clear_dealloc();
    data.indices.clear_dealloc();
}

template <typename TransferFunction>
void BillboardAsset::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.SetVersion(kStoredVersion);
    // Remapping concerns object references only, and the block holds none, so it is neither
    // visited nor copied.
    if constexpr (std::is_same_v<TransferFunction, RemapTransfer>)
    {
        transfer.Transfer(m_Material, "material");
    }
    else
    {
        // Only reading changes the block; writing uses it as it is and saves the copy.
        BillboardAssetData& data =
            TransferFunction::IsReading() ? MakeUniqueData() : *m_Data;
        transfer.Transfer(data.width, "width");
        transfer.Transfer(data.bottom, "bottom");
        transfer.Transfer(data.height, "height");
        transfer.Transfer(data.imageTexCoords, "imageTexCoords");
        if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
        {
            // Version 1 kept a rotation flag per image; a rotated image is now told by negative z and w.
            if (transfer.IsFileVersion(1))
            {
                dynamic_array<bool> rotated(kMemTempAlloc);
                transfer.Transfer(rotated, "rotated");
                // The two arrays come from the file separately and may differ in length: 3 flags
                // for 2 images flip 2 at most. A flagged (0.5, 0, 0.25, 0.25) becomes (0.5, 0,
                // -0.25, -0.25).
                const size_t count = std::min(rotated.size(), data.imageTexCoords.size());
                for (size_t i = 0; i < count; ++i)
                    if (rotated[i])
                    {
                        data.imageTexCoords[i].z = -data.imageTexCoords[i].z;
                        data.imageTexCoords[i].w = -data.imageTexCoords[i].w;
                    }
            }
        }
        transfer.Transfer(data.vertices, "vertices");
        // Indices take 2 bytes each, so an odd count needs padding before the material: 3 indices
        // are 6 bytes, padded to 8.
        transfer.Transfer(data.indices, "indices", kMetaFlagAlignBytes);
        transfer.Transfer(m_Material, "material");
    }
}

IMPLEMENT_OBJECT_VIRTUAL_TRANSFERS(BillboardAsset, "BillboardAsset")

void BillboardAsset::AwakeFromLoad(AwakeFromLoadMode mode)
{
    NamedObject::AwakeFromLoad(mode);
    // Transfer writes the fields directly, without the setters, so the users hear of the new size
    // here.
    NotifyUsersChanged();
}

void BillboardAsset::CleanupOnMainThread()
{
    ForgetUsers();
    NamedObject::CleanupOnMainThread();
}

void BillboardAsset::ForgetUsers()
{
    // Takes the first node afresh each round, because unlinking ends that node's place in the
    // list. The node is out before its owner is called.
    while (m_Users.GetNext() != &m_Users)
    {
        auto* node = static_cast<BillboardUserNode*>(m_Users.GetNext());
        node->Unlink();
        if (node->owner != nullptr)
            node->owner->OnAssetDestroyed();
    }
}

void BillboardAsset::NotifyUsersChanged()
{
    // The next node is read after the callback returns, so OnAssetChanged must not unlink the node
    // it was called through.
    for (IntrusiveListNode* node = m_Users.GetNext(); node != &m_Users; node = node->GetNext())
        if (BillboardAssetListener* owner = static_cast<BillboardUserNode*>(node)->owner)
            owner->OnAssetChanged();
}

void BillboardAsset::AddUser(BillboardUserNode& node)
{
    // Unlinking first lets a node move over from another asset's list and keeps a repeated call
    // from linking it twice. The node goes to the front; in an empty list GetNext is the head
    // itself.
    node.Unlink();
    node.InsertBefore(*m_Users.GetNext());
}

int BillboardAsset::GetUserCount() const
{
    int count = 0;
    for (const IntrusiveListNode* node = m_Users.GetNext(); node != &m_Users; node = node->GetNext())
        ++count;
    return count;
}

void BillboardAsset::SetWidth(float value)
{
    // Tested before MakeUniqueData, so setting an equal value copies no shared block.
    if (m_Data->width == value)
        return;
    MakeUniqueData().width = value;
    NotifyUsersChanged();
}

void BillboardAsset::SetHeight(float value)
{
    if (m_Data->height == value)
        return;
    MakeUniqueData().height = value;
    NotifyUsersChanged();
}

void BillboardAsset::SetBottom(float value)
{
    if (m_Data->bottom == value)
        return;
    MakeUniqueData().bottom = value;
    NotifyUsersChanged();
}

void BillboardAsset::SetImageTexCoords(const Vector4f* values, size_t count)
{
    BillboardAssetData& data = MakeUniqueData();
    data.imageTexCoords.assign(values, values + count);
}

void BillboardAsset::SetVertices(const Vector2f* values, size_t count)
{
    BillboardAssetData& data = MakeUniqueData();
    data.vertices.assign(values, values + count);
}

void BillboardAsset::SetIndices(const uint16_t* values, size_t count)
{
    BillboardAssetData& data = MakeUniqueData();
    data.indices.assign(values, values + count);
}

AABB BillboardAsset::GetBounds() const
{
    return GetBillboardBounds(*m_Data);
}

AABB GetBillboardBounds(const BillboardAssetData& data)
{
    // The depth uses the width because the shape turns about the vertical axis. Width 4, height 6
    // and bottom -1 give centre y 2 and extents (2, 3, 2), so y runs from -1 to 5.
    return AABB(Vector3f(0.0f, data.bottom + data.height * 0.5f, 0.0f),
                Vector3f(data.width * 0.5f, data.height * 0.5f, data.width * 0.5f));
}

void SetBillboardMaterialProperties(const BillboardAssetData& data, ShaderPropertySheet& sheet)
{
    const int n = int(data.imageTexCoords.size());
    // Counts the n image vectors plus the info and size vectors.
    sheet.Reserve(n + 2);
    const float count = float(n);
    // n / 2π, written as the reciprocal of the angle one image covers; zero images give zero.
    const float perRadian = n > 0 ? 1.0f / (2.0f * std::numbers::pi_v<float> / count) : 0.0f;
    sheet.SetVector(BillboardProperty(kShaderPropBillboards_BillboardInfo, "nimbo_BillboardInfo"),
                    Vector4f(count, perRadian, 0.0f, 0.0f));
    sheet.SetVector(BillboardProperty(kShaderPropBillboards_BillboardSize, "nimbo_BillboardSize"),
                    Vector4f(data.width, data.height, data.bottom, 0.0f));
    sheet.SetArrayProperty(
        BillboardProperty(kShaderPropBillboards_BillboardImageTexCoords, "nimbo_BillboardImageTexCoords"),
        kShaderPropertyVector, data.imageTexCoords.data(), sizeof(Vector4f), size_t(n));
}


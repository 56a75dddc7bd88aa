#pragma once
// The engine records behind the managed GUIStyle and RectOffset: a style's name, its eight
// states, four offsets, font and text settings. Plain values; copying copies the name. The
// stored order is not the memory order (font size and style precede alignment). Under the JSON
// transfers a state's background and the font are written as {"instanceID": id}; everywhere
// else they are persistent pointers stored under their target's class name ("PPtr<Texture2D>",
// "PPtr<Font>"), whose classes need not be registered in this build. The tolerant reader takes
// the record-typed fields (states, offsets, font, content offset) from a stored node of any type
// name, through its children by name.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Json/JsonEngineForms.h"
#include "Runtime/Serialization/SafeReadTransfer.h"
#include "Runtime/Serialization/TransferNamedPPtr.h"
#include "Runtime/Serialization/TypeTreeTransfer.h"

#include <cstdint>
#include <type_traits>

class JsonReadTransfer;
class JsonWriteTransfer;

// The four-float records mark their own type-tree nodes with it.
inline constexpr uint32_t kMetaFlagFloatRecord = 0x200000;

namespace GUIStyleDetail
{
template <typename TransferFunction>
inline constexpr bool kIsJson =
    std::is_same_v<TransferFunction, JsonReadTransfer> || std::is_same_v<TransferFunction, JsonWriteTransfer>;

template <typename TransferFunction>
void TransferReference(TransferFunction& transfer, PPtr<Object>& pointer, const char* name, const char* typeName)
{
    if constexpr (kIsJson<TransferFunction>)
    {
        JsonForms::InstanceReference reference{pointer.GetInstanceID()};
        transfer.Transfer(reference, name);
        pointer.SetInstanceID(reference.instanceID);
    }
    else
        TransferNamedPPtr(transfer, pointer, name, typeName);
}

// A four-float record: its node carries the record flag in the type tree, and the tolerant
// reader reads it through its children by name whatever the stored type name.
template <typename TransferFunction, typename T>
void TransferFloatRecord(TransferFunction& transfer, T& record, const char* name, bool lenient)
{
    if constexpr (std::is_same_v<TransferFunction, TypeTreeTransfer>)
        transfer.Transfer(record, name, kMetaFlagFloatRecord);
    else if constexpr (std::is_same_v<TransferFunction, SafeReadTransfer>)
    {
        if (!lenient)
        {
            transfer.Transfer(record, name);
            return;
        }
        using Names = SerializeTraits::Record32Names<T>;
        SafeReadTransfer::ConversionFunction conversion = nullptr;
        const int result = transfer.BeginTransfer(name, Names::kType, &conversion, true);
        if (result == SafeReadTransfer::kFieldAbsent)
            return;
        float* values = reinterpret_cast<float*>(&record);
        if (result > 0)
            for (int i = 0; i < SerializeTraits::k32BitFieldCount<T>; ++i)
                transfer.Transfer(values[i], Names::kFields[i]);
        transfer.EndTransfer();
    }
    else
        transfer.Transfer(record, name);
}
} // namespace GUIStyleDetail

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static constexpr bool kAllowTypeMismatch = true;
    static constexpr const char* GetTypeString() { return "RectOffset"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }

    bool operator==(const RectOffset&) const = default;
};

struct GUIStyleState
{
    PPtr<Object> background; // a Texture2D
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};

    static constexpr bool kAllowTypeMismatch = true;
    static constexpr const char* GetTypeString() { return "GUIStyleState"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        GUIStyleDetail::TransferReference(transfer, background, "m_Background", "PPtr<Texture2D>");
        GUIStyleDetail::TransferFloatRecord(transfer, textColor, "m_TextColor", false);
    }
};

class GUIStyle
{
public:
    core::string m_Name;
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
    GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    PPtr<Object> m_Font; // a Font
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    // Never transferred; the immediate-mode GUI's own.
    float m_ClipOffsetX = 0.0f;
    float m_ClipOffsetY = 0.0f;
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.Align();
        transfer.Transfer(m_Normal, "m_Normal");
        transfer.Transfer(m_Hover, "m_Hover");
        transfer.Transfer(m_Active, "m_Active");
        transfer.Transfer(m_Focused, "m_Focused");
        transfer.Transfer(m_OnNormal, "m_OnNormal");
        transfer.Transfer(m_OnHover, "m_OnHover");
        transfer.Transfer(m_OnActive, "m_OnActive");
        transfer.Transfer(m_OnFocused, "m_OnFocused");
        transfer.Transfer(m_Border, "m_Border");
        transfer.Transfer(m_Margin, "m_Margin");
        transfer.Transfer(m_Padding, "m_Padding");
        transfer.Transfer(m_Overflow, "m_Overflow");
        GUIStyleDetail::TransferReference(transfer, m_Font, "m_Font", "PPtr<Font>");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        GUIStyleDetail::TransferFloatRecord(transfer, m_ContentOffset, "m_ContentOffset", true);
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        transfer.Align();
    }
};

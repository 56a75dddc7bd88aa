/*
 * Holds the data of a GUI style and describes how it is stored. Each record has one Transfer
 * template for both directions: it passes its fields by reference under fixed names, so a reading
 * transfer fills them and a writing one takes them. GUIStyle hands its nested states and offsets
 * over as named records, and they list their own fields in turn. Object references take a detour
 * through TransferReference, which picks their stored form at compile time from the transfer's
 * type.
 */
#pragma once
// The engine records behind the managed GUIStyle and RectOffset: a style's name, its eight
// states, four offsets, font and text settings. Plain values; copying copies the name. Under
// the JSON transfers a state's background and the font are written as {"instanceID": id};
// everywhere else they are persistent pointers.
#include "Runtime/Core/Containers/String.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/Json/JsonEngineForms.h"

#include <cstdint>

class JsonReadTransfer;
class JsonWriteTransfer;

namespace GUIStyleDetail
{
// Matches the two JSON transfer types exactly, so the forward declarations above are enough here.
// A new JSON transfer class would get the pointer form until it is added to this test.
template <typename TransferFunction>
inline constexpr bool kIsJson =
    std::is_same_v<TransferFunction, JsonReadTransfer> || std::is_same_v<TransferFunction, JsonWriteTransfer>;

template <typename TransferFunction, typename P>
void TransferReference(TransferFunction& transfer, P& pointer, const char* name)
{
    // The choice must be made at compile time: the discarded branch is not instantiated, so a
    // transfer type needs to support only the form it uses.
    if constexpr (kIsJson<TransferFunction>)
    {
        // The id is copied out before the transfer and put back after it, so one path serves both
        // directions. A write stores the current id and sets the same one again; a read replaces
        // it with the id it found.
        JsonForms::InstanceReference reference{pointer.GetInstanceID()};
        transfer.Transfer(reference, name);
        pointer.SetInstanceID(reference.instanceID);
    }
    else
        transfer.Transfer(pointer, name);
}
} // namespace GUIStyleDetail

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static constexpr const char* GetTypeString() { return "RectOffset"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

struct GUIStyleState
{
    PPtr<Object> background; // a texture
    // Opaque black, so a style drawn on a dark background needs its colour set.
    ColorRGBAf textColor{0.0f, 0.0f, 0.0f, 1.0f};

    static constexpr const char* GetTypeString() { return "GUIStyleState"; }
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Must go through the helper, as a direct Transfer would give JSON the pointer form.
        GUIStyleDetail::TransferReference(transfer, background, "m_Background");
        transfer.Transfer(textColor, "m_TextColor");
    }
};

class GUIStyle
{
public:
    core::string m_Name;
    GUIStyleState m_Normal, m_Hover, m_Active, m_Focused;
    GUIStyleState m_OnNormal, m_OnHover, m_OnActive, m_OnFocused;
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    PPtr<Object> m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset{0.0f, 0.0f};
    // Never transferred.
    float m_ClipOffsetX = 0.0f;
    float m_ClipOffsetY = 0.0f;
    // Stored again from here on; only the two clip offsets above stay out of Transfer, and a load
    // leaves them as they were.
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

    static constexpr const char* GetTypeString() { return "GUIStyle"; }
    // The stored order differs from the memory order: font size and style precede alignment.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        // The name can have any length, so the stream is aligned again before the fixed-size
        // fields.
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
        GUIStyleDetail::TransferReference(transfer, m_Font, "m_Font");
        transfer.Transfer(m_FontSize, "m_FontSize");
        transfer.Transfer(m_FontStyle, "m_FontStyle");
        transfer.Transfer(m_Alignment, "m_Alignment");
        transfer.Transfer(m_WordWrap, "m_WordWrap");
        transfer.Transfer(m_RichText, "m_RichText");
        // Two bools precede 32-bit values here, hence the alignment.
        transfer.Align();
        transfer.Transfer(m_TextClipping, "m_TextClipping");
        transfer.Transfer(m_ImagePosition, "m_ImagePosition");
        transfer.Transfer(m_ContentOffset, "m_ContentOffset");
        transfer.Transfer(m_FixedWidth, "m_FixedWidth");
        transfer.Transfer(m_FixedHeight, "m_FixedHeight");
        transfer.Transfer(m_StretchWidth, "m_StretchWidth");
        transfer.Transfer(m_StretchHeight, "m_StretchHeight");
        // The record ends in two bools as well; aligning lets whatever follows a style start on a
        // boundary.
        transfer.Align();
    }
};

/*
 * Two nested records each name their fields in one templated Transfer, so a single list serves
 * reading, writing and the seeds rendered from the same types. ReadAllForms parses the text, lets
 * the reader fill the caller's record, and then hands that record to a writer. The names passed to
 * Transfer are the JSON keys, so renaming one changes what is read and what is written together.
 * All lasting state sits in the record the caller passes in.
 */
#pragma once
// What the JSON fuzz target reads its input into: one field of every engine form, a container
// of each form that has one, the scalars under each meta flag, and a nested record.
#include "Runtime/Mono/GUIStyle.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

#include <vector>

namespace jsonfuzz
{
// The seed writer assigns this struct from a braced list by position, so it has to stay an
// aggregate, and a field added or moved here shifts the values there.
struct Scalars
{
    bool b = false;
    int8_t i8 = 0;
    uint8_t u8 = 0;
    uint8_t flag = 0;
    int16_t i16 = 0;
    uint16_t u16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int64_t i64 = 0;
    uint64_t u64 = 0;
    int64_t hex = 0;
    float f = 0;
    double d = 0;
    core::string s;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(b, "b");
        transfer.Transfer(i8, "i8");
        transfer.Transfer(u8, "u8");
        // The same C++ type as u8, but passed with a meta flag, so one type is taken through both
        // treatments.
        transfer.Transfer(flag, "flag", kJsonMetaFlagBoolAsByte);
        transfer.Transfer(i16, "i16");
        transfer.Transfer(u16, "u16");
        transfer.Transfer(i32, "i32");
        transfer.Transfer(u32, "u32", kJsonMetaFlagSkippable);
        transfer.Transfer(i64, "i64");
        transfer.Transfer(u64, "u64");
        transfer.Transfer(hex, "hex", kJsonMetaFlagHex64);
        transfer.Transfer(f, "f");
        transfer.Transfer(d, "d");
        transfer.Transfer(s, "s");
    }
};

// A new form needs a member and a line in Transfer; with the member alone it would be neither read
// nor written.
struct AllForms
{
    Scalars scalars;
    std::vector<Scalars> scalarList;
    dynamic_array<int32_t> ints{kMemTempAlloc};
    dynamic_array<uint64_t> hexes{kMemTempAlloc};
    std::vector<core::string> strings;
    // The braces zero a type that has no constructor of its own. That matters because the whole
    // record is written out, whatever keys the text held.
    Vector2f v2{};
    Vector3f v3{};
    Vector4f v4{};
    Quaternionf q{};
    Rectf rect{};
    ColorRGBAf color{};
    ColorRGBA32 color32{};
    Matrix4x4f matrix{};
    AABB box{};
    BitField bits;
    Keyframe key{};
    AnimationCurve curve;
    Gradient gradient;
    RectOffset offset;
    GUIStyleState state;
    GUIStyle style;
    PPtr<Object> pointer;
    dynamic_array<Vector3f> v3s{kMemTempAlloc};
    dynamic_array<Rectf> rects{kMemTempAlloc};
    dynamic_array<ColorRGBA32> colors32{kMemTempAlloc};
    dynamic_array<Matrix4x4f> matrices{kMemTempAlloc};
    dynamic_array<AABB> boxes{kMemTempAlloc};
    dynamic_array<BitField> bitFields{kMemTempAlloc};
    dynamic_array<Keyframe> keys{kMemTempAlloc};
    std::vector<AnimationCurve> curves;
    std::vector<Gradient> gradients;
    std::vector<RectOffset> offsets;
    std::vector<GUIStyle> styles;
    dynamic_array<PPtr<Object>> pointers{kMemTempAlloc};

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalars, "scalars");
        // Each element goes through Scalars::Transfer again, so the meta flags are also met inside
        // a list.
        transfer.Transfer(scalarList, "scalarList");
        transfer.Transfer(ints, "ints");
        // Here the hex flag comes with a whole array, where Scalars::hex gives it with a single
        // value.
        transfer.Transfer(hexes, "hexes", kJsonMetaFlagHex64);
        transfer.Transfer(strings, "strings");
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
        transfer.Transfer(v4, "v4");
        transfer.Transfer(q, "q");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(color, "color");
        transfer.Transfer(color32, "color32");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(box, "box");
        transfer.Transfer(bits, "bits");
        transfer.Transfer(key, "key");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(state, "state");
        transfer.Transfer(style, "style");
        transfer.Transfer(pointer, "pointer");
        transfer.Transfer(v3s, "v3s");
        transfer.Transfer(rects, "rects");
        transfer.Transfer(colors32, "colors32");
        transfer.Transfer(matrices, "matrices");
        transfer.Transfer(boxes, "boxes");
        transfer.Transfer(bitFields, "bitFields");
        transfer.Transfer(keys, "keys");
        transfer.Transfer(curves, "curves");
        transfer.Transfer(gradients, "gradients");
        transfer.Transfer(offsets, "offsets");
        transfer.Transfer(styles, "styles");
        transfer.Transfer(pointers, "pointers");
    }
};

// Parses the text as scripts' JSON is parsed and reads it into a fresh record; false when the
// text is refused. The record is written back out, so what was read also renders.
inline bool ReadAllForms(const char* text, AllForms& out, core::string& error)
{
    // A null reader means the text was refused: out has not been touched and there is nothing to
    // destroy.
    JsonReadTransfer* reader = JsonReadTransfer::Parse(text, 0, error);
    if (reader == nullptr)
        return false;
    out.Transfer(*reader);
    // Parse hands out a raw pointer, so the reader has to be given back by hand. Nothing returns
    // between the two calls, so every reader made here reaches this line.
    JsonReadTransfer::Destroy(reader);
    JsonWriteTransfer writer(kSkipOwnerReferences);
    out.Transfer(writer);
    core::string rendered;
    writer.OutputToString(rendered, true);
    // True says that the text parsed, not that its keys matched any field.
    return true;
}
} // namespace jsonfuzz

// Writes the JSON fuzz target's seeds into a folder: our writer's output for a record holding
// every engine form (defaults and filled in, compact and pretty), and one file per form.
#include "Fuzz/Common/FuzzTarget.h"
#include "Fuzz/JsonRead/JsonReadFuzzInput.h"

#include <string>

namespace
{
// The value is taken by non-const reference because Transfer is a non-const member that also
// serves readers. T needs a Transfer member of its own; other types go through Single.
template <typename T>
std::string Render(T& value, bool pretty)
{
    JsonWriteTransfer writer(kSkipOwnerReferences);
    value.Transfer(writer);
    core::string out;
    writer.OutputToString(out, pretty);
    return std::string(out.c_str(), out.size());
}

// Gives a bare form the Transfer member that Render calls, and puts its value under the key "v" of
// an enclosing object.
template <typename T>
struct Single
{
    T value{};
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "v");
    }
};

template <typename T>
void WriteForm(const std::string& folder, const std::string& name, const T& value)
{
    Single<T> single;
    // The copy lets the caller keep a const value while Render gets the mutable one it needs.
    single.value = value;
    WriteSeedFile(folder, "form-" + name, Render(single, false));
}

// The single fields are set first because most containers below are filled with copies of them;
// moving a push_back above its source would store a default instead.
void Fill(jsonfuzz::AllForms& forms)
{
    // Values follow the declaration order of Scalars. Several fit only their own width or sign:
    // 200 is past int8_t's 127, 60000 past int16_t's 32767, 4000000000 past int32_t's 2147483647,
    // and 1ull << 63 is one more than int64_t can hold. The string has a tab and quotes, which
    // JSON must escape.
    forms.scalars = {true,          -5,         200, 1,    -300,  60000,        -70000, 4000000000u,
                     -5000000000ll, 1ull << 63, 1,   0.1f, 1e300, "text\t\"q\""};
    forms.scalarList.resize(2);
    forms.ints.push_back(1);
    forms.ints.push_back(-2);
    // The top hex digit is zero, so a form that drops leading zeros would differ from one that
    // pads to 16 digits.
    forms.hexes.push_back(0x0123456789abcdefull);
    forms.strings = {"a", "", "\xC3\xA9"};
    forms.v2 = Vector2f(1, 2);
    forms.v3 = Vector3f(1, 2, 3);
    forms.v4 = Vector4f(1, 2, 3, 4);
    forms.q = Quaternionf(0, 0, 0, 1);
    forms.rect = Rectf(1, 2, 3, 4);
    forms.color = ColorRGBAf(0.5f, 0.25f, 1, 1);
    forms.color32 = ColorRGBA32(1, 2, 3, 4);
    // Every element gets a different value, so swapped rows and columns would show in the text.
    for (int i = 0; i < 16; ++i)
        forms.matrix[i] = static_cast<float>(i);
    forms.box = AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    forms.bits = BitField(32);
    forms.key = Keyframe(0.5f, 2.0f);
    forms.curve.AddKey(Keyframe(0, 0));
    forms.curve.AddKey(Keyframe(1, 1));
    forms.offset = RectOffset{1, 2, 3, 4};
    // The instance IDs are plain numbers; no object is created for them here.
    forms.state.background = PPtr<Object>::FromInstanceID(-4);
    forms.style.m_Name = "style";
    forms.style.m_Font = PPtr<Object>::FromInstanceID(-6);
    forms.pointer = PPtr<Object>::FromInstanceID(-8);
    forms.v3s.push_back(forms.v3);
    forms.rects.push_back(forms.rect);
    forms.colors32.push_back(forms.color32);
    forms.matrices.push_back(forms.matrix);
    forms.boxes.push_back(forms.box);
    forms.bitFields.push_back(forms.bits);
    forms.keys.push_back(forms.key);
    forms.curves.push_back(forms.curve);
    // Two default gradients. The single gradient field is not touched either, so its own seed
    // shows the default as well.
    forms.gradients.resize(2);
    forms.offsets.push_back(forms.offset);
    forms.styles.push_back(forms.style);
    forms.pointers.push_back(forms.pointer);
}
} // namespace

void WriteFuzzSeeds(const std::string& folder)
{
    // Untouched, this record renders its containers empty, the case that the filled one does not
    // give for them.
    jsonfuzz::AllForms defaults;
    WriteSeedFile(folder, "all-defaults", Render(defaults, false));
    jsonfuzz::AllForms filled;
    Fill(filled);
    WriteSeedFile(folder, "all-filled", Render(filled, false));
    WriteSeedFile(folder, "all-filled-pretty", Render(filled, true));
    // One small file per form, named like "form-scalars", lets the fuzzer start from a single form
    // instead of the whole record.
    WriteForm(folder, "scalars", filled.scalars);
    WriteForm(folder, "vector2", filled.v2);
    WriteForm(folder, "vector3", filled.v3);
    WriteForm(folder, "vector4", filled.v4);
    WriteForm(folder, "quaternion", filled.q);
    WriteForm(folder, "rect", filled.rect);
    WriteForm(folder, "color", filled.color);
    WriteForm(folder, "color32", filled.color32);
    WriteForm(folder, "matrix", filled.matrix);
    WriteForm(folder, "aabb", filled.box);
    WriteForm(folder, "bitfield", filled.bits);
    WriteForm(folder, "keyframe", filled.key);
    WriteForm(folder, "curve", filled.curve);
    WriteForm(folder, "gradient", filled.gradient);
    WriteForm(folder, "rectoffset", filled.offset);
    WriteForm(folder, "stylestate", filled.state);
    WriteForm(folder, "style", filled.style);
    WriteForm(folder, "pptr", filled.pointer);
}

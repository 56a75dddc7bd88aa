/*
 * Turns animation curves on a renderer into writes to its material slots, its custom shader
 * properties and its receive-shadows flag. GenerateBinding parses a curve path into a 32-bit
 * attribute, BindValue stores the target and, for the two material binders, a handler word in the
 * bound record, and the value getters and setters work from that record alone. The property binder
 * swaps the name hash for a property id when it binds, so evaluation needs no lookup by hash. The
 * binders live in file-level pointers, the first of which also tells whether registration has run.
 */
#include "Runtime/Meshes/RendererAnimationBinding.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Math/CRC32.h"
#include "Runtime/GI/RealtimeGIManager.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Objects/ModuleInterfaceSlots.h"
#include "Runtime/Shaders/Properties/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Properties/ShaderPropertySheet.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char kMaterialsPrefix[] = "m_Materials.Array.data[";
constexpr const char kMaterialPrefix[] = "material.";
constexpr const char kReceiveShadows[] = "m_ReceiveShadows";
// The low 28 bits of a property word. As an id, all ones stands for a name that was not found:
// BindValue writes that pattern and PropertyOf turns it back into -1.
constexpr uint32_t kHashMask = 0x0FFFFFFFu;
// Two component bits sit above the hash and two kind bits above those: _Color.b has kind 1 and
// component 2, so the top four bits of its word are 0110.
constexpr int kComponentShift = 28;
constexpr int kKindShift = 30;

RendererMaterialReferenceBinding* s_MaterialReferences = nullptr;
RendererMaterialPropertyBinding* s_MaterialProperties = nullptr;
RendererReceiveShadowsBinding* s_ReceiveShadows = nullptr;

// Null for a missing target and for an object that is not a Renderer, so callers test the result
// before use.
Renderer* BoundRenderer(const BoundCurve& bound)
{
    Object* target = bound.targetObject;
    return target != nullptr && target->IsDerivedFrom(*TypeOf<Renderer>()) ? static_cast<Renderer*>(target) : nullptr;
}

uint32_t KindOf(uint32_t word)
{
    return word >> kKindShift;
}
int ComponentOf(uint32_t word)
{
    // The mask drops the kind bits, which the shift leaves above the component.
    return static_cast<int>((word >> kComponentShift) & 3u);
}
FastPropertyName PropertyOf(uint32_t word)
{
    FastPropertyName name;
    const uint32_t id = word & kHashMask;
    name.index = id == kHashMask ? -1 : static_cast<int32_t>(id);
    return name;
}

// The property's current value as the renderer draws it: its custom properties first, then the
// first material in list order that has the property; 0 when none has it.
Vector4f CurrentVector(Renderer& renderer, FastPropertyName name, bool isFloat)
{
    if (const ShaderPropertySheet* sheet = renderer.GetCustomProperties())
    {
        const int index = isFloat ? sheet->FindFloat(name) : sheet->FindVector(name);
        if (index >= 0)
            return isFloat ? Vector4f(sheet->GetFloat(index), 0.0f, 0.0f, 0.0f) : sheet->GetVector(index);
    }
    for (int i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        Material* material = renderer.GetMaterial(i);
        if (material == nullptr || !material->HasProperty(name))
            continue;
        if (isFloat)
            return Vector4f(material->GetFloat(name), 0.0f, 0.0f, 0.0f);
        // Color and vector curves share this path: r, g, b and a fill x, y, z and w, so a
        // component index picks the same element whichever letters the path used.
        const ColorRGBAf color = material->GetColor(name);
        return Vector4f(color.r, color.g, color.b, color.a);
    }
    return Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

FastPropertyName EmissionColorName()
{
    // Initialized on the first call and then kept, so SetFloatValue can compare property indices
    // instead of strings.
    static FastPropertyName s_Name;
    if (!s_Name.IsValid())
        s_Name.Init("_EmissionColor");
    return s_Name;
}
} // namespace

// ---- Material references

bool RendererMaterialReferenceBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                                       GenericBinding& outBinding) const
{
    const char* path = attribute.c_str();
    const size_t prefix = sizeof(kMaterialsPrefix) - 1;
    if (!pptrCurve || std::strncmp(path, kMaterialsPrefix, prefix) != 0)
        return false;
    const char* digits = path + prefix;
    const char* close = std::strchr(digits, ']');
    // Refuses a path without the bracket, and one with nothing inside the brackets, which would
    // otherwise parse as slot 0.
    if (close == nullptr || close == digits)
        return false;
    uint32_t index = 0;
    for (const char* c = digits; c != close; ++c)
    {
        // The limit is tested before the digit is added: the largest index let through, 268435455,
        // becomes at most 2684354559 with one more digit, which still fits in 32 bits.
        if (*c < '0' || *c > '9' || index > 0x0FFFFFFFu)
            return false;
        index = index * 10 + static_cast<uint32_t>(*c - '0');
    }
    outBinding.attribute = index;
    outBinding.isPPtrCurve = true;
    return true;
}

// The slot number goes unchecked into the handler word. Its range is tested at each read and write
// instead, because the material count can change after binding.
int32_t RendererMaterialReferenceBinding::BindValue(Object& target, const GenericBinding& binding,
                                                    BoundCurve& bound) const
{
    bound.targetObject = &target;
    SetBoundCurveHandlerWord(bound, binding.attribute);
    return kMaterialClassID;
}

namespace
{
// The bound material slot, or -1 when the renderer is gone or has no such slot.
int BoundMaterialIndex(const BoundCurve& bound, Renderer*& renderer)
{
    renderer = BoundRenderer(bound);
    const uint32_t index = GetBoundCurveHandlerWord(bound);
    // Comparing as unsigned makes a slot number above the int range fail here instead of turning
    // negative in the cast below.
    if (renderer == nullptr || index >= static_cast<uint32_t>(renderer->GetMaterialCount()))
        return -1;
    return static_cast<int>(index);
}
} // namespace

InstanceID RendererMaterialReferenceBinding::GetPPtrValue(const BoundCurve& bound) const
{
    Renderer* renderer = nullptr;
    const int index = BoundMaterialIndex(bound, renderer);
    return index < 0 ? 0 : renderer->GetMaterial(index).GetInstanceID();
}

void RendererMaterialReferenceBinding::SetPPtrValue(const BoundCurve& bound, InstanceID value) const
{
    // Indices at or beyond the count are ignored: SetMaterial does not check.
    Renderer* renderer = nullptr;
    const int index = BoundMaterialIndex(bound, renderer);
    if (index >= 0)
        renderer->SetMaterial(PPtr<Material>::FromInstanceID(value), index);
}

core::string RendererMaterialReferenceBinding::CurveAttributeToSerializedPath(const GenericBinding& binding) const
{
    return core::string(kMaterialsPrefix) + std::to_string(binding.attribute).c_str() + "]";
}

// ---- Material properties

bool RendererMaterialPropertyBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                                      GenericBinding& outBinding) const
{
    const char* path = attribute.c_str();
    const size_t prefix = sizeof(kMaterialPrefix) - 1;
    if (pptrCurve || std::strncmp(path, kMaterialPrefix, prefix) != 0)
        return false;
    core::string name(path + prefix);
    uint32_t kind = kMaterialPropertyFloat;
    uint32_t component = 0;
    const char* dot = std::strchr(name.c_str(), '.');
    if (dot != nullptr)
    {
        // Exactly one letter has to follow the first dot. Testing dot[1] first keeps the read of
        // dot[2] inside the string, and keeps the terminator away from strchr, which would find it
        // in both letter lists.
        if (dot[1] == '\0' || dot[2] != '\0')
            return false;
        static constexpr char kColor[] = "rgba";
        static constexpr char kVector[] = "xyzw";
        const char* inColor = std::strchr(kColor, dot[1]);
        const char* inVector = std::strchr(kVector, dot[1]);
        if (inColor != nullptr)
        {
            kind = kMaterialPropertyColor;
            component = static_cast<uint32_t>(inColor - kColor);
        }
        else if (inVector != nullptr)
        {
            kind = kMaterialPropertyVector;
            component = static_cast<uint32_t>(inVector - kVector);
        }
        else
            return false;
        // dot points into the old name's buffer, so it must not be used after this assignment.
        name = core::string(name.c_str(), static_cast<size_t>(dot - name.c_str()));
    }
    // Catches "material." and also "material..r", where nothing stands before the component.
    if (name.empty())
        return false;
    // Registers the name, so that resolution finds it by its hash.
    FastPropertyName property;
    property.Init(name.c_str());
    outBinding.attribute = (ComputeCRC32OfString(name.c_str()) & kHashMask) | (component << kComponentShift) |
                           (kind << kKindShift);
    outBinding.isPPtrCurve = false;
    return true;
}

// Replaces the 28 hash bits by the property id and keeps the kind and component bits. An unknown
// name still binds, with all id bits set, and SetFloatValue then ignores it.
int32_t RendererMaterialPropertyBinding::BindValue(Object& target, const GenericBinding& binding,
                                                   BoundCurve& bound) const
{
    bound.targetObject = &target;
    const int32_t id = FindPropertyIdByHash(binding.attribute & kHashMask);
    const uint32_t idBits = id < 0 ? kHashMask : static_cast<uint32_t>(id) & kHashMask;
    SetBoundCurveHandlerWord(bound, (binding.attribute & ~kHashMask) | idBits);
    return kBindingValueFloat;
}

float RendererMaterialPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* renderer = BoundRenderer(bound);
    if (renderer == nullptr)
        return 0.0f;
    const uint32_t word = GetBoundCurveHandlerWord(bound);
    const bool isFloat = KindOf(word) == kMaterialPropertyFloat;
    const Vector4f value = CurrentVector(*renderer, PropertyOf(word), isFloat);
    return isFloat ? value.x : value[ComponentOf(word)];
}

// Writes into the renderer's own property sheet and leaves its materials untouched, so the
// animated value applies to this renderer alone.
void RendererMaterialPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer* renderer = BoundRenderer(bound);
    if (renderer == nullptr)
        return;
    const uint32_t word = GetBoundCurveHandlerWord(bound);
    const FastPropertyName name = PropertyOf(word);
    if (!name.IsValid())
        return;
    const bool isFloat = KindOf(word) == kMaterialPropertyFloat;
    const int component = ComponentOf(word);
    // The other components keep what the renderer draws now.
    const Vector4f current = isFloat ? Vector4f() : CurrentVector(*renderer, name, false);
    ShaderPropertySheet& sheet = renderer->GetOrCreateCustomProperties();
    if (isFloat)
        sheet.SetFloat(name, value);
    else
        sheet.SetVectorComponent(name, component, value, current);
    // Has to follow the write, so that the hash covers the new value.
    sheet.ComputeHash();

    const uint16_t realtimeLightmap = renderer->GetLightmapIndex(1);
    // Only the blue write of the emission color reaches the GI, and it passes on the whole color,
    // including a red or green written before it. The two excluded index values mean that there is
    // no realtime lightmap to update.
    if (!isFloat && component == 2 && name.index == EmissionColorName().index &&
        realtimeLightmap != kNoLightmapIndex && realtimeLightmap != kLightmapIndexDynamicReserved)
        if (RealtimeGIManager* gi = GetRealtimeGIManager())
        {
            const int index = sheet.FindVector(name);
            const Vector4f color = index >= 0 ? sheet.GetVector(index) : current;
            gi->UpdateRendererEmission(*renderer, ColorRGBAf(color.x, color.y, color.z, color.w));
        }
}

core::string RendererMaterialPropertyBinding::CurveAttributeToSerializedPath(const GenericBinding& binding) const
{
    const FastPropertyName name = PropertyOf(binding.attribute);
    core::string path = core::string(kMaterialPrefix) + (name.IsValid() ? name.GetName() : "");
    const uint32_t kind = KindOf(binding.attribute);
    if (kind == kMaterialPropertyColor || kind == kMaterialPropertyVector)
    {
        // Component 2 gives 'b' for a color and 'z' for a vector; a float path gets no letter at
        // all.
        const char letter = (kind == kMaterialPropertyColor ? "rgba" : "xyzw")[ComponentOf(binding.attribute)];
        path += '.';
        path += letter;
    }
    return path;
}

// ---- Receive shadows

bool RendererReceiveShadowsBinding::GenerateBinding(const core::string& attribute, bool pptrCurve,
                                                    GenericBinding& outBinding) const
{
    if (pptrCurve || attribute != kReceiveShadows)
        return false;
    outBinding.attribute = ComputeCRC32OfString(kReceiveShadows);
    outBinding.isPPtrCurve = false;
    return true;
}

int32_t RendererReceiveShadowsBinding::BindValue(Object& target, const GenericBinding& binding,
                                                 BoundCurve& bound) const
{
    // This binder knows a single attribute, so a binding with another hash is refused before the
    // target is stored.
    if (binding.attribute != ComputeCRC32OfString(kReceiveShadows))
        return kNotBound;
    bound.targetObject = &target;
    return kBindingValueBool;
}

float RendererReceiveShadowsBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* renderer = BoundRenderer(bound);
    return renderer != nullptr && renderer->GetReceiveShadows() ? 1.0f : 0.0f;
}

void RendererReceiveShadowsBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    // Values more than 0.001 away from zero on either side switch the flag on: 0.0005 gives off,
    // -0.002 gives on. NaN fails both comparisons and gives off.
    if (Renderer* renderer = BoundRenderer(bound))
        renderer->SetReceiveShadows(value > 0.001f || value < -0.001f);
}

// ---- Registration

void RegisterRendererAnimationBindings()
{
    // The class hook may run again on a later start-up of the same process: one set is enough.
    AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation == nullptr || s_MaterialReferences != nullptr)
        return;
    s_MaterialReferences = NIMBO_NEW(RendererMaterialReferenceBinding, kMemAnimation);
    s_MaterialProperties = NIMBO_NEW(RendererMaterialPropertyBinding, kMemAnimation);
    s_ReceiveShadows = NIMBO_NEW(RendererReceiveShadowsBinding, kMemAnimation);
    // The module receives plain pointers; the statics keep ownership until the cleanup deletes the
    // binders.
    animation->RegisterCustomBinding(25, kRendererMaterialReferenceBinding, s_MaterialReferences);
    animation->RegisterCustomBinding(25, kRendererMaterialPropertyBinding, s_MaterialProperties);
    animation->RegisterCustomBinding(25, kRendererReceiveShadowsBinding, s_ReceiveShadows);
}

// Resetting the pointers lets a later registration build a new set; a first pointer left in place
// would make it return early.
void CleanupRendererAnimationBindings()
{
    NIMBO_DELETE(s_MaterialReferences, kMemAnimation);
    NIMBO_DELETE(s_MaterialProperties, kMemAnimation);
    NIMBO_DELETE(s_ReceiveShadows, kMemAnimation);
    s_MaterialReferences = nullptr;
    s_MaterialProperties = nullptr;
    s_ReceiveShadows = nullptr;
}

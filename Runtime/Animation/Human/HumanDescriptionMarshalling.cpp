/*
 * Copies a managed HumanDescription struct into its native form by reading raw bytes at offsets
 * obtained from the scripting runtime. ConvertHumanDescription resolves all four record layouts
 * before it reads anything, so a failed lookup cannot leave a half-filled result. Arrays go
 * through ReadArray, which hands each element's address to a lambda that fills one native bone.
 * The field enums index the offsets and must stay in the order of the name tables.
 */
#include "Runtime/Animation/Human/HumanDescriptionMarshalling.h"

#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"

#include <cstring>
#include <iterator>

namespace
{
// One managed value type: its element size in an array and the offsets of the fields read.
template <size_t N>
struct ManagedRecord
{
    size_t size = 0;
    size_t offsets[N] = {};
};

// Resolves the fields in the order given, so offsets[i] belongs to fields[i]. Returns false if the
// class is missing, is not a value type or lacks a field; the record may then be partly filled and
// must not be used.
template <size_t N>
bool LookUpRecord(const char* className, const char* const (&fields)[N], ManagedRecord<N>& record)
{
    ScriptingClassHandle klass = FindScriptingClass(kEngineAssemblyName, "NimboEngine", className);
    if (klass == nullptr || !ScriptingClassIsValueType(klass))
        return false;
    // A value type's instance size and field offsets count the header of its boxed form.
    const size_t header = GetScriptingObjectLayout().headerSize;
    // The pointers read here address unboxed bytes, so the header is taken off. With a 16-byte
    // header, an instance size of 28 gives an element stride of 12, and a field reported at 24
    // lies at 8.
    record.size = size_t(ScriptingClassGetInstanceSize(klass)) - header;
    for (size_t i = 0; i < N; ++i)
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, fields[i]);
        if (field == nullptr)
            return false;
        record.offsets[i] = size_t(ScriptingFieldGetOffset(field)) - header;
    }
    return true;
}

template <typename T>
T ReadAt(const char* base, size_t offset)
{
    // Going through memcpy makes no assumption about alignment or aliasing; T must be trivially
    // copyable and as wide as the managed field.
    T value;
    std::memcpy(&value, base + offset, sizeof(T));
    return value;
}

core::string ReadString(const char* base, size_t offset)
{
    ScriptingStringPtr text = ReadAt<ScriptingStringPtr>(base, offset);
    return text != nullptr ? ScriptingStringToUTF8(text) : core::string();
}

Vector3f ReadVector3(const char* base, size_t offset)
{
    float v[3];
    std::memcpy(v, base + offset, sizeof(v));
    return Vector3f(v[0], v[1], v[2]);
}

// The array's elements, each record.size bytes.
template <typename Element, size_t N, typename Convert>
void ReadArray(ScriptingArrayPtr array, const ManagedRecord<N>& record, std::vector<Element>& out, Convert convert)
{
    out.clear();
    if (array == nullptr)
        return;
    const size_t count = ScriptingArrayLength(array);
    out.resize(count);
    for (size_t i = 0; i < count; ++i)
        convert(static_cast<const char*>(ScriptingArrayElementAddress(array, i, record.size)), out[i]);
}

// kArmTwist is 2 and opens a run of seven floats, 2 to 8, which the settings loop addresses as
// kArmTwist + i. kHasTranslationDoF is therefore 9 and kDescriptionFields 10.
enum DescriptionField { kHuman, kSkeleton, kArmTwist, kHasTranslationDoF = kArmTwist + 7, kDescriptionFields };
enum HumanBoneField { kBoneName, kHumanName, kLimit, kHumanBoneFields };
enum LimitField { kLimitMin, kLimitMax, kLimitCenter, kLimitAxisLength, kLimitUseDefaults, kLimitFields };
enum SkeletonBoneField { kSkeletonName, kSkeletonParent, kSkeletonPosition, kSkeletonRotation, kSkeletonScale, kSkeletonFields };
} // namespace

bool ConvertHumanDescription(const void* managed, HumanDescription& out)
{
    out = HumanDescription();
    static const char* const kDescriptionNames[] = {"human", "skeleton", "m_ArmTwist", "m_ForeArmTwist",
                                               "m_UpperLegTwist", "m_LegTwist", "m_ArmStretch", "m_LegStretch",
                                               "m_FeetSpacing", "m_HasTranslationDoF"};
    static const char* const kHumanBoneNames[] = {"m_BoneName", "m_HumanName", "limit"};
    static const char* const kLimitNames[] = {"m_Min", "m_Max", "m_Center", "m_AxisLength", "m_UseDefaultValues"};
    static const char* const kSkeletonBoneNames[] = {"name", "parentName", "position", "rotation", "scale"};
    // Stops the build when a name is added without its enum entry, or the reverse. Only the counts
    // are compared, so two swapped names would still compile and read each other's field.
    static_assert(std::size(kDescriptionNames) == kDescriptionFields && std::size(kHumanBoneNames) == kHumanBoneFields &&
                  std::size(kLimitNames) == kLimitFields && std::size(kSkeletonBoneNames) == kSkeletonFields);
    ManagedRecord<kDescriptionFields> description;
    ManagedRecord<kHumanBoneFields> humanBone;
    ManagedRecord<kLimitFields> limit;
    ManagedRecord<kSkeletonFields> skeletonBone;
    if (managed == nullptr || !LookUpRecord("HumanDescription", kDescriptionNames, description) ||
        !LookUpRecord("HumanBone", kHumanBoneNames, humanBone) || !LookUpRecord("HumanLimit", kLimitNames, limit) ||
        !LookUpRecord("SkeletonBone", kSkeletonBoneNames, skeletonBone))
        return false;
    const char* base = static_cast<const char*>(managed);

    ReadArray(ReadAt<ScriptingArrayPtr>(base, description.offsets[kSkeleton]), skeletonBone, out.m_Skeleton,
              [&skeletonBone](const char* element, SkeletonBone& bone) {
                  const size_t* at = skeletonBone.offsets;
                  bone.m_Name = ReadString(element, at[kSkeletonName]);
                  bone.m_ParentName = ReadString(element, at[kSkeletonParent]);
                  bone.m_Position = ReadVector3(element, at[kSkeletonPosition]);
                  float q[4];
                  std::memcpy(q, element + at[kSkeletonRotation], sizeof(q));
                  bone.m_Rotation = Quaternionf(q[0], q[1], q[2], q[3]);
                  bone.m_Scale = ReadVector3(element, at[kSkeletonScale]);
              });
    ReadArray(ReadAt<ScriptingArrayPtr>(base, description.offsets[kHuman]), humanBone, out.m_Human,
              [&humanBone, &limit](const char* element, HumanBone& bone) {
                  bone.m_BoneName = ReadString(element, humanBone.offsets[kBoneName]);
                  bone.m_HumanName = ReadString(element, humanBone.offsets[kHumanName]);
                  // The limit is a struct nested by value: its bytes lie inside the bone element,
                  // so its own offsets are added to this address and no reference is followed.
                  const char* bounds = element + humanBone.offsets[kLimit];
                  bone.m_Limit.m_Min = ReadVector3(bounds, limit.offsets[kLimitMin]);
                  bone.m_Limit.m_Max = ReadVector3(bounds, limit.offsets[kLimitMax]);
                  bone.m_Limit.m_Value = ReadVector3(bounds, limit.offsets[kLimitCenter]);
                  bone.m_Limit.m_Length = ReadAt<float>(bounds, limit.offsets[kLimitAxisLength]);
                  // The flag is read as a 32-bit integer and its sense is reversed: 1 gives
                  // m_Modified false, any other value gives true.
                  bone.m_Limit.m_Modified = ReadAt<int32_t>(bounds, limit.offsets[kLimitUseDefaults]) != 1;
              });
    // Must follow the order of kDescriptionNames from m_ArmTwist on, since entry i is read from
    // offset kArmTwist + i; i = 4 reads m_ArmStretch.
    float* settings[] = {&out.m_ArmTwist,   &out.m_ForeArmTwist, &out.m_UpperLegTwist, &out.m_LegTwist,
                         &out.m_ArmStretch, &out.m_LegStretch,   &out.m_FeetSpacing};
    for (size_t i = 0; i < std::size(settings); ++i)
        *settings[i] = ReadAt<float>(base, description.offsets[kArmTwist + i]);
    out.m_HasTranslationDoF = ReadAt<uint8_t>(base, description.offsets[kHasTranslationDoF]) != 0;
    return true;
}

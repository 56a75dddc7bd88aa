// The script calls of ParticleEmitter, ParticleAnimator and ParticleRenderer: thin calls on the component; the clamping setters store 0
// for a negative value. Particles cross as the managed 60-byte struct, converted both ways.
#include "Runtime/ParticleSystem/Bindings/LegacyParticleBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Objects/Scripting/CommonScriptingClasses.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/ParticleSystem/Legacy/LegacyParticlesModule.h"
#include "Runtime/ParticleSystem/Legacy/ParticleAnimator.h"
#include "Runtime/ParticleSystem/Legacy/ParticleEmitter.h"
#include "Runtime/ParticleSystem/Legacy/ParticleRenderer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The managed classes the calls make: built on first use, again at every scripting domain start,
// freed at every domain teardown (memory label "ScriptManager").
struct LegacyParticleScriptClasses
{
    // Either handle stays null when its lookup finds no class; ParticleClass and ColorClass turn
    // that into an exception at the call that needs it.
    ScriptingClassHandle particle = nullptr;
    ScriptingClassHandle color = nullptr;
};
// Null before the first use and again after each domain teardown. Class handles belong to the
// domain they were looked up in, so code should fetch them through ScriptClasses each time and not
// keep them across a domain change.
LegacyParticleScriptClasses* s_ScriptClasses = nullptr;

void FreeLegacyParticleScriptClasses()
{
    // The build calls this before it installs a table, so on first use there is nothing to free.
    if (s_ScriptClasses == nullptr)
        return;
    // The table was made by placement new in allocator memory, so the destructor has to be called
    // by hand before the block goes back under the same label.
    s_ScriptClasses->~LegacyParticleScriptClasses();
    NIMBO_FREE(kMemScriptManager, s_ScriptClasses);
    s_ScriptClasses = nullptr;
}

void BuildLegacyParticleScriptClasses()
{
    // When the allocation fails, s_ScriptClasses is left as it was. On first use that means null,
    // which the class getters below report to the script as an exception.
    void* memory = NIMBO_MALLOC_ALIGNED(kMemScriptManager, sizeof(LegacyParticleScriptClasses), 16);
    if (memory == nullptr)
        return;
    auto* table = new (memory) LegacyParticleScriptClasses();
    table->particle = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Particle");
    table->color = GetScriptingClass(kEngineAssemblyName, "NimboEngine", "Color");
    // The new table is filled before the old one is dropped. This also covers a domain start that
    // finds a table already built by an earlier call: the old block is freed here and does not
    // leak.
    FreeLegacyParticleScriptClasses();
    s_ScriptClasses = table;
}

const LegacyParticleScriptClasses* ScriptClasses()
{
    // Nothing is built or registered until a call first needs one of the classes, so a program
    // that never makes these arrays pays nothing.
    if (s_ScriptClasses == nullptr)
    {
        BuildLegacyParticleScriptClasses();
        // After a teardown the table is null while the callbacks are still registered. A call
        // arriving then builds the table again, and this check keeps it from registering the pair
        // a second time. Registration happens even when the build failed, so the next domain start
        // tries again.
        if (!GetScriptingDomainStartCallbacks().IsRegistered(&BuildLegacyParticleScriptClasses))
            RegisterScriptingDomainCallbacks(&BuildLegacyParticleScriptClasses, &FreeLegacyParticleScriptClasses);
    }
    return s_ScriptClasses;
}

ScriptingClassHandle ParticleClass()
{
    const LegacyParticleScriptClasses* classes = ScriptClasses();
    // Covers both a table that could not be allocated and a class that was not found. The return
    // below dereferences the table, so it relies on the raise leaving the function.
    if (classes == nullptr || classes->particle == nullptr)
        RaiseEngineException("The Particle class is not available");
    return classes->particle;
}

ScriptingClassHandle ColorClass()
{
    const LegacyParticleScriptClasses* classes = ScriptClasses();
    if (classes == nullptr || classes->color == nullptr)
        RaiseEngineException("The Color class is not available");
    return classes->color;
}

uint8_t ColorChannelByte(float value)
{
    // NaN is the one value that differs from itself. It has to be caught first, because std::clamp
    // hands NaN back unchanged and converting it to an integer is undefined. Adding 0.5 rounds to
    // nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which truncates to 255.
    const float clamped = value != value ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

namespace ParticleEmitterBindings
{
// Each use defines a getter and setter pair whose names are pasted from the property name: minSize
// gives get_minSize and set_minSize. These are the names the registration table below lists, so a
// property renamed here must be renamed there too.
#define EMITTER_FLOAT(name, Getter, Setter)                                                                   \
    float get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleEmitter>(self).Getter(); }      \
    void set_##name(ScriptingObjectPtr self, float value) { ScriptingSelf<ParticleEmitter>(self).Setter(value); }
// Booleans cross as one byte. The getter returns exactly 0 or 1, while the setter takes any
// nonzero byte as true.
#define EMITTER_BOOL(name, Getter, Setter)                                                                    \
    uint8_t get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleEmitter>(self).Getter() ? 1 : 0; } \
    void set_##name(ScriptingObjectPtr self, uint8_t value)                                                   \
    {                                                                                                        \
        ScriptingSelf<ParticleEmitter>(self).Setter(value != 0);                                             \
    }
// Vectors cross by pointer: the getter writes into the caller's storage and the setter reads from
// it. The pasted names carry the INTERNAL_ prefix, and the registration table must list them with
// it.
#define EMITTER_VECTOR(name, Getter, Setter)                                                                  \
    void INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* value)                                       \
    {                                                                                                        \
        *value = ScriptingSelf<ParticleEmitter>(self).Getter();                                              \
    }                                                                                                        \
    void INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                                 \
    {                                                                                                        \
        ScriptingSelf<ParticleEmitter>(self).Setter(*value);                                                 \
    }

// A new property needs a line here and its two names in the table below; the line alone defines
// the functions without registering them.
EMITTER_BOOL(emit, GetEmit, SetEmit)
EMITTER_BOOL(enabled, GetEnabled, SetEnabled)
EMITTER_FLOAT(minSize, GetMinSize, SetMinSize)
EMITTER_FLOAT(maxSize, GetMaxSize, SetMaxSize)
EMITTER_FLOAT(minEnergy, GetMinEnergy, SetMinEnergy)
EMITTER_FLOAT(maxEnergy, GetMaxEnergy, SetMaxEnergy)
EMITTER_FLOAT(minEmission, GetMinEmission, SetMinEmission)
EMITTER_FLOAT(maxEmission, GetMaxEmission, SetMaxEmission)
EMITTER_FLOAT(emitterVelocityScale, GetEmitterVelocityScale, SetEmitterVelocityScale)
EMITTER_VECTOR(worldVelocity, GetWorldVelocity, SetWorldVelocity)
EMITTER_VECTOR(localVelocity, GetLocalVelocity, SetLocalVelocity)
EMITTER_VECTOR(rndVelocity, GetRndVelocity, SetRndVelocity)
EMITTER_BOOL(useWorldSpace, GetUseWorldSpace, SetUseWorldSpace)
EMITTER_BOOL(rndRotation, GetRndRotation, SetRndRotation)
EMITTER_FLOAT(angularVelocity, GetAngularVelocity, SetAngularVelocity)
EMITTER_FLOAT(rndAngularVelocity, GetRndAngularVelocity, SetRndAngularVelocity)

#undef EMITTER_FLOAT
#undef EMITTER_BOOL
#undef EMITTER_VECTOR

int32_t get_particleCount(ScriptingObjectPtr self)
{
    return ScriptingSelf<ParticleEmitter>(self).GetParticleCount();
}
ScriptingArrayPtr get_particles(ScriptingObjectPtr self)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    // The count is read once and used for both the array's length and the copy, so the emitter
    // never writes more elements than the array has room for.
    const int count = emitter.GetParticleCount();
    ScriptingArrayPtr array = ScriptingArrayNew(ParticleClass(), sizeof(ScriptParticle), size_t(count));
    // An empty array has no element 0 whose address could be taken, so the copy is skipped and the
    // script gets an array of length 0, not null.
    if (count > 0)
        emitter.ReadParticles(
            static_cast<ScriptParticle*>(ScriptingArrayElementAddress(array, 0, sizeof(ScriptParticle))), 0, count);
    return array;
}
void set_particles(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    // A null array counts as empty and does not raise, unlike set_colorAnimation and set_uvTiles,
    // which raise a null reference.
    const size_t length = value != nullptr ? GetScriptingArrayLength(value) : 0;
    // The length is capped while it is still a size_t; a larger one converted straight to int
    // could come out negative.
    const int count = int(std::min<size_t>(length, size_t(INT32_MAX)));
    // The particles are handed over in place, as a pointer to the array's first element. With a
    // count of 0 there is no such element, so the emitter gets null and 0.
    const auto* source = count > 0
                             ? static_cast<const ScriptParticle*>(ScriptingArrayElementAddress(value, 0, sizeof(ScriptParticle)))
                             : nullptr;
    emitter.SetParticles(source, count);
}
void INTERNAL_CALL_ClearParticles(ScriptingObjectPtr self)
{
    ScriptingSelf<ParticleEmitter>(self).ClearParticles();
}
void Emit2(ScriptingObjectPtr self, int32_t count)
{
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    emitter.ResetEmitterPosition();
    // A negative count has to become 0 before the cast: -1 as unsigned would ask for 4294967295
    // particles.
    emitter.Emit(unsigned(std::max(count, 0)), 0.0f);
}
// position, velocity, size, energy, colour r g b a, rotation, angular velocity.
void Emit3(ScriptingObjectPtr self, const float* block)
{
    // Reads 14 floats, block[0] to block[13], and has no length to check them against, so the
    // script side must fill them all in exactly this order. The colour arrives as four floats and
    // is narrowed to bytes here; the other values pass unchanged.
    ParticleEmitter& emitter = ScriptingSelf<ParticleEmitter>(self);
    const uint8_t color[4] = {ColorChannelByte(block[8]), ColorChannelByte(block[9]), ColorChannelByte(block[10]),
                              ColorChannelByte(block[11])};
    emitter.EmitParticle(Vector3f(block[0], block[1], block[2]), Vector3f(block[3], block[4], block[5]), block[6],
                         block[7], color, block[12], block[13]);
}
void Simulate(ScriptingObjectPtr self, float deltaTime)
{
    ScriptingSelf<ParticleEmitter>(self).Update(deltaTime);
}
} // namespace ParticleEmitterBindings

// The names are functions of ParticleEmitterBindings, most of them made by the macros above, so
// searching for one such as set_minSize finds it here and not at a definition. The string is the
// full name of the script class they belong to.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    ParticleEmitter,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ParticleEmitter", ParticleEmitterBindings, get_emit, set_emit, get_minSize,
                                 set_minSize, get_maxSize, set_maxSize, get_minEnergy, set_minEnergy, get_maxEnergy,
                                 set_maxEnergy, get_minEmission, set_minEmission, get_maxEmission, set_maxEmission,
                                 get_emitterVelocityScale, set_emitterVelocityScale, INTERNAL_get_worldVelocity,
                                 INTERNAL_set_worldVelocity, INTERNAL_get_localVelocity, INTERNAL_set_localVelocity,
                                 INTERNAL_get_rndVelocity, INTERNAL_set_rndVelocity, get_useWorldSpace,
                                 set_useWorldSpace, get_rndRotation, set_rndRotation, get_angularVelocity,
                                 set_angularVelocity, get_rndAngularVelocity, set_rndAngularVelocity, get_particles,
                                 set_particles, get_particleCount, INTERNAL_CALL_ClearParticles, Emit2, Emit3,
                                 Simulate, get_enabled, set_enabled))

namespace ParticleAnimatorBindings
{
// The same shapes as the emitter's macros, with ParticleAnimator written into the bodies. Their
// names differ from the emitter's, and each set is undefined after use, so a property line cannot
// end up on the wrong component.
#define ANIMATOR_FLOAT(name, Getter, Setter)                                                                  \
    float get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleAnimator>(self).Getter(); }     \
    void set_##name(ScriptingObjectPtr self, float value) { ScriptingSelf<ParticleAnimator>(self).Setter(value); }
#define ANIMATOR_BOOL(name, Getter, Setter)                                                                   \
    uint8_t get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleAnimator>(self).Getter() ? 1 : 0; } \
    void set_##name(ScriptingObjectPtr self, uint8_t value)                                                   \
    {                                                                                                        \
        ScriptingSelf<ParticleAnimator>(self).Setter(value != 0);                                            \
    }
#define ANIMATOR_VECTOR(name, Getter, Setter)                                                                 \
    void INTERNAL_get_##name(ScriptingObjectPtr self, Vector3f* value)                                       \
    {                                                                                                        \
        *value = ScriptingSelf<ParticleAnimator>(self).Getter();                                             \
    }                                                                                                        \
    void INTERNAL_set_##name(ScriptingObjectPtr self, const Vector3f* value)                                 \
    {                                                                                                        \
        ScriptingSelf<ParticleAnimator>(self).Setter(*value);                                                \
    }

// Values go to the animator as they come; any limit on one of them is the setter's business, not
// this layer's.
ANIMATOR_BOOL(doesAnimateColor, GetDoesAnimateColor, SetDoesAnimateColor)
ANIMATOR_VECTOR(worldRotationAxis, GetWorldRotationAxis, SetWorldRotationAxis)
ANIMATOR_VECTOR(localRotationAxis, GetLocalRotationAxis, SetLocalRotationAxis)
ANIMATOR_FLOAT(sizeGrow, GetSizeGrow, SetSizeGrow)
ANIMATOR_VECTOR(rndForce, GetRndForce, SetRndForce)
ANIMATOR_VECTOR(force, GetForce, SetForce)
ANIMATOR_FLOAT(damping, GetDamping, SetDamping)
ANIMATOR_BOOL(autodestruct, GetAutodestruct, SetAutodestruct)

#undef ANIMATOR_FLOAT
#undef ANIMATOR_BOOL
#undef ANIMATOR_VECTOR

ScriptingArrayPtr get_colorAnimation(ScriptingObjectPtr self)
{
    // The animator holds a fixed set of five colours, so the array always has length 5. They are
    // copied as raw bytes, which requires ColorRGBAf to match the managed Color field for field.
    ColorRGBAf colors[5];
    ScriptingSelf<ParticleAnimator>(self).GetColorAnimation(colors);
    ScriptingArrayPtr array = ScriptingArrayNew(ColorClass(), sizeof(ColorRGBAf), 5);
    std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBAf)), colors, sizeof(colors));
    return array;
}
void set_colorAnimation(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    // The array is checked before self.
    RaiseNullReferenceIfNull(value);
    ParticleAnimator& animator = ScriptingSelf<ParticleAnimator>(self);
    // The length must be exactly 5, since the copy below takes sizeof(colors) bytes whatever the
    // array holds: four colours would make it read one element past the end, and a sixth would be
    // dropped without notice. The check protects the copy only because the raise leaves the
    // function.
    if (GetScriptingArrayLength(value) != 5)
        RaiseEngineException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    ColorRGBAf colors[5];
    std::memcpy(colors, ScriptingArrayElementAddress(value, 0, sizeof(ColorRGBAf)), sizeof(colors));
    animator.SetColorAnimation(colors);
}
} // namespace ParticleAnimatorBindings

DEFINE_SCRIPTING_INTERNAL_CALLS(
    ParticleAnimator,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ParticleAnimator", ParticleAnimatorBindings, get_doesAnimateColor,
                                 set_doesAnimateColor, INTERNAL_get_worldRotationAxis, INTERNAL_set_worldRotationAxis,
                                 INTERNAL_get_localRotationAxis, INTERNAL_set_localRotationAxis, get_sizeGrow,
                                 set_sizeGrow, INTERNAL_get_rndForce, INTERNAL_set_rndForce, INTERNAL_get_force,
                                 INTERNAL_set_force, get_damping, set_damping, get_autodestruct, set_autodestruct,
                                 get_colorAnimation, set_colorAnimation))

namespace ParticleRendererBindings
{
// The value type is a parameter here, so one macro serves both integers and floats. Nothing is
// converted or checked on the way: a particleRenderMode that matches no mode reaches SetRenderMode
// just as the script gave it.
#define RENDERER_VALUE(Type, name, Getter, Setter)                                                            \
    Type get_##name(ScriptingObjectPtr self) { return ScriptingSelf<ParticleRenderer>(self).Getter(); }      \
    void set_##name(ScriptingObjectPtr self, Type value) { ScriptingSelf<ParticleRenderer>(self).Setter(value); }

RENDERER_VALUE(int32_t, particleRenderMode, GetRenderMode, SetRenderMode)
RENDERER_VALUE(float, lengthScale, GetLengthScale, SetLengthScale)
RENDERER_VALUE(float, velocityScale, GetVelocityScale, SetVelocityScale)
RENDERER_VALUE(float, cameraVelocityScale, GetCameraVelocityScale, SetCameraVelocityScale)
RENDERER_VALUE(float, maxParticleSize, GetMaxParticleSize, SetMaxParticleSize)
RENDERER_VALUE(int32_t, uvAnimationXTile, GetXTile, SetXTile)
RENDERER_VALUE(int32_t, uvAnimationYTile, GetYTile, SetYTile)
RENDERER_VALUE(float, uvAnimationCycles, GetUVAnimationCycles, SetUVAnimationCycles)

#undef RENDERER_VALUE

ScriptingClassHandle RectClass()
{
    // Rect comes from the shared table of common classes, not from this file's own, so the build
    // and free callbacks above have no part in it. A missing table and a missing class both end in
    // the same exception.
    const CommonScriptingClasses* common = GetCommonScriptingClasses();
    if (common == nullptr || common->rect == nullptr)
        RaiseEngineException("The Rect class is not available");
    return common->rect;
}

ScriptingArrayPtr get_uvTiles(ScriptingObjectPtr self)
{
    const dynamic_array<Rectf>& tiles = ScriptingSelf<ParticleRenderer>(self).GetUVTiles();
    ScriptingArrayPtr array = ScriptingArrayNew(RectClass(), sizeof(Rectf), uint32_t(tiles.size()));
    // With no tiles there is neither a source block nor an element 0 to copy to. Otherwise the
    // tiles go over as raw bytes, so Rectf must have the layout of the managed Rect.
    if (!tiles.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(Rectf)), tiles.data(), sizeof(Rectf) * tiles.size());
    return array;
}
void set_uvTiles(ScriptingObjectPtr self, ScriptingArrayPtr value)
{
    // The array is checked before self.
    RaiseNullReferenceIfNull(value);
    ParticleRenderer& renderer = ScriptingSelf<ParticleRenderer>(self);
    // Unlike a null array, which has already raised, an empty one is accepted and reaches the
    // renderer as null with count 0. The cap keeps the conversion to int from turning a huge
    // length negative.
    const int count = int(std::min<size_t>(GetScriptingArrayLength(value), size_t(INT32_MAX)));
    renderer.SetUVTiles(count > 0 ? static_cast<const Rectf*>(ScriptingArrayElementAddress(value, 0, sizeof(Rectf)))
                                  : nullptr,
                        count);
}
} // namespace ParticleRendererBindings

// uvTiles is the one property here written out by hand; the other names come in pairs from
// RENDERER_VALUE. RectClass is a helper of the same namespace and is left out because scripts do
// not call it.
DEFINE_SCRIPTING_INTERNAL_CALLS(
    ParticleRenderer,
    SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.ParticleRenderer", ParticleRendererBindings, get_particleRenderMode,
                                 set_particleRenderMode, get_lengthScale, set_lengthScale, get_velocityScale,
                                 set_velocityScale, get_cameraVelocityScale, set_cameraVelocityScale,
                                 get_maxParticleSize, set_maxParticleSize, get_uvAnimationXTile, set_uvAnimationXTile,
                                 get_uvAnimationYTile, set_uvAnimationYTile, get_uvAnimationCycles,
                                 set_uvAnimationCycles, get_uvTiles, set_uvTiles))

void RegisterICalls_ParticlesLegacy()
{
    // One call for each of the three tables above. A table added for another component needs its
    // own line here, or its functions are never registered.
    RegisterParticleEmitterInternalCalls();
    RegisterParticleAnimatorInternalCalls();
    RegisterParticleRendererInternalCalls();
}

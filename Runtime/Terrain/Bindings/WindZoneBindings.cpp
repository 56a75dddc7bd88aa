/*
 * Connects the managed wind zone's properties to the fields of the native object. Each accessor
 * first resolves the managed self to its WindZone, then reads or writes one field directly. The
 * integer mode has handwritten accessors, the float settings get theirs from one macro, and the
 * table at the end lists them all for registration.
 */
#include "Runtime/Terrain/Bindings/WindZoneBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Terrain/WindZone.h"

namespace WindZoneBindings
{
int32_t get_mode(ScriptingObjectPtr self)
{
    return ScriptingSelf<WindZone>(self).m_Mode;
}
// Self is resolved before the comparison, so a bad self raises even when the value would not
// change.
void set_mode(ScriptingObjectPtr self, int32_t value)
{
    WindZone& zone = ScriptingSelf<WindZone>(self);
    if (zone.m_Mode != value)
        zone.m_Mode = value;
}

// The stored value widened to double against the new one: a NaN never compares equal, so it is
// always written.
#define WIND_ZONE_FLOAT(name, field)                                                                         \
    float get_##name(ScriptingObjectPtr self)                                                                \
    {                                                                                                        \
        return ScriptingSelf<WindZone>(self).field;                                                          \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, float value)                                                    \
    {                                                                                                        \
        WindZone& zone = ScriptingSelf<WindZone>(self);                                                      \
        if (static_cast<double>(zone.field) != static_cast<double>(value))                                   \
            zone.field = value;                                                                              \
    }
// Each line defines a pair, here get_radius and set_radius over m_Radius. Widening float to double
// is exact, so it never alters the comparison: 0.5 over a stored 0.5 is skipped. Zeros of either
// sign compare equal, so setting -0.0 over 0.0 keeps the stored 0.0.
WIND_ZONE_FLOAT(radius, m_Radius)
WIND_ZONE_FLOAT(windMain, m_WindMain)
WIND_ZONE_FLOAT(windTurbulence, m_WindTurbulence)
WIND_ZONE_FLOAT(windPulseMagnitude, m_WindPulseMagnitude)
WIND_ZONE_FLOAT(windPulseFrequency, m_WindPulseFrequency)
#undef WIND_ZONE_FLOAT
} // namespace WindZoneBindings

// The names here must match the functions above, including those the macro pastes together; a new
// setting needs its getter and setter added here too.
DEFINE_SCRIPTING_INTERNAL_CALLS(WindZone,
                                SCRIPTING_INTERNAL_CALLS_FOR("NimboEngine.WindZone", WindZoneBindings,
                                                             get_mode, set_mode, get_radius, set_radius,
                                                             get_windMain, set_windMain, get_windTurbulence,
                                                             set_windTurbulence, get_windPulseMagnitude,
                                                             set_windPulseMagnitude, get_windPulseFrequency,
                                                             set_windPulseFrequency))

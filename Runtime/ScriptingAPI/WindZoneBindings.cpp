#include "Runtime/ScriptingAPI/WindZoneBindings.h"

#include "Runtime/Core/Scripting/ScriptingInternalCallRegistration.h"
#include "Runtime/Objects/Scripting/ScriptingExceptions.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Terrain/WindZone.h"

namespace
{
WindZone& SelfWindZone(ScriptingObjectPtr self)
{
    WindZone* zone = ScriptingObjectToNative<WindZone>(self);
    if (zone == nullptr)
        RaiseNullReferenceException();
    return *zone;
}
} // namespace

namespace WindZoneBindings
{
int32_t get_mode(ScriptingObjectPtr self)
{
    return SelfWindZone(self).m_Mode;
}
void set_mode(ScriptingObjectPtr self, int32_t value)
{
    WindZone& zone = SelfWindZone(self);
    if (zone.m_Mode != value)
        zone.m_Mode = value;
}

// The stored value widened to double against the new one: a NaN never compares equal, so it is
// always written.
#define WIND_ZONE_FLOAT(name, field)                                                                         \
    float get_##name(ScriptingObjectPtr self)                                                                \
    {                                                                                                        \
        return SelfWindZone(self).field;                                                                     \
    }                                                                                                        \
    void set_##name(ScriptingObjectPtr self, float value)                                                    \
    {                                                                                                        \
        WindZone& zone = SelfWindZone(self);                                                                 \
        if (static_cast<double>(zone.field) != static_cast<double>(value))                                   \
            zone.field = value;                                                                              \
    }
WIND_ZONE_FLOAT(radius, m_Radius)
WIND_ZONE_FLOAT(windMain, m_WindMain)
WIND_ZONE_FLOAT(windTurbulence, m_WindTurbulence)
WIND_ZONE_FLOAT(windPulseMagnitude, m_WindPulseMagnitude)
WIND_ZONE_FLOAT(windPulseFrequency, m_WindPulseFrequency)
#undef WIND_ZONE_FLOAT
} // namespace WindZoneBindings

#define WIND_ZONE_CALLS(name)                                                                                \
    SCRIPTING_INTERNAL_CALL("NimboEngine.WindZone", WindZoneBindings, get_##name),                           \
        SCRIPTING_INTERNAL_CALL("NimboEngine.WindZone", WindZoneBindings, set_##name)

DEFINE_SCRIPTING_INTERNAL_CALLS(WindZone,
    WIND_ZONE_CALLS(mode), WIND_ZONE_CALLS(radius), WIND_ZONE_CALLS(windMain), WIND_ZONE_CALLS(windTurbulence),
    WIND_ZONE_CALLS(windPulseMagnitude), WIND_ZONE_CALLS(windPulseFrequency))

#undef WIND_ZONE_CALLS

#include "Runtime/Physics/Vehicles/WheelFrictionCurve.h"

void WheelTireForceShader(const void* shaderData, float /*tireFriction*/, float longSlip, float latSlip,
                          float /*camber*/, float /*wheelOmega*/, float wheelRadius, float /*recipWheelRadius*/,
                          float /*restTireLoad*/, float /*normalisedTireLoad*/, float tireLoad, float /*gravity*/,
                          float /*recipGravity*/, float& wheelTorque, float& tireLongForceMag, float& tireLatForceMag,
                          float& tireAlignMoment)
{
    const WheelFrictionCurves& curves = *static_cast<const WheelFrictionCurves*>(shaderData);
    // A flat axis contributes neither force nor a term of the ellipse (selects, not branches: the
    // kit calls this for every wheel of every sub-step).
    const float forwardValue = curves.forward.extremumValue;
    const float sidewaysValue = curves.sideways.extremumValue;
    const bool hasForward = forwardValue > 0.0f;
    const bool hasSideways = sidewaysValue > 0.0f;

    float l = curves.forward.Evaluate(longSlip) * (longSlip >= 0.0f ? 1.0f : -1.0f);
    float q = -curves.sideways.Evaluate(latSlip) * (latSlip >= 0.0f ? 1.0f : -1.0f);
    l = hasForward ? l : 0.0f;
    q = hasSideways ? q : 0.0f;
    // A unit extremum (the default curves') divides exactly to the force itself: the divider, the
    // loop's bottleneck, is left for the curves that need it. A flat axis's force is already zero.
    const float a = forwardValue == 1.0f || !hasForward ? l : l / forwardValue;
    const float b = sidewaysValue == 1.0f || !hasSideways ? q : q / sidewaysValue;
    const float v = a * a + b * b;
    if (v > 1.0f)
    {
        const float scale = 1.0f / std::sqrt(v);
        l *= scale;
        q *= scale;
    }

    // Both forces are kept in registers: the compiler must assume the output references alias, so
    // a torque computed from tireLongForceMag would reload it and wait for its store.
    const float longForce = curves.forward.stiffness * l * tireLoad;
    const float latForce = curves.sideways.stiffness * q * tireLoad;
    tireLongForceMag = longForce;
    tireLatForceMag = latForce;
    wheelTorque = -longForce * wheelRadius;
    tireAlignMoment = 0.0f;
}

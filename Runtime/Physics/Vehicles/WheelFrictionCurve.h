#pragma once
// A wheel's tire curve and the tire force callback the wheel colliders hand their vehicle. The
// callback reads the wheel's two curves (forward then sideways, ten floats in a row) in place
// through the wheel's tire force shader data.
#include <cmath>

// Force per unit load over slip: a rise to the extremum, an eased fall to the asymptote, then flat.
struct WheelFrictionCurve
{
    // The forward curve's defaults; the sideways curve starts from its own (WheelFrictionCurves).
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(extremumSlip, "m_ExtremumSlip");
        transfer.Transfer(extremumValue, "m_ExtremumValue");
        transfer.Transfer(asymptoteSlip, "m_AsymptoteSlip");
        transfer.Transfer(asymptoteValue, "m_AsymptoteValue");
        transfer.Transfer(stiffness, "m_Stiffness");
    }
    static const char* GetTypeString() { return "WheelFrictionCurve"; }

    // The curve's value at the slip's magnitude. A curve whose extremum slip is 0 (or less) is
    // already at its extremum at zero slip.
    float Evaluate(float slip) const
    {
        const float x = std::fabs(slip);
        if (x < extremumSlip)
        {
            const float t = x / extremumSlip;
            return extremumValue * (t + t * t - t * t * t);
        }
        if (x < asymptoteSlip)
        {
            const float t = (x - extremumSlip) / (asymptoteSlip - extremumSlip);
            return extremumValue + (asymptoteValue - extremumValue) * (3.0f * t * t - 2.0f * t * t * t);
        }
        return asymptoteValue;
    }
};

// The two curves of a wheel as the shader reads them.
struct WheelFrictionCurves
{
    WheelFrictionCurve forward{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sideways{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
};
static_assert(sizeof(WheelFrictionCurves) == 10 * sizeof(float), "the shader reads ten floats in a row");

// The kit's tire force callback: shaderData points at a WheelFrictionCurves. Longitudinal and
// lateral forces follow the curves within a friction ellipse over the two extremum values; an
// axis whose extremum value is 0 or less has no friction (force 0) and the ellipse runs over the
// other axis alone, so a flat curve never divides by zero into the body's forces.
void WheelTireForceShader(const void* shaderData, float tireFriction, float longSlip, float latSlip, float camber,
                          float wheelOmega, float wheelRadius, float recipWheelRadius, float restTireLoad,
                          float normalisedTireLoad, float tireLoad, float gravity, float recipGravity, float& wheelTorque,
                          float& tireLongForceMag, float& tireLatForceMag, float& tireAlignMoment);

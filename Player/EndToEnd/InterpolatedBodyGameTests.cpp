// A game folder written as text whose script reads an interpolated 2D body's transform in the
// frames between fixed steps (four frames a step), built with --game and run by the player's main
// routine in this process, as BreakableJointGameTests does. The script checks every frame that the
// transform lies between the body's previous and current fixed positions and keeps moving, logs
// what it saw and quits.
#include "Player/EndToEnd/InProcessGameSupport.h"

#include <string>

namespace
{
constexpr const char* kFallGame = R"({
    "productName": "Interpolated Fall",
    "scenes": ["Main"]
})";

// A ball falling freely under the default gravity, interpolated.
constexpr const char* kFallScene = R"({
    "objects": [
        {"name": "Ball", "position": [0, 10, 0], "components": [
            {"class": "Rigidbody2D", "m_Interpolate": 1}, {"class": "CircleCollider2D", "m_Radius": 0.5},
            {"class": "SmoothFallProbe"}]}
    ]
})";

constexpr const char* kFallProbeScript = R"cs(using NimboEngine;

// At 200 frames a second against 50 fixed steps, reads the body's fixed position and its
// transform every frame. Once the body has taken two steps, each frame's transform must lie
// between the positions of the last two steps and below the frame before's; after 40 such frames
// it logs what it counted and quits.
public class SmoothFallProbe : MonoBehaviour
{
    Rigidbody2D body;
    float previousStep;
    float currentStep;
    int steps;
    float lastShown = float.MaxValue;
    int frames;
    int between;
    int strictlyBetween;
    int lower;

    void Awake()
    {
        Time.captureFramerate = 200;
        body = GetComponent<Rigidbody2D>();
        currentStep = body.position.y;
        Debug.Log("Interpolation " + body.interpolation);
    }

    void Update()
    {
        float stepped = body.position.y;
        if (stepped != currentStep)
        {
            previousStep = currentStep;
            currentStep = stepped;
            ++steps;
        }
        if (steps < 2)
            return;
        float shown = transform.position.y;
        ++frames;
        // The blend is from + (to - from) * t in floats: a few ulps of slack at either end.
        if (shown <= previousStep + 1e-5f && shown >= currentStep - 1e-5f)
            ++between;
        if (shown < previousStep && shown > currentStep)
            ++strictlyBetween;
        if (shown < lastShown)
            ++lower;
        lastShown = shown;
        if (frames == 40)
        {
            Debug.Log(frames + " frames after " + steps + " fixed steps: " + between +
                      " between the last two fixed positions, " + strictlyBetween + " strictly, " + lower +
                      " lower than the frame before");
            Application.Quit();
        }
    }
}
)cs";

class InterpolatedBodyGame : public InProcessGameFixture
{
};
} // namespace

TEST_F(InterpolatedBodyGame, AScriptReadsTheTransformMovingBetweenFixedStepsAndQuitsWithZero)
{
    const std::string game = PathOf("Interpolated Fall");
    WriteGame(game, kFallGame, kFallScene, {{"SmoothFallProbe.cs", kFallProbeScript}});
    std::string log;
    ASSERT_NO_FATAL_FAILURE(BuildAndRunGame(game, log));
    // Four frames a step: the frame of a step shows the previous step's position (the blend's
    // start), the other three lie strictly between, and every frame is lower than the last.
    ExpectLinesInOrder(
        log, {"Interpolation Interpolate",
              "40 frames after 11 fixed steps: 40 between the last two fixed positions, 30 strictly, "
              "40 lower than the frame before"});
}

// Wheel colliders through the real player on a game folder written as text: a box car of mass
// 1000 on four wheel colliders of child objects stands on a floor; its script reads the wheels
// before the first step, lets the car settle, drives the rear wheels with 300 for 2 s, then
// brakes every wheel with 3000, logging the body's place and the wheels' contact each 0.5 s.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kDriverScript = R"(using NimboEngine;

// Settles for 1 s, drives the rear wheels for 2 s, then brakes all four; quits at 5 s.
public class CarDriver : MonoBehaviour
{
    public WheelCollider frontLeft;
    public WheelCollider frontRight;
    public WheelCollider rearLeft;
    public WheelCollider rearRight;
    Rigidbody body;
    float nextLog;
    bool driving;
    bool braking;
    bool quitting;

    WheelCollider[] All() { return new WheelCollider[] { frontLeft, frontRight, rearLeft, rearRight }; }

    void Awake()
    {
        Time.captureFramerate = 50;
        body = GetComponent<Rigidbody>();
    }

    void Start()
    {
        // Nothing has stepped yet: the wheels are in the air and the hit is left as it was.
        WheelHit hit = new WheelHit();
        hit.force = -1;
        bool touching = frontLeft.GetGroundHit(out hit);
        Debug.Log("before the first step hit " + touching + " force " + hit.force.ToString("F1"));
        // A script's steer angle is kept to a turn either way, and NaN steers straight.
        frontLeft.steerAngle = 400;
        Debug.Log("steer 400 reads " + frontLeft.steerAngle.ToString("F1"));
        frontLeft.steerAngle = float.NaN;
        Debug.Log("steer NaN reads " + frontLeft.steerAngle.ToString("F1"));
        frontLeft.ConfigureVehicleSubsteps(5, 0, 1);
        WheelFrictionCurve sideways = frontLeft.sidewaysFriction;
        JointSpring spring = rearLeft.suspensionSpring;
        Debug.Log("sideways " + sideways.extremumSlip.ToString("F2") + " " + sideways.asymptoteValue.ToString("F2") +
                  " spring " + spring.spring.ToString("F0") + " " + spring.targetPosition.ToString("F2"));
    }

    // How far up from full droop each wheel sits, as a share of its travel.
    string Rest()
    {
        string text = "";
        foreach (WheelCollider wheel in All())
        {
            Vector3 position;
            Quaternion rotation;
            wheel.GetWorldPose(out position, out rotation);
            float compressed = wheel.transform.TransformPoint(wheel.center).y;
            text += " " + (1 - (compressed - position.y) / wheel.suspensionDistance).ToString("F2");
        }
        return text;
    }

    void FixedUpdate()
    {
        float t = Time.fixedTime;
        if (t >= 1.0f && !driving)
        {
            driving = true;
            Debug.Log("rest" + Rest() + " sprung " + rearLeft.sprungMass.ToString("F0"));
            WheelHit hit;
            if (rearLeft.GetGroundHit(out hit))
                Debug.Log("ground " + hit.collider.name + " normal " + hit.normal.y.ToString("F2") + " force " + hit.force.ToString("F0"));
            rearLeft.motorTorque = 300;
            rearRight.motorTorque = 300;
        }
        if (t >= 3.0f && !braking)
        {
            braking = true;
            Debug.Log("driven rpm " + frontLeft.rpm.ToString("F0") + " speed " + body.velocity.z.ToString("F2"));
            foreach (WheelCollider wheel in All())
            {
                wheel.motorTorque = 0;
                wheel.brakeTorque = 3000;
            }
        }
        if (t + 0.001f >= nextLog)
        {
            nextLog += 0.5f;
            string grounded = "";
            foreach (WheelCollider wheel in All())
                grounded += " " + wheel.isGrounded;
            Debug.Log("t " + t.ToString("F2") + " y " + body.position.y.ToString("F3") + " z " + body.position.z.ToString("F3") + " grounded" + grounded);
        }
        if (t >= 5.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

// The floor's top is at 0; the wheels (radius 0.4, travel 0.3, rest at half of it) sit under the
// corners of a 2 x 1 x 4 box body.
const char* const kCarScene = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"class": "BoxCollider", "m_Size": [200, 1, 200]}]},
    {"name": "Car", "position": [0, 1.2, 0], "components": [
        {"class": "Rigidbody", "m_Mass": 1000},
        {"class": "BoxCollider", "m_Size": [2, 1, 4]},
        {"class": "CarDriver", "frontLeft": "Car/FL", "frontRight": "Car/FR", "rearLeft": "Car/RL", "rearRight": "Car/RR"}]},
    {"name": "FL", "parent": "Car", "position": [-0.9, -0.5, 1.5], "components": [{"class": "WheelCollider", "m_Radius": 0.4}]},
    {"name": "FR", "parent": "Car", "position": [0.9, -0.5, 1.5], "components": [{"class": "WheelCollider", "m_Radius": 0.4}]},
    {"name": "RL", "parent": "Car", "position": [-0.9, -0.5, -1.5], "components": [{"class": "WheelCollider", "m_Radius": 0.4,
        "m_SuspensionSpring": {"spring": 35000, "damper": 4500, "targetPosition": 0.5}, "m_SuspensionDistance": 0.3}]},
    {"name": "RR", "parent": "Car", "position": [0.9, -0.5, -1.5], "components": [{"class": "WheelCollider", "m_Radius": 0.4}]}
]})";

struct Sample
{
    double t, y, z;
    bool grounded;
};

std::vector<Sample> Samples(const std::string& log)
{
    std::vector<Sample> samples;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);)
    {
        Sample s{};
        char grounded[4][8] = {};
        if (std::sscanf(line.c_str(), "t %lf y %lf z %lf grounded %7s %7s %7s %7s", &s.t, &s.y, &s.z, grounded[0], grounded[1],
                        grounded[2], grounded[3]) != 7)
            continue;
        s.grounded = true;
        for (const char* g : grounded)
            s.grounded = s.grounded && std::string(g) == "True";
        samples.push_back(s);
    }
    return samples;
}

TEST(WheelColliderGame, ACarRestsOnItsSuspensionDrivesOnItsRearWheelsAndBrakesToAStop)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Car", "scenes": ["Main"]})");
    scratch.Write("Scripts/CarDriver.cs", kDriverScript);
    scratch.Write("Scenes/Main.json", kCarScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(120, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("requires an attached Rigidbody"), std::string::npos) << log;
    EXPECT_NE(log.find("before the first step hit False force -1.0"), std::string::npos) << log;
    EXPECT_NE(log.find("steer 400 reads 360.0"), std::string::npos) << log;
    EXPECT_NE(log.find("steer NaN reads 0.0"), std::string::npos) << log;
    EXPECT_NE(log.find("Invalid configuration of vehicle substeps."), std::string::npos) << log;
    EXPECT_NE(log.find("sideways 0.20 0.75 spring 35000 0.50"), std::string::npos) << log;
    // At rest each wheel sits at its target position, carrying a quarter of the car.
    const size_t restAt = log.find("rest ");
    ASSERT_NE(restAt, std::string::npos) << log;
    double rest[4] = {};
    int sprung = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + restAt, "rest %lf %lf %lf %lf sprung %d", &rest[0], &rest[1], &rest[2], &rest[3], &sprung), 5)
        << log;
    for (const double share : rest)
        EXPECT_NEAR(share, 0.5, 0.05) << log;
    EXPECT_NEAR(sprung, 250, 1) << log;
    EXPECT_NE(log.find("ground Ground normal 1.00 force 24"), std::string::npos) << log;

    const std::vector<Sample> samples = Samples(log);
    ASSERT_GE(samples.size(), 10u) << log;
    double restZ = 0.0, drivenZ = 0.0, brakedZ = -1.0, lastZ = 0.0;
    for (const Sample& s : samples)
    {
        // Dropped from 0.15 above its rest, the car stands on all four wheels from the first samples on.
        EXPECT_TRUE(s.grounded || s.t < 0.5) << "at " << s.t << "\n" << log;
        if (s.t >= 0.5 && s.t <= 1.0)
        {
            EXPECT_NEAR(s.y, 1.05, 0.03) << "at " << s.t;
            restZ = s.z;
        }
        if (s.t > 1.4 && s.t <= 3.0)
        {
            EXPECT_GT(s.z, drivenZ) << "at " << s.t;
            drivenZ = s.z;
        }
        if (s.t >= 4.5 && brakedZ < 0.0)
            brakedZ = s.z;
        lastZ = s.z;
    }
    EXPECT_NEAR(restZ, 0.0, 0.01) << log;
    EXPECT_GT(drivenZ, restZ + 1.0) << log;
    // Stopped within 1.5 s of braking: the last 0.5 s no longer moves it.
    EXPECT_NEAR(lastZ, brakedZ, 0.02) << log;
    EXPECT_GT(lastZ, drivenZ) << log;
}
} // namespace

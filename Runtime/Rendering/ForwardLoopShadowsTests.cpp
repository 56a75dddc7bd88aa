// Which lights the forward pass prepares shadow maps for: local lights past the shadow distance
// are left out, and one light's receivers share one record whose bounds hold them all.
#include "Runtime/Rendering/ForwardRenderLoop.h"

#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/VisibleLights.h"

#include <gtest/gtest.h>

TEST(ForwardLoopShadows, LocalLightsPastTheShadowDistanceGetNoRecord)
{
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity(); // camera at the origin looking down -z
    struct Case
    {
        int type;
        float z;
        float range;
        bool kept;
    };
    const Case cases[] = {
        {kLightSpot, -60.0f, 10.0f, false},
        {kLightSpot, -45.0f, 10.0f, true},
        {kLightPoint, -51.0f, 10.0f, false},
        {kLightPoint, 30.0f, 10.0f, true}, // behind the camera
        {kLightDirectional, -500.0f, 0.0f, true},
    };
    for (const Case& c : cases)
    {
        VisibleLight light;
        light.type = c.type;
        light.position = Vector3f(0.0f, 0.0f, c.z);
        light.range = c.range;
        dynamic_array<ShadowedLight> lights(kMemTempAlloc);
        CollectShadowedLight(light, worldToCamera, 40.0f, lights,
                             MinMaxAABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        EXPECT_EQ(lights.size(), c.kept ? 1u : 0u) << c.type << " " << c.z;
    }
}

TEST(ForwardLoopShadows, TwoReceiversOfOneLightShareOneRecord)
{
    Matrix4x4f worldToCamera;
    worldToCamera.SetIdentity();
    VisibleLight light;
    light.type = kLightPoint;
    light.position = Vector3f(0.0f, 0.0f, -5.0f);
    light.range = 10.0f;
    dynamic_array<ShadowedLight> lights(kMemTempAlloc);
    CollectShadowedLight(light, worldToCamera, 40.0f, lights, MinMaxAABB(Vector3f(-2, 0, -3), Vector3f(-1, 1, -2)));
    CollectShadowedLight(light, worldToCamera, 40.0f, lights, MinMaxAABB(Vector3f(4, -1, -9), Vector3f(5, 0, -8)));
    ASSERT_EQ(lights.size(), 1u);
    const MinMaxAABB& bounds = lights[0].receiverBounds;
    EXPECT_EQ(bounds.m_Min, Vector3f(-2, -1, -9));
    EXPECT_EQ(bounds.m_Max, Vector3f(5, 1, -2));
}

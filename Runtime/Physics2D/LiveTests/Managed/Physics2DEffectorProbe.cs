// The 2D effector calls from scripts, and a script that throws a box up through a one-way
// platform of the scene the builder wrote. Floats come back in arrays, what a call raised as 1 for
// a null-reference exception.
using System;
using System.Collections.Generic;
using NimboEngine;
using Object = NimboEngine.Object;

public class Physics2DEffectorIdle : MonoBehaviour {}

// On the box below the platform: thrown up at its first frame, counting the contacts that begin
// (those the platform lets through come disabled) and where the last solid one pushed it.
public class PlatformThrower : MonoBehaviour
{
    public static int Throws;
    public static int Enters;
    public static int SolidEnters;
    public static float LastEnterNormalY;
    void Start()
    {
        ++Throws;
        GetComponent<Rigidbody2D>().velocity = new Vector2(0, 8);
    }
    void OnCollisionEnter2D(Collision2D collision)
    {
        ++Enters;
        if (!collision.enabled)
            return;
        ++SolidEnters;
        LastEnterNormalY = collision.contacts.Length > 0 ? collision.contacts[0].normal.y : 0;
    }
}

public static class Physics2DEffectorProbe
{
    static float Raising(Action call)
    {
        try { call(); return 0; }
        catch (NullReferenceException) { return 1; }
        catch (Exception) { return 2; }
    }

    static float B(bool value) { return value ? 1 : 0; }

    // Each kind on a game object of its own: the base's answers and mask, then each kind's
    // properties set out of range (or to odd values) and read back, and a call once destroyed.
    public static float[] Effectors()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("effectors");
        BoxCollider2D box = go.AddComponent<BoxCollider2D>();
        box.usedByEffector = true;
        box.isTrigger = true;
        AreaEffector2D area = go.AddComponent<AreaEffector2D>();
        v.Add(B(area.useColliderMask)); v.Add(area.colliderMask);
        area.colliderMask = 256; v.Add(area.colliderMask);
        area.useColliderMask = false; v.Add(B(area.useColliderMask));
        v.Add(B(area.requiresCollider)); v.Add(B(area.designedForTrigger)); v.Add(B(area.designedForNonTrigger));
        area.forceAngle = 400; v.Add(area.forceAngle);
        area.forceMagnitude = -2e6f; v.Add(area.forceMagnitude);
        area.forceVariation = 5; v.Add(area.forceVariation);
        area.forceTarget = -1; v.Add(area.forceTarget);
        area.drag = -1; v.Add(area.drag);
        area.angularDrag = 3; v.Add(area.angularDrag);
        area.useGlobalAngle = true; v.Add(B(area.useGlobalAngle));

        GameObject water = new GameObject("water");
        BuoyancyEffector2D buoyancy = water.AddComponent<BuoyancyEffector2D>();
        v.Add(buoyancy.density); buoyancy.density = -3; v.Add(buoyancy.density);
        buoyancy.surfaceLevel = 2; v.Add(buoyancy.surfaceLevel);
        buoyancy.linearDrag = 1; buoyancy.angularDrag = 2; v.Add(buoyancy.linearDrag); v.Add(buoyancy.angularDrag);
        buoyancy.flowAngle = -500; v.Add(buoyancy.flowAngle);
        buoyancy.flowMagnitude = 4; buoyancy.flowVariation = 6; v.Add(buoyancy.flowMagnitude); v.Add(buoyancy.flowVariation);

        GameObject source = new GameObject("source");
        PointEffector2D point = source.AddComponent<PointEffector2D>();
        v.Add(point.forceMagnitude);
        point.distanceScale = 0; v.Add(point.distanceScale);
        point.forceMode = 9; v.Add(point.forceMode);
        point.forceSource = 1; point.forceTarget = 1; v.Add(point.forceSource); v.Add(point.forceTarget);
        point.forceVariation = 2; point.drag = 1; point.angularDrag = 4; v.Add(point.forceVariation); v.Add(point.drag); v.Add(point.angularDrag);

        GameObject ledge = new GameObject("ledge");
        PlatformEffector2D platform = ledge.AddComponent<PlatformEffector2D>();
        v.Add(B(platform.useOneWay)); v.Add(platform.surfaceArc); v.Add(platform.sideArc);
        v.Add(B(platform.designedForTrigger)); v.Add(B(platform.designedForNonTrigger));
        platform.surfaceArc = 400; v.Add(platform.surfaceArc);
        platform.sideArc = -1; v.Add(platform.sideArc);
        platform.rotationalOffset = 180; v.Add(platform.rotationalOffset);
        platform.useOneWayGrouping = true; platform.useSideFriction = true; platform.useSideBounce = true; platform.useOneWay = false;
        v.Add(B(platform.useOneWayGrouping)); v.Add(B(platform.useSideFriction)); v.Add(B(platform.useSideBounce)); v.Add(B(platform.useOneWay));

        GameObject belt = new GameObject("belt");
        SurfaceEffector2D surface = belt.AddComponent<SurfaceEffector2D>();
        v.Add(surface.speed); v.Add(surface.forceScale);
        surface.forceScale = 2; v.Add(surface.forceScale);
        surface.speed = 3; surface.speedVariation = 1; v.Add(surface.speed); v.Add(surface.speedVariation);
        surface.useContactForce = true; surface.useFriction = false; surface.useBounce = false;
        v.Add(B(surface.useContactForce)); v.Add(B(surface.useFriction)); v.Add(B(surface.useBounce));

        Object.DestroyImmediate(go);
        v.Add(Raising(() => { area.forceMagnitude = 1; }));
        Object.DestroyImmediate(water);
        Object.DestroyImmediate(source);
        Object.DestroyImmediate(ledge);
        Object.DestroyImmediate(belt);
        v.Add(Raising(() => { float unused = surface.speed; }));
        v.Add(Raising(() => { bool unused = platform.useOneWay; }));
        return v.ToArray();
    }

    public static float[] Thrower()
    {
        return new float[] { PlatformThrower.Throws, PlatformThrower.Enters, PlatformThrower.SolidEnters, PlatformThrower.LastEnterNormalY };
    }
}

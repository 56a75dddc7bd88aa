// The 2D rigidbody and collider calls from scripts: static probes the native test invokes, one per
// class group. Floats come back in arrays, what a call raised as its exception's class name.
using System;
using System.Collections.Generic;
using NimboEngine;
using Object = NimboEngine.Object;

public class Physics2DIdle : MonoBehaviour {}

// Writes each 2D collision message it gets as one line: receiver, message, the collision's
// collider and rigidbody (or "null"), point count, the signs of normal.y and relativeVelocity.y,
// the first point's collider and other collider, and the enabled flag. On its first Enter it
// tries to destroy the victim at once (refused) and then deferred.
public class CollisionRecorder : MonoBehaviour
{
    public static List<string> Lines = new List<string>();
    public static Component Victim;

    static string Sign(float value) { return value > 0 ? "+" : (value < 0 ? "-" : "0"); }

    void Record(string message, Collision2D c)
    {
        string line = name + ":" + message + ":" + c.collider.name + ":" + (c.rigidbody != null ? c.rigidbody.name : "null") +
                      ":" + c.contacts.Length;
        if (c.contacts.Length > 0)
            line += ":" + Sign(c.contacts[0].normal.y) + ":" + Sign(c.relativeVelocity.y) + ":" + c.contacts[0].collider.name +
                    ":" + c.contacts[0].otherCollider.name;
        Lines.Add(line + ":" + c.enabled);
    }

    void OnCollisionEnter2D(Collision2D c)
    {
        Record("Enter", c);
        if (Victim != null)
        {
            Object.DestroyImmediate(Victim);
            Lines.Add("after immediate " + (Victim != null));
            Object.Destroy(Victim);
            Victim = null;
        }
    }
    void OnCollisionStay2D(Collision2D c) { Record("Stay", c); }
    void OnCollisionExit2D(Collision2D c) { Record("Exit", c); }
    void OnTriggerEnter2D(Collider2D other) { Lines.Add(name + ":TriggerEnter:" + other.name); }
}

// A handler that takes no Collision2D: it is called all the same.
public class ParameterlessRecorder : MonoBehaviour
{
    void OnCollisionEnter2D() { CollisionRecorder.Lines.Add(name + ":parameterless Enter"); }
}

public static class Physics2DProbe
{
    static float Raising(Action call)
    {
        try { call(); return 0; }
        catch (NullReferenceException) { return 1; }
        catch (Exception) { return 2; }
    }

    // A rigidbody added to a new game object at (1, 2) turned 90 degrees: its pose, settings read
    // back after setting (clamped where the setters clamp), its state calls, and a call on it
    // once it is destroyed.
    public static float[] Rigidbodies()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("body");
        go.transform.position = new Vector3(1, 2, 0);
        go.transform.rotation = Quaternion.AngleAxis(90, new Vector3(0, 0, 1));
        Rigidbody2D body = go.AddComponent<Rigidbody2D>();
        v.Add(body.position.x); v.Add(body.position.y); v.Add(body.rotation);
        body.mass = 3; v.Add(body.mass);
        body.mass = -1; v.Add(body.mass);
        body.drag = -1; v.Add(body.drag);
        body.gravityScale = 2e6f; v.Add(body.gravityScale);
        body.bodyType = RigidbodyType2D.Kinematic; v.Add((float)body.bodyType);
        body.bodyType = RigidbodyType2D.Dynamic;
        body.freezeRotation = true; v.Add((float)body.constraints); v.Add(body.fixedAngle ? 1 : 0);
        body.position = new Vector2(5, 6); v.Add(body.position.x); v.Add(body.position.y);
        body.velocity = new Vector2(0, 3); v.Add(body.velocity.y);
        body.Sleep(); v.Add(body.IsSleeping() ? 1 : 0); v.Add(body.IsAwake() ? 1 : 0);
        body.WakeUp(); v.Add(body.IsAwake() ? 1 : 0);
        body.useAutoMass = true; v.Add(body.mass);
        Object.DestroyImmediate(body);
        v.Add(Raising(() => { float m = body.mass; }));
        Object.DestroyImmediate(go);
        return v.ToArray();
    }

    // The base calls on a box of its own rigidbody and on a lone circle of the ground body.
    public static float[] Colliders()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("collider");
        go.transform.position = new Vector3(-2, 1, 3);
        Rigidbody2D body = go.AddComponent<Rigidbody2D>();
        BoxCollider2D box = go.AddComponent<BoxCollider2D>();
        v.Add(box.shapeCount); v.Add(box.attachedRigidbody == body ? 1 : 0);
        box.offset = new Vector2(0.5f, 0); v.Add(box.offset.x);
        Bounds bounds = box.bounds; v.Add(bounds.center.x); v.Add(bounds.center.y); v.Add(bounds.center.z); v.Add(bounds.extents.x);
        v.Add(box.friction); v.Add(box.bounciness);
        v.Add(box.OverlapPoint(new Vector2(-1.1f, 1)) ? 1 : 0); v.Add(box.OverlapPoint(new Vector2(-2.1f, 1)) ? 1 : 0);
        box.isTrigger = true; v.Add(box.isTrigger ? 1 : 0);
        box.density = 2; v.Add(box.density);
        body.useAutoMass = true; box.density = 2; v.Add(box.density);
        v.Add(box.IsTouching(null) ? 1 : 0);
        GameObject lone = new GameObject("lone");
        CircleCollider2D circle = lone.AddComponent<CircleCollider2D>();
        v.Add(circle.attachedRigidbody == null ? 1 : 0); v.Add(circle.shapeCount);
        Object.DestroyImmediate(circle);
        v.Add(Raising(() => { int n = circle.shapeCount; }));
        Object.DestroyImmediate(lone);
        Object.DestroyImmediate(go);
        return v.ToArray();
    }

    // The box's size and the circle's radius, with their lower bounds.
    public static float[] Shapes()
    {
        List<float> v = new List<float>();
        GameObject go = new GameObject("shapes");
        BoxCollider2D box = go.AddComponent<BoxCollider2D>();
        box.size = new Vector2(2, 3); v.Add(box.size.x); v.Add(box.size.y); v.Add(box.bounds.extents.y);
        box.size = new Vector2(-1, 1); v.Add(box.size.x);
        GameObject round = new GameObject("round");
        CircleCollider2D circle = round.AddComponent<CircleCollider2D>();
        v.Add(circle.radius);
        circle.radius = 2; v.Add(circle.radius); v.Add(circle.bounds.extents.x);
        circle.radius = 0; v.Add(circle.radius);
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(round);
        return v.ToArray();
    }

    // A box that falls onto a ground box, each with a recorder, and a far victim collider.
    static GameObject s_Faller, s_Ground, s_Victim;
    public static void SetUpCollision()
    {
        CollisionRecorder.Lines.Clear();
        s_Ground = new GameObject("Ground");
        s_Ground.AddComponent<BoxCollider2D>().size = new Vector2(10, 1);
        s_Ground.AddComponent<CollisionRecorder>();
        s_Faller = new GameObject("Faller");
        s_Faller.transform.position = new Vector3(0, 1.1f, 0);
        s_Faller.AddComponent<Rigidbody2D>();
        s_Faller.AddComponent<BoxCollider2D>();
        s_Faller.AddComponent<CollisionRecorder>();
        s_Faller.AddComponent<ParameterlessRecorder>();
        s_Victim = new GameObject("Victim");
        s_Victim.transform.position = new Vector3(50, 50, 0);
        CollisionRecorder.Victim = s_Victim.AddComponent<CircleCollider2D>();
    }
    public static string CollisionLines()
    {
        string lines = string.Join("\n", CollisionRecorder.Lines.ToArray());
        lines += "\nvictim collider gone " + (s_Victim.GetComponent<CircleCollider2D>() == null);
        Object.DestroyImmediate(s_Faller);
        Object.DestroyImmediate(s_Ground);
        Object.DestroyImmediate(s_Victim);
        return lines;
    }

    // A material made by a script, its setters' bounds, and a box whose fixtures take it.
    public static float[] Materials()
    {
        List<float> v = new List<float>();
        PhysicsMaterial2D material = new PhysicsMaterial2D("Bouncy");
        v.Add(material.friction); v.Add(material.bounciness); v.Add(material.name == "Bouncy" ? 1 : 0);
        material.friction = -1; v.Add(material.friction);
        material.bounciness = 200000; v.Add(material.bounciness);
        material.friction = 0.3f; material.bounciness = 0.6f;
        GameObject go = new GameObject("material box");
        BoxCollider2D box = go.AddComponent<BoxCollider2D>();
        box.sharedMaterial = material;
        v.Add(box.friction); v.Add(box.bounciness); v.Add(box.sharedMaterial == material ? 1 : 0);
        v.Add(new PhysicsMaterial2D().name == "" ? 1 : 0);
        Object.DestroyImmediate(go);
        Object.DestroyImmediate(material);
        v.Add(Raising(() => { float f = material.friction; }));
        return v.ToArray();
    }
}

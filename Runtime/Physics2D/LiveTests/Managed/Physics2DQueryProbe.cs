// The Physics2D queries, settings and pair calls and the Rigidbody2D motion calls from scripts,
// over the colliders the builder wrote: "Root 1" (a box at (2, 0)), "Root 2" (a circle at
// (4, 0)), "Root 3" (a box at (6, 0)), "Root 4" (a kinematic body with a box at (-3, 0)) and
// "Root 5" (a dynamic body with a box at (0, -10), no gravity). Results come back as text.
using System;
using System.Collections.Generic;
using System.Reflection;
using NimboEngine;
using Object = NimboEngine.Object;

public class Physics2DQueryIdle : MonoBehaviour {}

public static class Physics2DQueryProbe
{
    // Three decimals at most, without the runtime's float formatting (which needs a native
    // library the test folder lacks).
    static string F(float value)
    {
        long scaled = (long)Math.Round(value * 1000.0);
        string text = (scaled < 0 ? "-" : "") + (Math.Abs(scaled) / 1000).ToString();
        long fraction = Math.Abs(scaled) % 1000;
        return fraction == 0 ? text : text + "." + fraction.ToString().PadLeft(3, '0').TrimEnd('0');
    }

    static string Hit(RaycastHit2D hit)
    {
        return (hit.collider != null ? hit.collider.name : "null") + " " + F(hit.point.x) + " " + F(hit.point.y) + " " +
               F(hit.distance) + " " + F(hit.fraction) + " " + F(hit.normal.x);
    }

    static string Lines(RaycastHit2D[] hits, int count)
    {
        List<string> lines = new List<string>();
        for (int i = 0; i < count; ++i)
            lines.Add(Hit(hits[i]));
        return string.Join("|", lines.ToArray());
    }

    static GameObject Root(string name)
    {
        foreach (Collider2D collider in Physics2D.OverlapAreaAll(new Vector2(-100, -100), new Vector2(100, 100)))
            if (collider.name == name)
                return collider.gameObject;
        return null;
    }

    // Every ray form over the three colliders in a row.
    public static string Rays()
    {
        List<string> v = new List<string>();
        RaycastHit2D[] all = Physics2D.RaycastAll(Vector2.zero, Vector2.right);
        v.Add(all.Length + ":" + Lines(all, all.Length));
        RaycastHit2D[] two = new RaycastHit2D[2];
        int count = Physics2D.RaycastNonAlloc(Vector2.zero, Vector2.right, two, 100);
        v.Add(count + ":" + Lines(two, count));
        v.Add(Physics2D.RaycastNonAlloc(Vector2.zero, Vector2.right, new RaycastHit2D[0]).ToString());
        v.Add(Physics2D.OverlapPointNonAlloc(new Vector2(2, 0), new Collider2D[0]).ToString());
        RaycastHit2D[] none = Physics2D.RaycastAll(Vector2.zero, Vector2.up);
        Collider2D[] noColliders = Physics2D.OverlapCircleAll(new Vector2(0, 50), 1);
        v.Add((none != null ? none.Length.ToString() : "null") + " " + (noColliders != null ? noColliders.Length.ToString() : "null"));
        RaycastHit2D single = Physics2D.Raycast(Vector2.zero, Vector2.right, 100);
        v.Add(Hit(single) + " " + (single ? "hit" : "miss"));
        // The single form leaves the caller's record alone when nothing is hit.
        MethodInfo internalCast = typeof(Physics2D).GetMethod("INTERNAL_CALL_Internal_Raycast", BindingFlags.NonPublic | BindingFlags.Static);
        RaycastHit2D preset = new RaycastHit2D();
        preset.distance = 7;
        object[] args = { Vector2.zero, Vector2.up, 10f, -1, float.NegativeInfinity, float.PositiveInfinity, preset };
        internalCast.Invoke(null, args);
        v.Add(F(((RaycastHit2D)args[6]).distance));
        Collider2D[] points = new Collider2D[3];
        v.Add(Physics2D.OverlapPointNonAlloc(new Vector2(4, 0), points) + " " + points[0].name);
        Collider2D[] circles = Physics2D.OverlapCircleAll(new Vector2(3, 0), 1.2f);
        v.Add(circles.Length + " " + circles.GetType().GetElementType().Name);
        RaycastHit2D[] throughPlanes = Physics2D.GetRayIntersectionAll(new Ray(new Vector3(6, 0, -10), new Vector3(0, 0, 1)));
        v.Add(throughPlanes.Length + ":" + Lines(throughPlanes, throughPlanes.Length));
        RaycastHit2D[] circleCast = Physics2D.CircleCastAll(new Vector2(0, 0), 0.25f, Vector2.right, 100);
        v.Add(circleCast.Length + ":" + Lines(circleCast, 1));
        return string.Join("\n", v.ToArray());
    }

    // The settings setters' limits, restored afterwards.
    public static float[] Settings()
    {
        List<float> v = new List<float>();
        int iterations = Physics2D.velocityIterations;
        float arrow = Physics2D.contactArrowScale, sleep = Physics2D.timeToSleep, penalty = Physics2D.minPenetrationForPenalty;
        Physics2D.velocityIterations = 0; v.Add(Physics2D.velocityIterations);
        Physics2D.contactArrowScale = 5; v.Add(Physics2D.contactArrowScale);
        Physics2D.timeToSleep = 0; v.Add(Physics2D.timeToSleep);
        Physics2D.minPenetrationForPenalty = 2; v.Add(Physics2D.minPenetrationForPenalty);
        Physics2D.timeToSleep = float.NaN; v.Add(float.IsNaN(Physics2D.timeToSleep) ? 1 : 0);
        Physics2D.velocityIterations = iterations; Physics2D.contactArrowScale = arrow;
        Physics2D.timeToSleep = sleep; Physics2D.minPenetrationForPenalty = penalty;
        Vector2 gravity = Physics2D.gravity; v.Add(gravity.y);
        Physics2D.colliderAABBColor = new Color(0.1f, 0.2f, 0.3f, 0.4f); v.Add(Physics2D.colliderAABBColor.b);
        Physics2D.queriesHitTriggers = false; v.Add(Physics2D.queriesHitTriggers ? 1 : 0);
        Physics2D.queriesHitTriggers = true;
        return v.ToArray();
    }

    // The layer matrix and the pair calls.
    public static float[] Pairs()
    {
        List<float> v = new List<float>();
        v.Add(Physics2D.GetLayerCollisionMask(32));
        Physics2D.IgnoreLayerCollision(3, 3, true);
        v.Add((Physics2D.GetLayerCollisionMask(3) >> 3) & 1);
        v.Add(Physics2D.GetIgnoreLayerCollision(3, 3) ? 1 : 0);
        Physics2D.IgnoreLayerCollision(3, 3, false);
        Collider2D box = Root("Root 1").GetComponent<Collider2D>();
        Collider2D circle = Root("Root 2").GetComponent<Collider2D>();
        Physics2D.IgnoreCollision(box, box, true);
        v.Add(Physics2D.GetIgnoreCollision(box, box) ? 1 : 0);
        Physics2D.IgnoreCollision(box, circle, true);
        v.Add(Physics2D.GetIgnoreCollision(circle, box) ? 1 : 0);
        Physics2D.IgnoreCollision(box, circle, false);
        v.Add(Physics2D.GetIgnoreCollision(circle, box) ? 1 : 0);
        v.Add(Physics2D.IsTouching(box, circle) ? 1 : 0);
        v.Add(Physics2D.IsTouchingLayers(null, -1) ? 1 : 0);
        return v.ToArray();
    }

    // The kinematic body's cast along the row, with a short and a long buffer; a bare body's; the
    // collider's own ray from its offset.
    public static string Casts()
    {
        List<string> v = new List<string>();
        Rigidbody2D caster = Root("Root 4").GetComponent<Rigidbody2D>();
        RaycastHit2D[] two = new RaycastHit2D[2];
        v.Add(caster.Cast(Vector2.right, two).ToString() + ":" + Lines(two, 2));
        RaycastHit2D[] five = new RaycastHit2D[5];
        v.Add(caster.Cast(Vector2.right, five, 100).ToString());
        GameObject bare = new GameObject("bare");
        v.Add(bare.AddComponent<Rigidbody2D>().Cast(Vector2.right, five).ToString());
        Object.DestroyImmediate(bare);
        Collider2D casterBox = caster.GetComponent<Collider2D>();
        int rayCount = casterBox.Raycast(Vector2.right, five);
        v.Add(rayCount + ":" + Lines(five, rayCount));
        int castCount = casterBox.Cast(Vector2.right, five, 4.2f);
        v.Add(castCount + ":" + Lines(five, castCount));
        return string.Join("\n", v.ToArray());
    }

    // Two moves of the dynamic body before the next step, with a velocity set between them; and
    // the static-body refusals.
    public static string StartMoves()
    {
        Rigidbody2D mover = Root("Root 5").GetComponent<Rigidbody2D>();
        mover.velocity = new Vector2(1, 0);
        mover.MovePosition(new Vector2(3, -10));
        string before = F(mover.velocity.x);
        mover.velocity = new Vector2(0, 2);
        mover.MovePosition(new Vector2(1, -9));
        return before + " " + F(mover.velocity.y);
    }
    public static string FinishMoves()
    {
        Rigidbody2D mover = Root("Root 5").GetComponent<Rigidbody2D>();
        return F(mover.velocity.x) + " " + F(mover.velocity.y) + " " + F(mover.angularVelocity);
    }
    public static string MoverPosition()
    {
        Rigidbody2D mover = Root("Root 5").GetComponent<Rigidbody2D>();
        return F(mover.position.x) + " " + F(mover.position.y);
    }
    public static string StaticRefusals()
    {
        GameObject still = new GameObject("still");
        Rigidbody2D body = still.AddComponent<Rigidbody2D>();
        body.bodyType = RigidbodyType2D.Static;
        body.MovePosition(new Vector2(1, 1));
        body.MoveRotation(10);
        body.velocity = new Vector2(1, 1);
        body.angularVelocity = 10;
        body.AddForce(new Vector2(1, 1));
        string result = F(body.velocity.x) + " " + F(body.position.x) + " " + F(body.GetPointVelocity(Vector2.one).x);
        Object.DestroyImmediate(still);
        return result;
    }
}

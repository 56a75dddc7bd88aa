// Names the ground's material, counts the bodies that have touched the ground and says so once,
// on the 60th fixed step.
using NimboEngine;

public class GroundCounter : MonoBehaviour
{
    int touches;
    int steps;

    void OnCollisionEnter2D(Collision2D collision)
    {
        ++touches;
        if (touches == 1)
            Debug.Log("First contact with the ground: " + collision.gameObject.name);
    }

    void Start()
    {
        PhysicsMaterial2D material = GetComponent<Collider2D>().sharedMaterial;
        Debug.Log("Ground material " + material.name + ": bounciness " + Mathf.RoundToInt(material.bounciness * 100.0f) + "%");
    }

    void FixedUpdate()
    {
        if (++steps == 60)
            Debug.Log("Ground touches after 60 steps: " + (touches > 0 ? "some" : "none"));
    }
}

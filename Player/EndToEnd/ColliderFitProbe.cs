// A game script that gives a drawn object its 2D physics at run time, relying on the colliders
// fitting themselves to what is drawn: it adds a box and a circle collider and logs what
// they took (in Awake, before anything was drawn); the first object's script quits a frame later.
using NimboEngine;

public class ColliderFitProbe : MonoBehaviour
{
    int updates;

    void Awake()
    {
        BoxCollider2D box = gameObject.AddComponent<BoxCollider2D>();
        CircleCollider2D circle = gameObject.AddComponent<CircleCollider2D>();
        Debug.Log("fit " + GetComponent<MeshFilter>().sharedMesh.name + " box " + box.size.ToString("F4") +
                  " offset " + box.offset.ToString("F4") + " circle " + circle.radius.ToString("F4") +
                  " offset " + circle.offset.ToString("F4"));
    }

    void Update()
    {
        if (++updates == 2 && name == "Root")
            Application.Quit();
    }
}

// A game script that sizes its transform hierarchy from unchecked values: int.MaxValue, and a
// capacity whose first arrays would fit in 4 GB but not all of them. Both are refused and leave
// the hierarchy as it was; a sane capacity then takes, the transform still moves, and the game
// quits on its third Update.
using NimboEngine;

public class HierarchyCapacityAsker : MonoBehaviour
{
    int m_Updates;

    void Update()
    {
        ++m_Updates;
        if (m_Updates == 1)
        {
            int before = transform.hierarchyCapacity;
            transform.hierarchyCapacity = int.MaxValue;
            Debug.Log("after int.MaxValue unchanged " + (transform.hierarchyCapacity == before));
            transform.hierarchyCapacity = 60000000;
            Debug.Log("after 60000000 unchanged " + (transform.hierarchyCapacity == before));
            transform.hierarchyCapacity = 64;
            Debug.Log("capacity " + transform.hierarchyCapacity + " count " + transform.hierarchyCount);
        }
        transform.position += new Vector3(0, 1, 0);
        if (m_Updates == 3)
        {
            Debug.Log("height " + (int)transform.position.y);
            Application.Quit();
        }
    }
}

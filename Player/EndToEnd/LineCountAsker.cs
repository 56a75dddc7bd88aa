// A game script that turns a line and a trail round by asking for absurd corner and cap counts,
// and sizes the line from an unchecked value (int.MaxValue), as a slider wired straight to the
// renderer would. The trail's object moves a unit a frame, so that the trail has points to draw
// with those counts. Quits at the tenth Update; the game goes on until then.
using NimboEngine;

public class LineCountAsker : MonoBehaviour
{
    int m_Updates;

    void Update()
    {
        LineRenderer line = GameObject.Find("Root 2").GetComponent<LineRenderer>();
        GameObject trailObject = GameObject.Find("Root 3");
        TrailRenderer trail = trailObject.GetComponent<TrailRenderer>();
        trailObject.transform.position += new Vector3(1, 0, 0);
        if (++m_Updates == 1)
        {
            line.numCornerVertices = 1 << 30;
            line.numCapVertices = int.MaxValue;
            trail.numCornerVertices = 1 << 30;
            trail.numCapVertices = -5;
            Debug.Log("line corners " + line.numCornerVertices + " caps " + line.numCapVertices);
            Debug.Log("trail corners " + trail.numCornerVertices + " caps " + trail.numCapVertices);
            line.numPositions = int.MaxValue;
            Debug.Log("positions after numPositions " + line.numPositions);
            line.SetVertexCount(int.MaxValue);
            Debug.Log("positions after SetVertexCount " + line.numPositions);
        }
        if (m_Updates == 10)
        {
            Debug.Log("quitting");
            Application.Quit();
        }
    }
}

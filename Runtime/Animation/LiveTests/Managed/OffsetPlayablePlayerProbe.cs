// The script of "level0" in the batch-mode player: in Start it puts the walk clip the Animation
// beside it holds under an offset playable of position (1, 0, 0) and a quarter turn about y, and
// plays the offset on the Animator beside it, at a capture frame rate of 10. The fifth Update
// logs the clip playable's time and the root's position, then quits.
using System;
using NimboEngine;
using NimboEngine.Experimental.Director;

public class OffsetPlayableProbe : MonoBehaviour
{
    AnimationClipPlayable m_ClipPlayable;
    AnimationOffsetPlayable m_Offset;
    int m_Updates;

    void Awake() { Time.captureFramerate = 10; }

    void Start()
    {
        AnimationClip walk = GetComponent<Animation>().clip;
        m_Offset = AnimationOffsetPlayable.Create();
        m_Offset.position = new Vector3(1.0f, 0.0f, 0.0f);
        m_Offset.rotation = new Quaternion(0.0f, 0.7071068f, 0.0f, 0.7071068f);
        m_ClipPlayable = AnimationClipPlayable.Create(walk);
        Playable.Connect(m_ClipPlayable, m_Offset);
        GetComponent<Animator>().Play(m_Offset);
    }

    void Update()
    {
        if (++m_Updates != 5)
            return;
        Playable clip = m_ClipPlayable;
        Vector3 p = transform.position;
        Debug.Log("offset " + Micro(clip.time) + " " + Micro(p.x) + " " + Micro(p.y) + " " + Micro(p.z));
        GetComponent<Animator>().Stop();
        m_Offset.Destroy();
        Application.Quit();
    }

    // Millionths as an integer, whatever the class library can format.
    static string Micro(double value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }
}

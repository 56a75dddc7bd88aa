// The script of "level0" in the batch-mode player: in Start it builds a clip playable of the clip
// the Animation beside it holds, under an animation mixer, and plays the mixer on the Animator
// beside it, at a capture frame rate of 10. Each Update once the clock moved logs the clip
// playable's time and the child's x position after sampling the clip at that time; it quits
// after the third.
using System;
using NimboEngine;
using NimboEngine.Experimental.Director;

public class PlayableProbe : MonoBehaviour
{
    AnimationClip m_Clip;
    AnimationClipPlayable m_ClipPlayable;
    AnimationMixerPlayable m_Mixer;
    Transform m_Child;
    int m_Logged;

    void Awake() { Time.captureFramerate = 10; }

    void Start()
    {
        m_Clip = GetComponent<Animation>().clip;
        m_Child = transform.Find("Stepper");
        m_Mixer = AnimationMixerPlayable.Create();
        m_ClipPlayable = AnimationClipPlayable.Create(m_Clip);
        Playable.Connect(m_ClipPlayable, m_Mixer);
        GetComponent<Animator>().Play(m_Mixer);
    }

    void Update()
    {
        Playable clip = m_ClipPlayable;
        double time = clip.time;
        if (time <= 0.0 || m_Logged == 3)
            return;
        m_Clip.SampleAnimation(gameObject, (float)time);
        ++m_Logged;
        Debug.Log("playable " + Micro(time) + " " + Micro(m_Child.localPosition.x));
        if (m_Logged == 3)
        {
            GetComponent<Animator>().Stop();
            m_Mixer.Destroy();
            Application.Quit();
        }
    }

    // Millionths as an integer: the player's class library formats no floats without its native
    // part.
    static string Micro(double value) { return ((long)Math.Round(value * 1000000.0)).ToString(); }
}

// The script of "level0" in the batch-mode player: it sends the controller to "Move" (which moves
// the child "Bone1" along x), records 20 frames of the Animator, logs the child's x of each
// recorded frame ("rec=") and the Animator's statistics, then plays the recording back one
// recorded time a frame and logs the x each restored frame gave ("play="). It quits after that.
using System;
using NimboEngine;

public class AnimatorRecorderProbe : MonoBehaviour
{
    const int kRecordFrom = 5;   // the Update that starts the recording; its frame is recorded first
    const int kFrames = 20;
    const float kStep = 1.0f / 30.0f;

    Animator m_Animator;
    Transform m_Bone;
    int m_Frame;

    void Awake() { Time.captureFramerate = 30; }

    void Start()
    {
        m_Animator = GetComponent<Animator>();
        m_Bone = transform.Find("Bone1");
    }

    void Update()
    {
        ++m_Frame;
        if (m_Frame == 1)
            m_Animator.SetFloat("Speed", 1);
        if (m_Frame == kRecordFrom)
            m_Animator.StartRecording(0);
        // What the previous frame wrote: recorded frames 0 to 19, then the played-back ones.
        if (m_Frame > kRecordFrom && m_Frame <= kRecordFrom + kFrames)
            Debug.Log("rec=" + ProbeDecimals.Fixed(m_Bone.localPosition.x, 4));
        if (m_Frame > kRecordFrom + kFrames + 1 && m_Frame <= kRecordFrom + 2 * kFrames + 1)
            Debug.Log("play=" + ProbeDecimals.Fixed(m_Bone.localPosition.x, 4));
        if (m_Frame == kRecordFrom + kFrames)
        {
            m_Animator.StopRecording();
            Debug.Log("mode=" + m_Animator.recorderMode
                + " start=" + ProbeDecimals.Fixed(m_Animator.recorderStartTime, 4)
                + " stop=" + ProbeDecimals.Fixed(m_Animator.recorderStopTime, 4));
            m_Animator.StartPlayback();
            Debug.Log((string)typeof(Animator).GetMethod("GetStats",
                System.Reflection.BindingFlags.Instance | System.Reflection.BindingFlags.NonPublic).Invoke(m_Animator, null));
        }
        // Each recorded time, a hair after it so that sums of steps rounded apart still find it.
        int k = m_Frame - (kRecordFrom + kFrames + 1);
        if (k >= 0 && k < kFrames)
            m_Animator.playbackTime = m_Animator.recorderStartTime + k * kStep + 0.0001f;
        if (m_Frame == kRecordFrom + 2 * kFrames + 1)
        {
            Debug.Log("mode=" + m_Animator.recorderMode
                + " playbackTime=" + ProbeDecimals.Fixed(m_Animator.playbackTime, 4));
            Application.Quit();
        }
    }
}

// Two game scripts on one object whose legacy Animation plays "walk", or whose Animator plays its
// first state; the clip's event calls OnMark. The editor's handler adds events to the playing
// clip, as a game that places footstep events at run time does: three just behind the event,
// which must not fire in this walk, and one 0.35 s ahead of it, which fires later. The listener
// only logs what it gets. The editor quits at the twenty-fifth Update.
using NimboEngine;

public class AnimationEventEditor : MonoBehaviour
{
    int m_Updates;

    void Awake() { Time.captureFramerate = 10; }

    void Start()
    {
        Animation animation = GetComponent<Animation>();
        if (animation != null)
            animation.Play("walk");
    }

    void Update()
    {
        if (++m_Updates == 25)
            Application.Quit();
    }

    void OnMark(AnimationEvent fired)
    {
        Debug.Log("editor OnMark");
        AnimationClip clip = fired.isFiredByAnimator ? fired.animatorClipInfo.clip : GetComponent<Animation>().GetClip("walk");
        for (int i = 0; i < 3; ++i)
        {
            AnimationEvent behind = new AnimationEvent();
            behind.time = fired.time - 0.01f;
            behind.functionName = "OnBehind";
            clip.AddEvent(behind);
        }
        AnimationEvent ahead = new AnimationEvent();
        ahead.time = fired.time + 0.35f;
        ahead.functionName = "OnAhead";
        clip.AddEvent(ahead);
    }

    void OnBehind() { Debug.Log("editor OnBehind"); }
    void OnAhead() { Debug.Log("editor OnAhead"); }
}

public class AnimationEventListener : MonoBehaviour
{
    void OnMark() { Debug.Log("listener OnMark"); }
    void OnBehind() { Debug.Log("listener OnBehind"); }
    void OnAhead() { Debug.Log("listener OnAhead"); }
}

// A game script that reads its legacy Animation's states every frame, as a character controller
// would: the "walk" state's time by name, a queued play and cross-fade, and the component's states
// enumerated. It reloads its scene twice and then quits; a static counter survives the loads.
using NimboEngine;
using NimboEngine.SceneManagement;

public class AnimationStateReader : MonoBehaviour
{
    static int s_Loads;
    Animation m_Animation;
    int m_Updates;

    void Start()
    {
        m_Animation = GetComponent<Animation>();
        m_Animation.Play("walk");
        Debug.Log("scene started " + s_Loads);
    }

    void Update()
    {
        ++m_Updates;
        float time = m_Animation["walk"].time;
        if (time < 0.0f)
            Debug.Log("negative time");
        m_Animation.GetState("idle");
        if (m_Updates == 1)
        {
            m_Animation.PlayQueued("idle");
            m_Animation.CrossFadeQueued("walk");
        }
        int states = 0;
        foreach (AnimationState state in m_Animation)
            if (state != null)
                ++states;
        if (m_Updates != 3)
            return;
        Debug.Log("states read " + states);
        if (s_Loads < 2)
        {
            ++s_Loads;
            SceneManager.LoadScene(0);
        }
        else
        {
            Debug.Log("quitting");
            Application.Quit();
        }
    }
}

using NimboEngine;

// On a crate: its first touch of the ground tells the game where.
public class Impact : MonoBehaviour
{
    Spawner game;
    int number;
    bool landed;

    public void Arm(Spawner spawner, int index)
    {
        game = spawner;
        number = index;
    }

    void OnCollisionEnter(Collision collision)
    {
        if (landed || game == null || collision.gameObject.name != "Ground")
            return;
        landed = true;
        game.Landed(number, collision.contacts[0].point);
    }
}

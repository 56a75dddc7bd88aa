// 3D contact and trigger messages through the real player on a game folder written as text: two
// boxes with bodies fall, the upper one through a trigger box, the lower onto a static ground
// and the upper onto the lower; a script on each object logs the messages it receives with the
// other side's name, the contact count, the first normal and the relative velocity.
#include "Player/EndToEnd/GameFolderRunSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{
const char* const kContactLoggerScript = R"(using NimboEngine;

// Logs every collision and trigger message its object receives; quits after 2 s of game time.
public class ContactLogger3D : MonoBehaviour
{
    public bool quitter;
    int stays;
    bool quitting;

    void Awake()
    {
        Time.captureFramerate = 50;
    }

    void OnCollisionEnter(Collision collision)
    {
        ContactPoint first = collision.contacts[0];
        Debug.Log("contact " + gameObject.name + " enter " + collision.gameObject.name + " " +
                  collision.contacts.Length + " " + first.normal.x.ToString("F5") + " " + first.normal.y.ToString("F5") + " " +
                  first.normal.z.ToString("F5") + " " + collision.relativeVelocity.y.ToString("F5") + " " +
                  first.otherCollider.gameObject.name + " " + first.thisCollider.gameObject.name);
    }

    void OnCollisionStay(Collision collision)
    {
        stays++;
        Debug.Log("contact " + gameObject.name + " stay " + collision.gameObject.name + " " + stays);
    }

    void OnCollisionExit(Collision collision)
    {
        Debug.Log("contact " + gameObject.name + " exit " + collision.gameObject.name);
    }

    void OnTriggerEnter(Collider other)
    {
        Debug.Log("contact " + gameObject.name + " trigger-enter " + other.gameObject.name);
    }

    void OnTriggerExit(Collider other)
    {
        Debug.Log("contact " + gameObject.name + " trigger-exit " + other.gameObject.name);
    }

    void FixedUpdate()
    {
        if (quitter && Time.fixedTime >= 2.0f && !quitting)
        {
            quitting = true;
            Application.Quit();
        }
    }
}
)";

const char* const kContactScene = R"({"objects": [
    {"name": "Ground", "components": [{"class": "BoxCollider", "m_Size": [10, 1, 10]}, {"class": "ContactLogger3D", "quitter": true}]},
    {"name": "Lower", "position": [0, 3, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}, {"class": "ContactLogger3D"}]},
    {"name": "Upper", "position": [0, 6, 0], "components": [{"class": "Rigidbody", "m_Mass": 1}, {"class": "BoxCollider"}, {"class": "ContactLogger3D"}]},
    {"name": "Gate", "position": [0, 4.5, 0], "components": [{"class": "BoxCollider", "m_Size": [2, 0.5, 2], "m_IsTrigger": true}, {"class": "ContactLogger3D"}]}
]})";

struct ContactLine
{
    std::string receiver, message, other;
    std::vector<double> values;
    std::vector<std::string> names;
};

std::vector<ContactLine> ContactLines(const std::string& log)
{
    std::vector<ContactLine> lines;
    std::istringstream text(log);
    for (std::string raw; std::getline(text, raw);)
    {
        if (raw.compare(0, 8, "contact ") != 0)
            continue;
        std::istringstream words(raw.substr(8));
        ContactLine line;
        words >> line.receiver >> line.message >> line.other;
        for (std::string word; words >> word;)
        {
            char* end = nullptr;
            const double value = std::strtod(word.c_str(), &end);
            if (end != nullptr && *end == '\0')
                line.values.push_back(value);
            else
                line.names.push_back(word);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST(ContactGame, BoxesLandingAndATriggerCrossedLogTheirMessagesOnceEachAndInOrder)
{
    GameScratch scratch;
    ASSERT_FALSE(scratch.Folder().empty());
    scratch.Write("game.json", R"({"productName": "Contacts", "scenes": ["Main"]})");
    scratch.Write("Scripts/ContactLogger3D.cs", kContactLoggerScript);
    scratch.Write("Scenes/Main.json", kContactScene);
    std::string messages;
    ASSERT_TRUE(scratch.Build(scratch.Game(), messages)) << messages;
    ASSERT_EQ(scratch.Run(60, true), 0) << ReadGameText(scratch.Log());
    const std::string log = ReadGameText(scratch.Log());
    EXPECT_EQ(log.find("Exception"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unable to find"), std::string::npos) << log;

    // The firsts of each kind, in the order the log has them.
    std::vector<std::string> order;
    int stays = 0;
    for (const ContactLine& line : ContactLines(log))
    {
        const std::string key = line.receiver + " " + line.message + " " + line.other;
        if (line.message == "stay")
        {
            ++stays;
            continue;
        }
        for (const std::string& seen : order)
            EXPECT_NE(seen, key) << "twice: " << key << "\n" << log;
        order.push_back(key);
        if (line.message != "enter")
            continue;
        ASSERT_EQ(line.values.size(), 5u) << key;
        const double contacts = line.values[0];
        EXPECT_GE(contacts, 1.0) << key;
        EXPECT_LE(contacts, 4.0) << key;
        ASSERT_EQ(line.names.size(), 2u) << key;
        // The first contact names the two sides from the receiver's view.
        EXPECT_EQ(line.names[0], line.other) << key;
        EXPECT_EQ(line.names[1], line.receiver) << key;
        // Normals point from the other side towards the receiver: down for the lower side of each
        // pair, up for the upper.
        const bool lowerSide =
            line.receiver == "Ground" || (line.receiver == "Lower" && line.other == "Upper");
        EXPECT_NEAR(line.values[1], 0.0, 0.01) << key;
        EXPECT_NEAR(line.values[2], lowerSide ? -1.0 : 1.0, 0.01) << key;
        EXPECT_NEAR(line.values[3], 0.0, 0.01) << key;
        // The other side's velocity minus the receiver's: a box falling 2 m onto the ground, and the
        // upper box falling 4 m onto the resting lower one.
        const double speed =
            std::sqrt(2.0 * 9.81 * (line.other == "Upper" || line.receiver == "Upper" ? 4.0 : 2.0));
        EXPECT_NEAR(std::fabs(line.values[4]), speed, 0.05 * speed) << key;
        EXPECT_NEAR(line.values[4], lowerSide ? -speed : speed, 0.05 * speed) << key;
    }
    const std::vector<std::string> expected = {
        "Gate trigger-enter Upper", "Upper trigger-enter Gate", "Ground enter Lower", "Lower enter Ground",
        "Gate trigger-exit Upper",  "Upper trigger-exit Gate",  "Lower enter Upper",  "Upper enter Lower"};
    ASSERT_EQ(order.size(), expected.size()) << log;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(order[i], expected[i]) << i << "\n" << log;
    // Stays follow while the boxes are awake.
    EXPECT_GT(stays, 10) << log;
}
} // namespace

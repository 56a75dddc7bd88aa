#pragma once
// A live test file's process-wide environment in an executable that several such files share: it
// is set up, and torn down, only in a process that runs a test of that file. ctest runs each suite
// (each test in a developer's build) in a process of its own, so each file's tests find the
// process as the file's own executable gave it: one engine started over one data folder, and none
// of the other files' start-ups. Run by hand, such an executable takes a --gtest_filter of one
// file's suites.
#include <gtest/gtest.h>

#include <memory>
#include <string>

class LiveFileEnvironment : public ::testing::Environment
{
public:
    LiveFileEnvironment(const char* file, ::testing::Environment* environment)
        : m_File(file), m_Environment(environment)
    {
    }

    void SetUp() override
    {
        m_Active = RunsATestOf(m_File);
        if (m_Active)
            m_Environment->SetUp();
    }
    void TearDown() override
    {
        if (m_Active)
            m_Environment->TearDown();
    }

private:
    // The filter has picked the tests to run by the time environments are set up.
    static bool RunsATestOf(const std::string& file)
    {
        const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
        for (int s = 0; s < unit.total_test_suite_count(); ++s)
        {
            const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
            for (int t = 0; t < suite.total_test_count(); ++t)
            {
                const ::testing::TestInfo& test = *suite.GetTestInfo(t);
                if (test.should_run() && file == test.file())
                    return true;
            }
        }
        return false;
    }

    std::string m_File;
    std::unique_ptr<::testing::Environment> m_Environment;
    bool m_Active = false;
};

// Registers `environment` for the tests of `file` (the caller's __FILE__, as its TESTs record it).
inline ::testing::Environment* AddLiveFileEnvironment(const char* file, ::testing::Environment* environment)
{
    return ::testing::AddGlobalTestEnvironment(new LiveFileEnvironment(file, environment));
}

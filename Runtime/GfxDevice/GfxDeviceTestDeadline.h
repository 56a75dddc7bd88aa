#pragma once
// A time limit for tests that wait on another thread: when the scope is still open after the
// limit, the test process reports the test and ends with a failure instead of hanging the run.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class GfxTestDeadline
{
public:
    explicit GfxTestDeadline(std::string what, std::chrono::seconds limit = std::chrono::seconds(60))
        : m_What(std::move(what)),
          m_Watch(
              [this, limit]
              {
                  std::unique_lock<std::mutex> lock(m_Mutex);
                  if (!m_Done.wait_for(lock, limit, [this] { return m_Finished; }))
                  {
                      std::fprintf(stderr, "%s: still waiting after %lld s\n", m_What.c_str(),
                                   static_cast<long long>(limit.count()));
                      std::fflush(stderr);
                      std::_Exit(1);
                  }
              })
    {
    }
    ~GfxTestDeadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Finished = true;
        }
        m_Done.notify_all();
        m_Watch.join();
    }
    GfxTestDeadline(const GfxTestDeadline&) = delete;
    GfxTestDeadline& operator=(const GfxTestDeadline&) = delete;

private:
    std::string m_What;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    bool m_Finished = false;
    std::thread m_Watch;
};

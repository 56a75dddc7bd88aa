#pragma once
// Where tests, benchmarks and tools put their scratch files: under TMPDIR when it is set, else
// /tmp, as the player's own temporary files go. A run given a TMPDIR of its own (CI gives each one)
// then keeps everything there and can check that nothing was left behind.
#include <cstdlib>
#include <filesystem>
#include <stdlib.h>
#include <string>
#include <system_error>

// The temporary folder, without a trailing '/'.
inline std::string TemporaryFolderPath()
{
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// name (a file name, or a mkdtemp / mkstemp pattern ending in "XXXXXX") in the temporary folder.
inline std::string TemporaryPath(const std::string& name)
{
    return TemporaryFolderPath() + "/" + name;
}

// A fresh folder made from a pattern ending in "XXXXXX" in the temporary folder, removed with
// everything in it when the owner goes, also when a failed ASSERT ends the test early. Path() is
// empty when no folder could be made.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const std::string& pattern)
    {
        std::string path = TemporaryPath(pattern);
        if (mkdtemp(path.data()) != nullptr)
            m_Path = path;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        if (!m_Path.empty())
            std::filesystem::remove_all(m_Path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

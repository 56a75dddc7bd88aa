#pragma once
// Stand-in of the player main routine's log set-up: the choice of the player log path, the
// cleaned log, and the close at exit. Main thread only, at start-up and exit. The process never
// runs at low integrity here, so the per-user log folder of that case does not exist.
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/Argv.h"

#include <cstdio>

// "nolog": no path; else the value of "logfile" when given and not empty; else "output_log.txt"
// in the data folder. Stores it (the environment may replace it), deletes a previous run's file
// at the effective path and returns that path.
inline core::string ChoosePlayerLogFile(const core::string& dataFolder)
{
    core::string path;
    const bool noLog = HasCommandLineArgument("nolog");
    if (!noLog && HasCommandLineArgument("logfile"))
        path = GetCommandLineValue("logfile");
    if (!noLog && path.empty())
        path = dataFolder + "/output_log.txt";
    const core::string effective = SetLogFilePath(noLog ? core::string() : path);
    if (!effective.empty())
        std::remove(effective.c_str());
    return effective;
}

// "cleanedLogFile" P: opens P for writing (truncating) and hands it to the log core. A file that
// cannot be opened does not stop the start-up. Returns the open file or null.
inline FILE* OpenCleanedLogFileOption()
{
    if (!HasCommandLineArgument("cleanedLogFile"))
        return nullptr;
    const core::string path = GetCommandLineValue("cleanedLogFile");
    FILE* file = std::fopen(path.c_str(), "w");
    if (file != nullptr)
        SetCleanedLogFile(file);
    return file;
}

// At exit: the redirected streams are closed and standard output and error restored.
inline void ShutdownPlayerLog()
{
    ClosePlayerLogFile();
}

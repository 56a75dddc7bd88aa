// The engine's managed assembly "NimboEngine.dll": stack traces and exception texts for the engine's log.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

// Fields the engine reads and writes from native code look unused to the compiler.
#pragma warning disable 169, 414, 649

namespace NimboEngine
{
    // Formats managed exceptions and stack traces for the engine's log.
    public static class StackTraceUtility
    {
        static string projectFolder = "";

        static void SetProjectFolder(string folder)
        {
            projectFolder = folder == null ? "" : folder.Replace('\\', '/');
        }

        public static string ExtractStackTrace()
        {
            var trace = new System.Diagnostics.StackTrace(1, true);
            return PostprocessStacktrace(trace.ToString(), 1);
        }

        static void ExtractStringFromExceptionInternal(object exceptiono, out string message, out string stackTrace)
        {
            var exception = exceptiono as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            var text = new StringBuilder();
            var trace = new StringBuilder();
            string firstMessage = null;
            for (Exception e = exception; e != null; e = e.InnerException)
            {
                string line = e.GetType().Name;
                if (!string.IsNullOrEmpty(e.Message))
                    line += ": " + e.Message;
                if (firstMessage == null)
                    firstMessage = line;
                else
                    text.Append(" ---> ").Append(line);
                if (e.StackTrace != null)
                    trace.Append(e.StackTrace).Append('\n');
            }
            message = firstMessage + text.ToString();
            stackTrace = trace.ToString();
        }

        // One frame per line: "Class:Method(args) (at <file>:<line>)" with the project folder cut.
        static string PostprocessStacktrace(string oldString, int stripEngineInternalInformation)
        {
            if (oldString == null)
                return string.Empty;
            var lines = oldString.Split('\n');
            var result = new StringBuilder(oldString.Length);
            foreach (var raw in lines)
            {
                string line = raw.Trim();
                if (line.Length == 0)
                    continue;
                if (line.StartsWith("at "))
                    line = line.Substring(3);
                if (stripEngineInternalInformation != 0 && line.StartsWith("NimboEngine.StackTraceUtility"))
                    continue;
                int inIndex = line.IndexOf(" in ", StringComparison.Ordinal);
                if (inIndex >= 0)
                {
                    string location = line.Substring(inIndex + 4).Replace('\\', '/');
                    line = line.Substring(0, inIndex);
                    int colon = location.LastIndexOf(':');
                    string file = colon > 0 ? location.Substring(0, colon) : location;
                    string number = colon > 0 ? location.Substring(colon + 1).Replace("line ", "").Trim() : "0";
                    if (projectFolder.Length != 0 && file.StartsWith(projectFolder))
                        file = file.Substring(projectFolder.Length);
                    line += " (at " + file + ":" + number + ")";
                }
                result.Append(line).Append('\n');
            }
            return result.ToString();
        }
    }
}

// The engine's managed assembly "NimboEngine.dll": script logging (Debug, the default logger and
// its handler over the engine's log) and the debugging calls that do nothing in the player.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace NimboEngine
{
    public interface ILogHandler
    {
        void LogFormat(LogType logType, Object context, string format, params object[] args);
        void LogException(Exception exception, Object context);
    }

    public interface ILogger : ILogHandler
    {
        ILogHandler logHandler { get; set; }
        bool logEnabled { get; set; }
        LogType filterLogType { get; set; }
        bool IsLogTypeAllowed(LogType logType);
        void Log(LogType logType, object message);
        void Log(LogType logType, object message, Object context);
        void Log(LogType logType, string tag, object message);
        void Log(LogType logType, string tag, object message, Object context);
        void Log(object message);
        void Log(string tag, object message);
        void Log(string tag, object message, Object context);
        void LogWarning(string tag, object message);
        void LogWarning(string tag, object message, Object context);
        void LogError(string tag, object message);
        void LogError(string tag, object message, Object context);
        void LogFormat(LogType logType, string format, params object[] args);
        void LogException(Exception exception);
    }

    // Filters by type (lower values are more severe; Exception passes every filter) and hands the
    // text to its handler.
    public class Logger : ILogger
    {
        const string kNoTagFormat = "{0}";
        const string kTagFormat = "{0}: {1}";

        public Logger(ILogHandler logHandler)
        {
            this.logHandler = logHandler;
            logEnabled = true;
            filterLogType = LogType.Log;
        }

        public ILogHandler logHandler { get; set; }
        public bool logEnabled { get; set; }
        public LogType filterLogType { get; set; }

        public bool IsLogTypeAllowed(LogType logType)
        {
            if (!logEnabled)
                return false;
            if (logType == LogType.Exception)
                return true;
            if (filterLogType != LogType.Exception)
                return logType <= filterLogType;
            return false;
        }

        static string GetString(object message) { return message != null ? message.ToString() : "Null"; }

        public void Log(LogType logType, object message)
        {
            if (IsLogTypeAllowed(logType))
                logHandler.LogFormat(logType, null, kNoTagFormat, new object[] { GetString(message) });
        }
        public void Log(LogType logType, object message, Object context)
        {
            if (IsLogTypeAllowed(logType))
                logHandler.LogFormat(logType, context, kNoTagFormat, new object[] { GetString(message) });
        }
        public void Log(LogType logType, string tag, object message)
        {
            if (IsLogTypeAllowed(logType))
                logHandler.LogFormat(logType, null, kTagFormat, new object[] { tag, GetString(message) });
        }
        public void Log(LogType logType, string tag, object message, Object context)
        {
            if (IsLogTypeAllowed(logType))
                logHandler.LogFormat(logType, context, kTagFormat, new object[] { tag, GetString(message) });
        }
        public void Log(object message) { Log(LogType.Log, message); }
        public void Log(string tag, object message) { Log(LogType.Log, tag, message); }
        public void Log(string tag, object message, Object context) { Log(LogType.Log, tag, message, context); }
        public void LogWarning(string tag, object message) { Log(LogType.Warning, tag, message); }
        public void LogWarning(string tag, object message, Object context) { Log(LogType.Warning, tag, message, context); }
        public void LogError(string tag, object message) { Log(LogType.Error, tag, message); }
        public void LogError(string tag, object message, Object context) { Log(LogType.Error, tag, message, context); }
        public void LogFormat(LogType logType, string format, params object[] args)
        {
            if (IsLogTypeAllowed(logType))
                logHandler.LogFormat(logType, null, format, args);
        }
        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            if (IsLogTypeAllowed(logType))
                logHandler.LogFormat(logType, context, format, args);
        }
        public void LogException(Exception exception)
        {
            if (logEnabled)
                logHandler.LogException(exception, null);
        }
        public void LogException(Exception exception, Object context)
        {
            if (logEnabled)
                logHandler.LogException(exception, context);
        }
    }

    // The default handler: the engine's log, with the context object's id on the main thread.
    internal sealed class DebugLogHandler : ILogHandler
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_Log(LogType level, string msg, Object obj);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void Internal_LogException(Exception exception, Object obj);

        public void LogFormat(LogType logType, Object context, string format, params object[] args)
        {
            Internal_Log(logType, String.Format(format, args), context);
        }
        public void LogException(Exception exception, Object context)
        {
            Internal_LogException(exception, context);
        }
    }

    public sealed class Debug
    {
        internal static ILogger s_Logger = new Logger(new DebugLogHandler());

        public static ILogger logger { get { return s_Logger; } }

        public static void DrawLine(Vector3 start, Vector3 end) { DrawLine(start, end, Color.white, 0f, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color) { DrawLine(start, end, color, 0f, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration) { DrawLine(start, end, color, duration, true); }
        public static void DrawLine(Vector3 start, Vector3 end, Color color, float duration, bool depthTest)
        {
            INTERNAL_CALL_DrawLine(ref start, ref end, ref color, duration, depthTest);
        }
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_DrawLine(ref Vector3 start, ref Vector3 end, ref Color color, float duration, bool depthTest);

        public static void DrawRay(Vector3 start, Vector3 dir) { DrawLine(start, start + dir, Color.white, 0f, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color) { DrawLine(start, start + dir, color, 0f, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration) { DrawLine(start, start + dir, color, duration, true); }
        public static void DrawRay(Vector3 start, Vector3 dir, Color color, float duration, bool depthTest) { DrawLine(start, start + dir, color, duration, depthTest); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Break();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DebugBreak();

        public static void Log(object message) { logger.Log(LogType.Log, message); }
        public static void Log(object message, Object context) { logger.Log(LogType.Log, message, context); }
        public static void LogFormat(string format, params object[] args) { logger.LogFormat(LogType.Log, format, args); }
        public static void LogFormat(Object context, string format, params object[] args) { LogTo(LogType.Log, context, format, args); }
        public static void LogError(object message) { logger.Log(LogType.Error, message); }
        public static void LogError(object message, Object context) { logger.Log(LogType.Error, message, context); }
        public static void LogErrorFormat(string format, params object[] args) { logger.LogFormat(LogType.Error, format, args); }
        public static void LogErrorFormat(Object context, string format, params object[] args) { LogTo(LogType.Error, context, format, args); }
        public static void LogWarning(object message) { logger.Log(LogType.Warning, message); }
        public static void LogWarning(object message, Object context) { logger.Log(LogType.Warning, message, context); }
        public static void LogWarningFormat(string format, params object[] args) { logger.LogFormat(LogType.Warning, format, args); }
        public static void LogWarningFormat(Object context, string format, params object[] args) { LogTo(LogType.Warning, context, format, args); }
        public static void LogAssertion(object message) { logger.Log(LogType.Assert, message); }
        public static void LogAssertion(object message, Object context) { logger.Log(LogType.Assert, message, context); }
        public static void LogAssertionFormat(string format, params object[] args) { logger.LogFormat(LogType.Assert, format, args); }
        public static void LogAssertionFormat(Object context, string format, params object[] args) { LogTo(LogType.Assert, context, format, args); }
        public static void LogException(Exception exception) { logger.LogException(exception, null); }
        public static void LogException(Exception exception, Object context) { logger.LogException(exception, context); }

        public static void Assert(bool condition) { if (!condition) logger.Log(LogType.Assert, "Assertion failed"); }
        public static void Assert(bool condition, Object context) { if (!condition) logger.Log(LogType.Assert, (object)"Assertion failed", context); }
        public static void Assert(bool condition, object message) { if (!condition) logger.Log(LogType.Assert, message); }
        public static void Assert(bool condition, object message, Object context) { if (!condition) logger.Log(LogType.Assert, message, context); }
        public static void AssertFormat(bool condition, string format, params object[] args) { if (!condition) logger.LogFormat(LogType.Assert, format, args); }

        static void LogTo(LogType logType, Object context, string format, object[] args)
        {
            if (logger.IsLogTypeAllowed(logType))
                logger.logHandler.LogFormat(logType, context, format, args);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearDeveloperConsole();
        public static extern bool developerConsoleVisible
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public static extern bool isDebugBuild { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void OpenConsoleFile();
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void GetDiagnosticSwitches(List<DiagnosticSwitch> results);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDiagnosticSwitch(string name, object value, bool setPersistent);
    }
}

/* A native plug-in for the tests: records every entry point the player calls, in order, as text
 * lines the test reads back through RecordingPluginLog. PLUGIN_NAME tells copies apart; with
 * BARE_PLUGIN only the log is exported. */
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static char s_Log[8192];

/* The bare copy exports only the log and records nothing. */
static void Record(const char* format, ...) __attribute__((format(printf, 1, 2), unused));

#include <stdarg.h>
static void Record(const char* format, ...)
{
    size_t used = strlen(s_Log);
    if (used + 1 >= sizeof(s_Log))
        return;
    va_list args;
    va_start(args, format);
    vsnprintf(s_Log + used, sizeof(s_Log) - used, format, args);
    va_end(args);
}

EXPORT const char* RecordingPluginLog(void)
{
    return s_Log;
}

EXPORT void RecordingPluginClearLog(void)
{
    s_Log[0] = '\0';
}

#ifndef BARE_PLUGIN
typedef struct
{
    void* (*GetInterface)(unsigned long long high, unsigned long long low);
    void (*RegisterInterface)(unsigned long long high, unsigned long long low, void* pointer);
} Registry;

EXPORT void NimboPluginLoad(Registry* registry)
{
    /* The event queue's id, as its four words in memory order. */
    void* queue = registry->GetInterface(0x9959c347f5ae374dull, 0x9bade6fc8ef49e7full);
    Record(PLUGIN_NAME " load %s\n", queue != NULL ? "queue" : "no-queue");
}

EXPORT void NimboPluginUnload(void)
{
    Record(PLUGIN_NAME " unload\n");
}

EXPORT void NimboSetGraphicsDevice(void* device, int rendererType, int eventType)
{
    Record(PLUGIN_NAME " device %p %d %d\n", device, rendererType, eventType);
}

EXPORT void NimboRenderEvent(int eventId)
{
    Record(PLUGIN_NAME " render %d\n", eventId);
}

EXPORT int NimboGetAudioEffectDefinitions(void*** definitions)
{
    static void* s_Definitions[2];
    *definitions = s_Definitions;
    Record(PLUGIN_NAME " audio\n");
    return 2;
}

EXPORT void NimboSetEventQueue(void* queue)
{
    Record(PLUGIN_NAME " queue %s\n", queue != NULL ? "set" : "null");
}
#endif

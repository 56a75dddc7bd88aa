#pragma once
// A static method of a test assembly's probe class, called from native code with its arguments
// added in order, as the live tests over a started engine call their probes. A managed exception
// the call lets escape fails the test. Main thread.
#include "Runtime/Core/Scripting/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

struct LiveProbeCall
{
    LiveProbeCall(const char* assembly, const char* klass, const char* method) : invocation(assembly, "", klass, method) {}
    LiveProbeCall& Object(ScriptingObjectPtr value)
    {
        invocation.AddObject(value);
        return *this;
    }
    LiveProbeCall& Object(::Object* object) { return Object(ScriptingWrapperFor(object)); }
    LiveProbeCall& Null() { return Object(static_cast<ScriptingObjectPtr>(nullptr)); }
    // Null passes a null string.
    LiveProbeCall& String(const char* text)
    {
        if (text == nullptr)
            return Null();
        invocation.AddString(text);
        return *this;
    }
    LiveProbeCall& Int(int32_t value)
    {
        invocation.AddInt(value);
        return *this;
    }
    LiveProbeCall& Float(float value)
    {
        invocation.AddFloat(value);
        return *this;
    }
    LiveProbeCall& Bool(bool value)
    {
        invocation.AddBoolean(value);
        return *this;
    }
    ScriptingObjectPtr Run()
    {
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = invocation.Invoke(&exception);
        EXPECT_EQ(exception, nullptr);
        return result;
    }
    // The string result as UTF-8, "<null>" for null.
    std::string RunText()
    {
        ScriptingObjectPtr result = Run();
        return result != nullptr ? ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(result)).c_str() : "<null>";
    }
    int32_t RunInt() { return invocation.InvokeReturningInt(); }
    bool RunBool() { return invocation.InvokeReturningBool(); }
    ScriptingInvocation invocation;
};

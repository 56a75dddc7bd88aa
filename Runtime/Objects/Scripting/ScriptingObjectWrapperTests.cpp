// A binding's self under each wrapper reader: the host's (the native field read in place) and a
// test double's (always asked), and with none. Each answers the live object, and raises the empty
// null-reference exception for a null wrapper or a wrapper whose object is gone.
#include "Runtime/Objects/Component.h"
#include "Runtime/Objects/ObjectsTestSupport.h"
#include "Runtime/Objects/Scripting/ScriptingObjectWrapper.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace
{
// Laid out as the host's wrappers are: an object header, then the native pointer.
struct HostLikeWrapper
{
    void* header[2] = {};
    Object* native = nullptr;
};

ScriptingObjectPtr AsWrapper(HostLikeWrapper& wrapper)
{
    return reinterpret_cast<ScriptingObjectPtr>(&wrapper);
}

int g_DoubleReads = 0;

enum class Reader
{
    kHost,
    kDouble,
    kNone,
};

class ScriptingSelfTest : public ::testing::TestWithParam<Reader>
{
protected:
    void SetUp() override
    {
        EnsureObjectModelInitialized();
        m_Previous = GetScriptingWrapperRuntime();
        ScriptingWrapperRuntime& runtime = GetScriptingWrapperRuntime();
        runtime = ScriptingWrapperRuntime{};
        g_DoubleReads = 0;
        if (GetParam() == Reader::kHost)
            InstallScriptingWrapperNativeOffset(runtime, offsetof(HostLikeWrapper, native));
        else if (GetParam() == Reader::kDouble)
            runtime.getWrapperNativeObject = [](ScriptingObjectPtr wrapper) -> Object*
            {
                ++g_DoubleReads;
                return wrapper == nullptr ? nullptr : reinterpret_cast<HostLikeWrapper*>(wrapper)->native;
            };
        m_Component = Object::Produce(TypeOf<Component>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked);
    }
    void TearDown() override
    {
        DeleteObjectImmediate(m_Component);
        GetScriptingWrapperRuntime() = m_Previous;
    }

    static bool RaisesEmptyNullReference(ScriptingObjectPtr self)
    {
        try
        {
            ScriptingSelf<Component>(self);
        }
        catch (const ScriptingExceptionRaised& raised)
        {
            return raised.GetKind() == ScriptingExceptionKind::kNullReference && raised.GetMessage().empty();
        }
        return false;
    }

    Object* m_Component = nullptr;

private:
    ScriptingWrapperRuntime m_Previous{};
};

TEST_P(ScriptingSelfTest, AnswersTheLiveObjectAndRaisesForANullWrapperOrAGoneObject)
{
    HostLikeWrapper live{{}, m_Component};
    HostLikeWrapper gone{{}, nullptr};
    if (GetParam() == Reader::kNone)
    {
        // No reader installed: every wrapper reads as having no native object.
        EXPECT_TRUE(RaisesEmptyNullReference(AsWrapper(live)));
    }
    else
    {
        EXPECT_EQ(&ScriptingSelf<Component>(AsWrapper(live)), m_Component);
        EXPECT_EQ(&ScriptingSelf<Object>(AsWrapper(live)), m_Component);
    }
    EXPECT_TRUE(RaisesEmptyNullReference(nullptr));
    EXPECT_TRUE(RaisesEmptyNullReference(AsWrapper(gone)));
    // A test double's reader is asked for every wrapper that is not null.
    EXPECT_EQ(g_DoubleReads, GetParam() == Reader::kDouble ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(EachReader, ScriptingSelfTest,
                         ::testing::Values(Reader::kHost, Reader::kDouble, Reader::kNone),
                         [](const ::testing::TestParamInfo<Reader>& info)
                         {
                             return info.param == Reader::kHost     ? "HostReader"
                                    : info.param == Reader::kDouble ? "TestDoubleReader"
                                                                    : "NoReader";
                         });
} // namespace

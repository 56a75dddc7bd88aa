// Shader objects written by the tool into a serialized file and loaded by the persistent
// manager as the player loads them, on a device playing the OpenGL core renderer. The object
// class is a stand-in registered here under the Shader class's name and id: a NamedObject whose
// transfers are the Shader record's, and whose writer stores the filled container as the tool does.
#include "Runtime/Core/Utilities/ModuleRegistry.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/NamedObject.h"
#include "Runtime/Objects/ObjectTransfer.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Tools/DataFolderBuilder/DataFolderBuilder.h"
#include "Tools/DataFolderBuilder/LocalDiskTestFixture.h"
#include "Tools/ShaderBuilder/ShaderBuilder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ShaderBuilder;

namespace
{
class StoredShader : public NamedObject
{
public:
    StoredShader(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The branch is chosen at compile time. Writing takes the filled container, while the readers,
    // the type tree and the remap transfer work on programBlob, so a loaded object has its
    // programs there and its container stays empty.
    template <typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if constexpr (std::is_same_v<TransferFunction, StreamWriteTransfer>)
            WriteShaderRecord(transfer, recordName, parsedForm, container, dependencies, isBaked);
        else
            TransferShaderRecord(transfer, recordName, &parsedForm, programBlob, dependencies, isBaked);
    }
    // A template cannot be virtual, so each transfer type has its own override leading to
    // Transfer. The root name matches the class name given at registration.
    void VirtualTransfer(SafeReadTransfer& t) override { TransferObjectRoot(t, *this, "Shader"); }
    void VirtualTransfer(SwappedStreamReadTransfer& t) override { TransferObjectRoot(t, *this, "Shader"); }
    void VirtualTransfer(TypeTreeTransfer& t) override { TransferObjectRoot(t, *this, "Shader"); }
    void VirtualTransfer(StreamReadTransfer& t) override { TransferObjectRoot(t, *this, "Shader"); }
    void VirtualTransfer(StreamWriteTransfer& t) override { TransferObjectRoot(t, *this, "Shader"); }
    void VirtualTransfer(RemapTransfer& t) override { TransferObjectRoot(t, *this, "Shader"); }

    // Separate from parsedForm.m_Name: the test stores "Main" here and "Test/Main" there, and
    // checks both.
    core::string recordName;
    SerializedShader parsedForm;
    ShaderProgramContainer container; // written only
    dynamic_array<uint8_t> programBlob{kMemShader};
    dynamic_array<PPtr<StoredShader>> dependencies{kMemShader};
    bool isBaked = false;

    // Storage handed to the registry in RegisterFirstModuleAndStoredShader and returned by
    // GetTypeRecord.
    static inline TypeRecord s_TypeRecord{};
};

void RegisterFirstModuleAndStoredShader()
{
    TypeRegistrationDesc desc{};
    desc.init.baseType = &NamedObject::s_TypeRecord;
    desc.init.factory = &ProduceObjectOfClass<StoredShader>;
    desc.init.className = "Shader";
    desc.init.classNamespace = "";
    desc.init.persistentTypeID = 48;
    desc.init.size = sizeof(StoredShader);
    desc.init.runtimeTypeIndex = kUndefinedRuntimeTypeIndex;
    desc.typeRecordStorage = &StoredShader::s_TypeRecord;
    GetTypeRegistry()->RegisterType(desc);
}

// The table is static because its address is kept after the return; slots other than the first
// stay null.
ModuleRegistrationFunction* TestModuleTable()
{
    // No module of this program is added: the first slot registers the test classes.
    static ModuleRegistrationFunction table[kModuleCount] = {};
    table[0] = &RegisterFirstModuleAndStoredShader;
    return table;
}
// The comma expression exists for its side effect: the table is installed during static
// initialisation, before a test body runs.
const bool s_TestModulesInstalled = (SetModuleRegistrationFunctionsForTests(TestModuleTable()), true);

// The caller must destroy the result; the test does so with DestroyObjectChecked.
StoredShader* NewShader()
{
    return static_cast<StoredShader*>(
        Object::Produce(TypeOf<StoredShader>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
}

class ShaderRecordLoadingTest : public LocalDiskTest
{
protected:
    void SetUp() override { SetUpLocalDisk(TemporaryPath("nimbo-shaderload-XXXXXX")); }
    void TearDown() override
    {
        // The device is a local of the test body. A failed ASSERT leaves that body before its own
        // reset, so the pointer is cleared here as well.
        SetMainGfxDevice(nullptr);
        TearDownLocalDisk();
    }
    core::string PathIn(const char* name) const { return m_Folder + "/" + name; }
};

const char* const kGLSL = "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\n";
} // namespace

TEST_F(ShaderRecordLoadingTest, ShaderInASerializedFileLoadsWithItsBlobAndDependencies)
{
    // The first round stores the type tree unchanged; the second edits it so that the file no
    // longer matches the class and the tolerant reader is used.
    for (const bool editStoredTree : {false, true})
    {
        SCOPED_TRACE(editStoredTree ? "tolerant reader" : "stream reader");
        StoredShader* base = NewShader();
        base->recordName = "Base";
        base->parsedForm.m_Name = "Test/Base";
        StoredShader* shader = NewShader();
        shader->recordName = "Main";
        BuiltShader built = BuildGLShader("Test/Main", kGLSL, {4, kOpenGLCorePlatform});
        shader->parsedForm = built.parsedForm;
        shader->parsedForm.m_FallbackName = "Test/Base";
        shader->container = built.container;
        shader->isBaked = true;
        // The reference is made from the in-memory instance id of the base, which is why the base
        // is created first.
        shader->dependencies.push_back(PPtr<StoredShader>::FromInstanceID(base->GetInstanceID()));

        SerializedFileBuilder file;
        // The numbers are the ids within the file by which the objects are looked up after
        // loading. Main, as 1, refers forward to 2.
        file.AddObject(1, *shader);
        file.AddObject(2, *base);
        if (editStoredTree)
            // A field of another engine version's type: the tolerant reader leaves it as it is.
            file.SetTypeTreeEdit(
                [](int32_t, TypeTree& tree)
                {
                    // The field keeps its name and place and just its type name changes. On
                    // loading it is then passed over, so m_FallbackName stays empty instead of
                    // becoming "Test/Base".
                    const TypeTreeIterator field = tree.Root().FindChildByPath("m_ParsedForm.m_FallbackName");
                    ASSERT_FALSE(field.IsNull());
                    tree.GetNode(field.GetIndex()).m_TypeOffset = tree.FindOrAddString("OtherName");
                });
        // Each round has its own path, so the ids the manager gives by path are not shared between
        // rounds.
        const core::string path = PathIn(editStoredTree ? "edited.assets" : "plain.assets");
        ASSERT_TRUE(file.WriteToFile(path));
        // The originals go before loading, so the values checked below come from the file.
        DestroyObjectChecked(shader, true);
        DestroyObjectChecked(base, true);

        RecordingGfxDevice device(kGfxRendererOpenGLCore);
        SetMainGfxDevice(&device);
        PathTablePersistentManager& manager = *GetPersistentManager();
        // The dynamic_cast turns an object of another class into null, which the assertion below
        // catches along with a failed load.
        StoredShader* loaded =
            dynamic_cast<StoredShader*>(manager.LoadObject(manager.GetInstanceIDFromPathAndFileID(path.c_str(), 1)));
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->recordName, "Main");
        EXPECT_EQ(loaded->parsedForm.m_Name, "Test/Main");
        EXPECT_EQ(loaded->parsedForm.m_FallbackName, editStoredTree ? "" : "Test/Base");
        EXPECT_TRUE(loaded->isBaked);
        ASSERT_EQ(loaded->dependencies.size(), 1u);
        EXPECT_EQ(loaded->dependencies[0].GetInstanceID(), manager.GetInstanceIDFromPathAndFileID(path.c_str(), 2));

        // The record holds an index and not the text: m_BlobIndex picks the entry in programBlob.
        // No decompression is called here, as the loaded blob is read directly.
        const SerializedSubProgram& vertex =
            loaded->parsedForm.m_SubShaders.at(0).m_Passes.at(0).m_Programs[kShaderProgramSlotVertex].m_SubPrograms.at(0);
        const uint8_t* data;
        uint32_t length;
        ASSERT_TRUE(GetProgramBlobEntry(loaded->programBlob, vertex.m_BlobIndex, data, length));
        std::unique_ptr<SerializedSubProgram> program(ParseSubProgramBlob(data, data + length));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(std::string(program->m_Code.begin(), program->m_Code.end()), kGLSL);

        // The dependency may or may not be in memory by now, so it is destroyed only if found.
        // This comes before destroying `loaded`, whose array supplies the id.
        if (Object* other = Object::IDToPointer(loaded->dependencies[0].GetInstanceID()))
            DestroyObjectChecked(other, true);
        DestroyObjectChecked(loaded, true);
        // Must happen before the end of the round, where the device goes out of scope.
        SetMainGfxDevice(nullptr);
    }
}

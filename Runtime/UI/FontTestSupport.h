#pragma once
// What the font face and atlas tests share: the DejaVu faces of fonts-dejavu-core, font files
// the tests write (a collection of several faces, a bitmap-only face, a face without names), a
// scratch font folder the face search is pointed at, and dynamic fonts with their texture.
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"
#include "Runtime/Objects/DestroyObject.h"
#include "Runtime/Objects/TimeManager.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/CanvasTestSupport.h"
#include "Runtime/UI/Font.h"
#include "Runtime/UI/FontFaceCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

inline constexpr const char* kDejaVuFolder = "/usr/share/fonts/truetype/dejavu/";

inline std::string DejaVuPath(const char* file)
{
    return std::string(kDejaVuFolder) + file;
}

inline std::vector<char> ReadFontBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFontBytes(const std::string& path, const std::vector<char>& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

inline uint32_t ReadBigEndian32(const std::vector<char>& bytes, size_t at)
{
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

inline void WriteBigEndian32(std::vector<char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A font collection ("ttcf") of the given single-face files: each file's tables keep their
// bytes, their offsets moved to where the file lands in the collection.
inline std::vector<char> MakeFontCollection(const std::vector<std::string>& files)
{
    const size_t header = 12 + 4 * files.size();
    std::vector<char> out(header, 0);
    std::memcpy(out.data(), "ttcf", 4);
    WriteBigEndian32(out, 4, 0x00010000u);
    WriteBigEndian32(out, 8, uint32_t(files.size()));
    for (size_t i = 0; i < files.size(); ++i)
    {
        std::vector<char> font = ReadFontBytes(files[i]);
        while (out.size() % 4 != 0)
            out.push_back(0);
        const uint32_t base = uint32_t(out.size());
        WriteBigEndian32(out, 12 + 4 * i, base);
        const uint32_t tables = (uint32_t(uint8_t(font[4])) << 8) | uint8_t(font[5]);
        for (uint32_t t = 0; t < tables; ++t)
        {
            const size_t entry = 12 + 16 * size_t(t);
            WriteBigEndian32(font, entry + 8, ReadBigEndian32(font, entry + 8) + base);
        }
        out.insert(out.end(), font.begin(), font.end());
    }
    return out;
}

// A face without a family name: the file's "name" table renamed, so no reader finds it.
inline std::vector<char> WithoutNameTable(std::vector<char> font)
{
    const uint32_t tables = (uint32_t(uint8_t(font[4])) << 8) | uint8_t(font[5]);
    for (uint32_t t = 0; t < tables; ++t)
        if (std::memcmp(font.data() + 12 + 16 * t, "name", 4) == 0)
            std::memcpy(font.data() + 12 + 16 * t, "xame", 4);
    return font;
}

// A bitmap-only face (BDF) of one glyph, family "Pixel".
inline std::vector<char> MakeBitmapFont()
{
    const std::string text = "STARTFONT 2.1\nFONT -misc-pixel-medium-r-normal--8-80-75-75-c-80-iso10646-1\n"
                             "SIZE 8 75 75\nFONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 4\nFAMILY_NAME \"Pixel\"\n"
                             "WEIGHT_NAME \"Medium\"\nFONT_ASCENT 8\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS 1\n"
                             "STARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\n"
                             "18\n24\n42\n42\n7E\n42\n42\n00\nENDCHAR\nENDFONT\n";
    return std::vector<char>(text.begin(), text.end());
}

// Points the face search at a scratch folder for the test's life; the installed-font table is
// built again from it on first use, and from the system's folders after the test.
class FontFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartCanvasEngineOnce());
        std::string pattern = TemporaryPath("nimbo-font-folder-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Folder = pattern;
        SetOSFontFoldersForTests({core::string(m_Folder.c_str())});
        DestroyOSFontTable();
        if (GetTimeManager() == nullptr)
        {
            m_Time = static_cast<TimeManager*>(
                Object::Produce(TypeOf<TimeManager>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
            m_Time->Reset();
            GetManagerContext().SetManager(kManagerTimeManager, m_Time);
        }
        SetFrame(1);
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DeleteObjectImmediate(*it);
        SetFontFaceSearchObserverForTests(nullptr);
        SetOSFontFoldersForTests({});
        DestroyOSFontTable();
        std::error_code error;
        std::filesystem::remove_all(m_Folder, error);
        if (m_Time != nullptr)
        {
            GetManagerContext().SetManager(kManagerTimeManager, nullptr);
            DeleteObjectImmediate(m_Time);
        }
    }
    static void SetFrame(int32_t frame) { GetTimeManager()->SetClocksForTests(0.0, 0.0, false, frame); }

    template <typename T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }
    template <typename T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(TypeOf<T>(), 0, kMemBaseObject, ObjectCreationMode::RegisterLocked));
        object->Reset();
        return Keep(object);
    }
    // A dynamic font of that name and size over the given embedded file, with its own texture,
    // loaded as the player loads it.
    Font* DynamicFont(const char* name, int size, const std::string& embedded, bool awake = true)
    {
        Font* font = Make<Font>();
        font->SetName(name);
        font->SetFontSize(size);
        FontImpl& impl = font->GetImpl();
        impl.m_ConvertCase = kFontConvertCaseDynamic;
        impl.m_FontNames = {core::string(name)};
        if (!embedded.empty())
        {
            const std::vector<char> bytes = ReadFontBytes(embedded);
            impl.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        }
        Texture2D* texture = Make<Texture2D>();
        font->SetTexture(PPtr<Texture>(texture));
        if (awake)
            font->AwakeFromLoad(static_cast<AwakeFromLoadMode>(1));
        return font;
    }
    std::string m_Folder;
    std::vector<Object*> m_Objects;
    TimeManager* m_Time = nullptr;
};

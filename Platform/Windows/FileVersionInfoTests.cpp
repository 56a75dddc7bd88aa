/*
 * Checks FileVersionInfo against PE files that the versionfixture helpers build in memory, read
 * either through a temporary file or straight from the bytes. The default VersionResource supplies
 * the versions and texts the first test expects, while other tests replace its tables, cut the
 * file short or damage single fields. Input that must be refused goes through ExpectNothingRead,
 * which pins down what the getters hand back for an invalid object.
 */
#include "Platform/Windows/FileVersionInfo.h"
#include "Platform/Windows/FileVersionInfoTestSupport.h"
#include "Runtime/Core/Utilities/TemporaryPathTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
using versionfixture::Bytes;

// The text label is attached to each expectation because many inputs share this helper, and a
// failure would otherwise not tell which one broke.
void ExpectNothingRead(const FileVersionInfo& info, const std::string& what)
{
    EXPECT_FALSE(info.IsValid()) << what;
    for (auto getter : {&FileVersionInfo::GetCompanyName, &FileVersionInfo::GetProductName,
                        &FileVersionInfo::GetFileDescription})
    {
        char buffer[8];
        // Filling with 'x' first proves that a failing getter clears the whole buffer: all 8 bytes
        // must come back as zero, not just the first.
        memset(buffer, 'x', sizeof(buffer));
        EXPECT_FALSE((info.*getter)(buffer, sizeof(buffer))) << what;
        EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), '\0')) << what;
    }
    const FileVersionInfo::Version file = info.GetFileVersion();
    const FileVersionInfo::Version product = info.GetProductVersion();
    EXPECT_EQ(file.major + file.minor + file.build + file.revision, 0) << what;
    EXPECT_EQ(product.major + product.minor + product.build + product.revision, 0) << what;
}

// Returns the path of a new file holding the bytes; the caller has to remove it.
std::string WriteTemporary(const Bytes& bytes)
{
    std::string path = TemporaryPath("nimbo-versioninfoXXXXXX");
    // mkstemp replaces the trailing X characters in place, so it needs the string's own writable
    // buffer, and path then holds the real name.
    const int file = mkstemp(path.data());
    EXPECT_GE(file, 0);
    EXPECT_EQ(write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(file);
    return path;
}
} // namespace

TEST(FileVersionInfo, APeFileGivesItsVersionsAndTextsFromTheFile)
{
    versionfixture::VersionResource resource;
    const std::string path = WriteTemporary(versionfixture::PeFile(&resource));
    FileVersionInfo info(path.c_str());
    // Removing the file before the first ASSERT means an early return leaves nothing behind. It
    // also requires the getters below to answer without opening the path again.
    std::remove(path.c_str());
    ASSERT_TRUE(info.IsValid());
    const FileVersionInfo::Version file = info.GetFileVersion();
    const FileVersionInfo::Version product = info.GetProductVersion();
    EXPECT_EQ((std::vector<int>{file.major, file.minor, file.build, file.revision}),
              (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ((std::vector<int>{product.major, product.minor, product.build, product.revision}),
              (std::vector<int>{5, 6, 7, 8}));
    EXPECT_EQ(info.GetFileOS(), 0x40004u);
    EXPECT_EQ(info.GetFileType(), 2u);
    char text[64];
    ASSERT_TRUE(info.GetCompanyName(text, sizeof(text)));
    EXPECT_STREQ(text, "Example Company");
    ASSERT_TRUE(info.GetProductName(text, sizeof(text)));
    EXPECT_STREQ(text, "Example Product");
    ASSERT_TRUE(info.GetFileDescription(text, sizeof(text)));
    EXPECT_STREQ(text, "Example plug-in");
    // A null buffer is refused even when the size given with it is not zero.
    EXPECT_FALSE(info.GetCompanyName(nullptr, 10));
}

TEST(FileVersionInfo, AnElfFileAPeWithoutResourceAndAMissingFileReadAsNotValid)
{
    // On Linux this path is the running test program itself, an ELF file that is certain to exist
    // and be readable.
    ExpectNothingRead(FileVersionInfo("/proc/self/exe"), "elf");
    const std::string path = WriteTemporary(versionfixture::PeFile(nullptr));
    ExpectNothingRead(FileVersionInfo(path.c_str()), "no resource");
    std::remove(path.c_str());
    ExpectNothingRead(FileVersionInfo("/nonexistent/file.dll"), "missing");
    ExpectNothingRead(FileVersionInfo(static_cast<const char*>(nullptr)), "no path");
}

TEST(FileVersionInfo, OnlyTheFirstTranslationIsRead)
{
    // The two tables differ in language (0x0407 and 0x0409), and the product name is present in
    // the second one alone, so a reader that searched on through the tables would return "Only
    // here" and fail.
    versionfixture::VersionResource resource;
    resource.tables = {{0x0407, 0x04b0, {{"CompanyName", "Erste Firma"}}},
                       {0x0409, 0x04b0, {{"CompanyName", "Second Company"}, {"ProductName", "Only here"}}}};
    const Bytes bytes = versionfixture::PeFile(&resource);
    FileVersionInfo info(bytes.data(), bytes.size());
    ASSERT_TRUE(info.IsValid());
    char text[64];
    EXPECT_TRUE(info.GetCompanyName(text, sizeof(text)));
    EXPECT_STREQ(text, "Erste Firma");
    EXPECT_TRUE(info.GetProductName(text, sizeof(text))); // missing there: empty, still true
    EXPECT_STREQ(text, "");
}

TEST(FileVersionInfo, TextsLongerThanTheFieldOrTheBufferAreCutWithoutOverrun)
{
    versionfixture::VersionResource resource;
    // 3000 characters exceed both the stored field and the 2000-byte buffer. The first read
    // therefore shows the field's limit, kTextSize - 1 characters, and the 6-byte read shows the
    // buffer's limit: five 'c' and the terminator.
    resource.tables[0].strings = {{"CompanyName", std::string(3000, 'c')}};
    const Bytes bytes = versionfixture::PeFile(&resource);
    FileVersionInfo info(bytes.data(), bytes.size());
    ASSERT_TRUE(info.IsValid());
    std::string big(2000, 'x');
    ASSERT_TRUE(info.GetCompanyName(big.data(), big.size()));
    EXPECT_EQ(std::string(big.c_str()), std::string(FileVersionInfo::kTextSize - 1, 'c'));
    char small[6];
    ASSERT_TRUE(info.GetCompanyName(small, sizeof(small)));
    EXPECT_STREQ(small, "ccccc");
}

TEST(FileVersionInfo, TruncatedOrInconsistentFilesReadAsNotValid)
{
    versionfixture::VersionResource resource;
    const Bytes good = versionfixture::PeFile(&resource);
    // Every cut of the file: none may read past what is there.
    const size_t blockEnd = 0x200 + 0x58 + versionfixture::VersionBlock(resource).size();
    for (size_t size = 0; size < good.size(); ++size)
    {
        FileVersionInfo info(good.data(), size);
        EXPECT_EQ(info.IsValid(), size >= blockEnd) << size;
    }
    struct Damage
    {
        const char* what;
        size_t at;
        uint32_t value;
    };
    // Each case spoils one field of a good file. The offsets follow the PE layout: the file header
    // is at 0x44, its 20 bytes are followed by the optional header, and the resource entry lies 16
    // bytes into the directories that start at 96.
    const Damage cases[] = {
        {"header offset past the file", 0x3C, 0x7FFFFFF0},
        {"too many sections", 0x46, 0xFFFF},
        {"resource directory outside every section", 0x44 + 20 + 96 + 16, 0x9000},
        {"subdirectory offset past the resources", 0x200 + 0x14, 0x80000000u | 0xFFFFF0},
        {"version data past the section", 0x200 + 0x4C, 0x100000},
        {"version block length past its data", 0x200 + 0x58, 0xFFFF},
        {"wrong fixed-information signature", 0x200 + 0x58 + 40, 0x12345678},
    };
    for (const Damage& damage : cases)
    {
        Bytes bad = good;
        // These two fields are 16 bits wide; a 32-bit write would also overwrite the field after
        // them and test two faults at once.
        if (damage.at == 0x46 || damage.at == 0x200 + 0x58)
            versionfixture::Put16(bad, damage.at, static_cast<uint16_t>(damage.value));
        else
            versionfixture::Put32(bad, damage.at, damage.value);
        ExpectNothingRead(FileVersionInfo(bad.data(), bad.size()), damage.what);
    }
}

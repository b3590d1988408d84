// The NVM file browser's logic: the listing parser, the header rules, and lfsutil run for real
// on the sample image (and a failing stand-in).
#include "core/CNvmImageBrowser.h"

#include <ZirkTestSupport.h>

#include "core/CXMLAdapter.h"
#include "platform/CProcessRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// The real tool in the program folder. The settings test also expects this path when no program is
// configured.
const std::string kLfsutil = ZIRK_PROGRAM_DIR "/lfsutil";
const std::string kSampleImage = ZIRK_PROGRAM_DIR "/samples/sample.fs";

// The sample database's structures for NVM file titles.
const std::map<std::string, std::string> kStructs = {{"phycfg", "PhyCfgParam_t"}, {"bandlist", "BandList_t"}};

// Handed to the browser as its structure lookup. The keys carry no extension, so "phycfg.nvm"
// matches only once it has been cut to "phycfg". A miss returns false and leaves name untouched.
bool Lookup(const std::string& title, std::string& name)
{
    const auto found = kStructs.find(title);
    if (found == kStructs.end())
        return false;
    name = found->second;
    return true;
}

std::vector<uint8_t> NvmFile(const std::string& headerName, std::vector<uint8_t> data)
{
    std::vector<uint8_t> bytes(headerName.begin(), headerName.end());
    // Pads a short name with zeros up to the header size and would cut a longer one, so the data
    // starts at the same offset whatever the name.
    bytes.resize(CNvmImageBrowser::kNvmHeaderSize, 0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

std::string WriteScript(const zirktest::TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir / name;
    // The temporary stream closes at the end of this statement, so the script is fully written
    // before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    // A newly created file has no execute bit, and without one the script could not be started as
    // a program.
    chmod(path.c_str(), 0755);
    return path;
}

TEST(CNvmImageBrowserTest, ListingLines)
{
    const struct {
        const char* title;
        const char* output;
        std::vector<std::string> names;
    } cases[] = {
        {"dot entries give nothing", "d 0 .\nd 0 ..\n", {}},
        {"the last word is the name", "d          0 .\nf         52 phycfg.nvm\nd 0 backup\n", {"phycfg.nvm", "backup"}},
        {"a line without blanks is the name", "  factory.dat  \n", {"factory.dat"}},
        {"CR LF line ends and a last line without one", "f 1 a.nvm\r\nf 2 b.bin\r\n\r\nf 3 c", {"a.nvm", "b.bin", "c"}},
        {"names that are not one component are left out", "f 1 ../x\nf 1 a\\b\nf 1 -o\nf 1 ok\n", {"ok"}},
    };
    // Vectors compare element by element, so the names must also come in the order of the lines.
    for (const auto& c : cases)
        EXPECT_EQ(CNvmImageBrowser::ParseListing(c.output), c.names) << c.title;
}

TEST(CNvmImageBrowserTest, HeaderRules)
{
    const std::vector<uint8_t> records = {0xC8, 0x00, 0x03, 0x00};
    // Forty characters fill the header completely and leave no zero to end the name. Reading past
    // it would pull the record bytes into the name.
    std::string longName(40, 'n');
    // The data size is what remains after the header: 44 - 40 = 4 bytes for the .nvm files, in
    // either letter case, and 5 - 4 = 1 for bandlist.bin.
    const struct {
        const char* title;
        const char* file;
        std::vector<uint8_t> bytes;
        NvmDecodeRequest::Kind kind;
        std::string name;
        size_t dataSize;
        std::string message;
    } cases[] = {
        {"records after a 40-byte header", "mwconfig.nvm", NvmFile("mwconfig.nvm", records), NvmDecodeRequest::NvmRecords,
         "mwconfig", 4, ""},
        {"a 40-byte mwconfig.nvm has no data", "mwconfig.nvm", NvmFile("mwconfig.nvm", {}), NvmDecodeRequest::Message, "", 0,
         "Can't find data in file mwconfig.nvm!"},
        {"the header's name decides, not the file's", "MW.NVM", NvmFile("uepsconfig.nvm", records),
         NvmDecodeRequest::NvmRecords, "uepsconfig", 4, ""},
        {"a header name is read within its 40 bytes", "phycfg.nvm", NvmFile(longName, records), NvmDecodeRequest::Structure,
         "PhyCfgParam_t", 4, ""},
        {"a structure after a 40-byte header", "phycfg.nvm", NvmFile("phycfg.nvm", records), NvmDecodeRequest::Structure,
         "PhyCfgParam_t", 4, ""},
        {"a title without a structure", "factory.dat", {4, 0, 0, 0, 1, 2, 3, 4}, NvmDecodeRequest::Message, "", 0,
         "Can't find the definition of factory.dat."},
        {"a non-nvm file after a 4-byte header", "bandlist.bin", {1, 0, 0, 0, 9}, NvmDecodeRequest::Structure,
         "BandList_t", 1, ""},
        {"a non-nvm file under 4 bytes", "bandlist.bin", {1, 0, 0}, NvmDecodeRequest::Message, "", 0,
         "Can't find data in file /out/bandlist.bin!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // The path differs from the title so that the messages show which one they quote: the
        // empty mwconfig.nvm is reported by title, the short bandlist.bin by path.
        const NvmDecodeRequest request = CNvmImageBrowser::Interpret(c.file, c.bytes, std::string("/out/") + c.file, Lookup);
        EXPECT_EQ(request.kind, c.kind);
        EXPECT_EQ(request.name, c.name);
        EXPECT_EQ(request.data.size(), c.dataSize);
        EXPECT_EQ(request.message, c.message);
    }
}

TEST(CNvmImageBrowserTest, TheSampleImageWithTheRealTool)
{
    zirktest::TempDir temp;
    // Declared outside the block because the folder is checked again after the browser is
    // destroyed.
    std::string privateFolder;
    {
        CNvmImageBrowser browser(kLfsutil, temp.Path(), Lookup);
        const CNvmImageBrowser::Listing listing = browser.OpenImage(kSampleImage);
        EXPECT_EQ(listing.message, "");
        EXPECT_EQ(listing.names, (std::vector<std::string>{"backup", "bandlist.bin", "factory.dat", "mwconfig.nvm",
                                                           "phycfg.nvm", "uepsconfig.nvm"}));
        EXPECT_EQ(browser.ImagePath(), kSampleImage);

        // The second click must answer like the first, whatever the first one left in the private
        // folder.
        for (int again = 0; again < 2; ++again) {
            const NvmDecodeRequest mw = browser.Click("mwconfig.nvm");
            EXPECT_EQ(mw.kind, NvmDecodeRequest::NvmRecords);
            EXPECT_EQ(mw.name, "mwconfig");
            EXPECT_EQ(mw.data.size(), 12u);
        }
        const NvmDecodeRequest phy = browser.Click("phycfg.nvm");
        EXPECT_EQ(phy.kind, NvmDecodeRequest::Structure);
        EXPECT_EQ(phy.name, "PhyCfgParam_t");
        EXPECT_EQ(browser.Click("factory.dat").message, "Can't find the definition of factory.dat.");
        EXPECT_EQ(browser.Click("backup").message, "Get fs/nvm file content failed!");
        // A name that is not a single path component gives a request of kind None, though
        // mwconfig.nvm itself is in the image.
        EXPECT_EQ(browser.Click("../mwconfig.nvm").kind, NvmDecodeRequest::None);

        privateFolder = browser.PrivateFolder();
        ASSERT_FALSE(privateFolder.empty());
        EXPECT_EQ(fs::path(privateFolder).parent_path(), fs::path(temp.Path()));
        struct stat info {};
        ASSERT_EQ(stat(privateFolder.c_str(), &info), 0);
        // The mask drops the file type bits from st_mode. What is left must give access to the
        // owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    // The browser's destructor has run by now and must have removed its folder.
    EXPECT_FALSE(fs::exists(privateFolder));
}

TEST(CNvmImageBrowserTest, FailuresLeaveTheCurrentImage)
{
    zirktest::TempDir temp;
    // The doubled backslashes leave \n for the shell's printf to turn into line ends.
    const std::string dotsOnly = WriteScript(temp, "dots", "printf 'd 0 .\\nd 0 ..\\n'\n");
    // Prints a valid line before exiting with 1, which shows that the exit status decides and the
    // name is dropped.
    const std::string failing = WriteScript(temp, "failing", "echo 'f 1 x.nvm'; echo 'lfsutil: broken' >&2; exit 1\n");
    const std::string noisy = WriteScript(temp, "noisy", "echo 'f 1 a.nvm'; echo 'lfsutil: warning words' >&2\n");

    EXPECT_EQ(CNvmImageBrowser(dotsOnly, temp.Path(), Lookup).OpenImage("img").message, "");
    {
        CNvmImageBrowser browser(dotsOnly, temp.Path(), Lookup);
        const CNvmImageBrowser::Listing listing = browser.OpenImage("img");
        EXPECT_TRUE(listing.names.empty());
        EXPECT_EQ(listing.message, "");
        // A listing with only dot entries is no error, yet the image does not become the current
        // one.
        EXPECT_EQ(browser.ImagePath(), "");
    }
    {
        CNvmImageBrowser browser(failing, temp.Path(), Lookup);
        const CNvmImageBrowser::Listing listing = browser.OpenImage("img");
        EXPECT_TRUE(listing.names.empty());
        EXPECT_EQ(listing.message, "Get lfs/nv file list failed!");
        EXPECT_EQ(browser.ImagePath(), "");
    }
    // Standard error never reaches the listing.
    EXPECT_EQ(CNvmImageBrowser(noisy, temp.Path(), Lookup).OpenImage("img").names, (std::vector<std::string>{"a.nvm"}));
    EXPECT_EQ(CNvmImageBrowser("", temp.Path(), Lookup).OpenImage("img").message, "Can't find little fs exe file!");
}

TEST(CNvmImageBrowserTest, TheProgramSetting)
{
    zirktest::TempDir dir;
    // Blanks around a configured path are trimmed. The path comes back although the test creates
    // no such file.
    EXPECT_EQ(CNvmImageBrowser::ResolveProgram(" /opt/x/lfsutil ", dir.Path()), "/opt/x/lfsutil");
    EXPECT_EQ(CNvmImageBrowser::ResolveProgram("", ZIRK_PROGRAM_DIR), kLfsutil);
    // A bare name without a slash is searched for on PATH, not in the given folder.
    EXPECT_EQ(CNvmImageBrowser::ResolveProgram("sh", dir.Path()), CProcessRunner::FindOnPath("sh"));
    CXMLAdapter config(dir / "zirk.xml");
    config.SetText(CNvmImageBrowser::kLfsutilPathKey, "/opt/y/lfsutil");
    EXPECT_EQ(CNvmImageBrowser::ConfiguredProgram(config), "/opt/y/lfsutil");

    const char* path = getenv("PATH");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = path ? path : "";
    // With PATH reduced to the temporary folder, neither the program folder nor the search can
    // find lfsutil, so the result is empty.
    setenv("PATH", dir.Path().c_str(), 1);
    EXPECT_EQ(CNvmImageBrowser::ResolveProgram("", dir.Path()), "");
    // The environment belongs to the whole process, so later tests would otherwise search the
    // temporary folder.
    setenv("PATH", saved.c_str(), 1);
}

} // namespace

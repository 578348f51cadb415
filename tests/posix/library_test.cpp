// library_test.cpp: the built libxpmfilter.so as a host meets it: its dynamic symbol
// table, and the entry points reached through dlopen and dlsym.
#include <xpmfilter/xpmfilter.h>
#include "support/file_info.h"
#include "support/test_support.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

using namespace testsupport;

namespace {

// Symbols that the linker itself defines in a shared object, not the filter's exports.
const std::set<std::string> kLinkerSymbols = {"_init", "_fini", "_edata", "_end", "__bss_start"};

// Runs nm on the built library, parses its listing and compares the names with the expected ones
// as whole sets, so a missing export fails the test just as an extra one does.
TEST(Library, ExportsTheContractsFourAndTheEntryPointsWithOptions) {
    // With --defined-only nm leaves out imported symbols, which have no address, so the loop below
    // can expect three fields on every line.
    std::string command = std::string("nm -D --defined-only '") + XPMFILTER_LIBRARY_PATH + "'";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    // fread puts no NUL at the end, so each chunk is appended by its count. A count of 0 ends the
    // loop.
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
    // pclose waits for the command and returns its status, so an nm that is not installed or
    // cannot read the library fails here and not as an empty export list.
    ASSERT_EQ(pclose(pipe), 0) << command;

    std::set<std::string> exported;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        ASSERT_TRUE(fields >> address >> type >> name) << line;
        // In a name without '@', find gives npos and substr keeps the whole name.
        name = name.substr(0, name.find('@'));                         // a version suffix is not part of the name
        if (type == "A" || kLinkerSymbols.count(name) != 0) continue;  // version nodes, linker
        EXPECT_EQ(type, "T") << name << " is not a function in the text section";
        exported.insert(name);
    }
    EXPECT_EQ(exported, (std::set<std::string>{"DllMain", "fltInfo", "fltLoad", "fltSave", "fltInfoWith", "fltLoadWith",
                                               "fltVersion", "fltSaveWith"}))
        << output;
}

// The header's version, the loaded library's and the build's (CMake's project version)
// are one.
TEST(Library, VersionIsTheBuildsVersion) {
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(XPMFILTER_VERSION, "%u.%u.%u", &major, &minor, &patch), 3) << XPMFILTER_VERSION;
    EXPECT_EQ(FLT_VERSION_MAJOR, major);
    EXPECT_EQ(FLT_VERSION_MINOR, minor);
    EXPECT_EQ(FLT_VERSION_PATCH, patch);
    // Major sits above two fields of eight bits: 1.2.3 packs to 0x010203. A minor or patch above
    // 255 would run into the field beside it.
    EXPECT_EQ(FLT_VERSION, major << 16 | minor << 8 | patch);
    // RTLD_NOW resolves every function at load, so a missing one fails here and not at its first
    // call.
    void *library = dlopen(XPMFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto version = reinterpret_cast<uint32_t (*)()>(dlsym(library, "fltVersion"));
    ASSERT_NE(version, nullptr) << dlerror();
    EXPECT_EQ(version(), FLT_VERSION);
    dlclose(library);
}

// Loads the library anew for each test and unloads it before the base fixture is torn down.
// Function pointers taken from it are good only within the test body.
class LoadedLibrary : public KernelTest {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        library_ = dlopen(XPMFILTER_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        // A fatal failure here skips the test body, but TearDown still runs, hence its null check.
        ASSERT_NE(library_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (library_ != nullptr) dlclose(library_);
        KernelTest::TearDown();
    }
    // ASSERT macros need a function that returns void, so a missing symbol is only recorded here
    // and comes back as null: callers must check before they call. F has to match the exported
    // signature, since the cast checks nothing.
    template <class F>
    F symbol(const char *name) {
        void *address = dlsym(library_, name);
        EXPECT_NE(address, nullptr) << name << ": " << dlerror();
        return reinterpret_cast<F>(address);
    }

    void *library_ = nullptr;
};

using InfoFn = StatusCode (*)(InfoRequest *);
using LoadFn = StatusCode (*)(LoadRequest *);
using SaveFn = StatusCode (*)(SaveRequest *);
using DllMainFn = int32_t (*)(uint32_t, uint32_t, uint32_t);
using InfoWithFn = StatusCode (*)(InfoRequest *, XpmReadOptions *);
using LoadWithFn = StatusCode (*)(LoadRequest *, XpmReadOptions *);

TEST_F(LoadedLibrary, NullRequestsGiveInvalidParameterAndDllMainOne) {
    auto info = symbol<InfoFn>("fltInfo");
    auto load = symbol<LoadFn>("fltLoad");
    auto save = symbol<SaveFn>("fltSave");
    auto dllMain = symbol<DllMainFn>("DllMain");
    ASSERT_TRUE(info && load && save && dllMain);
    // The library's own copies, not the ones this test program links for the internals.
    EXPECT_NE(reinterpret_cast<void *>(info), reinterpret_cast<void *>(&fltInfo));

    EXPECT_EQ(info(nullptr), FLT_INVALID_PARAMETER);
    EXPECT_EQ(load(nullptr), FLT_INVALID_PARAMETER);
    EXPECT_EQ(save(nullptr), FLT_INVALID_PARAMETER);
    auto infoWith = symbol<InfoWithFn>("fltInfoWith");
    auto loadWith = symbol<LoadWithFn>("fltLoadWith");
    ASSERT_TRUE(infoWith && loadWith);
    XpmReadOptions options{};
    options.size = sizeof options;
    EXPECT_EQ(infoWith(nullptr, &options), FLT_INVALID_PARAMETER);
    EXPECT_EQ(loadWith(nullptr, &options), FLT_INVALID_PARAMETER);
    for (uint32_t reason : {0u, 1u, 2u, 3u}) EXPECT_EQ(dllMain(0, reason, 0), 1) << reason;
}

TEST_F(LoadedLibrary, InfoDescribesAFileThroughTheHostsHandle) {
    auto info = symbol<InfoFn>("fltInfo");
    ASSERT_NE(info, nullptr);
    struct Case {
        const char *text;
        StatusCode status;
    };
    const Case cases[] = {
        {"/* XPM */\nstatic char *icon[] = {\n\"5 3 65536 2\",\n", FLT_SUCCESS},
        {"not an image\n", FLT_FAILURE},
    };
    for (const Case &c : cases) {
        std::u16string name = u16(fixture("library.xpm", c.text));
        int32_t handle = krnOpen(name.c_str(), KRN_OPEN_READ, KRN_MODE_DEFAULT);
        ASSERT_GT(handle, 0);
        FileInfo fileInfo{};
        // Passing info sends the request to the loaded library's entry point, with a handle that
        // this program's kernel opened.
        EXPECT_EQ(infoOnHandle(handle, fileInfo, info), c.status) << c.text;
        if (c.status == FLT_SUCCESS) {
            EXPECT_EQ(fileInfo.format, 109u);
            EXPECT_EQ(fileInfo.width, 5);
            EXPECT_EQ(fileInfo.height, 3);
            // 65536 is the lowest color count that gives 24 bits; 65535 would give 16.
            EXPECT_EQ(fileInfo.bitsPerPixel, 24u);
            // Rows are padded to 32 bits: 5 pixels of 24 bits are 120 bits, stored as 16 bytes,
            // and 3 rows make 48.
            EXPECT_EQ(fileInfo.imageSize, 48u);
            EXPECT_EQ(fileInfo.hostField100, 1u);
            EXPECT_EQ(fileInfo.hostField104, 0u);
        }
        // The handle is the host's: still open, still readable.
        EXPECT_EQ(krnSeek(handle, 0, KRN_SEEK_SET), 0);
        unsigned char first = 0;
        EXPECT_EQ(krnRead(handle, &first, 1), 1);
        EXPECT_EQ(first, static_cast<unsigned char>(c.text[0]));
        EXPECT_EQ(krnClose(handle), 0);
    }
}

}  // namespace

/*
 * Tests the dynamic-library layer: mapping Windows DLL names to shared-object file names, loading
 * a library, looking up its symbols, finding the file it came from, and freeing it. The system
 * zlib serves as a library known to exist. One test copies zlib beside the test program to show
 * that a bare name is also searched for in the program folder. A null handle is accepted by each
 * query and by FreeModule.
 */
#include "Module.h"

#include "PathUtils.h"
#include "ProgramInfo.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <string>

namespace {

// Name is what a caller asks for; Expected is what ModuleFileName must turn it into.
struct NameCase {
    std::string Name;
    std::string Expected;
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << "\"" << c.Name << "\"";
}

class ModuleNames : public testing::TestWithParam<NameCase> {};

TEST_P(ModuleNames, MapToTheirSharedObjects) {
    EXPECT_EQ(platform::ModuleFileName(GetParam().Name), GetParam().Expected);
}

// The listed DLL names map, whatever their case, to lib<name>.so in lower case, and a folder part
// in front is kept as it is. A name that only contains one of them (as a folder, with a longer
// stem, or with a further suffix) comes back unchanged, as do ordinary names and the empty string.
INSTANTIATE_TEST_SUITE_P(
    Platform, ModuleNames,
    testing::Values(NameCase{"ZIPDLL.DLL", "libzipdll.so"}, NameCase{"ZipDll.dll", "libzipdll.so"},
                    NameCase{"UNZDLL.DLL", "libunzdll.so"}, NameCase{"unzdll.dll", "libunzdll.so"},
                    NameCase{"UnRAR.dll", "libunrar.so"}, NameCase{"UNRAR.DLL", "libunrar.so"},
                    NameCase{"/opt/tobolar/ZIPDLL.DLL", "/opt/tobolar/libzipdll.so"},
                    NameCase{"./lib/UNZDLL.DLL", "./lib/libunzdll.so"},
                    NameCase{"ZIPDLL.DLL/x", "ZIPDLL.DLL/x"}, NameCase{"MYZIPDLL.DLL", "MYZIPDLL.DLL"},
                    NameCase{"ZIPDLL.DLL.bak", "ZIPDLL.DLL.bak"}, NameCase{"libz.so.1", "libz.so.1"},
                    NameCase{"", ""}));

using ZlibVersionFunction = const char* (*)();

// The version string only has to begin with "1.". A symbol the library lacks gives nullptr, and
// ModulePath must be an absolute path naming the file actually loaded.
TEST(Module, LoadsASystemLibraryByNameAndFindsItsSymbols) {
    std::string error;
    platform::ModuleHandle zlib = platform::LoadModule("libz.so.1", &error);
    ASSERT_NE(zlib, nullptr) << error;
    // GetModuleSymbol returns an untyped address, so it is cast to a pointer type matching
    // zlibVersion's signature before the call.
    auto zlibVersion = reinterpret_cast<ZlibVersionFunction>(platform::GetModuleSymbol(zlib, "zlibVersion"));
    ASSERT_NE(zlibVersion, nullptr);
    EXPECT_EQ(std::string(zlibVersion()).substr(0, 2), "1.");
    EXPECT_EQ(platform::GetModuleSymbol(zlib, "NoSuchEntryPoint"), nullptr);

    std::string path = platform::ModulePath(zlib);
    EXPECT_EQ(path.front(), '/') << path;
    EXPECT_NE(path.find("libz.so"), std::string::npos) << path;
    EXPECT_TRUE(platform::FileExists(path));
    platform::FreeModule(zlib);
}

// Each failure must leave a reason in error; the DLL-style path is mapped to its .so name first
// and then not found. The error pointer is optional, as the last call shows.
TEST(Module, MissingLibraryFailsWithAReason) {
    for (const std::string name : {"libtobolar-no-such-module.so", "/nonexistent/folder/ZIPDLL.DLL"}) {
        std::string error;
        EXPECT_EQ(platform::LoadModule(name, &error), nullptr) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    EXPECT_EQ(platform::LoadModule(""), nullptr);
}

// A file that exists but is not a shared object must also fail, with a reason.
TEST(Module, FileThatIsNoLibraryFails) {
    std::string error;
    EXPECT_EQ(platform::LoadModule("/proc/self/status", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

// Removes a file put beside the test program.
class FileGuard {
public:
    explicit FileGuard(std::string path) : path_(std::move(path)) {}
    // remove is given an error_code so a file that is already gone does not throw from a
    // destructor.
    ~FileGuard() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    // Copying is deleted so the file is removed once, by the one guard that owns it.
    FileGuard(const FileGuard&) = delete;
    FileGuard& operator=(const FileGuard&) = delete;

private:
    std::string path_;
};

TEST(Module, BareNameIsFoundInTheProgramFolder) {
    platform::ModuleHandle zlib = platform::LoadModule("libz.so.1");
    ASSERT_NE(zlib, nullptr);
    std::string source = platform::ModulePath(zlib);
    platform::FreeModule(zlib);

    // A name that only the program folder holds.
    const std::string name = "libtobolar-platform-test-module.so";
    // ProgramFolder ends with a separator, so the name is appended directly.
    const std::string beside = platform::ProgramFolder() + name;
    std::error_code ec;
    std::filesystem::copy_file(source, beside, std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    // The guard is created only after the copy succeeded, because the ASSERT above ends the test
    // first if it fails.
    FileGuard guard(beside);

    std::string error;
    platform::ModuleHandle copy = platform::LoadModule(name, &error);
    ASSERT_NE(copy, nullptr) << error;
    // ModulePath reports the file with links and relative parts resolved, so it is compared with
    // the canonical form of the copy.
    EXPECT_EQ(platform::ModulePath(copy), std::filesystem::canonical(beside).string());
    EXPECT_NE(platform::GetModuleSymbol(copy, "zlibVersion"), nullptr);
    platform::FreeModule(copy);
}

// Each query must tolerate a null handle: no symbol, an empty path, and a FreeModule that does
// nothing.
TEST(Module, NullHandleIsHarmless) {
    EXPECT_EQ(platform::GetModuleSymbol(nullptr, "zlibVersion"), nullptr);
    EXPECT_EQ(platform::ModulePath(nullptr), "");
    platform::FreeModule(nullptr);
}

} // namespace

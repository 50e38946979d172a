/*
 * Tests MakeTempName and SystemTempFolder. A name is reserved by creating an empty regular file
 * with mode 0600 in the given folder. Its name is the prefix cut to at most three characters with
 * separators turned into '_', then six more characters, then the extension. Other tests check
 * uniqueness, trailing separators, relative folders made absolute against the current directory,
 * the TMPDIR fallback for an empty folder, and an empty result for a folder that does not exist.
 */
#include "TempName.h"

#include "PathUtils.h"
#include "ScopedEnvironment.h"
#include "testenv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One parameter row; Label also becomes the instantiated test's name through the lambda passed to
// INSTANTIATE_TEST_SUITE_P.
struct TempNameCase {
    const char* Label;
    std::string Prefix;
    std::string Extension;
    std::string ExpectedStem; // what the file name starts with
};

// gtest finds PrintTo by argument-dependent lookup in this namespace, so a failing case prints as
// its label instead of as raw bytes.
void PrintTo(const TempNameCase& c, std::ostream* os) {
    *os << c.Label;
}

class TempNameRules : public testing::TestWithParam<TempNameCase> {};

TEST_P(TempNameRules, CreatesAnEmptyPrivateFileNamedByTheRules) {
    const TempNameCase& c = GetParam();
    testenv::TempDir dir;
    std::string name = platform::MakeTempName(dir.Path().string(), c.Prefix, c.Extension);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(platform::ExtractFilePath(name), dir.Path().string() + "/") << "the file stays in the folder";
    std::string file = platform::ExtractFileName(name);
    EXPECT_EQ(file.substr(0, c.ExpectedStem.size()), c.ExpectedStem);
    // Length check, e.g. "longprefix" with ".zip": stem "lon" (3) + 6 + 4 gives 13 characters.
    EXPECT_EQ(file.size(), c.ExpectedStem.size() + 6 + c.Extension.size());
    // With an empty extension, substr(file.size()) is "", so this check holds trivially for the
    // no-extension case.
    EXPECT_EQ(file.substr(file.size() - c.Extension.size()), c.Extension);

    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0) << "the name is reserved by an existing file";
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, TempNameRules,
    testing::Values(TempNameCase{"defaults", "zip", ".zip", "zip"},
                    TempNameCase{"library_copy", "KVZ", ".DLL", "KVZ"},
                    TempNameCase{"prefix_cut_to_three_characters", "longprefix", ".zip", "lon"},
                    TempNameCase{"short_prefix", "a", ".tmp", "a"},
                    TempNameCase{"no_prefix_no_extension", "", "", ""},
                    TempNameCase{"polish_prefix_not_cut_inside_a_letter", "żółw", ".zip", "żół"},
                    TempNameCase{"separator_in_prefix_stays_in_folder", "a/b", ".zip", "a_b"}),
    [](const testing::TestParamInfo<TempNameCase>& info) { return std::string(info.param.Label); });

TEST(TempName, SeparatorInExtensionIsMadeHarmless) {
    testenv::TempDir dir;
    std::string name = platform::MakeTempName(dir.Path().string(), "zip", "/../x");
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(platform::ExtractFilePath(name), dir.Path().string() + "/");
    // Offset 9 skips the stem "zip" (3) and the six generated characters, leaving the extension
    // with each '/' replaced by '_'.
    EXPECT_EQ(platform::ExtractFileName(name).substr(9), "_.._x");
}

TEST(TempName, NamesAreUnique) {
    testenv::TempDir dir;
    std::set<std::string> names;
    for (int i = 0; i < 200; ++i)
        names.insert(platform::MakeTempName(dir.Path().string()));
    // A duplicate would shrink the set below 200; an empty string would mean a failed call.
    EXPECT_EQ(names.size(), 200u);
    EXPECT_EQ(names.count(""), 0u);
}

TEST(TempName, FolderWithTrailingSeparatorGivesTheSameFolder) {
    testenv::TempDir dir;
    std::string name = platform::MakeTempName(dir.Path().string() + "/");
    EXPECT_EQ(platform::ExtractFilePath(name), dir.Path().string() + "/");
}

TEST(TempName, RelativeFolderGivesAFullName) {
    testenv::TempDir dir;
    std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    std::filesystem::create_directory("work");
    std::string name = platform::MakeTempName("work");
    // Computed from current_path while still inside the folder, so it matches however the system
    // spells that path.
    std::string expectedFolder = std::filesystem::current_path().string() + "/work/";
    // The working directory is process-wide, so it is restored before the expectation and later
    // tests run from the original folder.
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_EQ(platform::ExtractFilePath(name), expectedFolder);
}

TEST(TempName, EmptyFolderUsesTmpdir) {
    testenv::TempDir dir;
    ScopedEnvironment tmpdir("TMPDIR", dir.Path().string());
    EXPECT_EQ(platform::SystemTempFolder(), dir.Path().string() + "/");
    std::string name = platform::MakeTempName("");
    EXPECT_EQ(platform::ExtractFilePath(name), dir.Path().string() + "/");
}

TEST(TempName, SystemTempFolderDefaultsToTmp) {
    {
        // std::nullopt unsets the variable; the next scope sets it to an empty string, and both
        // must fall back to "/tmp/".
        ScopedEnvironment tmpdir("TMPDIR", std::nullopt);
        EXPECT_EQ(platform::SystemTempFolder(), "/tmp/");
    }
    ScopedEnvironment tmpdir("TMPDIR", std::string());
    EXPECT_EQ(platform::SystemTempFolder(), "/tmp/");
}

TEST(TempName, MissingFolderGivesEmptyName) {
    testenv::TempDir dir;
    EXPECT_EQ(platform::MakeTempName((dir / "missing").string()), "");
}

} // namespace

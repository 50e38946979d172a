/*
 * Tests the path helpers: adding and removing trailing separators, joining, splitting a path into
 * folder, name and extension, changing the extension, making paths absolute, telling files from
 * folders, and creating nested folders. The string helpers are checked through tables of expected
 * results. Tests that depend on the working folder chdir into a TempDir and go back before they
 * end.
 */
#include "PathUtils.h"

#include "testenv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <ostream>
#include <unistd.h>

namespace {

struct SeparatorCase {
    std::string Path;
    std::string Included;
    std::string Excluded;
};

void PrintTo(const SeparatorCase& c, std::ostream* os) {
    *os << "\"" << c.Path << "\"";
}

class TrailingSeparator : public testing::TestWithParam<SeparatorCase> {};

// Each path is checked against both helpers: Included for IncludeTrailingSeparator, Excluded for
// ExcludeTrailingSeparator.
TEST_P(TrailingSeparator, IsAddedAndRemovedOnce) {
    EXPECT_EQ(platform::IncludeTrailingSeparator(GetParam().Path), GetParam().Included);
    EXPECT_EQ(platform::ExcludeTrailingSeparator(GetParam().Path), GetParam().Excluded);
}

// IncludeTrailingSeparator adds one only where none is present and leaves existing ones, even
// doubled ones. ExcludeTrailingSeparator strips all of them but never shortens a root below "/",
// so "//" becomes "/". The empty string stays empty.
INSTANTIATE_TEST_SUITE_P(Platform, TrailingSeparator,
                         testing::Values(SeparatorCase{"", "", ""}, SeparatorCase{"/", "/", "/"},
                                         SeparatorCase{"//", "//", "/"}, SeparatorCase{"a", "a/", "a"},
                                         SeparatorCase{"a/", "a/", "a"}, SeparatorCase{"a//", "a//", "a"},
                                         SeparatorCase{"/a/b", "/a/b/", "/a/b"}));

struct JoinCase {
    std::string Folder;
    std::string Name;
    std::string Joined;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << "\"" << c.Folder << "\" + \"" << c.Name << "\"";
}

class PathJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(PathJoin, PutsOneSeparatorBetween) {
    EXPECT_EQ(platform::PathJoin(GetParam().Folder, GetParam().Name), GetParam().Joined);
}

// Separators on both sides of the join collapse to one, and a root folder gives "/b", not "//b".
// With an empty folder the name loses its leading separators, so "" and "/b" give "b". With an
// empty name the folder comes back as it is, trailing separator included.
INSTANTIATE_TEST_SUITE_P(Platform, PathJoin,
                         testing::Values(JoinCase{"a", "b", "a/b"}, JoinCase{"a/", "b", "a/b"},
                                         JoinCase{"a//", "//b", "a/b"}, JoinCase{"a", "/b", "a/b"},
                                         JoinCase{"/", "b", "/b"}, JoinCase{"/", "/b", "/b"},
                                         JoinCase{"", "b", "b"}, JoinCase{"", "/b", "b"},
                                         JoinCase{"a", "", "a"}, JoinCase{"a/", "", "a/"},
                                         JoinCase{"/x/y", "c/d.zip", "/x/y/c/d.zip"}));

struct PartsCase {
    std::string Path;
    std::string FilePath;
    std::string FileDir;
    std::string FileName;
    std::string FileExt;
};

void PrintTo(const PartsCase& c, std::ostream* os) {
    *os << "\"" << c.Path << "\"";
}

class FileNameParts : public testing::TestWithParam<PartsCase> {};

TEST_P(FileNameParts, AreSplitAtTheLastSeparatorAndDot) {
    const PartsCase& c = GetParam();
    EXPECT_EQ(platform::ExtractFilePath(c.Path), c.FilePath);
    EXPECT_EQ(platform::ExtractFileDir(c.Path), c.FileDir);
    EXPECT_EQ(platform::ExtractFileName(c.Path), c.FileName);
    EXPECT_EQ(platform::ExtractFileExt(c.Path), c.FileExt);
}

// ExtractFilePath keeps the trailing separator and ExtractFileDir drops it, except at the root.
// The extension runs from the last dot of the name part only, so "/a.d/b" has none. A leading dot
// counts, so ".profile" is its own extension, and "name." has "." as its extension.
INSTANTIATE_TEST_SUITE_P(
    Platform, FileNameParts,
    testing::Values(PartsCase{"/a/b.zip", "/a/", "/a", "b.zip", ".zip"},
                    PartsCase{"b.zip", "", "", "b.zip", ".zip"}, PartsCase{"/b", "/", "/", "b", ""},
                    PartsCase{"/a.d/b", "/a.d/", "/a.d", "b", ""},
                    PartsCase{"a.tar.gz", "", "", "a.tar.gz", ".gz"},
                    PartsCase{"/h/.profile", "/h/", "/h", ".profile", ".profile"},
                    PartsCase{"/a/", "/a/", "/a", "", ""}, PartsCase{"name.", "", "", "name.", "."},
                    PartsCase{"ARCH.EXE", "", "", "ARCH.EXE", ".EXE"}, PartsCase{"", "", "", "", ""}));

struct ExtensionCase {
    std::string Path;
    std::string Extension;
    std::string Changed;
};

void PrintTo(const ExtensionCase& c, std::ostream* os) {
    *os << "\"" << c.Path << "\" -> \"" << c.Extension << "\"";
}

class ChangeFileExt : public testing::TestWithParam<ExtensionCase> {};

TEST_P(ChangeFileExt, ReplacesOnlyTheLastExtension) {
    EXPECT_EQ(platform::ChangeFileExt(GetParam().Path, GetParam().Extension), GetParam().Changed);
}

// Only the part from the last dot of the name is replaced; an empty extension removes it. The new
// part need not begin with a dot, so "arch.zip" with "_rec.zip" gives "arch_rec.zip".
INSTANTIATE_TEST_SUITE_P(Platform, ChangeFileExt,
                         testing::Values(ExtensionCase{"a.zip", ".exe", "a.exe"},
                                         ExtensionCase{"a", ".zip", "a.zip"},
                                         ExtensionCase{"a.tar.gz", "", "a.tar"},
                                         ExtensionCase{"/x.d/a", ".zip", "/x.d/a.zip"},
                                         ExtensionCase{"/x/arch001.zip", "", "/x/arch001"},
                                         ExtensionCase{"arch.zip", "_rec.zip", "arch_rec.zip"},
                                         ExtensionCase{"/tmp/zipAb12Cd.tmp", ".zip", "/tmp/zipAb12Cd.zip"}));

// Reads the working folder in the form the system reports it.
std::string CurrentFolder() {
    return std::filesystem::current_path().string();
}

// Absolute paths are normalised by their text alone, since none of them exist: "." is dropped,
// ".." removes the component before it, and ".." at the root stays at the root. Repeated
// separators collapse. A trailing separator is kept, but "/a/b/.." ends without one.
TEST(ExpandFileName, NormalisesAbsolutePaths) {
    EXPECT_EQ(platform::ExpandFileName("/a/./b/../c"), "/a/c");
    EXPECT_EQ(platform::ExpandFileName("/../a"), "/a");
    EXPECT_EQ(platform::ExpandFileName("//a//b"), "/a/b");
    EXPECT_EQ(platform::ExpandFileName("/a/b/"), "/a/b/");
    EXPECT_EQ(platform::ExpandFileName("/a/b/.."), "/a");
    EXPECT_EQ(platform::ExpandFileName("/"), "/");
}

// The working folder is read back after chdir rather than taken from dir.Path(), because the
// system may report it in another form, for example with links resolved. Expected results are
// built from that form. "." and "" both give the working folder itself.
TEST(ExpandFileName, MakesRelativePathsAbsolute) {
    testenv::TempDir dir;
    std::string previous = CurrentFolder();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    std::string here = CurrentFolder();
    std::string parent = std::filesystem::path(here).parent_path().string();
    EXPECT_EQ(platform::ExpandFileName("x/y.zip"), here + "/x/y.zip");
    EXPECT_EQ(platform::ExpandFileName("."), here);
    EXPECT_EQ(platform::ExpandFileName(""), here);
    EXPECT_EQ(platform::ExpandFileName(".."), parent);
    EXPECT_EQ(platform::ExpandFileName("../z"), parent + "/z");
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

// DirExists and FileExists follow links, so a link counts as whatever it points to, and a dangling
// link, a missing name and the empty string count as neither.
TEST(FileSystemChecks, TellFilesFoldersAndLinksApart) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "file", "x");
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "folder", dir / "link-to-folder");
    std::filesystem::create_symlink(dir / "file", dir / "link-to-file");
    std::filesystem::create_symlink(dir / "missing", dir / "dangling");

    struct Case {
        std::string Name;
        bool IsDir;
        bool IsFile;
    } cases[] = {{"file", false, true},         {"folder", true, false},    {"link-to-folder", true, false},
                 {"link-to-file", false, true}, {"dangling", false, false}, {"missing", false, false}};
    for (const Case& c : cases) {
        std::string path = (dir / c.Name).string();
        EXPECT_EQ(platform::DirExists(path), c.IsDir) << c.Name;
        EXPECT_EQ(platform::FileExists(path), c.IsFile) << c.Name;
    }
    EXPECT_FALSE(platform::DirExists(""));
    EXPECT_FALSE(platform::FileExists(""));
}

// ForceDirectories creates every missing level at once, treats an existing folder as success, and
// ignores trailing separators.
TEST(ForceDirectories, CreatesEveryMissingParent) {
    testenv::TempDir dir;
    std::string deep = (dir / "a/b/c").string();
    EXPECT_TRUE(platform::ForceDirectories(deep));
    EXPECT_TRUE(platform::DirExists(deep));
    EXPECT_TRUE(platform::ForceDirectories(deep)) << "an existing folder is success";
    EXPECT_TRUE(platform::ForceDirectories((dir / "d/e//").string())) << "trailing separators";
    EXPECT_TRUE(platform::DirExists((dir / "d/e").string()));
}

// A file at the path, or anywhere along it, makes ForceDirectories fail, and so does an empty
// path.
TEST(ForceDirectories, FailsWhereAFileStandsInTheWay) {
    testenv::TempDir dir;
    testenv::WriteFile(dir / "file", "x");
    EXPECT_FALSE(platform::ForceDirectories((dir / "file").string()));
    EXPECT_FALSE(platform::ForceDirectories((dir / "file/sub").string()));
    EXPECT_FALSE(platform::ForceDirectories(""));
}

// A relative path is taken from the working folder, and DirExists is checked after chdir back to
// prove it was created there.
TEST(ForceDirectories, RelativePathsAreCreatedInTheCurrentFolder) {
    testenv::TempDir dir;
    std::string previous = CurrentFolder();
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    EXPECT_TRUE(platform::ForceDirectories("r/s"));
    ASSERT_EQ(chdir(previous.c_str()), 0);
    EXPECT_TRUE(platform::DirExists((dir / "r/s").string()));
}

} // namespace

/*
 * Tests MoveToTrash against a home trash under XDG_DATA_HOME. A file, folder or symlink moves into
 * Trash/files, and Trash/info/NAME.trashinfo records its percent-encoded original path and
 * deletion time. Name clashes get a ".2" suffix, and the trash folders are created with mode 0700.
 * Failed calls leave no record. A file on a separate file system goes to that volume's own
 * .Trash-UID folder, with its path recorded relative to the volume.
 */
#include "Trash.h"

#include "Drives.h"
#include "PathUtils.h"
#include "ScopedEnvironment.h"
#include "testenv.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Each test trashes into a home trash of its own, on the same file system as its files.
class TrashTest : public testing::Test {
protected:
    // Members are built in declaration order, so both folders exist before DataHomeVariable reads
    // DataHome's path. They are destroyed in reverse, so the variable is restored before its
    // folder is deleted.
    testenv::TempDir Work;
    testenv::TempDir DataHome;
    ScopedEnvironment DataHomeVariable{"XDG_DATA_HOME", DataHome.Path().string()};

    fs::path TrashFiles() const { return DataHome / "Trash/files"; }
    fs::path TrashInfo(const std::string& name) const {
        return DataHome / ("Trash/info/" + name + ".trashinfo");
    }
    // Only the parent is canonicalized, because fs::canonical needs an existing path and the file
    // itself is gone after the move; the file name is kept as given so a link is not resolved.
    std::string RealPath(const fs::path& path) const {
        return (fs::canonical(path.parent_path()) / path.filename()).string();
    }
};

TEST_F(TrashTest, MovesAFileWithItsRecord) {
    testenv::WriteFile(Work / "report.txt", "contents");
    std::string original = RealPath(Work / "report.txt");
    std::string error;
    ASSERT_TRUE(platform::MoveToTrash((Work / "report.txt").string(), &error)) << error;

    EXPECT_FALSE(fs::exists(Work / "report.txt"));
    EXPECT_EQ(testenv::ReadFile(TrashFiles() / "report.txt"), "contents");
    std::string record = testenv::ReadFile(TrashInfo("report.txt"));
    // The record must match this text exactly up to DeletionDate; regex_match then requires the
    // rest to be exactly a YYYY-MM-DDThh:mm:ss stamp and one newline.
    const std::string head = "[Trash Info]\nPath=" + original + "\nDeletionDate=";
    ASSERT_EQ(record.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(record.substr(head.size()),
                                 std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n")))
        << record;
}

TEST_F(TrashTest, TrashFoldersArePrivate) {
    testenv::WriteFile(Work / "a", "x");
    ASSERT_TRUE(platform::MoveToTrash((Work / "a").string()));
    for (const char* folder : {"Trash", "Trash/files", "Trash/info"}) {
        struct stat st {};
        ASSERT_EQ(stat((DataHome / folder).c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700) << folder;
    }
}

TEST_F(TrashTest, SameNameTwiceKeepsBoth) {
    testenv::WriteFile(Work / "a.zip", "first");
    ASSERT_TRUE(platform::MoveToTrash((Work / "a.zip").string()));
    testenv::WriteFile(Work / "a.zip", "second");
    ASSERT_TRUE(platform::MoveToTrash((Work / "a.zip").string()));

    EXPECT_EQ(testenv::ReadFile(TrashFiles() / "a.zip"), "first");
    // The suffix goes after the whole name, extension included: "a.zip" becomes "a.zip.2".
    EXPECT_EQ(testenv::ReadFile(TrashFiles() / "a.zip.2"), "second");
    EXPECT_TRUE(fs::exists(TrashInfo("a.zip")));
    EXPECT_TRUE(fs::exists(TrashInfo("a.zip.2")));
}

TEST_F(TrashTest, NameTakenInFilesButNotInInfoIsNotOverwritten) {
    // A file left in the trash without its record must survive.
    fs::create_directories(TrashFiles());
    fs::create_directories(DataHome / "Trash/info");
    // A trash entry with no matching record, so only the files folder shows that the name is
    // taken.
    fs::create_directory(TrashFiles() / "dir");
    testenv::WriteFile(TrashFiles() / "dir/old", "old");
    fs::create_directory(Work / "dir");
    ASSERT_TRUE(platform::MoveToTrash((Work / "dir").string()));
    EXPECT_EQ(testenv::ReadFile(TrashFiles() / "dir/old"), "old");
    EXPECT_TRUE(fs::is_directory(TrashFiles() / "dir.2"));
    EXPECT_FALSE(fs::exists(TrashInfo("dir"))) << "the record of the failed attempt is taken back";
    EXPECT_TRUE(fs::exists(TrashInfo("dir.2")));
}

TEST_F(TrashTest, PathIsPercentEncoded) {
    const std::string name = "zażółć 100%.txt";
    testenv::WriteFile(Work / name, "x");
    ASSERT_TRUE(platform::MoveToTrash((Work / name).string()));
    std::string record = testenv::ReadFile(TrashInfo(name));
    // Non-ASCII UTF-8 bytes become %XX, the space %20 and '%' itself %25; only the file-name tail
    // is searched, since the folder part varies.
    EXPECT_NE(record.find("/za%C5%BC%C3%B3%C5%82%C4%87%20100%25.txt\n"), std::string::npos) << record;
}

TEST_F(TrashTest, MovesAFolderWithItsContents) {
    fs::create_directories(Work / "folder/sub");
    testenv::WriteFile(Work / "folder/sub/f", "deep");
    ASSERT_TRUE(platform::MoveToTrash((Work / "folder/").string())) << "a trailing separator is accepted";
    EXPECT_FALSE(fs::exists(Work / "folder"));
    EXPECT_EQ(testenv::ReadFile(TrashFiles() / "folder/sub/f"), "deep");
}

TEST_F(TrashTest, LinkIsTrashedNotItsTarget) {
    testenv::WriteFile(Work / "target", "keep");
    fs::create_symlink(Work / "target", Work / "link");
    ASSERT_TRUE(platform::MoveToTrash((Work / "link").string()));
    // symlink_status checks for the link itself; plain exists would follow it to the target, which
    // is still there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Work / "link")));
    EXPECT_EQ(testenv::ReadFile(Work / "target"), "keep");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(TrashFiles() / "link")));
}

TEST_F(TrashTest, MissingFileFailsAndChangesNothing) {
    std::string error;
    EXPECT_FALSE(platform::MoveToTrash((Work / "missing").string(), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(platform::MoveToTrash(""));
    EXPECT_FALSE(platform::MoveToTrash("/")) << "the root is not a file to trash";
    // Either the info folder was never created or it is empty, so none of the three failures left
    // a record.
    EXPECT_TRUE(!fs::exists(DataHome / "Trash/info") || fs::is_empty(DataHome / "Trash/info"));
}

TEST(TrashOnOtherVolume, UsesTheVolumesOwnTrash) {
    // /dev/shm is a file system of its own on most systems; the home trash is elsewhere.
    const fs::path volume = "/dev/shm";
    std::optional<platform::MountEntry> mount = platform::FindMount(volume.string());
    // FindMount returns the mount holding the path; requiring its mount point to be /dev/shm
    // itself proves it is a separate file system.
    if (!mount || mount->MountPoint != volume.string() || access(volume.c_str(), W_OK) != 0)
        GTEST_SKIP() << "no writable separate file system at /dev/shm";
    testenv::TempDir dataHome;
    ScopedEnvironment dataHomeVariable("XDG_DATA_HOME", dataHome.Path().string());
    const fs::path volumeTrash = volume / (".Trash-" + std::to_string(getuid()));
    // Remembered so cleanup removes the whole volume trash only if this test created it.
    const bool trashExisted = fs::exists(volumeTrash);
    // The process id keeps runs that share /dev/shm from clashing.
    const std::string name = "tobolar-trash-test-" + std::to_string(getpid());
    testenv::WriteFile(volume / name, "on another volume");

    std::string error;
    bool moved = platform::MoveToTrash((volume / name).string(), &error);
    // Results are read, and the shared folder cleaned, before any ASSERT; a failing ASSERT returns
    // at once and would leave files behind.
    std::string record = moved ? testenv::ReadFile(volumeTrash / ("info/" + name + ".trashinfo")) : "";
    std::string contents = moved ? testenv::ReadFile(volumeTrash / ("files/" + name)) : "";
    // Leave the shared folder as it was.
    std::error_code ec;
    fs::remove(volume / name, ec);
    fs::remove(volumeTrash / ("files/" + name), ec);
    fs::remove(volumeTrash / ("info/" + name + ".trashinfo"), ec);
    if (!trashExisted)
        fs::remove_all(volumeTrash, ec);

    ASSERT_TRUE(moved) << error;
    EXPECT_EQ(contents, "on another volume");
    // The Path line holds only the name, relative to the volume's top, not an absolute path.
    EXPECT_NE(record.find("\nPath=" + name + "\n"), std::string::npos)
        << "relative to the volume: " << record;
    EXPECT_FALSE(fs::exists(dataHome / "Trash/files" / name)) << "nothing is copied across file systems";
}

} // namespace

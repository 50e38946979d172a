// Archives written by other tools (Info-ZIP zip, 7-Zip, Python's zipfile) extract with the
// decompressor library to the very bytes that went in, and test clean. The tools run as child
// processes with argument vectors.
#include "../libs/UnzTestSupport.h"
#include "testenv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace unztest;
namespace fs = std::filesystem;

namespace {

// Walks PATH one colon-separated directory at a time and reports whether any of them holds a file
// named `program` that this process may execute. For PATH "/usr/bin:/bin" (13 characters), start
// takes 0, then 9, then 14, which passes the size and ends the loop. The `<=` is what lets the
// last directory, which has no colon after it, be tried.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs a program in `cwd` and returns its exit status. Its standard output goes through a pipe into
// `output` when given (so the program sees an output it cannot seek), else it is discarded.
int RunTool(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& output = {}) {
    // The pipe is made only when output is wanted, so otherwise pipeFds stays {-1, -1}. A failed
    // pipe returns -1 before any child exists, the same value a death by signal gives below.
    int pipeFds[2] = {-1, -1};
    if (!output.empty() && pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // A bad working directory ends the child with 126, so the caller sees a nonzero status
        // rather than the tool running in the wrong place.
        if (chdir(cwd.c_str()) != 0)
            _exit(126);
        const int null = open("/dev/null", O_WRONLY);
        // Standard output goes to the pipe's write end or to /dev/null, and standard error always
        // goes to /dev/null, so tool chatter never mixes into the test log or the archive bytes.
        dup2(output.empty() ? null : pipeFds[1], 1);
        dup2(null, 2);
        // After dup2 the child's fd 1 is its only writer. Closing both original ends keeps the
        // read end out of the tool and leaves no extra writer open.
        if (!output.empty()) {
            close(pipeFds[0]);
            close(pipeFds[1]);
        }
        // The argv pointers borrow from `args`, which lives until execvp replaces the process; the
        // trailing nullptr is the terminator execvp needs.
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails, for instance when the program is not found.
        _exit(127);
    }
    if (!output.empty()) {
        // The parent closes its own write end first; while it stayed open, read would never see
        // end of file.
        close(pipeFds[1]);
        std::string bytes;
        char buffer[65536];
        ssize_t got;
        // The pipe is drained before waitpid, because a tool writing more than the pipe holds
        // would otherwise block forever while the parent waited. The whole output is gathered in
        // memory and written to `output` once, at end of file.
        while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        close(pipeFds[0]);
        testenv::WriteFile(output, bytes);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A normal exit gives the tool's own code; a death by signal gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Repeats numbered text lines until at least `size` bytes exist, then cuts to exactly `size`, so
// the last line, even a multibyte character, may be cut; the round trips compare bytes, not text.
std::string Text(size_t size) {
    std::string s;
    for (size_t i = 0; s.size() < size; ++i)
        s += "Zażółć gęślą jaźń, line " + std::to_string(i) + "\n";
    s.resize(size);
    return s;
}

// The tree every tool packs: text, incompressible and empty files, nested folders, an entry big
// enough to be streamed.
const std::vector<std::pair<std::string, std::string>>& SourceFiles() {
    // Built once, on first call, and shared by every test in the program; docs/large.txt is 9 <<
    // 20, that is 9,437,184 bytes.
    static const std::vector<std::pair<std::string, std::string>> files = {
        {"readme.txt", Text(5000)},
        {"empty.dat", ""},
        {"bin/random.bin", testenv::RandomBytes(200000, 1)},
        {"docs/deep/nested/notes.txt", Text(70000)},
        {"docs/large.txt", Text(9u << 20)},
    };
    return files;
}

class UnzInterop : public ::testing::Test {
protected:
    // Each test gets its own TempDir, so src and dest start empty; dest must exist because it is
    // passed as the extraction base.
    void SetUp() override {
        src = tmp.Path() / "src";
        dest = tmp.Path() / "out";
        fs::create_directories(dest);
        for (const auto& [name, data] : SourceFiles())
            testenv::WriteFile(src / name, data);
    }

    // Extracts `archive` with the library and checks every source file came out identical, then
    // tests it.
    void ExpectRoundTrip(const fs::path& archive, const std::string& password = {}) {
        UnzRun run;
        run.archive = archive.string();
        run.baseDir = dest.string();
        run.password = password;
        // Execute must report one item per source file, five here, with nothing skipped.
        EXPECT_EQ(run.Execute(), static_cast<int32_t>(SourceFiles().size()));
        EXPECT_TRUE(run.Skipped().empty());
        for (const auto& [name, data] : SourceFiles()) {
            SCOPED_TRACE(name);
            // EXPECT_TRUE over a plain == keeps a mismatch from printing both contents, which
            // reach 9 MiB.
            EXPECT_TRUE(testenv::ReadFile(dest / name) == data);
        }
        // The second pass sets `test` and no base directory; it must again count five entries and
        // record no CRC error.
        UnzRun test;
        test.archive = archive.string();
        test.password = password;
        test.test = true;
        EXPECT_EQ(test.Execute(), static_cast<int32_t>(SourceFiles().size()));
        EXPECT_TRUE(test.Of(KVZ_ACT_CRC_ERROR).empty());
    }

    testenv::TempDir tmp;
    fs::path src, dest;
};

TEST_F(UnzInterop, InfoZipArchives) {
    if (!OnPath("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::string password;
    } cases[] = {
        {"deflated", {"-6"}, ""},
        {"stored", {"-0"}, ""},
        {"best", {"-9"}, ""},
        {"encrypted", {"-P", "tajne hasło"}, "tajne hasło"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // dest is shared by the cases, so it is emptied before each one; otherwise files from an
        // earlier case could satisfy the comparison.
        fs::remove_all(dest);
        fs::create_directories(dest);
        // The archive goes in tmp, beside src rather than inside it, so `zip -r .` run in src
        // never packs the archive being written.
        const fs::path archive = tmp.Path() / (std::string(c.label) + ".zip");
        std::vector<std::string> args = {"zip", "-q", "-r"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(archive.string());
        args.push_back(".");
        // Run with src as working directory, so entry names are relative, like "bin/random.bin".
        ASSERT_EQ(RunTool(args, src), 0);
        ExpectRoundTrip(archive, c.password);
    }
}

TEST_F(UnzInterop, InfoZipStreamedArchiveWithDataDescriptors) {
    if (!OnPath("zip"))
        GTEST_SKIP() << "Info-ZIP zip is not installed";
    // Writing to a pipe, zip cannot seek back and puts a data descriptor behind every entry.
    const fs::path archive = tmp.Path() / "streamed.zip";
    // "-" makes zip write the archive to standard output, which RunTool reads from the pipe and
    // stores at `archive`.
    ASSERT_EQ(RunTool({"zip", "-q", "-r", "-", "."}, src, archive), 0);
    ExpectRoundTrip(archive);
}

TEST_F(UnzInterop, SevenZipArchives) {
    if (!OnPath("7z"))
        GTEST_SKIP() << "7-Zip is not installed";
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::string password;
    } cases[] = {
        {"deflated", {"-mx=5"}, ""},
        {"stored", {"-mx=0"}, ""},
        {"zipcrypto", {"-pSekret!"}, "Sekret!"},
        {"aes256", {"-pSekret!", "-mem=AES256"}, "Sekret!"},
        {"aes128 stored", {"-pSekret!", "-mem=AES128", "-mx=0"}, "Sekret!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(dest);
        fs::create_directories(dest);
        const fs::path archive = tmp.Path() / (std::string(c.label) + ".zip");
        // "a" adds to an archive, "-tzip" picks the ZIP format and "-bd" turns off the progress
        // indicator; the per-case switches set the level or the password and encryption method.
        std::vector<std::string> args = {"7z", "a", "-tzip", "-bd"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(archive.string());
        // Each top-level item of src is named on its own, relative to the working directory src.
        for (const auto& item : fs::directory_iterator(src))
            args.push_back(item.path().filename().string());
        ASSERT_EQ(RunTool(args, src), 0);
        ExpectRoundTrip(archive, c.password);
    }
}

TEST_F(UnzInterop, SevenZipAesWithAWrongPasswordLeavesNothing) {
    if (!OnPath("7z"))
        GTEST_SKIP() << "7-Zip is not installed";
    // Only readme.txt is packed, so exactly one skip record is expected.
    const fs::path archive = tmp.Path() / "aes.zip";
    ASSERT_EQ(
        RunTool({"7z", "a", "-tzip", "-bd", "-pright", "-mem=AES256", archive.string(), "readme.txt"}, src),
        0);
    UnzRun run;
    run.archive = archive.string();
    run.baseDir = dest.string();
    run.password = "wrong";
    EXPECT_EQ(run.Execute(), 0);
    EXPECT_TRUE(ListTree(dest).empty());
    ASSERT_EQ(run.Skipped().size(), 1u);
    EXPECT_EQ(run.Skipped()[0].second, 3); // bad password
}

TEST_F(UnzInterop, PythonZipfileArchives) {
    if (!OnPath("python3"))
        GTEST_SKIP() << "Python is not installed";
    // Stored and deflated entries, comments, and an unseekable output that makes zipfile write data
    // descriptors.
    const char* script = R"(
import os, sys, zipfile
src, out, method, stream = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4] == "stream"
class Unseekable:
    def __init__(self, f): self.f = f
    def write(self, b): return self.f.write(b)
    def flush(self): self.f.flush()
raw = open(out, "wb")
target = Unseekable(raw) if stream else raw
m = zipfile.ZIP_STORED if method == "stored" else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(target, "w", m) as z:
    z.comment = b"archive comment"
    for root, dirs, files in os.walk(src):
        for name in sorted(files):
            path = os.path.join(root, name)
            arc = os.path.relpath(path, src)
            if stream:
                with open(path, "rb") as f, z.open(arc, "w") as w:
                    w.write(f.read())
            else:
                info = zipfile.ZipInfo.from_file(path, arc)
                info.compress_type = m
                info.comment = b"comment of " + arc.encode()
                with open(path, "rb") as f:
                    z.writestr(info, f.read())
raw.close()
)";
    struct Case {
        const char* method;
        const char* mode;
    } cases[] = {{"stored", "plain"}, {"deflated", "plain"}, {"deflated", "stream"}, {"stored", "stream"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.mode);
        fs::remove_all(dest);
        fs::create_directories(dest);
        // Each case writes its own file, named from method and mode, e.g. "deflated-stream.zip".
        const fs::path archive = tmp.Path() / (std::string(c.method) + "-" + c.mode + ".zip");
        // The script takes source folder, output path, method and mode from sys.argv; os.walk
        // yields files only, so no directory entries are written.
        ASSERT_EQ(
            RunTool({"python3", "-c", script, src.string(), archive.string(), c.method, c.mode}, tmp.Path()),
            0);
        ExpectRoundTrip(archive);
    }
}

} // namespace

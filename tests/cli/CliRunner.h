// Runs the built tobolar-cli as a child process for the pack, extract and test tests: in a given
// current folder, with standard input from /dev/null (so no password is ever asked), standard output
// and error caught, and optionally a file-size limit that makes every write beyond it fail the way a
// full disk does (EFBIG; the signal that would otherwise end the process is ignored). No run may hang:
// one that outlives a time limit is ended.
#pragma once

#include "kvZipMstr.h"
#include "kvZipStructs.h"
#include "testenv.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace clitest {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A run that takes longer than this is taken to hang: SIGALRM ends it (exit code -1).
constexpr unsigned kRunTimeLimitSeconds = 120;

struct RunOptions {
    std::filesystem::path cwd;           // empty: the test's own
    std::optional<rlim_t> fileSizeLimit; // bytes any one file may grow to
    unsigned timeLimitSeconds = kRunTimeLimitSeconds;
    // The locale variables the run sees (an empty one is unset): they pick the messages' language.
    std::string locale = "C.UTF-8"; // LANG
    std::string lcAll;
    std::string lcMessages;
};

// The built tobolar-cli's path and `args`, as the null-terminated vector execv takes.
class CliArgv {
public:
    explicit CliArgv(const std::vector<std::string>& args)
        : text_{(testenv::BinDir() / "tobolar-cli").string()} {
        text_.insert(text_.end(), args.begin(), args.end());
        for (std::string& a : text_)
            pointers_.push_back(a.data());
        pointers_.push_back(nullptr);
    }
    CliArgv(const CliArgv&) = delete;
    CliArgv& operator=(const CliArgv&) = delete;

    const char* Program() const { return text_.front().c_str(); }
    char* const* Argv() const { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

inline RunResult RunCli(const std::vector<std::string>& args, const RunOptions& options = {}) {
    testenv::TempDir dir;
    const std::string outPath = (dir / "out").string();
    const std::string errPath = (dir / "err").string();
    const CliArgv argv(args);

    RunResult result;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            _exit(126);
        for (const auto& [variable, value] :
             {std::pair<const char*, const std::string&>{"LANG", options.locale},
              {"LC_ALL", options.lcAll},
              {"LC_MESSAGES", options.lcMessages}}) {
            if (value.empty())
                unsetenv(variable);
            else
                setenv(variable, value.c_str(), 1);
        }
        if (options.fileSizeLimit) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        alarm(options.timeLimitSeconds);
        execv(argv.Program(), argv.Argv());
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    result.out = testenv::ReadFile(outPath);
    result.err = testenv::ReadFile(errPath);
    return result;
}

// The names of the files and folders under `root`, relative and sorted, folders with a trailing "/".
inline std::vector<std::string> TreeOf(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(item.path(), root).string();
        if (item.is_directory())
            name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The entries of `archive` as the engine reads them, folders included, in stored order.
inline std::vector<ZipDirEntry> EntriesOf(const std::filesystem::path& archive) {
    std::vector<ZipDirEntry> entries;
    TkvZipMaster zip;
    zip.SetUnattended(true);
    zip.SetUseDirOnlyEntries(true);
    zip.OnNewName = [&](TObject*, int, ZipDirEntry& entry) { entries.push_back(entry); };
    zip.SetZipFileName(archive.string());
    return entries;
}

inline std::vector<std::string> NamesOf(const std::filesystem::path& archive) {
    std::vector<std::string> names;
    for (const ZipDirEntry& entry : EntriesOf(archive))
        names.push_back(entry.EntryName);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace clitest

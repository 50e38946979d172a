// Runs the built tobolar-cli as a child process for the pack, extract and test tests: in a given
// current folder, with standard input from /dev/null (so no password is ever asked) or from a terminal
// that types a given answer, standard output and error caught, and optionally a file-size limit that
// makes every write beyond it fail the way a full disk does (EFBIG; the signal that would otherwise end
// the process is ignored). No run may hang: one that outlives a time limit is ended.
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
    // When set, standard input is a terminal on which this line is typed again and again until the run
    // ends, so that every question the run asks there gets it (a password question drops what was typed
    // before it).
    std::optional<std::string> typed;
};

// The parent's side of a pseudo-terminal: written to without blocking, the echo read away.
class TypingTerminal {
public:
    TypingTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && (grantpt(master_) != 0 || unlockpt(master_) != 0)) {
            close(master_);
            master_ = -1;
        }
    }
    ~TypingTerminal() {
        if (master_ >= 0)
            close(master_);
    }
    TypingTerminal(const TypingTerminal&) = delete;
    TypingTerminal& operator=(const TypingTerminal&) = delete;

    // The terminal's name for the child to open; empty when there is none.
    std::string Name() const {
        const char* name = master_ >= 0 ? ptsname(master_) : nullptr;
        return name ? name : "";
    }
    void Type(const std::string& line) {
        char echo[4096];
        while (read(master_, echo, sizeof echo) > 0) {
        }
        [[maybe_unused]] const ssize_t written = write(master_, line.data(), line.size());
    }

private:
    int master_ = -1;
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
    std::optional<TypingTerminal> terminal;
    if (options.typed)
        terminal.emplace();
    const std::string input = terminal ? terminal->Name() : "/dev/null";
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = input.empty() ? -1 : open(input.c_str(), O_RDWR | O_NOCTTY);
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
        if (terminal) {
            while (waitpid(pid, &status, WNOHANG) == 0) {
                terminal->Type(*options.typed);
                usleep(50 * 1000);
            }
        } else {
            waitpid(pid, &status, 0);
        }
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

// Test support for the compressor library (header only, shared with the interop tests): loading it,
// a command block with owned texts, a callback that keeps every record byte for byte and answers from
// a script, and running outside tools (python3, unzip, 7z) with argument vectors.
#pragma once

#include "kvZipLibApi.h"
#include "kvZipLibNotes.h"
#include "testenv.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace ziptest {

// The library loaded with dlopen from the build's bin folder, with its three entry points.
struct ZipLibrary {
    ZipLibrary() {
        handle = dlopen((testenv::BinDir() / KVZ_ZIPDLL_FILE).c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            throw std::runtime_error(dlerror());
        exec = reinterpret_cast<KvzZipExecProc>(dlsym(handle, KVZ_ZIPDLL_EXEC));
        version = reinterpret_cast<KvzVersionProc>(dlsym(handle, KVZ_ZIPDLL_VERSION));
        privVersion = reinterpret_cast<KvzVersionProc>(dlsym(handle, KVZ_ZIPDLL_PRIV_VERSION));
    }
    void* handle = nullptr;
    KvzZipExecProc exec = nullptr;
    KvzVersionProc version = nullptr;
    KvzVersionProc privVersion = nullptr;
};

inline ZipLibrary& Library() {
    static ZipLibrary library;
    return library;
}

// One callback as the engine saw it: the whole record copied on arrival, and the decoded fields.
struct SeenCallback {
    std::vector<uint8_t> bytes; // sizeof(KvzCallbackRec) bytes as filled by the library
    uint32_t action = 0;
    int32_t a1 = 0;
    int32_t a2 = 0;
    std::string name; // text area, or the text at the address at offset 32
    bool nameByAddress = false;
    uint32_t aux32 = 0;  // offset 532 as a 32-bit value (actions 1 to 3)
    std::string auxText; // offset 532 as a text (action 7)
    std::string comment; // offset 284 (action 12)
    std::string extra;   // A2 bytes at the address at 532 (action 14)
    // Action 4 with KVZ_ACTION_NOTE_ARGS: the message's wording and its arguments.
    uint32_t wording = 0;
    std::vector<std::string> wordingArgs;
};

// Answers one record (may write A1, A2, the action word and the text area); returns the result.
using Answerer = std::function<int32_t(KvzCallbackRec& record, const SeenCallback& seen)>;

// A compressor command block whose texts and arrays live as long as it does. Fields of `cmd` may be
// changed directly; Execute() fills in the arrays.
class ZipRun {
public:
    explicit ZipRun(const std::filesystem::path& archive) {
        memset(&cmd, 0, sizeof cmd);
        cmd.Version = cmd.Version2 = KVZ_ENGINE_VERSION;
        cmd.BlockTag = KVZ_BLOCK_TAG;
        cmd.Reserved56 = KVZ_TRUE;
        cmd.Level = 6;
        cmd.Recurse = KVZ_TRUE16;
        cmd.NoSeparateDirs = KVZ_TRUE;
        cmd.NoSafe = KVZ_TRUE;
        cmd.ArchiveName = Keep(archive.string());
    }
    ZipRun(const ZipRun&) = delete;

    // One file-spec record; `encrypt` -1 takes the block's flag.
    ZipRun& Spec(const std::string& pattern, int recurse = -1, int32_t encrypt = -1,
                 const char* password = nullptr) {
        KvzZipFileSpec spec;
        memset(&spec, 0, sizeof spec);
        spec.FileSpec = Keep(pattern);
        spec.Recurse = recurse < 0 ? cmd.Recurse : (recurse ? KVZ_TRUE16 : 0);
        spec.Encrypt = encrypt == -1 ? cmd.Encrypt : encrypt;
        spec.Password = password ? Keep(password) : nullptr;
        specs_.push_back(spec);
        return *this;
    }
    ZipRun& Exclude(const std::string& pattern) {
        excludes_.push_back(Keep(pattern));
        return *this;
    }
    const char* Keep(const std::string& text) { return texts_.emplace_back(text).c_str(); }

    int32_t Execute() {
        cmd.Caller = this;
        cmd.Callback = &ZipRun::Trampoline;
        cmd.FileSpecCount = static_cast<int32_t>(specs_.size());
        cmd.FileSpecs = specs_.data();
        cmd.ExcludeCount = static_cast<int32_t>(excludes_.size());
        cmd.Excludes = excludes_.empty() ? nullptr : excludes_.data();
        calls.clear();
        return Library().exec(&cmd);
    }

    std::vector<SeenCallback> Of(uint32_t action) const {
        std::vector<SeenCallback> found;
        for (const SeenCallback& call : calls)
            if (call.action == action)
                found.push_back(call);
        return found;
    }
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const SeenCallback& call : Of(KVZ_ACT_MESSAGE))
            texts.push_back(std::to_string(call.a1) + ": " + call.name);
        return texts;
    }

    KvzZipCmd cmd;
    Answerer answer;
    std::vector<SeenCallback> calls;

private:
    static int32_t Trampoline(KvzCallbackRec* record) {
        auto* run = static_cast<ZipRun*>(record->Caller.Ptr);
        SeenCallback seen = Decode(*record);
        run->calls.push_back(seen);
        return run->answer ? run->answer(*record, seen) : KVZ_CB_CONTINUE;
    }

    static SeenCallback Decode(const KvzCallbackRec& record) {
        SeenCallback seen;
        const auto* raw = reinterpret_cast<const uint8_t*>(&record);
        seen.bytes.assign(raw, raw + sizeof record);
        seen.action = KvzActionCode(record.ActionWord);
        seen.a1 = record.Arg1;
        seen.a2 = record.Arg2;
        static const uint8_t kZero[4] = {};
        if (memcmp(record.Area.Text, kZero, 4) == 0 && record.Area.NameRef.Address.Text) {
            seen.nameByAddress = true;
            seen.name = record.Area.NameRef.Address.Text;
        } else {
            seen.name.assign(record.Area.Text, strnlen(record.Area.Text, KVZ_TEXT_MAX));
        }
        seen.aux32 = record.Area.Tail.Aux.Value32;
        if (seen.action == KVZ_ACT_NEW_NAME && record.Area.Tail.Aux.Text)
            seen.auxText = record.Area.Tail.Aux.Text;
        if (seen.action == KVZ_ACT_FILE_COMMENT)
            seen.comment = record.Area.Tail.Comment;
        if (seen.action == KVZ_ACT_MESSAGE && (record.ActionWord & KVZ_ACTION_NOTE_ARGS)) {
            const auto* note = static_cast<const KvzNoteArgs*>(record.Area.Tail.Aux.Ptr);
            seen.wording = note->MessageId;
            seen.wordingArgs.assign(note->Args, note->Args + note->ArgCount);
        }
        if (seen.action == KVZ_ACT_FILE_EXTRA && record.Area.Tail.Aux.Text)
            seen.extra.assign(record.Area.Tail.Aux.Text, static_cast<size_t>(record.Arg2));
        return seen;
    }

    std::deque<std::string> texts_;
    std::vector<KvzZipFileSpec> specs_;
    std::vector<const char*> excludes_;
};

// Writes an answer text into the record's text area.
inline void Answer(KvzCallbackRec& record, const std::string& text) {
    memset(record.Area.Text, 0, sizeof record.Area.Text);
    memcpy(record.Area.Text, text.data(), std::min(text.size(), size_t{KVZ_TEXT_MAX}));
}

struct ProgramResult {
    int exitCode = -1;
    std::string output; // stdout and stderr together
};

// Runs a program found on PATH with an argument vector (no shell), collecting its output.
inline ProgramResult RunProgram(const std::vector<std::string>& args, const std::string& workingDir = {}) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    ProgramResult result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.output.append(buffer, static_cast<size_t>(got));
    close(pipeFds[0]);
    if (rc != 0)
        return result;
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

inline bool HaveProgram(const std::string& name) {
    return RunProgram({"sh", "-c", "command -v \"$0\" >/dev/null", name}).exitCode == 0;
}

// Python's zipfile as an independent reader: testzip, then one line per entry with its raw name (hex),
// flag bits, method, sizes, CRC, external attributes, host system, version made by, comment (hex),
// extra (hex) and the content read back (hex; for more than 1 MiB its size and CRC-32 computed by
// Python's zlib, see LargeDataMark); the archive comment (hex) last.
inline const char* kPythonLister = R"PY(
import sys, zipfile, zlib
path = sys.argv[1]
pwd = sys.argv[2].encode() if len(sys.argv) > 2 else None
with zipfile.ZipFile(path) as z:
    if pwd: z.setpassword(pwd)
    bad = z.testzip()
    if bad is not None:
        print("BAD", bad); sys.exit(2)
    for i in z.infolist():
        raw = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
        data = z.read(i)
        shown = data.hex() if len(data) <= 1 << 20 else "%d:%08x" % (len(data), zlib.crc32(data))
        print("\t".join([raw.hex(), str(i.flag_bits), str(i.compress_type), str(i.compress_size),
                         str(i.file_size), "%08x" % i.CRC, str(i.external_attr), str(i.create_system),
                         str(i.create_version), i.comment.hex(), i.extra.hex(), shown]))
    print("COMMENT", z.comment.hex())
)PY";

struct ListedEntry {
    std::string name;
    int flags = 0;
    int method = 0;
    uint64_t packedSize = 0;
    uint64_t size = 0;
    std::string crc;
    uint32_t externalAttributes = 0;
    int hostSystem = 0;
    int versionMadeBy = 0;
    std::string comment;
    std::string extra;
    std::string data;
};

struct Listing {
    bool ok = false;
    std::string output;
    std::vector<ListedEntry> entries;
    std::string comment;
    const ListedEntry* Find(const std::string& name) const {
        for (const ListedEntry& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const ListedEntry& e : entries)
            names.push_back(e.name);
        return names;
    }
};

// How the lister shows content of more than 1 MiB.
inline std::string LargeDataMark(const std::string& data) {
    char crc[16];
    snprintf(crc, sizeof crc, "%08lx",
             crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return std::to_string(data.size()) + ":" + crc;
}

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

inline Listing ListWithPython(const std::filesystem::path& archive, const std::string& password = {}) {
    std::vector<std::string> args = {"python3", "-c", kPythonLister, archive.string()};
    if (!password.empty())
        args.push_back(password);
    ProgramResult run = RunProgram(args);
    Listing listing;
    listing.output = run.output;
    listing.ok = run.exitCode == 0;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        std::string line = run.output.substr(start, end - start);
        start = end + 1;
        if (line.rfind("COMMENT ", 0) == 0) {
            listing.comment = FromHex(line.substr(8));
            continue;
        }
        std::vector<std::string> f;
        size_t p = 0;
        while (true) {
            size_t tab = line.find('\t', p);
            f.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos)
                break;
            p = tab + 1;
        }
        if (f.size() != 12)
            continue;
        ListedEntry e;
        e.name = FromHex(f[0]);
        e.flags = std::stoi(f[1]);
        e.method = std::stoi(f[2]);
        e.packedSize = std::stoull(f[3]);
        e.size = std::stoull(f[4]);
        e.crc = f[5];
        e.externalAttributes = static_cast<uint32_t>(std::stoul(f[6]));
        e.hostSystem = std::stoi(f[7]);
        e.versionMadeBy = std::stoi(f[8]);
        e.comment = FromHex(f[9]);
        e.extra = FromHex(f[10]);
        e.data = f[11].find(':') == std::string::npos ? FromHex(f[11]) : f[11];
        listing.entries.push_back(std::move(e));
    }
    return listing;
}

// Every regular file below `root` (relative path → content), for comparing extracted trees.
inline std::map<std::string, std::string> ReadTree(const std::filesystem::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files[std::filesystem::relative(item.path(), root).string()] = testenv::ReadFile(item.path());
    return files;
}

} // namespace ziptest

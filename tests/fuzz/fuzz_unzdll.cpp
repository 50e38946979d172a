// Fuzzes the decompressor: each input is written as an archive and extracted, then tested, through
// UnzDllExec into a scratch folder that is emptied afterwards. Callbacks answer every question (a
// password, overwrite yes) so that those paths run too. Nothing may crash, hang or escape the folder.
#include "kvZipLibApi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root;
    fs::path archive;
    fs::path dest;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "fuzz-unzdll-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        archive = root / "input.zip";
        dest = root / "out";
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

Scratch& TheScratch() {
    static Scratch scratch;
    return scratch;
}

int32_t Answer(KvzCallbackRec* record) {
    switch (KvzActionCode(record->ActionWord)) {
    case KVZ_ACT_PASSWORD:
        std::strcpy(record->Area.Text, "password");
        record->Arg1 = 1;
        break;
    case KVZ_ACT_OVERWRITE:
        record->Arg2 = 1;
        break;
    case KVZ_ACT_CRC_ERROR:
        record->Arg1 = 0;
        break;
    default:
        break;
    }
    return 0;
}

void Run(const Scratch& s, bool test) {
    KvzUnzCmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.Version = GetUnzDllVersion();
    cmd.Callback = &Answer;
    cmd.Password = "12345678";
    cmd.Test = test ? KVZ_TRUE : KVZ_FALSE;
    cmd.DirNames = KVZ_TRUE;
    cmd.ArchiveName = s.archive.c_str();
    cmd.PasswordReqCount = 1;
    cmd.BaseDir = test ? nullptr : s.dest.c_str();
    cmd.BlockTag = KVZ_BLOCK_TAG;
    UnzDllExec(&cmd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Scratch& s = TheScratch();
    {
        std::ofstream out(s.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::create_directories(s.dest);
    Run(s, false);
    Run(s, true);
    // Anything beside the archive and the destination was written outside it.
    for (const auto& item : fs::directory_iterator(s.root))
        if (item.path() != s.archive && item.path() != s.dest)
            std::abort();
    std::error_code ec;
    fs::remove_all(s.dest, ec);
    return 0;
}

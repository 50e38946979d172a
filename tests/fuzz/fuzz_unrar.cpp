// Fuzzes the RAR library: each input is written as an archive, listed, then extracted with a password
// into a scratch folder that is emptied afterwards. The header walker, the decryption layer, the plain
// form handed to libarchive and the destination checks all run. Nothing may crash, hang or escape the
// folder. Seeds: the RAR samples of tests/fixtures; dictionary: fuzz_unrar.dict.
#include "UnrarApi.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Scratch {
    fs::path root;
    fs::path archive;
    fs::path dest;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "fuzz-unrar-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        archive = root / "input.rar";
        dest = root / "out";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

// Walks every header, doing `operation` with each file; a bounded number of entries.
void Walk(const std::string& archive, unsigned mode, int operation, const std::string& dest) {
    char comment[4096];
    RAROpenArchiveData open{};
    open.ArcName = archive.c_str();
    open.OpenMode = mode;
    open.CmtBuf = comment;
    open.CmtBufSize = sizeof comment;
    void* handle = RAROpenArchive(&open);
    if (!handle)
        return;
    char password[] = "password";
    RARSetPassword(handle, password);
    std::string target = dest;
    RARHeaderData header{};
    for (int i = 0; i < 256 && RARReadHeader(handle, &header) == RAR_SUCCESS; ++i)
        RARProcessFile(handle, operation, target.data(), nullptr);
    RARCloseArchive(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Scratch scratch;
    {
        std::ofstream out(scratch.archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    fs::create_directories(scratch.dest);
    Walk(scratch.archive.string(), RAR_OM_LIST, RAR_SKIP, {});
    Walk(scratch.archive.string(), RAR_OM_EXTRACT, RAR_EXTRACT, scratch.dest.string());
    std::error_code ignored;
    fs::remove_all(scratch.dest, ignored);
    return 0;
}

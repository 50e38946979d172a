// libFuzzer target for the self-extractor reader: any bytes as a program, converted back to an
// archive with its settings read back. Every failure must be an EZipMaster, never a crash, a hang or
// an allocation driven by a declared size.
#include "kvZipSFX.h"
#include "kvZipXcpt.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string ScratchName(const char* extension) {
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/fuzz-sfxreader-" + std::to_string(getpid()) + extension;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string program = ScratchName(".exe");
    static const std::string archive = ScratchName(".zip");
    FILE* out = std::fopen(program.c_str(), "wb");
    if (!out)
        return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    TCustomKvZipSFX sfx(nullptr);
    sfx.SetEraseToRecycle(false);
    sfx.SetSourceFile(program);
    sfx.SetTargetFile(archive);
    try {
        sfx.Convert();
    } catch (const EZipMaster&) {
        // Damage is reported, not survived silently: nothing more to check here.
    }
    unlink(archive.c_str());
    return 0;
}

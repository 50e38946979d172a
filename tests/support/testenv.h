// Shared helpers of the tests: where the fixtures and the built programs are, and a temporary
// folder that removes itself.
#pragma once

#include <filesystem>
#include <string>

namespace testenv {

inline std::filesystem::path FixturesDir() {
    return TOBOLAR_FIXTURES_DIR;
}
inline std::filesystem::path BinDir() {
    return TOBOLAR_BIN_DIR;
}
inline std::filesystem::path SourceDir() {
    return TOBOLAR_SOURCE_DIR;
}

// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for building and checking fixtures.
std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// `size` bytes that do not compress, the same for the same seed.
std::string RandomBytes(size_t size, unsigned seed);

} // namespace testenv

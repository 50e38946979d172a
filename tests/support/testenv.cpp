/*
 * Implements the shared test helpers: TempDir makes a unique folder with mkdtemp and removes its
 * whole tree when destroyed. The file helpers move whole files as raw bytes, and RandomBytes keeps
 * the low byte of each draw of a seeded mt19937.
 */
#include "testenv.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace testenv {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tobolar-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so the edited pattern is the new folder's
    // path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace testenv

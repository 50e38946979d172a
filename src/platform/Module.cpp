/*
 * Maps the engine's Windows-style library names to shared object file names and loads those with
 * the dynamic loader. LoadModule runs a name through ModuleFileName, picks a folder, then calls
 * Open, which clears and reads dlerror so the reported reason belongs to this dlopen.
 * GetModuleSymbol, ModulePath and FreeModule take the handle it returns, and each returns nothing
 * or does nothing for a null handle.
 */
#include "Module.h"

#include "PathUtils.h"
#include "ProgramInfo.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <link.h>

namespace platform {

namespace {

struct ModuleAlias {
    const char* WindowsName; // upper case
    const char* FileName;
};

// Matched against the upper-cased file part only, so "UnRAR.dll" and "unrar.DLL" both map to
// libunrar.so.
constexpr std::array<ModuleAlias, 3> kModuleAliases{{
    {"ZIPDLL.DLL", "libzipdll.so"},
    {"UNZDLL.DLL", "libunzdll.so"},
    {"UNRAR.DLL", "libunrar.so"},
}};

std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

void* Open(const std::string& file, std::string* error) {
    dlerror(); // clear a reason left by an earlier call
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "cannot load " + file;
    }
    return handle;
}

} // namespace

std::string ModuleFileName(const std::string& name) {
    // Only the file part is compared; the folder in front comes from the original name, so its
    // case is kept.
    std::string file = UpperCase(ExtractFileName(name));
    for (const auto& alias : kModuleAliases)
        if (file == alias.WindowsName)
            return ExtractFilePath(name) + alias.FileName;
    return name;
}

ModuleHandle LoadModule(const std::string& name, std::string* error) {
    std::string file = ModuleFileName(name);
    if (file.empty()) {
        if (error != nullptr)
            *error = "no module name";
        return nullptr;
    }
    // A name with a separator goes to dlopen as a path, which dlopen does not search for, and the
    // program-folder lookup is skipped.
    if (file.find(kPathSeparator) != std::string::npos)
        return Open(file, error);
    // The program's folder first, as the Windows library search would; a library installed elsewhere
    // is still found through the system's search.
    std::string beside = ProgramFolder() + file;
    return Open(FileExists(beside) ? beside : file, error);
}

void* GetModuleSymbol(ModuleHandle module, const char* symbol) {
    if (module == nullptr || symbol == nullptr)
        return nullptr;
    return dlsym(module, symbol);
}

std::string ModulePath(ModuleHandle module) {
    link_map* map = nullptr;
    if (module == nullptr || dlinfo(module, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        map->l_name == nullptr)
        return {};
    char resolved[PATH_MAX];
    // realpath resolves symbolic links; when it fails, the loader's own recorded name is returned
    // as it stands.
    if (realpath(map->l_name, resolved) != nullptr)
        return resolved;
    return map->l_name;
}

void FreeModule(ModuleHandle module) {
    if (module != nullptr)
        dlclose(module);
}

} // namespace platform

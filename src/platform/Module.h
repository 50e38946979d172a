// Loading shared libraries at run time: the engine names its libraries as the Windows program did
// ("ZIPDLL.DLL", "UNZDLL.DLL", "UnRAR.dll") and this unit maps those names to the shared objects
// built beside the program (libzipdll.so, libunzdll.so, libunrar.so) and loads them with dlopen.
#pragma once

#include <string>

namespace platform {

// Handle of a loaded module; null means none.
using ModuleHandle = void*;

// The file name that stands for a module name. The file part of `name` is compared without regard to
// case: "ZIPDLL.DLL" becomes "libzipdll.so", "UNZDLL.DLL" "libunzdll.so" and "UnRAR.dll"
// "libunrar.so"; any other file part is kept as it is. A folder in front of the file part is kept, so
// "/opt/tobolar/ZIPDLL.DLL" becomes "/opt/tobolar/libzipdll.so".
std::string ModuleFileName(const std::string& name);

// Loads the module `name` (mapped by ModuleFileName first) with all its symbols resolved now and kept
// local. A name without a folder is looked for in the program's folder first, then through the
// system's library search (which also honours the program's RUNPATH); a name with a folder is loaded
// from there only. Returns null on failure and, when `error` is given, the loader's reason in it.
// Never shows anything and never throws.
ModuleHandle LoadModule(const std::string& name, std::string* error = nullptr);

// Address of the exported symbol `symbol`, or null when the module has none (or `module` is null).
void* GetModuleSymbol(ModuleHandle module, const char* symbol);

// Full file name of a loaded module (symbolic links resolved), or an empty text for a null handle.
std::string ModulePath(ModuleHandle module);

// Unloads a module loaded by LoadModule; a null handle is ignored.
void FreeModule(ModuleHandle module);

} // namespace platform

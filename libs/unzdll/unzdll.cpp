// Placeholder entry points until the unzdll implementation lands.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT long GetUnzDllVersion() { return 179; }
EXPORT long GetUnzDllPrivVersion() { return 17900; }
EXPORT long UnzDllExec(void*) { return -1; }

// Placeholder entry points until the zipdll implementation lands.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT long GetZipDllVersion() { return 179; }
EXPORT long GetZipDllPrivVersion() { return 17900; }
EXPORT long ZipDllExec(void*) { return -1; }

// The decompressor's test support (library loading, command block, recording callback) is shared with
// the library tests; this program compiles the same unit.
#include "../libs/UnzTestSupport.cpp"

// The settings of the allocator the executables are linked with (jemalloc, in place of the C library's).
// Its memory is backed by transparent huge pages where the system grants them on request ("madvise",
// the usual mode): the first touch of every fresh page costs a page fault, and on a virtual machine a
// fault can cost more than deflating the page's data. Packing a tree of some 16,000 small files took
// about 21,000 faults with the C library's allocator and about 3,000 with these settings. With huge
// pages every arena holds at least a few of them, so there is one arena per processor rather than
// jemalloc's four per processor: the program's threads kept some 16 MB more resident with four (jemalloc
// itself falls back to ordinary arenas when the process may not run on every processor). jemalloc reads
// this when it starts; MALLOC_CONF in the environment still overrides it.
#include <jemalloc/jemalloc.h>

const char* malloc_conf = "thp:always,metadata_thp:always,percpu_arena:percpu";

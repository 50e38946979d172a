// The settings of the allocator the executables are linked with (jemalloc, in place of the C library's).
// Its memory is backed by transparent huge pages where the system grants them on request ("madvise",
// the usual mode): the first touch of every fresh page costs a page fault, and on a virtual machine a
// fault can cost more than deflating the page's data. Packing a tree of some 16,000 small files took
// about 21,000 faults with the C library's allocator and about 3,000 with these settings. jemalloc
// reads this when it starts; MALLOC_CONF in the environment still overrides it.
#include <jemalloc/jemalloc.h>

const char* malloc_conf = "thp:always,metadata_thp:always";

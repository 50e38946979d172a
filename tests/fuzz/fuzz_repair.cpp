// libFuzzer target for the repair scan: any bytes in, a rebuilt archive in memory out. The rebuilt
// archive must itself be a clean input: repairing it again keeps every entry.
#include "kvZipFix.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TkvZipFix fix;
    size_t accepted = 0;
    fix.OnFileFound = [&](TObject*, const std::string&, bool ok) { accepted += ok; };
    TFixInput input{data, size};
    TFixMemoryStream output;
    fix.Fix(&input, &output);

    size_t acceptedAgain = 0;
    TkvZipFix again;
    again.OnFileFound = [&](TObject*, const std::string&, bool ok) { acceptedAgain += ok; };
    TFixInput rebuilt{reinterpret_cast<const uint8_t*>(output.Data().data()), output.Data().size()};
    TFixMemoryStream second;
    again.Fix(&rebuilt, &second);
    if (acceptedAgain < accepted)
        std::abort();
    return 0;
}

// tobolar-cli: the ZIP engine from the command line, always unattended. main only picks the command;
// each command lives in its own file (Commands.h).
#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

constexpr Command kCommands[] = {
    {"list", CmdList},   {"pack", CmdPack},     {"extract", CmdExtract}, {"test", CmdTest}, {"sfx", CmdSfx},
    {"unsfx", CmdUnsfx}, {"repair", CmdRepair}, {"split", CmdSplit},     {"join", CmdJoin},
};

int Usage() {
    std::fputs("usage: tobolar-cli COMMAND ARGUMENTS...\ncommands:", stderr);
    for (const Command& command : kCommands)
        std::fprintf(stderr, " %s", command.name);
    std::fputs("\n", stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(std::vector<std::string>(argv + 2, argv + argc));
    }
    return Usage();
}

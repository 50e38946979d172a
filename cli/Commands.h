// The commands of tobolar-cli, one function each. Every command gets the arguments that follow its
// name, runs the engine unattended, writes its results on standard output and the engine's messages on
// standard error, and returns the exit code: 0 success, 1 failure, 2 wrong usage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `text` with every control character but the line breaks shown as "?": names and comments from an
// archive must not send escape sequences to the user's terminal.
std::string TerminalText(const std::string& text);
// Writes TerminalText(text) and a line end on standard error.
void PrintError(const std::string& text);
// Prints the command line a command takes, "usage: tobolar-cli SYNOPSIS" in the run's language (the
// synopsis names its placeholders in that language too), on standard error; returns 2, the exit code
// of wrong usage.
int UsageError(const std::string& englishSynopsis, const std::string& polishSynopsis);
// Says on standard error that `command` does not know `option`.
void UnknownOption(const std::string& command, const std::string& option);

// list [--password-file FILE] ARCHIVE: one line per entry,
// "name<TAB>packed<TAB>unpacked<TAB>YYYY-MM-DD HH:MM:SS"; a RAR archive's comment comes first, followed
// by an empty line. The password (RAR archives with encrypted names) as for extract. List, extract and
// test take "--oem-code-page N", the code page of names written by DOS tools (CliZip.h).
int CmdList(const std::vector<std::string>& args);
// "YYYY-MM-DD HH:MM:SS" of an MS-DOS date and time (date in the high half).
std::string FormatDosDateTime(uint32_t dosDateTime);

// pack [-0..-9] [-r] [-e] [--aes] [--password-file FILE] ARCHIVE SPEC...
int CmdPack(const std::vector<std::string>& args);
// extract [-o | --overwrite=ask|all|never|rename] [-d DEST] [--password-file FILE] ARCHIVE [SPEC...]; ZIP
// or RAR by the signature.
int CmdExtract(const std::vector<std::string>& args);
// test [--password-file FILE] ARCHIVE
int CmdTest(const std::vector<std::string>& args);
// sfx [options] ARCHIVE.zip: the self-extracting program ARCHIVE.exe (CmdSfx.cpp).
int CmdSfx(const std::vector<std::string>& args);
// unsfx PROGRAM.exe: the archive PROGRAM.zip and the program's settings.
int CmdUnsfx(const std::vector<std::string>& args);
// repair DAMAGED.zip: DAMAGED_rec.zip with every entry that could be recovered.
int CmdRepair(const std::vector<std::string>& args);
// split --volume-size BYTES [--compat-names] ARCHIVE.zip OUT.zip: the archive as a multi-volume set.
int CmdSplit(const std::vector<std::string>& args);
// join SET.zip OUT.zip: a multi-volume set joined into one archive.
int CmdJoin(const std::vector<std::string>& args);

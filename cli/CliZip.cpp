/*
 * Implements CliZip together with the shared option parsing, password input and disk prompt. The
 * constructor points the component's message, skip and disk-status callbacks at members that print
 * after the archive's name and set failed_. A note with code 0 waits in heldNote_ until the next
 * event shows whether a skip of the same entry repeats it. Callers set options, call
 * SetZipFileName (which reads the directory and may fail already), then Extract, and pass its
 * result to ExitCode.
 */
#include "CliZip.h"

#include "CliLanguage.h"
#include "Commands.h"

#include "kvZCallBck.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"

#include "CodePage.h"
#include "OemNames.h"
#include "ProgramInfo.h"
#include "kvZipLibApi.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

// The engine tells each entry it copies while it reads or writes a set of volumes ("Copying: NAME").
// A run prints what went wrong and what was left out, not its progress.
bool IsCopyProgress(const std::string& message) {
    // rfind from position 0 only tests whether the message starts with the copy text.
    return message.rfind(GetMsg(GE_CopyFile), 0) == 0;
}

} // namespace

CliZip::CliZip() {
    zip_.SetUnattended(true);
    zip_.SetDLLDirectory(platform::ProgramFolder());
    SpeakRunLanguage(zip_);
    zip_.OnGetNextDisk = AskForDiskOnTerminal;
    zip_.OnStatusDisk = [this](TObject*, int, const std::string& volume, TZipDiskStatus status,
                               TZipDiskAction& action) { RefuseVolume(volume, status, action); };
    zip_.OnMessage = [this](TObject*, int code, const std::string& message) {
        if (code == 0 && IsCopyProgress(message))
            return;
        // Any new message first prints the held note, so at most one note waits at a time.
        FlushHeldNote();
        // The cancel that follows RefuseVolume is not the user's, so it is hidden; the refusal has
        // been printed already.
        if (code == DS_Canceled && volumeRefused_)
            return;
        if (code == 0)
            heldNote_ = message;
        else
            Report(message);
        if (code != 0 && !IsStructureWarning(code))
            failed_ = true;
    };
    // A skipped entry is a failure unless the library only kept an existing file. Its reason in words
    // says what the library's note before it said.
    zip_.OnExtractSkipped = [this](TObject*, const std::string& name, UnZipSkipTypes type, int error) {
        // A held note that begins "NAME: " is about this entry and says what the skip reason will
        // say, so it is dropped rather than printed twice.
        if (heldNote_.compare(0, name.size() + 2, name + ": ") == 0)
            heldNote_.clear();
        FlushHeldNote();
        Report(GetMsgFmt(GE_Skipped, name, SkipReasonText(type, error)));
        ++skipped_;
        if (type == UnZipSkipTypes::stBadPassword) {
            ++skippedForPassword_;
            // Only when no password was set does the skip count as a missing password; a wrong one
            // from the file or terminal does not bring the hint in Extract.
            if (zip_.Password().empty())
                passwordMissing_ = true;
        }
        // A skip with error 0, such as keeping an existing file, is reported but does not fail the
        // run.
        if (error != 0)
            failed_ = true;
    };
}

CliZip::~CliZip() {
    FlushHeldNote();
}

void CliZip::SetZipFileName(const std::string& archive) {
    archive_ = archive;
    zip_.SetZipFileName(archive);
}

void CliZip::Report(const std::string& text) {
    PrintError(archive_.empty() ? text : archive_ + ": " + text);
}

void CliZip::FlushHeldNote() {
    if (heldNote_.empty())
        return;
    Report(heldNote_);
    heldNote_.clear();
}

void CliZip::RefuseVolume(const std::string& volume, TZipDiskStatus status, TZipDiskAction& action) {
    FlushHeldNote();
    // Only a full disk or an existing volume (same name or previous disk) is refused; any other
    // status returns with the action unchanged.
    if (status & zdsNotEnoughSpace)
        PrintError(volume + ": " + GetMsg(DS_NoDiskSpace));
    else if (status & (zdsSameFileName | zdsPreviousDisk))
        PrintError(volume + ": " + GetMsg(SK_Exists) +
                   Say("; volumes are never overwritten", "; części archiwum nie są nadpisywane"));
    else
        return;
    failed_ = true;
    volumeRefused_ = true;
    // With volumeRefused_ set, the OnMessage handler swallows the DS_Canceled message that the
    // cancel answer brings.
    action = TZipDiskAction::zdaCancel;
}

bool IsStructureWarning(int code) {
    return code == LI_WrongZipStruct || code == LI_GarbageAtEOF || code == LI_CountMismatch ||
           code == DS_NoVolumeNumbered;
}

int CliZip::Extract() {
    // A directory that could not be read has been reported already; the extract would read it again
    // and report the same once more.
    if (failed_)
        return 1;
    const int result = zip_.ExtractFiles();
    // Flushed after the operation so that a last held note is printed before the password hint.
    FlushHeldNote();
    if (passwordMissing_)
        PrintError(
            Say("The archive is encrypted: give its password with --password-file FILE (the first line "
                "of FILE), or type it when asked on a terminal.",
                "Archiwum jest zaszyfrowane: podaj hasło przez --password-file PLIK (pierwszy wiersz "
                "pliku) albo wpisz je, gdy terminal o nie zapyta."));
    return result;
}

void CliZip::Fail(const std::string& text) {
    FlushHeldNote();
    Report(text);
    failed_ = true;
}

bool CliZip::UsePassword(const CliPasswordOption& option) {
    if (option.file) {
        const std::optional<std::string> password = ReadPasswordFile(*option.file);
        if (!password)
            return false;
        zip_.SetPassword(*password);
    }
    // Installed whether or not a file gave a password, so a wrong password from the file can still
    // be retyped on a terminal; an empty or missing answer cancels.
    zip_.OnPasswordError = [](TObject*, bool, std::string& password, const std::string& file, unsigned&,
                              TMsgDlgBtn& action) {
        const std::optional<std::string> typed = AskPasswordFor(file);
        if (!typed || typed->empty()) {
            action = TMsgDlgBtn::mbCancel;
            return;
        }
        password = *typed;
    };
    return true;
}

bool TakePasswordFileOption(std::vector<std::string>& args, CliPasswordOption& option) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--password-file")
            continue;
        if (i + 1 >= args.size()) {
            PrintError(Say("--password-file needs a file name", "--password-file wymaga nazwy pliku"));
            return false;
        }
        option.file = args[i + 1];
        // The option and its file are removed and i steps back; with several --password-file
        // options the last one wins.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return true;
}

bool TakeOemCodePageOption(std::vector<std::string>& args, uint16_t& codePage) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--oem-code-page")
            continue;
        const std::string number = i + 1 < args.size() ? args[i + 1] : std::string();
        unsigned value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // The number must be all digits in 1..65535 and name a code page the system can convert to
        // UTF-8: "852x" fails at end, "0" and "70000" fail at the range.
        if (number.empty() || error != std::errc() || end != number.data() + number.size() || value == 0 ||
            value > UINT16_MAX ||
            !platform::ConvertCodePage("", ziplib::OemCodePageName(value), "UTF-8").has_value()) {
            PrintError(
                Say("--oem-code-page needs the number of a code page this system knows, such as 852 "
                    "or 437",
                    "--oem-code-page wymaga numeru strony kodowej znanej systemowi, np. 852 albo 437"));
            return false;
        }
        codePage = static_cast<uint16_t>(value);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return true;
}

std::optional<std::string> ReadPasswordFile(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // An empty file gives an empty password: getline fails there, but eof is set, so only an
    // unopenable file or a real read error is reported.
    if (!in || (!std::getline(in, line) && !in.eof())) {
        PrintError(Say("cannot read the password file ", "nie można odczytać pliku z hasłem ") + file);
        return std::nullopt;
    }
    // Drops the '\r' of a CRLF line end so a file written on Windows gives the same password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (!PasswordFits(line))
        return std::nullopt;
    return line;
}

bool PasswordFits(const std::string& password) {
    if (platform::Utf8Length(password) <= KVZ_PASSWORD_MAX)
        return true;
    PrintError(GetMsg(PW_TooLong));
    return false;
}

void AskForDiskOnTerminal(TObject*, int seqNo, int total, const std::string& drive, bool& abort) {
    const std::string number = std::to_string(seqNo);
    const std::string of = total > 0 ? Say(" of ", " z ") + std::to_string(total) : std::string();
    // seqNo 0 names the set's last disk, and a total of 0 or less leaves out " of N": seqNo 2 with
    // total 5 gives "disk 2 of 5".
    const std::string disk = seqNo == 0 ? Say("the last disk of the set", "ostatni dysk zestawu")
                                        : Say("disk ", "dysk ") + number + of;
    if (!isatty(STDIN_FILENO)) {
        PrintError(
            Say("The set needs " + disk + " in " + drive + ", and there is no terminal to wait on.",
                "Zestaw potrzebuje: " + disk + " w " + drive + ", a nie ma terminala, by na to czekać."));
        abort = true;
        return;
    }
    std::fputs(TerminalText(Say("Insert " + disk + " into " + drive + " and press Enter (q to stop): ",
                                "Włóż " + disk + " do " + drive + " i naciśnij Enter (q przerywa): "))
                   .c_str(),
               stderr);
    std::fflush(stderr);
    std::string line;
    // End of input or "q" aborts; any other line, even an empty one, means the disk is in.
    abort = !std::getline(std::cin, line) || line == "q";
}

std::optional<std::string> AskPasswordFor(const std::string& name) {
    return PromptPassword(Say("Password for " + name + ": ", "Hasło do " + name + ": "));
}

std::optional<std::string> PromptPassword(const std::string& prompt) {
    if (!isatty(STDIN_FILENO))
        return std::nullopt;
    std::fputs(TerminalText(prompt).c_str(), stderr);
    std::fflush(stderr);
    termios saved{};
    // Echo is turned off only when the terminal's settings can be read, and those settings are
    // restored as soon as the line is read, before any early return.
    const bool canHide = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (canHide)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fputs("\n", stderr);
    if (!read || !PasswordFits(line))
        return std::nullopt;
    return line;
}

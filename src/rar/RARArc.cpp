/*
 * Drives the RAR library through a table of entry points resolved when the component is
 * constructed. Run opens the archive and installs the volume and data callbacks. It then reads
 * headers in a loop, asking for a header password when needed, and skips or extracts each file
 * until the archive ends or a failure stops the run. The library's static callbacks find the
 * component through FRunning, which TRunScope sets only while a run lasts, so only one run can
 * happen at a time. Names to extract are matched through case-folded keys, kept sorted beside
 * FilesToExtract and searched by binary search.
 */
#include "RARArc.h"

#include "Module.h"
#include "PathUtils.h"
#include "ZipDirectory.h"
#include "kvZipMsg.h"
#include "kvZipStrs.h"

#include <algorithm>
#include <cstring>
#include <locale.h>
#include <string_view>
#include <unistd.h>
#include <wctype.h>

// The entry points the component calls. GetReason and SetEnglishReasons are optional: without them the
// component knows only the result codes, or the library's reasons only in its own language.
struct TRAR::TEntryPoints {
    decltype(&RAROpenArchive) OpenArchive = nullptr;
    decltype(&RARCloseArchive) CloseArchive = nullptr;
    decltype(&RARReadHeader) ReadHeader = nullptr;
    decltype(&RARProcessFile) ProcessFile = nullptr;
    decltype(&RARSetChangeVolProc) SetChangeVolProc = nullptr;
    decltype(&RARSetProcessDataProc) SetProcessDataProc = nullptr;
    decltype(&RARSetPassword) SetPassword = nullptr;
    decltype(&RARGetReason) GetReason = nullptr;
    decltype(&RARSetEnglishReasons) SetEnglishReasons = nullptr;
};

namespace {

// The one component whose run is active. Only TRunScope sets and clears it; the static callbacks
// read it, and Run reads it to refuse a second run.
TRAR* FRunning = nullptr;

// Stores the looked-up symbol in `target` whatever it is, so a missing name leaves the pointer
// null; returns true when the name was found.
template <typename Function> bool Resolve(platform::ModuleHandle module, const char* name, Function& target) {
    target = reinterpret_cast<Function>(platform::GetModuleSymbol(module, name));
    return target != nullptr;
}

// ---- names without regard to case

size_t DecodeUtf8(const std::string& text, size_t at, char32_t& code) {
    // Returns the byte count of the UTF-8 sequence at `at` and puts its code point in `code`.
    // Returns 0 when the lead byte starts no sequence, the sequence runs past the end, or a
    // continuation byte is not 10xxxxxx.
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    // The lead byte's high bits give the length: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx is 3 and
    // 11110xxx is 4; anything else, such as a stray continuation byte, is 0. Example: 0xC5 >> 5 is
    // 6, so the length is 2.
    size_t length = lead < 0x80         ? 1
                    : (lead >> 5) == 6  ? 2
                    : (lead >> 4) == 14 ? 3
                    : (lead >> 3) == 30 ? 4
                                        : 0;
    // On failure `code` holds the lead byte, and FoldedName copies that byte unchanged.
    if (length == 0 || at + length > text.size()) {
        code = lead;
        return 0;
    }
    // 0x7F >> length keeps the lead byte's payload bits; for length 2 the mask is 0x1F. Example:
    // for C5 82, 0xC5 & 0x1F = 5, and (5 << 6) | 0x02 = 0x142.
    code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    return length;
}

// The byte-count thresholds match the lengths DecodeUtf8 accepts, so a code point decoded from one
// to four bytes is written back with the same count.
void EncodeUtf8(char32_t code, std::string& out) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Unicode case mapping that does not depend on the process's locale.
locale_t UnicodeLocale() {
    // Created once, on the first call. When the system has no C.UTF-8 locale, newlocale returns
    // (locale_t)0 and FoldedName keeps the code points as they are.
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    return locale;
}

// Sorts `names` by their folded keys and returns the keys in the same order.
std::vector<std::string> SortWithoutCase(std::vector<std::string>& names) {
    // Each name is paired with its key and the pairs are sorted by key first, so names differing
    // only in case sit together and the keys come out sorted for binary_search.
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (std::string& name : names)
        keyed.emplace_back(FoldedName(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> keys;
    // The names were moved into `keyed`, so the vector is cleared and refilled in sorted order,
    // with each name at the same index as its key.
    names.clear();
    for (auto& [key, name] : keyed) {
        keys.push_back(std::move(key));
        names.push_back(std::move(name));
    }
    return keys;
}

// The header's 260-byte name field need not end in a zero; strnlen stops at the end of the field.
std::string NameOf(const char (&field)[260]) {
    return std::string(field, strnlen(field, sizeof field));
}

// Copies at most 259 bytes so the terminating zero always fits; a longer text is cut off.
void CopyField(char (&field)[260], const std::string& text) {
    const size_t length = std::min(text.size(), sizeof field - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// These failures concern a single file (bad data, a file not created, a missing or wrong
// password), so Run reads the next header after them; every other code ends the run.
bool GoesOnAfter(int32_t code) {
    return code == RAR_E_BAD_DATA || code == RAR_E_CREATE || code == RAR_E_MISSING_PASSWORD ||
           code == RAR_E_BAD_PASSWORD;
}

bool IsPasswordProblem(int code) {
    return code == RAR_E_MISSING_PASSWORD || code == RAR_E_BAD_PASSWORD;
}

constexpr char kRarSignature[] = {'R', 'a', 'r', '!', '\x1A', '\x07'};
constexpr char kZipLocalHeader[] = {'P', 'K', '\x03', '\x04'};
// How far into a program the archive is looked for.
constexpr size_t kProgramSearchLimit = 16 * 1024 * 1024;

// False for data shorter than the prefix, so an empty head from ReadHead never matches.
bool StartsWith(const std::string& data, const char* prefix, size_t length) {
    return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

// Reads at most `length` bytes from the start of a regular file; empty for anything else, which is
// never waited on (a FIFO in the archive's place would block an ordinary open).
std::string ReadHead(const std::string& path, size_t length) {
    const int fd = ziplib::OpenRegularFile(path);
    if (fd < 0)
        return {};
    std::string head(length, '\0');
    size_t done = 0;
    // read may return fewer bytes than asked, so it is repeated until the length is reached, the
    // file ends (0) or an error occurs (-1).
    for (ssize_t got; done < length && (got = read(fd, head.data() + done, length - done)) > 0;)
        done += static_cast<size_t>(got);
    close(fd);
    // Shrinks the head to what was read, so a file shorter than `length` gives a shorter head.
    head.resize(done);
    return head;
}

} // namespace

// Each valid UTF-8 sequence is decoded, lowered with towlower_l and encoded again, while invalid
// bytes are copied one at a time, so any byte string has a key; "ŁÓDŹ" folds to "łódź".
std::string FoldedName(const std::string& Name) {
    std::string folded;
    folded.reserve(Name.size());
    const locale_t locale = UnicodeLocale();
    for (size_t at = 0; at < Name.size();) {
        char32_t code = 0;
        const size_t length = DecodeUtf8(Name, at, code);
        if (length == 0) { // not UTF-8: the byte stays as it is
            folded += Name[at++];
            continue;
        }
        EncodeUtf8(locale ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), locale)) : code,
                   folded);
        at += length;
    }
    return folded;
}

// Marks the component whose run the library's callbacks reach, for as long as the run lasts.
class TRAR::TRunScope {
public:
    // Run creates a scope only after checking that FRunning is null. The destructor clears
    // FRunning on every return path after that point.
    explicit TRunScope(TRAR* rar) { FRunning = rar; }
    ~TRunScope() { FRunning = nullptr; }
    TRunScope(const TRunScope&) = delete;
    TRunScope& operator=(const TRunScope&) = delete;
};

// FApi is allocated first, so the entry point table exists even when the library fails to load.
TRAR::TRAR(const std::string& LibraryName) : FApi(std::make_unique<TEntryPoints>()) {
    FModule = platform::LoadModule(LibraryName);
    // Starts from whether the module loaded; the loop below then ANDs in the result of each
    // required lookup.
    FLoadedDLL = FModule != nullptr;
    TEntryPoints& api = *FApi;
    // Every required entry point is looked up, in this order, even after one is missing.
    for (const bool found : {Resolve(FModule, "RAROpenArchive", api.OpenArchive),
                             Resolve(FModule, "RARCloseArchive", api.CloseArchive),
                             Resolve(FModule, "RARReadHeader", api.ReadHeader),
                             Resolve(FModule, "RARProcessFile", api.ProcessFile),
                             Resolve(FModule, "RARSetChangeVolProc", api.SetChangeVolProc),
                             Resolve(FModule, "RARSetProcessDataProc", api.SetProcessDataProc),
                             Resolve(FModule, "RARSetPassword", api.SetPassword)})
        FLoadedDLL = FLoadedDLL && found;
    // Optional entry points: the lookup result is ignored, and every call through them checks for
    // null first.
    Resolve(FModule, "RARGetReason", api.GetReason);
    Resolve(FModule, "RARSetEnglishReasons", api.SetEnglishReasons);
}

void TRAR::SetEnglishReasons(bool English) {
    // Does nothing when the library lacks the entry point.
    if (FApi->SetEnglishReasons)
        FApi->SetEnglishReasons(English ? 1 : 0);
}

TRAR::~TRAR() {
    platform::FreeModule(FModule);
}

void TRAR::SetFilesToExtract(const std::vector<std::string>& Value) {
    // FilesToExtract is stored sorted, and FFoldedToExtract receives the matching keys, which
    // Wanted searches.
    FFilesToExtract = Value;
    FFoldedToExtract = SortWithoutCase(FFilesToExtract);
}

void TRAR::SetFilesToTest(const std::vector<std::string>& Value) {
    // Only the sorted names are kept; the keys are dropped because nothing searches FilesToTest.
    FFilesToTest = Value;
    SortWithoutCase(FFilesToTest);
}

TRAR* TRAR::Running() {
    return FRunning;
}

std::string TRAR::GetErrorText(int32_t Error) {
    // Codes from RAR_E_END_ARCHIVE to RAR_E_BAD_PASSWORD, and ErrDllNotFound, get their own
    // message at an offset from RR_ErrorBase; any other code gets the message for RAR_E_UNKNOWN.
    const bool known = (Error >= RAR_E_END_ARCHIVE && Error <= RAR_E_BAD_PASSWORD) || Error == ErrDllNotFound;
    return GetMsg(RR_ErrorBase + (known ? Error : RAR_E_UNKNOWN));
}

bool TRAR::Extract() {
    return Run(RAR_OM_EXTRACT);
}

bool TRAR::List() {
    return Run(RAR_OM_LIST);
}

void TRAR::RaiseError(int32_t Error, void* Handle, bool FromLibrary) {
    // FromLibrary false skips GetReason for failures the component found itself. The reason is
    // kept only during the OnError call and cleared afterwards, so ErrorReason is empty outside
    // the handler.
    const char* reason = FromLibrary && FApi->GetReason ? FApi->GetReason(Handle) : nullptr;
    FErrorReason = reason ? reason : "";
    if (OnError)
        OnError(this, Error);
    FErrorReason.clear();
}

bool TRAR::Wanted(const std::string& Name) const {
    // An empty list means every file. Otherwise the name's folded key is searched, so "Dir/A.TXT"
    // matches an entry "dir/a.txt".
    return FFoldedToExtract.empty() ||
           std::binary_search(FFoldedToExtract.begin(), FFoldedToExtract.end(), FoldedName(Name));
}

void* TRAR::OpenArchive(unsigned OpenMode) {
    RAROpenArchiveData data{};
    data.ArcName = FArchiveName.c_str();
    data.OpenMode = OpenMode;
    data.CmtBuf = FComment.Buffer;
    data.CmtBufSize = TComment::BufferSize - 1;
    void* handle = FApi->OpenArchive(&data);
    // Length is taken from CmtSize before the result is checked, whatever the outcome.
    FComment.Length = data.CmtSize;
    if (data.OpenResult != RAR_SUCCESS) {
        RaiseError(static_cast<int32_t>(data.OpenResult), nullptr);
        // A handle the library returned despite the failure is closed here, because Run gets null
        // and never closes it.
        if (handle)
            FApi->CloseArchive(handle);
        return nullptr;
    }
    if (!handle) { // a library that reports success without a handle
        RaiseError(RAR_E_UNKNOWN, nullptr);
        return nullptr;
    }
    // A CmtState of 1 means a comment was read into the buffer; OnComment runs before any header
    // is read.
    if (data.CmtState == 1 && OnComment)
        OnComment(this, FComment);
    return handle;
}

// With encrypted headers the library needs the password before it can read a header: the question
// names the archive. It is asked again after a wrong password, until the answer is empty or the one
// just refused.
int TRAR::ReadHeaderAskingPassword(void* Handle, RARHeaderData& Header, std::string& Password) {
    int code = FApi->ReadHeader(Handle, &Header);
    // Asks only while a handler exists. Without OnReqPassword, the password error goes back to
    // Run, which raises it.
    while (IsPasswordProblem(code) && OnReqPassword) {
        // Kept only after a wrong password, so giving the same answer again ends the loop instead
        // of asking forever.
        const std::string refused = code == RAR_E_BAD_PASSWORD ? Password : std::string();
        // A made-up header stands for the archive, so the handler's question names the archive
        // file and marks it as encrypted.
        RARHeaderData archive{};
        CopyField(archive.ArcName, FArchiveName);
        CopyField(archive.FileName, platform::ExtractFileName(FArchiveName));
        archive.Flags = RAR_HF_ENCRYPTED;
        OnReqPassword(this, archive, Password);
        if (Password.empty() || (code == RAR_E_BAD_PASSWORD && Password == refused))
            break;
        FApi->SetPassword(Handle, Password.data());
        code = FApi->ReadHeader(Handle, &Header);
    }
    return code;
}

bool TRAR::ExtractFile(void* Handle, RARHeaderData& Header, std::string& Password, bool& GoOn) {
    // OnExtracting fires before the password question. FUnpackedBytes is reset so that
    // ProcessDataCallback counts positions from the start of this file.
    if (OnExtracting)
        OnExtracting(this, Header);
    FUnpackedBytes = 0;
    if ((Header.Flags & RAR_HF_ENCRYPTED) && OnReqPassword) {
        OnReqPassword(this, Header, Password);
        if (!Password.empty())
            FApi->SetPassword(Handle, Password.data());
    }
    // A copy, because ProcessFile takes a non-const pointer; an empty TargetDir passes null.
    std::string target = FTargetDir;
    const int code =
        FApi->ProcessFile(Handle, RAR_EXTRACT, target.empty() ? nullptr : target.data(), nullptr);
    if (OnExtract)
        OnExtract(this, Header, code == RAR_SUCCESS);
    // GoOn tells Run whether to read the next header. OnExtract has learned the outcome before the
    // error is raised.
    GoOn = code == RAR_SUCCESS || GoesOnAfter(code);
    if (code != RAR_SUCCESS)
        RaiseError(code, Handle);
    return code == RAR_SUCCESS;
}

bool TRAR::Run(unsigned OpenMode) {
    // All checks come before TRunScope, so a refused or failed start never touches FRunning.
    if (FRunning)
        return false;
    if (!FLoadedDLL) {
        RaiseError(ErrDllNotFound, nullptr, false);
        return false;
    }
    if (FArchiveName.empty()) {
        RaiseError(RAR_E_BAD_ARCHIVE, nullptr, false);
        return false;
    }
    TRunScope running(this);
    void* handle = OpenArchive(OpenMode);
    if (!handle)
        return false;
    // Each callback is installed only when its event is bound.
    if (OnVolumeChange)
        FApi->SetChangeVolProc(handle, ChangeVolCallback);
    if (OnProcessData)
        FApi->SetProcessDataProc(handle, ProcessDataCallback);
    RARHeaderData header{};
    header.CmtBuf = FComment.Buffer;
    header.CmtBufSize = TComment::BufferSize - 1;
    bool result = true;
    // One password serves the whole run and is offered again at each question. It is overwritten
    // with zeros before Run returns.
    std::string password;
    for (;;) {
        const int code = ReadHeaderAskingPassword(handle, header, password);
        if (code != RAR_SUCCESS) {
            // Only the regular end is quiet: a run that stops early (a damaged header, a volume not
            // given, no password for the headers) has not done its work.
            if (code != RAR_E_END_ARCHIVE) {
                RaiseError(code, handle);
                result = false;
            }
            break;
        }
        const std::string name = NameOf(header.FileName);
        // Checked after a header is read, so that file is neither skipped nor extracted. The flag
        // is reset so the next run is not stopped at once.
        if (FStop) {
            FStop = false;
            break;
        }
        bool goOn = true;
        if (OpenMode == RAR_OM_LIST && OnListFile)
            OnListFile(this, header);
        // Listing skips every file; extracting skips the files Wanted rejects. Either way the
        // library moves on to the next header.
        if (OpenMode == RAR_OM_LIST || !Wanted(name)) {
            const int skipped = FApi->ProcessFile(handle, RAR_SKIP, nullptr, nullptr);
            goOn = skipped == RAR_SUCCESS;
            if (!goOn) {
                result = false;
                RaiseError(skipped, handle);
            }
        } else if (!ExtractFile(handle, header, password, goOn)) {
            result = false;
        }
        // A failed skip, or a failure outside GoesOnAfter, ends the loop; result is already false
        // in both cases.
        if (!goOn)
            break;
    }
    FApi->CloseArchive(handle);
    std::fill(password.begin(), password.end(), '\0');
    return result;
}

int TRAR::ChangeVolCallback(char* ArcName, int Mode) {
    TRAR* rar = FRunning;
    if (!rar || !rar->OnVolumeChange)
        return Mode == RAR_VOL_NOTIFY ? 1 : 0;
    return rar->OnVolumeChange(rar, ArcName, Mode);
}

int TRAR::ProcessDataCallback(unsigned char* Addr, int Size) {
    TRAR* rar = FRunning;
    if (!rar || !rar->OnProcessData)
        return 1;
    // Sizes add up per file, so Position is the count of bytes unpacked from the current file:
    // blocks of 4096 and 1000 give 4096, then 5096.
    rar->FUnpackedBytes += static_cast<uint32_t>(Size);
    return rar->OnProcessData(rar, Addr, Size, static_cast<int32_t>(rar->FUnpackedBytes));
}

bool TRAR::IsRarArchive(const std::string& path) {
    // Only six bytes are read first; the 16 MiB search runs only for files that begin with an MZ
    // or ELF header.
    const std::string head = ReadHead(path, sizeof kRarSignature);
    if (StartsWith(head, kRarSignature, sizeof kRarSignature))
        return true;
    if (!StartsWith(head, "MZ", 2) && !StartsWith(head,
                                                  "\x7F"
                                                  "ELF",
                                                  4))
        return false;
    const std::string program = ReadHead(path, kProgramSearchLimit);
    const size_t rar = program.find(std::string_view(kRarSignature, sizeof kRarSignature));
    // find returns npos, the largest size_t, when no ZIP header is present, so any RAR signature
    // found then counts; when both are found, the earlier one decides.
    return rar != std::string::npos &&
           rar < program.find(std::string_view(kZipLocalHeader, sizeof kZipLocalHeader));
}

// The engine's two text tables and their lookup. The resource table holds the program's Polish
// texts; the built-in table holds the English defaults, used for ids the resource table lacks (and
// in place of the Polish ones by a caller whose message hook asks for English, as tobolar-cli does).
#include "kvZipStrs.h"

#include "kvZipLibNotes.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// One table row, pairing a message id with its text; both tables are constexpr arrays of these
// rows and are searched linearly, so neither table needs to be sorted by id.
struct MsgText {
    // The message id that callers pass to GetMsg; in the resource table some rows take their id
    // from the KVZ_NOTE_ constants instead of a literal number.
    int id;
    // Points to a string literal with static storage, so the row stays valid for the whole run and
    // FindText copies it into a std::string.
    const char* text;
};

// The program's resource texts.
constexpr MsgText kResourceTexts[] = {
    {10101, "Błąd krytyczny w ZipDLL.DLL: wyjątek przerywający"},
    {10102, "Błąd - nie wybrano pliku Zip, lub plik już nie istnieje!"},
    {10103, "Wymagana pamięć nie jest dostępna"},
    {10104, "Błąd - niewłaściwe hasła\nHasło zignorowane"},
    {10105, "Kopiowanie: "},
    {10106, "Wyjątek w obsłudze zdarzenia "},
    {10110, "Indeks (%d) poza zakresem 1..%d"},
    {10111, "Tymczasowe archiwum Zip: %s"},
    {10113, "Wyjątek w zdarzeniu "},
    {10118, "Błąd biblioteki - przerwano pracę"},
    {10119, "Błąd biblioteki - biblioteka jest zajęta"},
    {10120, "Błąd biblioteki - przerwano na życzenie użytkownika"},
    {10121, "Błąd biblioteki - za mało pamięci"},
    {10122, "Błąd biblioteki - niewłaściwa struktura"},
    {10123, "Błąd biblioteki - wyjątek w obsłudze zdarzenia "},
    {10124, "krytyczny błąd biblioteki %d"},
    {10125, " Nieznany błąd %d"},
    {10126, "Pominięto %s: %s"},
    {10130, "błąd sumy kontrolnej (CRC)"},
    {10131, "złe hasło"},
    {10132, "plik już istnieje"},
    {10133, "brak miejsca na dysku"},
    {10134, "uszkodzone dane"},
    {10135, "nieobsługiwana metoda kompresji"},
    {10136, "ścieżka wychodzi poza folder docelowy"},
    {10137, "błąd odczytu lub zapisu"},
    {10138, "pominięty przy odświeżaniu"},
    {10150, "Błąd - brak hasła dla kompresji"},
    {10151, "Błąd - brak hasła dla rozpakowania"},
    {10154, "Hasło"},
    {10155, "Podaj hasło "},
    {10156, "Powtórz hasło "},
    {10201, "Błąd przeszukiwania archiwum Zip!"},
    {10202, "Nieznany błąd w funkcji List()"},
    {10203, "Ostrzeżenie - Błąd w strukturze zip!"},
    {10204, "Ostrzeżenie - Błędy na końcu archiwum Zip!"},
    {10206, "Ostrzeżenie - Liczba pozycji w rekordzie końcowym nie zgadza się z katalogiem archiwum! "
            "Odczytane pozycje katalogu: "},
    {10207, "Błąd - Liczba pozycji w rekordzie końcowym nie zgadza się z katalogiem archiwum! Archiwum jest "
            "uszkodzone: przetestuj je lub napraw przed zmianą"},
    {10205, "Plik większy niż 4 GB"},
    {10208, "Błąd - Archiwum ma więcej niż 65535 pozycji (potrzebny ZIP64)"},
    {10220, "&Tak"},
    {10221, "&Nie"},
    {10223, "&Anuluj"},
    {10224, "&Przerwij"},
    {10225, "Pon&ów"},
    {10226, "&Ignoruj"},
    {10227, "Anuluj wszystkie"},
    {10228, "Nie dla wszystkich"},
    {10229, "Tak dla wszystkich"},
    {10301, "Błąd - brak plików do kompresji!"},
    {10157, "Błąd - Hasło jest za długie: może mieć najwyżej 80 znaków"},
    {10302, "Praca z pomijaniem zapytań niemożliwa bez hasła"},
    {10303, "Kompresuj nowsze oraz Aktualizuj archiwum niemożliwe dla archiwów wieloczęściowych"},
    {10308, "Folder docelowy '%s' musi istnieć!"},
    {10501, "Błąd krytyczny w UnzDLL.DLL: wyjątek przerywający"},
    {10502, "Ostrzeżenie - Pomijanie zapytań w czasie rozpakowania stwarza niebezpieczeństwo pominięcia "
            "niektórych plików"},
    {10504, "Folder rozpakowania '%s' musi istnieć"},
    {10650, "Nie udało się załadować %s"},
    {10651, "Nie można załadować %s - biblioteka jest za stara lub uszkodzona"},
    {10652, "Załadowano "},
    {10653, "Zwolniono "},
    {10710, "Koniec archiwum"},
    {10711, "Za mało pamięci na struktury danych"},
    {10712, "Błąd sumy kontrolnej (CRC), dane uszkodzone"},
    {10713, "Plik nie jest właściwym archiwum RAR"},
    {10714, "Nieznany format komentarza"},
    {10715, "Błąd otwarcia pliku"},
    {10716, "Błąd tworzenia pliku"},
    {10717, "Błąd zamknięcia pliku"},
    {10718, "Błąd odczytu"},
    {10719, "Błąd zapisu"},
    {10720, "Bufor jest za mały na komentarz"},
    {10721, "Nieznany błąd"},
    {10722, "Brak hasła"},
    {10723, "Błąd odwołania: brak pliku, do którego prowadzi dowiązanie"},
    {10724, "Złe hasło"},
    {10750, "Nie odnaleziono biblioteki UNRAR.dll"},
    {10802, "Błąd - Nie odnaleziono pliku ZIPSFX.BIN!"},
    {10804, "Funkcje SFX nie są obsługiwane"},
    {10805, "Komunikat SFX ma więcej niż 255 znaków!"},
    {10806, "Domyślna ścieżka SFX ma więcej niż 255 znaków!"},
    {10807, "Tytuł okna SFX ma więcej niż 255 znaków!"},
    {10808, "Wiersz polecenia SFX ma więcej niż 255 znaków!"},
    {10809, "Zapasowa ścieżka SFX ma więcej niż 255 znaków!"},
    {10902, "Błąd: wyjściowy plik nie jest właściwym plikiem .EXE"},
    {10903, "Błąd określenia typu archiwum samorozpakowującego"},
    {11001, "Plik wyjściowy nie istnieje"},
    {11002, "Nie udało się otworzyć archiwum Zip"},
    {11003, "Niewłaściwy dysk: %s"},
    {11004, "Dysk nie jest określony: %s"},
    {11005, "Nie udało się nadać etykiety dysku"},
    {11051,
     "Ostrzeżenie - Nie udało się nadać etykiety dysku; części zestawu mają numery w nazwach plików: "},
    {11052, "Rozmiar części archiwum (%d B) jest za mały: każda część musi mieć co najmniej %d B"},
    {11006, "Brakuje pamięci, aby pokazać okienko informacyjne"},
    {11007, "Operacja anulowana przez użytkownika"},
    {11008, "Błąd przeszukiwania w pliku wyjściowym"},
    {11009, "Utworzenie pliku docelowego nie powiodło się"},
    {11010, "Błąd zapisu w pliku docelowym"},
    {11011, "Błąd odczytu końca katalogu podstawowego (EOC)"},
    {11012, "Błąd odczytu nagłówka lokalnego"},
    {11013, "Błąd odczytu nagłówka podstawowego"},
    {11014, "Sygnatura nagłówka lokalnego jest niewłaściwa"},
    {11015, "Sygnatura nagłówka podstawowego jest niewłaściwa"},
    {11016, "Błąd odczytu lokalnej nazwy pliku"},
    {11017, "Błąd odczytu podstawowej nazwy pliku"},
    {11018, "Błąd odczytu dodatkowego pola lokalnego"},
    {11019, "Błąd odczytu podstawowego pola lokalnego"},
    {11020, "Błąd odczytu/zapisu danych przestrzeni deskryptora"},
    {11021, "Błąd odczytu skompresowanych danych"},
    {11022, "Błąd odczytu komentarza pliku"},
    {11023, "Błąd odczytu komentarza archiwum"},
    {11024, "Nieznany błąd w funkcji ReadSpan() lub WriteSpan()"},
    {11025, "Praca z pomijaniem zapytań w czasie rozbijania archiwum na części nie jest zaimplementowana"},
    {11026, "Nagłówek lokalny nie odnaleziony w strukturze wewnętrznej"},
    {11027, "Nie udało się utworzyć pliku tymczasowego"},
    {11028, "Błąd zapisu nagłówka lokalnego"},
    {11029, "Błąd zapisu nagłówka podstawowego"},
    {11030, "Błąd zapisu końca katalogu podstawowego"},
    {11031, "Błąd odczytu rozszerzonej sygnatury lokalnej"},
    {11032, "Wskazany dysk nie ma wystarczającej ilości wolnej przestrzeni"},
    {11033, "Proszę włożyć ostatni dysk"},
    {11034, "Proszę włożyć dysk %.1d z %.1d"},
    {11035, "\ndo napędu: %s"},
    {11036, "Ten plik nie jest właściwym archiwum Zip"},
    {11037, "To jest pierwszy dysk z zestawu kopii zapasowej,\nproszę włożyć ostatni dysk z tego zestawu"},
    {11038, "To jest %d dysk w zestawie kopii zapasowej,\nproszę włożyć ostatni dysk z tego zestawu"},
    {11039, "Plik %s już istnieje \nCzy chcesz nadpisać istniejący plik"},
    {11040, "UWAGA: To jest poprzedni dysk nr %d!!!\nCzy na pewno chcesz nadpisać jego zawartość"},
    {11041, "Błąd - Samorozpakowujące archiwum (.EXE) nie może być rozbite na wiele części"},
    {11044, "Błąd kopiowania komentarza archiwum Zip"},
    {11045, "To jest pierwszy plik z zestawu kopii zapasowej,\nproszę wybrać ostatni plik z tego zestawu"},
    {11046, "Proszę włożyć dysk %.1d"},
    {11047, "Katalog podstawowy"},
    {11050, "Ostatnia część pozostawiona jako: %s"},
    {11101, "Wymaż %s"},
    {11102, "Potwierdź"},
    {11103, "Wymazać wszystko z nośnika %s?\nEtykieta: %s\nPojemność: %s\nDo usunięcia: %d plików, %s"},
    {11104, "Nośnik %s jest duży (%s) albo zawiera wiele plików (%d).\nAby naprawdę go wymazać, wpisz jego "
            "nazwę: %s"},
    {11401, "*Zerowanie atrybutu archiwalnego"},
    {11402, "*Kopiowanie archiwum Zip"},
    {11405, "*Kończenie"},
    {11406, "*Kopiowanie"},
    {11407, "*Katalog podstawowy"},
    {11408, "*Sprawdzanie"},
    {11409, "*Wczytywanie katalogu"},
    {11410, "*Łączenie archiwum wieloczęściowego"},
    {11411, "*Dzielenie archiwum na części"},
    {11600, "Wymazywanie nośnika - usuwanie %s"},
    {11601, "Wymazywanie nośnika - kasowanie %s"},
    {11602, "Śledzenie: GetNewDisk otwiera %s"},
    // The compression libraries' own messages (their English wordings are in kvZipLibNotes.h).
    {KVZ_NOTE_DUPLICATE_NAME, "pominięto powtórzoną nazwę: %s (%s)"},
    {KVZ_NOTE_NAME_NOT_MATCHED, "nie znaleziono: %s"},
    {KVZ_NOTE_LINK_LEADS_NOWHERE, "dowiązanie symboliczne prowadzi donikąd, pominięto: %s"},
    {KVZ_NOTE_LINK_LOOP, "dowiązanie symboliczne do folderu, w którym samo leży, nie zostało użyte: %s"},
    {KVZ_NOTE_NOT_REGULAR_FILE, "to nie jest zwykły plik, pominięto: %s"},
    {KVZ_NOTE_CANNOT_READ_FOLDER, "nie można odczytać folderu %s: %s"},
    {KVZ_NOTE_NOTHING_TO_DO, "nie ma nic do zrobienia"},
    {KVZ_NOTE_NO_PASSWORD, "nie podano hasła, nie dodano: %s"},
    {KVZ_NOTE_ADDED_DEFLATED, "  dodano: %s (skompresowano o %s%%)"},
    {KVZ_NOTE_ADDED_STORED, "  dodano: %s (bez kompresji, %s%%)"},
    {KVZ_NOTE_CANNOT_OPEN, "nie można otworzyć %s: %s"},
    {KVZ_NOTE_CANNOT_READ, "nie można odczytać %s: %s"},
    {KVZ_NOTE_NO_ENCRYPTION, "nie można rozpocząć szyfrowania %s"},
    {KVZ_NOTE_CHANGED_WHILE_READ, "%s: plik zmienił się w czasie odczytu"},
    {KVZ_NOTE_GREW_WHILE_READ, "%s: plik urósł w czasie odczytu do 4 GiB lub więcej"},
    {KVZ_NOTE_CANNOT_REMOVE, "nie można usunąć %s: %s"},
    {KVZ_NOTE_CANNOT_TRASH, "nie można usunąć %s: nie da się go przenieść do kosza (%s)"},
    {KVZ_NOTE_OUT_OF_MEMORY, "brak pamięci"},
    {KVZ_NOTE_OUT_OF_MEMORY_FOR, "brak pamięci na %s"},
    {KVZ_NOTE_CANNOT_CODE, "nie można skompresować %s"},
    {KVZ_NOTE_CANCELLED, "przerwano"},
    {KVZ_NOTE_UNEXPECTED_FAILURE, "nieoczekiwany błąd"},
    {KVZ_NOTE_CANNOT_CREATE_TEMP_IN, "nie można utworzyć pliku tymczasowego w %s: %s"},
    {KVZ_NOTE_CANNOT_CREATE_TEMP_BESIDE, "nie można utworzyć pliku tymczasowego obok %s: %s"},
    {KVZ_NOTE_CANNOT_SET_MODE, "nie można ustawić uprawnień %s: %s"},
    {KVZ_NOTE_CANNOT_WRITE, "nie można zapisać %s: %s"},
    {KVZ_NOTE_CANNOT_CREATE, "nie można utworzyć %s: %s"},
    {KVZ_NOTE_CANNOT_REPLACE, "nie można zastąpić %s: %s"},
    {KVZ_NOTE_CANNOT_WRITE_FOLDER_OF, "nie można zapisać folderu %s: %s"},
    {KVZ_NOTE_CANNOT_TRUNCATE, "nie można skrócić %s: %s"},
    {KVZ_NOTE_NOT_REGULAR_ARCHIVE, "%s nie jest zwykłym plikiem"},
    {KVZ_NOTE_NOT_A_ZIP_ARCHIVE, "%s nie jest archiwum ZIP"},
    {KVZ_NOTE_UPDATE_PART_OF_SET, "archiwum jest częścią archiwum wieloczęściowego"},
    {KVZ_NOTE_UPDATE_CANNOT_READ_DIRECTORY, "nie można odczytać katalogu centralnego"},
    {KVZ_NOTE_UPDATE_DIRECTORY_DAMAGED, "katalog centralny jest uszkodzony"},
    {KVZ_NOTE_UPDATE_COUNT_MISMATCH,
     "rekord końcowy podaje %s wpisów, a katalog centralny zawiera %s: archiwum jest "
     "uszkodzone; przed aktualizacją sprawdź je albo napraw"},
    {KVZ_NOTE_DIRECTORY_OUT_OF_PLACE, "katalog centralny archiwum nie jest na swoim miejscu"},
    {KVZ_NOTE_LOCAL_HEADER_MISSING, "brak nagłówka lokalnego %s"},
    {KVZ_NOTE_DATA_RUNS_PAST, "dane %s wychodzą poza swoje miejsce"},
    {KVZ_NOTE_ENTRIES_OVERLAP, "wpisy archiwum nachodzą na siebie"},
    {KVZ_NOTE_CANNOT_READ_UPDATED, "nie można odczytać aktualizowanego archiwum"},
    {KVZ_NOTE_KEPT_BOTH, "%s: istniejący plik zostaje, rozpakowany otrzymał nazwę %s"},
    {KVZ_NOTE_LOCAL_NAME_DIFFERS,
     "%s: nagłówek lokalny podaje nazwę \"%s\"; użyto nazwy z katalogu centralnego"},
    {KVZ_NOTE_DAMAGED_DATA_KEPT, "%s: uszkodzone dane zachowano jako %s"},
    {KVZ_NOTE_COUNT_MISMATCH, "%s: rekord końcowy podaje %s wpisów, a katalog centralny zawiera %s"},
    {KVZ_NOTE_ARCHIVE_NOT_REGULAR, "%s: archiwum nie jest zwykłym plikiem"},
    {KVZ_NOTE_CANNOT_OPEN_ARCHIVE, "%s: nie można otworzyć archiwum: %s"},
    {KVZ_NOTE_NO_END_RECORD,
     "%s: brak rekordu końca katalogu centralnego: to nie jest archiwum ZIP albo jest uszkodzone"},
    {KVZ_NOTE_PART_OF_SET, "%s: archiwum jest częścią archiwum wieloczęściowego"},
    {KVZ_NOTE_CANNOT_READ_DIRECTORY, "%s: nie można odczytać katalogu centralnego"},
    {KVZ_NOTE_DIRECTORY_DAMAGED, "%s: katalog centralny jest uszkodzony"},
};

// The built-in English defaults. Where the resource table has a text for an id, that text is shown
// instead. An id listed twice keeps its first text.
constexpr MsgText kBuiltInTexts[] = {
    {10101, "Fatal Error in ZipDLL.DLL: abort exception"},
    {10102, "Error - no zip file specified, or the file no longer exists!"},
    {10103, "Requested memory not available"},
    {10104, "Error - passwords do not match\nPassword ignored"},
    {10105, "Copying: "},
    {10106, "Exception in Event handler "},
    {10110, "Index (%d) outside range 1..%d"},
    {10111, "Temporary zipfile: %s"},
    {10113, "Exception in Event "},
    {10118, "DLL Error - Aborting"},
    {10119, "DLL Error - Busy"},
    {10120, "DLL Error - User Cancelled"},
    {10121, "DLL Error - Not enough memory"},
    {10122, "DLL Error - Invalid structure"},
    {10123, "DLL Error - Exception in handler "},
    {10124, "critical DLL Error %d"},
    {10125, " Unknown error %d"},
    {10126, "Skipped %s: %s"},
    {10130, "CRC error"},
    {10131, "wrong password"},
    {10132, "the file exists"},
    {10133, "disk full"},
    {10134, "damaged data"},
    {10135, "unsupported compression method"},
    {10136, "the path leads outside the destination"},
    {10137, "read or write error"},
    {10138, "not extracted when freshening"},
    {10150, "Error - no add password given"},
    {10151, "Error - no extract password given"},
    {10154, "Password"},
    {10155, "Enter Password "},
    {10156, "Confirm Password "},
    {10201, "Error while searching the Zip archive!"},
    {10202, "Unknown error in function List()"},
    {10203, "Warning - error in zip structure!"},
    {10204, "Warning - garbage at the end of the zipfile!"},
    {10205, "File larger than 4GB"},
    {10206, "Warning - the end record's entry count disagrees with the central directory! Entries read "
            "from the directory: "},
    {10207, "Error - the end record's entry count disagrees with the central directory! The archive is "
            "damaged: test or repair it before changing it"},
    {10208, "Error - more than 65535 entries (ZIP64 needed)"},
    {10220, "&Yes"},
    {10221, "&No"},
    {10222, "&OK"},
    {10223, "&Cancel"},
    {10224, "&Abort"},
    {10225, "&Retry"},
    {10226, "&Ignore"},
    {10227, "CancelAll"},
    {10228, "NoToAll"},
    {10229, "YesToAll"},
    {10301, "Error - no files to zip!"},
    {10157, "Error - the password is too long: it may have at most 80 characters"},
    {10302, "Unattended action not possible without a password"},
    {10303, "Freshen and Update are not possible on a multi-volume archive"},
    {10308, "Destination directory '%s' must exist!"},
    {10501, "Fatal Error in UnzDLL.DLL: abort exception"},
    {10502, "Warning - Unattended extract: some files may be skipped"},
    {10504, "Extract directory '%s' must exist"},
    {10650, "Failed to load %s"},
    {10651, "Unable to load %s - It is old or corrupt"},
    {10652, "Loaded "},
    {10653, "Unloaded "},
    {10710, "End of archive"},
    {10711, "Not enough memory to initialize data structures"},
    {10712, "CRC error, data damaged"},
    {10713, "File is not valid RAR archive"},
    {10714, "Unknown comment format"},
    {10715, "File open error"},
    {10716, "File create error"},
    {10717, "File close error"},
    {10718, "Read error"},
    {10719, "Write error"},
    {10720, "Buffer is too small for comment"},
    {10721, "Unknown error"},
    {10722, "Missing password"},
    {10723, "Reference error: the linked file is missing"},
    {10724, "Wrong password"},
    {10750, "UNRAR.dll not found"},
    {10802, "Error - file ZIPSFX.BIN not found!"},
    {10804, "SFX Functions not supported"},
    {10805, "SFX Message string exceeds 255 characters!"},
    {10806, "SFX Default path exceeds 255 characters!"},
    {10807, "SFX Dialog title exceeds 255 characters!"},
    {10808, "SFX Command line exceeds 255 characters!"},
    {10809, "SFX Fallback path exceeds 255 characters!"},
    {10902, "Error: the output file is not a valid .EXE file"},
    {10903, "Error while determining the type of the self-extracting archive"},
    {11001, "Output file does not exist"},
    {11002, "Could not open the Zip archive"},
    {11003, "Invalid drive: %s"},
    {11004, "Drive not defined: %s"},
    {11005, "Could not set the volume label"},
    {11051,
     "Warning - could not set the volume label; the volumes of the set carry numbers in their names: "},
    {11052, "The volume size (%d bytes) is too small: every volume must hold at least %d bytes"},
    {11006, "Not enough memory to show a message box"},
    {11007, "Operation cancelled by the user"},
    {11008, "Seek error in the output file"},
    {11009, "Could not create the destination file"},
    {11010, "Write error in the destination file"},
    {11011, "Error reading the end of central directory (EOC)"},
    {11012, "Error reading a local header"},
    {11013, "Error reading a central header"},
    {11014, "Local header signature is wrong"},
    {11015, "Central header signature is wrong"},
    {11016, "Error reading a local file name"},
    {11017, "Error reading a central file name"},
    {11018, "Error reading a local extra field"},
    {11019, "Error reading a central extra field"},
    {11020, "Error reading/writing data descriptor area"},
    {11021, "Error reading compressed data"},
    {11022, "Error reading a file comment"},
    {11023, "Error reading the archive comment"},
    {11024, "Unknown error in ReadSpan() or WriteSpan()"},
    {11025, "Unattended disk spanning is not implemented"},
    {11026, "Local header not found in the internal structure"},
    {11027, "Could not create a temporary file"},
    {11028, "Error writing a local header"},
    {11029, "Error writing a central header"},
    {11030, "Error writing the end of central directory"},
    {11031, "Error reading the extended local signature"},
    {11032, "The disk has not enough free space"},
    {11033, "Please insert the last disk"},
    {11034, "Please insert disk %.1d of %.1d"},
    {11035, "\nin drive: %s"},
    {11036, "This file is not a valid Zip archive"},
    {11037, "This is the first disk of a backup set,\nplease insert the last disk of this set"},
    {11038, "This is disk %d of a backup set,\nplease insert the last disk of this set"},
    {11039, "File %s already exists\nDo you want to overwrite it"},
    {11040, "WARNING: This is the previous disk no %d!!!\nAre you sure you want to overwrite its contents"},
    {11041, "Error - a self-extracting archive (.EXE) cannot be split into volumes"},
    {11044, "Error copying the Zip archive comment"},
    {11045, "This is the first file of a backup set,\nplease select the last file of this set"},
    {11046, "Please insert disk volume %.1d"},
    {11047, "Central directory"},
    {11050, "Last part left as : %s"},
    {11101, "Erase %s"},
    {11102, "Confirm"},
    {11103, "Erase everything on %s?\nLabel: %s\nSize: %s\nTo delete: %d files, %s"},
    {11104, "The medium %s is large (%s) or holds many files (%d).\nTo really erase it, type its name: %s"},
    {11401, "*Resetting Archive bit"},
    {11402, "*Copying Zip File"},
    {11403, "*SFX"},
    {11404, "*??"},
    {11405, "*Finalising"},
    {11406, "*Copying"},
    {11407, "*Central Directory"},
    {11408, "*Checking"},
    {11409, "*Loading Directory"},
    {11410, "*Joining split zip file"},
    {11411, "*Splitting zip file"},
    {11600, "EraseFloppy - Removing %s"},
    {11601, "EraseFloppy - Deleting %s"},
    {11602, "Trace : GetNewDisk Opening: %s"},
};

// The built-in table starts from 10000.
constexpr int kFirstBuiltInId = 10000;

// Scans the whole array in order and stops at the first row whose id matches, so when an id is
// listed twice the earlier text wins. An id that is absent gives an empty string, which every
// caller treats as no text.
template <size_t N> std::string FindText(const MsgText (&table)[N], int id) {
    auto it = std::find_if(std::begin(table), std::end(table), [id](const MsgText& m) { return m.id == id; });
    // The empty string is the only not-found signal; a row whose text is itself "" cannot be told
    // apart from a missing row.
    return it == std::end(table) ? std::string() : std::string(it->text);
}

// Holds the process-wide hook as a function-local static, so it is built on first use and the same
// object is shared by GetMsg, SetZipStrHook and ZipStrHook.
TZipStrEvent& Hook() {
    static TZipStrEvent hook;
    return hook;
}

// One printf conversion: flags, width and precision as written, and the conversion letter.
struct Conversion {
    // Set by a '-' flag; Pad checks it before zeroPad, so "%-05d" pads with trailing spaces, not
    // zeros.
    bool leftAlign = false;
    // Set by a '0' flag; it takes effect only for numbers written without a precision.
    bool zeroPad = false;
    // Minimum field width; 0 means no minimum, so Pad returns the body unchanged.
    size_t width = 0;
    // -1 means no '.' was written; "%.d" and "%.s" give 0. For numbers it is a minimum digit
    // count, and for %s it is a maximum length.
    int precision = -1;
    // The conversion character, or 0 while none has been accepted; FormatMsg uses the 0 to tell a
    // failed parse from a parsed placeholder that has no argument left.
    char letter = 0;
};

// Widens an already converted body to the field width, never shortens it. For example, "-42" with
// "%06d" becomes "-00042": the zeros go after the sign, and the six characters include the sign.
std::string Pad(std::string body, const Conversion& c, bool numeric) {
    // A body as wide as the field or wider is returned as it is, and `fill` below cannot
    // underflow.
    if (body.size() >= c.width)
        return body;
    size_t fill = c.width - body.size();
    if (c.leftAlign)
        return body + std::string(fill, ' ');
    // Zeros are used only for numbers with no precision given, so "%05s" and "%05.3d" pad with
    // spaces, as printf does.
    if (c.zeroPad && numeric && c.precision < 0) {
        // Only a leading '-' counts as a sign, because Convert never writes '+' or a space.
        size_t signLen = (!body.empty() && body[0] == '-') ? 1 : 0;
        return body.substr(0, signLen) + std::string(fill, '0') + body.substr(signLen);
    }
    return std::string(fill, ' ') + body;
}

// Renders any argument as text: a string unchanged, a number in decimal, so "%s" given 42 shows
// "42".
std::string ArgText(const FmtArg& arg) {
    if (const auto* s = std::get_if<std::string>(&arg))
        return *s;
    return std::to_string(std::get<int64_t>(arg));
}

// Turns one parsed placeholder and its argument into text. %s accepts either kind of argument; the
// numeric letters format numbers and show a string argument unconverted.
std::string Convert(const Conversion& c, const FmtArg& arg) {
    if (c.letter == 's') {
        std::string text = ArgText(arg);
        // For %s the precision cuts the text by bytes, so "%.3s" of "abcdef" gives "abc". A
        // multi-byte UTF-8 character can be split at the cut.
        if (c.precision >= 0 && text.size() > static_cast<size_t>(c.precision))
            text.resize(c.precision);
        return Pad(text, c, false);
    }
    // A string passed to %d, %x and the like is padded as text rather than rejected, so a
    // mismatched argument still appears in the message.
    const int64_t* number = std::get_if<int64_t>(&arg);
    if (!number) // a text where a number belongs: shown as it is
        return Pad(std::get<std::string>(arg), c, false);
    bool negative = *number < 0;
    // Takes the absolute value in unsigned arithmetic, so even the most negative int64_t works: 0
    // minus 2^63 in uint64_t is 2^63, which is printed correctly.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(*number) : static_cast<uint64_t>(*number);
    // 32 bytes hold the longest result: 20 decimal digits for a 64-bit value, or 16 hex digits,
    // plus the terminator.
    char digits[32];
    // Hex uses the raw 64-bit two's-complement bits, not the magnitude, so -1 with %x gives
    // "ffffffffffffffff" with no sign.
    if (c.letter == 'x' || c.letter == 'X')
        std::snprintf(digits, sizeof digits, c.letter == 'x' ? "%llx" : "%llX",
                      static_cast<unsigned long long>(static_cast<uint64_t>(*number)));
    else
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
    // At this point body holds digits only; precision zeros and the sign are added next, in that
    // order, so the sign ends up in front of the zeros.
    std::string body = digits;
    // The precision is a minimum digit count: "%.3d" of 7 gives "007", and "%.1d" of 5 stays "5".
    if (c.precision >= 0 && body.size() < static_cast<size_t>(c.precision))
        body.insert(0, c.precision - body.size(), '0');
    // Every decimal letter, %u included, shows a negative value with a '-', so %u of -5 gives "-5"
    // rather than a wrapped unsigned value.
    if (negative && c.letter != 'x' && c.letter != 'X')
        body.insert(0, 1, '-');
    // Passed as numeric so that Pad may apply the '0' flag after the sign.
    return Pad(body, c, true);
}

// Parses a conversion starting after '%' at `pos`; returns false when it is not one.
bool ParseConversion(const std::string& fmt, size_t& pos, Conversion& c) {
    // Works on a local copy of the position; `pos` moves only when a conversion is accepted, so on
    // false the caller still points just past the '%'.
    size_t p = pos;
    // Flags '-' and '0' may come in any order and may repeat; '+', ' ' and '#' are not recognised
    // and make the parse fail later.
    for (; p < fmt.size() && (fmt[p] == '-' || fmt[p] == '0'); ++p)
        (fmt[p] == '-' ? c.leftAlign : c.zeroPad) = true;
    // The width is decimal digits only; '*' is not supported. The flag loop has already taken any
    // leading '0', so "%010d" means zero-padding with width 10.
    for (; p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9'; ++p)
        c.width = c.width * 10 + (fmt[p] - '0');
    if (p < fmt.size() && fmt[p] == '.') {
        // A '.' with no digits after it still sets precision 0, as in printf.
        c.precision = 0;
        for (++p; p < fmt.size() && fmt[p] >= '0' && fmt[p] <= '9'; ++p)
            c.precision = c.precision * 10 + (fmt[p] - '0');
    }
    // A placeholder cut off by the end of the format, such as a trailing "%5", is not a
    // conversion.
    if (p >= fmt.size())
        return false;
    // Only these six letters are accepted. A length modifier such as the 'l' in "%ld" is none of
    // them, so the whole placeholder is refused and `c.letter` stays 0.
    switch (fmt[p]) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 's':
        c.letter = fmt[p];
        pos = p + 1;
        return true;
    default:
        return false;
    }
}

} // namespace

// Copies `fmt` character by character, replacing each accepted placeholder with the next unused
// argument in order. Arguments left over at the end are ignored. For example, "%s: %d" with
// ("a.txt", 3) gives "a.txt: 3".
std::string FormatMsg(const std::string& fmt, const std::vector<FmtArg>& args) {
    std::string out;
    // Index of the next argument to use; it moves only when a placeholder is replaced, never for
    // "%%" or an unparsed '%'.
    size_t next = 0;
    size_t pos = 0;
    while (pos < fmt.size()) {
        char ch = fmt[pos++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        // "%%" becomes one '%' without using an argument, even when arguments remain.
        if (pos < fmt.size() && fmt[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        // The position of the '%' itself, kept so the placeholder can be copied unchanged when it
        // cannot be replaced.
        size_t start = pos - 1;
        Conversion c;
        // Both failures leave text in place of a conversion, but for different spans, chosen just
        // below.
        if (!ParseConversion(fmt, pos, c) || next >= args.size()) {
            // If the parse succeeded but no argument is left, the whole placeholder is copied,
            // e.g. "%5d" stays "%5d". If the parse failed, only the '%' is copied and scanning
            // resumes after it, so "%ld" gives '%' and then "ld" as plain text, and a lone
            // trailing '%' is kept.
            size_t end = c.letter ? pos : start + 1;
            out.append(fmt, start, end - start);
            pos = end;
            continue;
        }
        out += Convert(c, args[next++]);
    }
    return out;
}

// Looks only in the Polish resource table, with no hook and no id limit.
std::string ResourceMsg(int id) {
    return FindText(kResourceTexts, id);
}

// Looks in the English table first; an id missing there is passed to KvzNoteEnglish, and its
// wording is used only when it returns a non-null pointer.
std::string BuiltInMsg(int id) {
    std::string text = FindText(kBuiltInTexts, id);
    // This fallback gives the library-note ids their English wording, because kBuiltInTexts has no
    // rows for the KVZ_NOTE_ ids.
    if (text.empty())
        if (const char* wording = KvzNoteEnglish(static_cast<uint32_t>(id)))
            text = wording;
    return text;
}

// Tries the hook, then the resource table, then for ids of kFirstBuiltInId and above the built-in
// texts. The first non-empty text wins. For example, 10222 has no resource row, so it ends as
// "&OK" unless the hook answers.
std::string GetMsg(int id) {
    // The hook is tested for being set before it is called; Hook() returns a reference, so this
    // binding copies nothing.
    if (const TZipStrEvent& hook = Hook()) {
        std::string text;
        // The hook is handed an empty string and may fill it; leaving it empty means "no answer",
        // so the tables are consulted next.
        hook(id, text);
        if (!text.empty())
            return text;
    }
    std::string text = ResourceMsg(id);
    // Ids below the limit never reach the English defaults or the library-note wordings, so
    // without a resource row or a hook answer they give an empty text.
    if (text.empty() && id >= kFirstBuiltInId)
        text = BuiltInMsg(id);
    return text;
}

std::string GetMsgDef(int id, const std::string& def) {
    std::string text = GetMsg(id);
    // `def` is used only when every source gave an empty text; a resource or hook text always wins
    // over it.
    return text.empty() ? def : text;
}

void SetZipStrHook(TZipStrEvent hook) {
    // Replaces any earlier hook; every later GetMsg call, and every reference returned by
    // ZipStrHook, sees the new one. Passing an empty function turns the hook off.
    Hook() = std::move(hook);
}

// The reference points to the single static hook, so it stays valid for the whole run but reflects
// any later SetZipStrHook.
const TZipStrEvent& ZipStrHook() {
    return Hook();
}

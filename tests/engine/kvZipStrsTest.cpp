// Message texts: the lookup order (hook, resource, built-in), every text the engine shows, and the
// printf-like formatting of messages.
#include "kvZipStrs.h"
#include "kvZipMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every test starts and ends without a message hook: the hook is process-wide.
class ZipStrsTest : public ::testing::Test {
protected:
    // Clearing the hook in both SetUp and TearDown keeps each test independent of test order and
    // of any hook set elsewhere in the process, so lookups start from the two tables alone.
    void SetUp() override { SetZipStrHook(nullptr); }
    void TearDown() override { SetZipStrHook(nullptr); }
};

// Records which table a row's text is expected to come from: kResource rows must be found by
// ResourceMsg, and kBuiltIn rows must be absent there and found by BuiltInMsg.
enum Source { kResource, kBuiltIn };

// One expected lookup result: the message id, the table that should supply it, and the exact text
// GetMsg must return for it.
struct ShownText {
    int id;
    Source source;
    // Compared byte for byte as a std::string, so accents, trailing blanks, leading newlines and
    // placeholders such as %s or %.1d must match exactly.
    const char* text;
};

// The text shown for each id the engine uses, and the table it comes from.
const ShownText kShownTexts[] = {
    {10101, kResource, "Błąd krytyczny w ZipDLL.DLL: wyjątek przerywający"},
    {10102, kResource, "Błąd - nie wybrano pliku Zip, lub plik już nie istnieje!"},
    {10103, kResource, "Wymagana pamięć nie jest dostępna"},
    {10104, kResource, "Błąd - niewłaściwe hasła\nHasło zignorowane"},
    {10105, kResource, "Kopiowanie: "},
    {10106, kResource, "Wyjątek w obsłudze zdarzenia "},
    {10110, kResource, "Indeks (%d) poza zakresem 1..%d"},
    {10111, kResource, "Tymczasowe archiwum Zip: %s"},
    {10113, kResource, "Wyjątek w zdarzeniu "},
    {10118, kResource, "Błąd biblioteki - przerwano pracę"},
    {10119, kResource, "Błąd biblioteki - biblioteka jest zajęta"},
    {10120, kResource, "Błąd biblioteki - przerwano na życzenie użytkownika"},
    {10121, kResource, "Błąd biblioteki - za mało pamięci"},
    {10122, kResource, "Błąd biblioteki - niewłaściwa struktura"},
    {10123, kResource, "Błąd biblioteki - wyjątek w obsłudze zdarzenia "},
    {10124, kResource, "krytyczny błąd biblioteki %d"},
    {10125, kResource, " Nieznany błąd %d"},
    {10126, kResource, "Pominięto %s: %s"},
    {10130, kResource, "błąd sumy kontrolnej (CRC)"},
    {10131, kResource, "złe hasło"},
    {10132, kResource, "plik już istnieje"},
    {10133, kResource, "brak miejsca na dysku"},
    {10134, kResource, "uszkodzone dane"},
    {10135, kResource, "nieobsługiwana metoda kompresji"},
    {10136, kResource, "ścieżka wychodzi poza folder docelowy"},
    {10137, kResource, "błąd odczytu lub zapisu"},
    {10138, kResource, "pominięty przy odświeżaniu"},
    {10150, kResource, "Błąd - brak hasła dla kompresji"},
    {10151, kResource, "Błąd - brak hasła dla rozpakowania"},
    {10154, kResource, "Hasło"},
    {10155, kResource, "Podaj hasło "},
    {10156, kResource, "Powtórz hasło "},
    {10201, kResource, "Błąd przeszukiwania archiwum Zip!"},
    {10202, kResource, "Nieznany błąd w funkcji List()"},
    {10203, kResource, "Ostrzeżenie - Błąd w strukturze zip!"},
    {10204, kResource, "Ostrzeżenie - Błędy na końcu archiwum Zip!"},
    {10205, kResource, "Plik większy niż 4 GB"},
    {10220, kResource, "&Tak"},
    {10221, kResource, "&Nie"},
    {10222, kBuiltIn, "&OK"},
    {10223, kResource, "&Anuluj"},
    {10224, kResource, "&Przerwij"},
    {10225, kResource, "Pon&ów"},
    {10226, kResource, "&Ignoruj"},
    {10227, kResource, "Anuluj wszystkie"},
    {10228, kResource, "Nie dla wszystkich"},
    {10229, kResource, "Tak dla wszystkich"},
    {10301, kResource, "Błąd - brak plików do kompresji!"},
    {10302, kResource, "Praca z pomijaniem zapytań niemożliwa bez hasła"},
    {10303, kResource, "Kompresuj nowsze oraz Aktualizuj archiwum niemożliwe dla archiwów wieloczęściowych"},
    {10308, kResource, "Folder docelowy '%s' musi istnieć!"},
    {10501, kResource, "Błąd krytyczny w UnzDLL.DLL: wyjątek przerywający"},
    {10502, kResource,
     "Ostrzeżenie - Pomijanie zapytań w czasie rozpakowania stwarza niebezpieczeństwo pominięcia niektórych "
     "plików"},
    {10504, kResource, "Folder rozpakowania '%s' musi istnieć"},
    {10650, kResource, "Nie udało się załadować %s"},
    {10651, kResource, "Nie można załadować %s - biblioteka jest za stara lub uszkodzona"},
    {10652, kResource, "Załadowano "},
    {10653, kResource, "Zwolniono "},
    {10802, kResource, "Błąd - Nie odnaleziono pliku ZIPSFX.BIN!"},
    {10804, kResource, "Funkcje SFX nie są obsługiwane"},
    {10805, kResource, "Komunikat SFX ma więcej niż 255 znaków!"},
    {10806, kResource, "Domyślna ścieżka SFX ma więcej niż 255 znaków!"},
    {10807, kResource, "Tytuł okna SFX ma więcej niż 255 znaków!"},
    {10808, kResource, "Wiersz polecenia SFX ma więcej niż 255 znaków!"},
    {10809, kResource, "Zapasowa ścieżka SFX ma więcej niż 255 znaków!"},
    {10902, kResource, "Błąd: wyjściowy plik nie jest właściwym plikiem .EXE"},
    {10903, kResource, "Błąd określenia typu archiwum samorozpakowującego"},
    {11001, kResource, "Plik wyjściowy nie istnieje"},
    {11002, kResource, "Nie udało się otworzyć archiwum Zip"},
    {11003, kResource, "Niewłaściwy dysk: %s"},
    {11004, kResource, "Dysk nie jest określony: %s"},
    {11005, kResource, "Nie udało się nadać etykiety dysku"},
    {11006, kResource, "Brakuje pamięci, aby pokazać okienko informacyjne"},
    {11007, kResource, "Operacja anulowana przez użytkownika"},
    {11008, kResource, "Błąd przeszukiwania w pliku wyjściowym"},
    {11009, kResource, "Utworzenie pliku docelowego nie powiodło się"},
    {11010, kResource, "Błąd zapisu w pliku docelowym"},
    {11011, kResource, "Błąd odczytu końca katalogu podstawowego (EOC)"},
    {11012, kResource, "Błąd odczytu nagłówka lokalnego"},
    {11013, kResource, "Błąd odczytu nagłówka podstawowego"},
    {11014, kResource, "Sygnatura nagłówka lokalnego jest niewłaściwa"},
    {11015, kResource, "Sygnatura nagłówka podstawowego jest niewłaściwa"},
    {11016, kResource, "Błąd odczytu lokalnej nazwy pliku"},
    {11017, kResource, "Błąd odczytu podstawowej nazwy pliku"},
    {11018, kResource, "Błąd odczytu dodatkowego pola lokalnego"},
    {11019, kResource, "Błąd odczytu podstawowego pola lokalnego"},
    {11020, kResource, "Błąd odczytu/zapisu danych przestrzeni deskryptora"},
    {11021, kResource, "Błąd odczytu skompresowanych danych"},
    {11022, kResource, "Błąd odczytu komentarza pliku"},
    {11023, kResource, "Błąd odczytu komentarza archiwum"},
    {11024, kResource, "Nieznany błąd w funkcji ReadSpan() lub WriteSpan()"},
    {11025, kResource,
     "Praca z pomijaniem zapytań w czasie rozbijania archiwum na części nie jest zaimplementowana"},
    {11026, kResource, "Nagłówek lokalny nie odnaleziony w strukturze wewnętrznej"},
    {11027, kResource, "Nie udało się utworzyć pliku tymczasowego"},
    {11028, kResource, "Błąd zapisu nagłówka lokalnego"},
    {11029, kResource, "Błąd zapisu nagłówka podstawowego"},
    {11030, kResource, "Błąd zapisu końca katalogu podstawowego"},
    {11031, kResource, "Błąd odczytu rozszerzonej sygnatury lokalnej"},
    {11032, kResource, "Wskazany dysk nie ma wystarczającej ilości wolnej przestrzeni"},
    {11033, kResource, "Proszę włożyć ostatni dysk"},
    {11034, kResource, "Proszę włożyć dysk %.1d z %.1d"},
    {11035, kResource, "\ndo napędu: %s"},
    {11036, kResource, "Ten plik nie jest właściwym archiwum Zip"},
    {11037, kResource,
     "To jest pierwszy dysk z zestawu kopii zapasowej,\nproszę włożyć ostatni dysk z tego zestawu"},
    {11038, kResource,
     "To jest %d dysk w zestawie kopii zapasowej,\nproszę włożyć ostatni dysk z tego zestawu"},
    {11039, kResource, "Plik %s już istnieje \nCzy chcesz nadpisać istniejący plik"},
    {11040, kResource, "UWAGA: To jest poprzedni dysk nr %d!!!\nCzy na pewno chcesz nadpisać jego zawartość"},
    {11041, kResource, "Błąd - Samorozpakowujące archiwum (.EXE) nie może być rozbite na wiele części"},
    {11044, kResource, "Błąd kopiowania komentarza archiwum Zip"},
    {11045, kResource,
     "To jest pierwszy plik z zestawu kopii zapasowej,\nproszę wybrać ostatni plik z tego zestawu"},
    {11052, kResource, "Rozmiar części archiwum (%d B) jest za mały: każda część musi mieć co najmniej %d B"},
    {11046, kResource, "Proszę włożyć dysk %.1d"},
    {11047, kResource, "Katalog podstawowy"},
    {11050, kResource, "Ostatnia część pozostawiona jako: %s"},
    {11101, kResource, "Wymaż %s"},
    {11102, kResource, "Potwierdź"},
    {11401, kResource, "*Zerowanie atrybutu archiwalnego"},
    {11402, kResource, "*Kopiowanie archiwum Zip"},
    {11403, kBuiltIn, "*SFX"},
    {11404, kBuiltIn, "*??"},
    {11405, kResource, "*Kończenie"},
    {11406, kResource, "*Kopiowanie"},
    {11407, kResource, "*Katalog podstawowy"},
    {11408, kResource, "*Sprawdzanie"},
    {11409, kResource, "*Wczytywanie katalogu"},
    {11410, kResource, "*Łączenie archiwum wieloczęściowego"},
    {11411, kResource, "*Dzielenie archiwum na części"},
    {11600, kResource, "Wymazywanie nośnika - usuwanie %s"},
    {11601, kResource, "Wymazywanie nośnika - kasowanie %s"},
    {11602, kResource, "Śledzenie: GetNewDisk otwiera %s"},
};

// Walks every row of kShownTexts with no hook installed, so each GetMsg result can only come from
// the resource table or, failing that, the built-in table.
TEST_F(ZipStrsTest, EveryMessageShowsItsTextFromTheRightTable) {
    for (const ShownText& row : kShownTexts) {
        // Tags any failure with the row's id, because a failure inside the loop would otherwise
        // not say which of the many rows broke.
        SCOPED_TRACE(row.id);
        // GetMsg must give the resource text when there is one and otherwise the built-in text;
        // the branches below check which table actually held it.
        EXPECT_EQ(GetMsg(row.id), row.text);
        if (row.source == kResource) {
            EXPECT_EQ(ResourceMsg(row.id), row.text);
            // The resource hides an English default of the same id.
            EXPECT_FALSE(BuiltInMsg(row.id).empty());
            // A built-in text equal to the resource text would let GetMsg pass even if the
            // resource lookup were skipped, so requiring them to differ proves the resource took
            // precedence.
            EXPECT_NE(BuiltInMsg(row.id), row.text);
        } else {
            // An empty resource answer is what makes GetMsg fall through to the built-in table;
            // for example, id 10222 has no resource text and so shows the built-in "&OK".
            EXPECT_EQ(ResourceMsg(row.id), "");
            EXPECT_EQ(BuiltInMsg(row.id), row.text);
        }
    }
}

TEST_F(ZipStrsTest, ButtonCaptionsFollowTheButtonPositions) {
    // The ten dialog button captions, in the order of their ids; "&OK" at index 2 is the one
    // caption supplied by the built-in table rather than the resource table.
    const char* captions[] = {"&Tak",
                              "&Nie",
                              "&OK",
                              "&Anuluj",
                              "&Przerwij",
                              "Pon&ów",
                              "&Ignoruj",
                              "Anuluj wszystkie",
                              "Nie dla wszystkich",
                              "Tak dla wszystkich"};
    // Button ids are consecutive from ZB_Yes, so ZB_Yes + 2 must give "&OK", which the table lists
    // under 10222, the same id that ZB_OK has in the hook test.
    for (int position = 0; position < 10; ++position)
        EXPECT_EQ(GetMsg(ZB_Yes + position), captions[position]) << position;
}

// Ids missing from both tables give an empty text rather than an error, and that holds for zero
// and negative ids too.
TEST_F(ZipStrsTest, UnknownIdHasNoText) {
    EXPECT_EQ(GetMsg(10999), "");
    EXPECT_EQ(GetMsg(0), "");
    EXPECT_EQ(GetMsg(-1), "");
    // GetMsgDef uses its fallback only when the lookup comes back empty: 10999 has no text, so
    // "fallback" is returned, while GE_CopyFile has "Kopiowanie: " and keeps it.
    EXPECT_EQ(GetMsgDef(10999, "fallback"), "fallback");
    EXPECT_EQ(GetMsgDef(GE_CopyFile, "fallback"), "Kopiowanie: ");
    // With no format text there is nothing to fill, so the arguments are dropped and the result
    // stays empty.
    EXPECT_EQ(GetMsgFmt(10999, 1, "x"), "");
}

// The hook is consulted before both tables and for every id, whether or not a table holds a text
// for it.
TEST_F(ZipStrsTest, HookAnswersFirstAndIsAskedWithAnEmptyText) {
    std::vector<int> asked;
    // The hook fills its reply in through the string reference; its id parameter says which
    // message is wanted.
    SetZipStrHook([&](int id, std::string& text) {
        asked.push_back(id);
        // Each call must start from an empty string, so a hook cannot see, or build on, a table
        // text or an earlier reply.
        EXPECT_EQ(text, "");
        text = "hooked " + std::to_string(id);
    });
    EXPECT_EQ(GetMsg(GE_NoMem), "hooked 10103");   // over a resource text
    EXPECT_EQ(GetMsg(PW_Caption), "hooked 10154"); // over a built-in text
    EXPECT_EQ(GetMsg(42), "hooked 42");            // even below the built-in range
    EXPECT_EQ(GetMsg(ZB_OK), "hooked 10222");      // and for button captions
    // Exactly one hook call per GetMsg, in call order; a table hit does not bypass the hook, and
    // the hook is not asked twice.
    EXPECT_EQ(asked, (std::vector<int>{10103, 10154, 42, 10222}));
}

// A hook that leaves the text empty counts as having no answer, and lookup carries on into the
// resource and built-in tables.
TEST_F(ZipStrsTest, EmptyHookAnswerFallsBackToTheTables) {
    // This hook answers only id 1, which neither table holds, so it is the only source for that
    // id.
    SetZipStrHook([](int id, std::string& text) {
        if (id == 1)
            text = "only one";
    });
    // The hook leaves the text empty for this id, so the resource text is shown, exactly as it
    // would be with no hook.
    EXPECT_EQ(GetMsg(GE_NoMem), "Wymagana pamięć nie jest dostępna");
    EXPECT_EQ(GetMsg(PW_Caption), "Hasło");
    EXPECT_EQ(GetMsg(1), "only one");
    // Removing the hook removes its answers: id 1 goes back to having no text.
    SetZipStrHook(nullptr);
    EXPECT_EQ(GetMsg(1), "");
}

// GetMsgFmt looks up the text by id, then fills its placeholders from the arguments in order;
// string literals and std::string are both accepted as text arguments.
TEST_F(ZipStrsTest, FormattedMessages) {
    EXPECT_EQ(GetMsgFmt(GE_RangeError, 5, 3), "Indeks (5) poza zakresem 1..3");
    // The table text for this id is "Proszę włożyć dysk %.1d z %.1d"; a precision of one is a
    // minimum digit count, so 2 and 7 print as plain numbers.
    EXPECT_EQ(GetMsgFmt(DS_InsertVolume, 2, 7), "Proszę włożyć dysk 2 z 7");
    EXPECT_EQ(GetMsgFmt(DS_InDrive, std::string("/media/a")), "\ndo napędu: /media/a");
    EXPECT_EQ(GetMsgFmt(GE_Skipped, "a.txt", "złe hasło"), "Pominięto a.txt: złe hasło");
    // An argument without a placeholder is ignored.
    EXPECT_EQ(GetMsgFmt(GE_CopyFile, "extra", 1), "Kopiowanie: ");
    // The range message has two %d placeholders, so 1 and 2 fill them and the third argument, 3,
    // is dropped.
    EXPECT_EQ(GetMsgFmt(GE_RangeError, 1, 2, 3), "Indeks (1) poza zakresem 1..2");
}

// One formatting case: a label printed on failure, the format text, the arguments in placeholder
// order, and the exact expected output.
struct FormatCase {
    const char* name;
    const char* fmt;
    std::vector<FmtArg> args;
    const char* expected;
};

// Tests FormatMsg directly on literal format texts, without any id lookup, covering flags, width,
// precision, conversions, and argument mismatches.
TEST_F(ZipStrsTest, FormatPlaceholders) {
    // Worked cases: "%.3d" with 7 zero-fills to three digits, "007"; "%03d" with -5 counts the
    // sign in the width of three, "-05"; "%-4d" left-aligns inside the width; a placeholder with
    // no argument left, an unknown conversion such as %q, and a lone trailing % are copied through
    // unchanged; an argument of the other kind is printed as is.
    const FormatCase cases[] = {
        {"number", "%d", {int64_t{-12}}, "-12"},
        {"precision one is a plain number", "%.1d|%.1d", {int64_t{0}, int64_t{15}}, "0|15"},
        {"precision pads with zeros", "%.3d", {int64_t{7}}, "007"},
        {"width pads with blanks", "[%4d][%-4d]", {int64_t{7}, int64_t{7}}, "[   7][7   ]"},
        {"zero flag", "%03d", {int64_t{-5}}, "-05"},
        {"text", "<%s>", {std::string("a b")}, "<a b>"},
        {"text precision cuts", "%.2s", {std::string("abc")}, "ab"},
        {"64-bit number", "%d", {int64_t{4294967296}}, "4294967296"},
        {"hex", "%x", {int64_t{255}}, "ff"},
        {"percent sign", "100%% %d", {int64_t{1}}, "100% 1"},
        {"missing argument keeps the placeholder", "%d and %s", {int64_t{1}}, "1 and %s"},
        {"unknown conversion stays", "%q %d", {int64_t{2}}, "%q 2"},
        {"trailing percent stays", "50%", {}, "50%"},
        {"text where a number belongs", "%d", {std::string("x")}, "x"},
        {"number where a text belongs", "%s", {int64_t{3}}, "3"},
    };
    // Each case is checked independently and tagged with its name, so one bad case does not hide
    // the results of the others.
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatMsg(c.fmt, c.args), c.expected) << c.name;
}

} // namespace

/*
 * Holds the words of the front screens as one constant table for each language and picks the table
 * to use. The tables are filled by position, so their strings must stand in the order of the
 * fields of FrontTexts. Callers get a reference to a table that lives as long as the program, so
 * nothing is copied or freed.
 */
#include "front/texts.h"

#include <iterator>

#include "platform/input/controls.h"

namespace {

// A new field needs its string at the same place in both tables. Among the plain strings at the
// end a missing one still compiles: without the line for otherLeft, that field would show the text
// of gamesDiffer, and anyKey would be null.
constexpr FrontTexts SERBO_CROATIAN = {
    "Tenkovski dvoboj za dva igraca",
    {"ZELENI TENK", "PLAVI TENK"},
    {"levo", "desno", "gas", "kocnica", "pucanj"},
    "P pauza    M zvuk    Alt+Enter ceo ekran ili prozor",
    "dva igraca za ovim racunarom",
    "protiv racunara, nivo:",
    {"lak", "srednji", "tezak"},
    "(<- -> menja nivo)",
    "otvori mreznu igru na portu",
    "pridruzi se mreznoj igri",
    "izlaz",
    "Rezultat:",
    "In English: language = en in controls.txt",
    "Adresa drugog racunara:",
    "Enter: pridruzi se    Backspace: brisi    ESC: nazad",
    "To nije adresa: upisi HOST ili HOST:PORT",

    "Pritisni SPACE za novu igru ili ESC za povratak na naslovni ekran!",

    "PAUZA",
    {"Pauzirao je zeleni igrac.", "Pauzirao je plavi igrac."},
    "Prozor igre nije u prvom planu.",
    "P: nastavi    ESC: naslovni ekran",

    "MREZNA IGRA",
    "Cekam drugog igraca na portu",
    "Neka drugi igrac pokrene igru ovako:",
    "ili neka na naslovnom ekranu pritisne J i upise adresu.",
    "ESC: nazad",
    "Povezujem se sa",
    "Drugi igrac se javio; merim vezu...",
    "Povezano!",
    {"Igras zelenim tenkom protiv", "Igras plavim tenkom protiv"},
    "Kasnjenje unosa:",
    "Drugi racunar kasni...",
    "Drugi igrac je otisao.",
    "Dve igre su se razisle na frejmu",
    "Druga igra je druge verzije.",
    "Niko ne odgovara na",
    "Ne mogu da cekam na portu",
    "Ne mogu da nadjem",
    "Bilo koji taster: naslovni ekran",
};

// Strings that a value follows end without a space, since the caller's format adds it: "%s %u"
// with port 5000 gives "host a network game on port 5000".
constexpr FrontTexts ENGLISH = {
    "A tank duel for two players",
    {"GREEN TANK", "BLUE TANK"},
    {"left", "right", "faster", "brake", "fire"},
    "P pause    M sound    Alt+Enter full screen or window",
    "two players at this computer",
    "against the computer, level:",
    {"easy", "normal", "hard"},
    "(<- -> change the level)",
    "host a network game on port",
    "join a network game",
    "quit",
    "Score:",
    "Na srpskom: language = sr u controls.txt",
    "Address of the other computer:",
    "Enter: join    Backspace: delete    ESC: back",
    "Not an address: type HOST or HOST:PORT",

    "Press SPACE for a new game or ESC to go back to the title screen!",

    "PAUSED",
    {"The green player paused.", "The blue player paused."},
    "The game's window is in the background.",
    "P: go on    ESC: back to the title",

    "NETWORK GAME",
    "Waiting for the other player on port",
    "Tell the other player to start the game so:",
    "or to press J on the title screen and type the address.",
    "ESC: back",
    "Connecting to",
    "The other player is here; measuring the connection...",
    "Connected!",
    {"You play the green tank against", "You play the blue tank against"},
    "Input delay:",
    "The other computer is late...",
    "The other player left.",
    "The two games differ at frame",
    "The other game is of another version.",
    "Nobody answers at",
    "Cannot wait on port",
    "Cannot find",
    "Any key: back to the title",
};

// Only the counts are compared here. The order has to be kept by hand, and languageOfChoice
// depends on it.
static_assert(std::size(platform::LANGUAGE_CHOICES) == LANGUAGE_COUNT,
              "the controls file names every language of the game, in its order");

}  // namespace

// Anything but ENGLISH gets the Serbo-Croatian table, so a further language needs a branch here as
// well as a table.
const FrontTexts& frontTexts(Language language) {
  return language == Language::ENGLISH ? ENGLISH : SERBO_CROATIAN;
}

// Choice 1 is English; 0 and every other number, negative ones included, give Serbo-Croatian.
Language languageOfChoice(int choice) {
  return choice == 1 ? Language::ENGLISH : Language::SERBO_CROATIAN;
}

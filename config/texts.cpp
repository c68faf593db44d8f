/*
 * Keeps the fixed texts as a UTF-8 table whose positions match the TextId values, and hands them
 * out in CP1250. The first lookup converts the whole table into a static array, and later lookups
 * only index it. CzechLine takes its format from that same array, so the strings a caller fills in
 * must be CP1250 already, or the line would mix two encodings.
 */
#include "config/texts.h"

#include <array>
#include <cstdio>

#include "platform/cp1250.h"

namespace {

// The array's size is deduced, so a forgotten comma, which joins two neighbouring literals into
// one, trips the count check below. That check cannot see two entries swapped: a new text must go
// in at the same position here as in TextId. The priority text is split over two literals on
// purpose and is one entry.
constexpr auto kUtf8 = std::to_array<const char*>({
    "Snidane nebo večeře = 0!",
    "Špatný počet snídaní, nebo večeří!",
    "Spatne kodovani snidani",
    "Spatne kodovani veceri",
    "R,Z chybne nacteno: %d byte",
    "Překročena kapacita paměti!!!",
    "Nutno zvýšit kapacitu paměti v konfiguraci a restartovat.",
    "Start programu",
    "Stop programu",
    "COM%d %s",
    "otevřen",
    "neotevřen",
    "TERM %d MASTER",
    "TERM %d SLAVE",
    "TERM %d NEPRIPOJEN",
    "COM port neotevren a TERM %d NEPRIPOJEN",
    "TERM %d: port v konfiguraci mimo COM1 až COM32, bere se jako neotevřený",
    "COM%d: USB převodník má latency_timer %d ms; doporučeno 1 ms (pravidlo udev)",
    "Pozor!",
    "*** Pozor ***",
    "Neni otevřen žádný COM port\nje nutno provést konfiguraci portu!",
    "Tento program je již spuštěn!!!",
    "Nelze vymazat soubor požadavků",
    "Příkaz má %d znaků, nejvýše 119 lze odeslat; neodeslán",
    "Odesílání",
    "Kalmira",
    "Status WDT",
    "Soubor \"%s\" nelze otevřít.",
    "Nastavení nelze uložit do souboru ",
    " µs není v rozsahu 0 až 1000000",
    "Právě se zpracovávají požadavky; zkuste to prosím znovu.",
    "COM%d: zařízení %s odpojeno (%s); znovu se otevře, až bude zpět",
    "COM%d: zařízení %s je zpět, port znovu otevřen",
    "Kalmira - ver.5 (2016)",
    "Varování",
    "Nastavená konfigurace bude použita až po restartu programu!\nProvést restart programu ihned?",
    "Opravdu si přeješ ukončit program?\nKomunikace bude ukončena!",
    "Soubory příkazů do terminálu.",
    "Konfigurační soubory",
    "Bat soubory",
    "Datum vytvoření programu: Jul  8 2016",
    "Potvrzení",
    "Složka \"%s\" neexistuje. Vytvořit ji?",
    "Požadavek přerušen (program ukončen) po %d z %d příkazů; výsledků %d",
    "Požadavek přerušen (chyba: %s) po %d z %d příkazů; výsledků %d",
    "Záznam přerušeného požadavku nelze přečíst, odložen: %s (%s)",
    "Soubor nastavení: %s",
    "Soubor nastavení %s nenalezen, platí výchozí hodnoty",
    "Datová složka %s neexistuje – vytvořte ji nebo opravte PATH_data",
    "Datová složka %s: %s – opravte PATH_data",
    "Datová složka %s není složka – opravte PATH_data",
    "Do datové složky %s nelze zapisovat (%s) – dejte uživateli právo zápisu nebo opravte PATH_data",
    "Složku dat %s nelze sledovat (%s); soubor požadavků se hledá jen asi jednou za sekundu",
    "Systém nedovolil zvýšit prioritu programu při dávce (%s); běží s běžnou prioritou – "
    "povolte ji (LimitNICE=-10, CAP_SYS_NICE) nebo vypněte Priority_set",
    "Požadavek neproveden, jeho záznam nelze vytvořit: %s (%s)",
    "Záznam požadavku nelze odstranit: %s (%s)",
    "Chybový protokol %s nelze zapsat (%s)",
    "Soubor nastavení %s nepůjde uložit (%s)",
    " – dejte uživateli právo zápisu do složky",
});
// One text for every name, in the order of the names.
static_assert(kUtf8.size() == static_cast<size_t>(TextId::Count));

}  // namespace

const std::string& CzechText(TextId id) {
  // Initialising a local static is thread-safe, so threads that come here together wait for a
  // single conversion. The references handed out stay valid until the statics are destroyed at
  // exit.
  static const auto converted = [] {
    std::array<std::string, kUtf8.size()> texts;
    for (size_t i = 0; i < kUtf8.size(); ++i) texts[i] = platform::Utf8ToCp1250(kUtf8[i]);
    return texts;
  }();
  return converted[static_cast<size_t>(id)];
}

// Only for formats whose conversions are all %s: a text with %d would read a string pointer as an
// int, which is undefined. With a single %s, the second argument is simply ignored by snprintf.
std::string CzechLine(TextId id, const std::string& first, const std::string& second) {
  const char* format = CzechText(id).c_str();
  // This first pass writes nothing and only returns the length without the closing zero.
  const int size = std::snprintf(nullptr, 0, format, first.c_str(), second.c_str());
  // An error or an empty result gives back the raw text, with its %s still in it.
  if (size <= 0) return CzechText(id);
  // One extra byte takes snprintf's closing zero, and the resize drops it again: "Soubor
  // nastavení: %s" with "a.ini" gives 23, so 24 bytes are written and 23 kept.
  std::string line(static_cast<size_t>(size) + 1, '\0');
  std::snprintf(line.data(), line.size(), format, first.c_str(), second.c_str());
  line.resize(static_cast<size_t>(size));
  return line;
}

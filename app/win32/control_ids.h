// The identifiers of the native window's controls and of its tray menu's items, named after the
// controls they belong to. The main window holds the tab control, the status bar and one page
// window per tab (TabSheet1..TabSheet5); each control lies on its tab's page. A test finds a
// control with GetDlgItem(GetDlgItem(form, PageOf(id)), id), the page and the status bar with
// GetDlgItem(form, id).
#pragma once

#include <string_view>
#include <utility>

// Each control once, with its identifier; a group starts at a round number (PageOf reads the
// page from it), and NEXT follows the one before.
#define KALMIRA_CONTROL_IDS(AT, NEXT)                                                             \
  /* On the main window. */                                                                       \
  AT(PageControl1, 1000)                                                                          \
  AT(StatusBar1, 1001)                                                                            \
  AT(TabSheet1, 1011) /* .. TabSheet5 = 1015: the pages of the five tabs */                       \
  NEXT(TabSheet2)                                                                                 \
  NEXT(TabSheet3)                                                                                 \
  NEXT(TabSheet4)                                                                                 \
  NEXT(TabSheet5)                                                                                 \
                                                                                                  \
  /* Tab 1 "Ovládání terminálu". */                                                           \
  AT(Terminaly1, 1100) /* the panel with Selekt and the lamps */                                  \
  NEXT(Selekt)         /* the group box "Terminál" around the four radio buttons */              \
  NEXT(SelektT1)       /* .. SelektT4 */                                                          \
  NEXT(SelektT2)                                                                                  \
  NEXT(SelektT3)                                                                                  \
  NEXT(SelektT4)                                                                                  \
  NEXT(StateLamp1) /* .. StateLamp4: a terminal's state lamp and icon (owner-drawn, clickable) */ \
  NEXT(StateLamp2)                                                                                \
  NEXT(StateLamp3)                                                                                \
  NEXT(StateLamp4)                                                                                \
  NEXT(Panel6)                                                                                    \
  NEXT(Label29)                                                                                   \
  NEXT(Edit1)                                                                                     \
  NEXT(BitBtn4)      /* "    Odeslat příkaz" */                                                 \
  NEXT(BitBtn1)      /* "Příkazy ze souboru" */                                                 \
  NEXT(BitBtn2)      /* "Schovat program" */                                                      \
  NEXT(BitBtn3)      /* "Ukončení programu" */                                                  \
  NEXT(SpeedButton1) /* .. SpeedButton4: "00", "11", "S", "Y" */                                  \
  NEXT(SpeedButton2)                                                                              \
  NEXT(SpeedButton3)                                                                              \
  NEXT(SpeedButton4)                                                                              \
  NEXT(ProgressBar1)                                                                              \
  NEXT(JvLED1) /* the watcher's LED (owner-drawn) */                                              \
  NEXT(Label17)                                                                                   \
  NEXT(Memo1)                                                                                     \
                                                                                                  \
  /* Tab 2 "Konfigurace terminálů". */                                                          \
  AT(Panel8, 1200)                                                                                \
  NEXT(GroupBox1) /* .. GroupBox4 */                                                              \
  NEXT(GroupBox2)                                                                                 \
  NEXT(GroupBox3)                                                                                 \
  NEXT(GroupBox4)                                                                                 \
  NEXT(Adr1) /* .. Adr4 */                                                                        \
  NEXT(Adr2)                                                                                      \
  NEXT(Adr3)                                                                                      \
  NEXT(Adr4)                                                                                      \
  NEXT(Port1) /* .. Port4 */                                                                      \
  NEXT(Port2)                                                                                     \
  NEXT(Port3)                                                                                     \
  NEXT(Port4)                                                                                     \
  NEXT(Pripojen1) /* .. Pripojen4 */                                                              \
  NEXT(Pripojen2)                                                                                 \
  NEXT(Pripojen3)                                                                                 \
  NEXT(Pripojen4)                                                                                 \
  NEXT(Panel1)                                                                                    \
  NEXT(K_Baud1)                                                                                   \
  NEXT(Mark1)                                                                                     \
  NEXT(CCode1)                                                                                    \
  NEXT(DT_use1)                                                                                   \
  NEXT(Kredit1)                                                                                   \
  NEXT(Radku1)                                                                                    \
  NEXT(MxSn1)                                                                                     \
  NEXT(MxVec1)                                                                                    \
  NEXT(BitBtn5) /* "Uložit CFG" */                                                               \
                                                                                                  \
  /* Tab 3 "Servisní nastavení". */                                                             \
  AT(Panel3, 1300)                                                                                \
  NEXT(Rep_write)                                                                                 \
  NEXT(Write_error_repeat)                                                                        \
  NEXT(Panel5)                                                                                    \
  NEXT(Priority_set)                                                                              \
  NEXT(Delay_add)                                                                                 \
  NEXT(Panel2)                                                                                    \
  NEXT(InSoubor)                                                                                  \
  NEXT(OutSoubor)                                                                                 \
  NEXT(Path_data)                                                                                 \
  NEXT(Write_bin_output)                                                                          \
  NEXT(Panel7)                                                                                    \
  NEXT(Edit2)                                                                                     \
  NEXT(Edit3)                                                                                     \
  NEXT(BitBtn6) /* "Nastavit čas" */                                                             \
  NEXT(BitBtn7) /* "Výpis error-log" */                                                          \
  NEXT(BitBtn8) /* "Uložit CFG" */                                                               \
                                                                                                  \
  /* Tab 4 "O programu". */                                                                       \
  AT(Label30, 1400)                                                                               \
  NEXT(Label26)                                                                                   \
  NEXT(Image2)                                                                                    \
                                                                                                  \
  /* Tab 5 "Chybová hlášení": the error view. */                                              \
  AT(Memo2, 1500)                                                                                 \
  NEXT(Navrat_error1)                                                                             \
  NEXT(Delete_obsah1)                                                                             \
                                                                                                  \
  /* The items of the tray menu PopupMenu1. */                                                    \
  AT(Show_window, 1900) /* "Zobrazit program", the default item */                                \
  NEXT(Hide_window)     /* "Schovat program" */                                                   \
  NEXT(Konec)           /* "Konec" */

namespace control_id {

#define KALMIRA_ID_AT(name, value) name = value,
#define KALMIRA_ID_NEXT(name) name,
enum : int { KALMIRA_CONTROL_IDS(KALMIRA_ID_AT, KALMIRA_ID_NEXT) };
#undef KALMIRA_ID_AT
#undef KALMIRA_ID_NEXT

// Each control's name ("Adr1": as the form's settings table and the Qt window name it).
#define KALMIRA_NAME_AT(id, value) {#id, id},
#define KALMIRA_NAME_NEXT(id) {#id, id},
inline constexpr std::pair<std::string_view, int> kNames[] = {
    KALMIRA_CONTROL_IDS(KALMIRA_NAME_AT, KALMIRA_NAME_NEXT)};
#undef KALMIRA_NAME_AT
#undef KALMIRA_NAME_NEXT

// The identifier of the control named `name`; 0 for no control of that name.
constexpr int Named(std::string_view name) {
  for (const auto& [named, id] : kNames) {
    if (named == name) return id;
  }
  return 0;
}

// The name of the control `id`; empty for no control.
constexpr std::string_view NameOf(int id) {
  for (const auto& [name, named] : kNames) {
    if (named == id) return name;
  }
  return {};
}

// The page a control lies on (TabSheet1..TabSheet5); 0 for the main window's own.
constexpr int PageOf(int id) {
  return id >= 1100 && id < 1600 ? TabSheet1 + (id / 100 - 11) : 0;
}

}  // namespace control_id

// The identifiers of the native window's controls and of its tray menu's items, named after the
// controls they belong to. The main window holds the tab control, the status bar and one page
// window per tab (TabSheet1..TabSheet5); each control lies on its tab's page. A test finds a
// control with GetDlgItem(GetDlgItem(form, PageOf(id)), id), the page and the status bar with
// GetDlgItem(form, id).
#pragma once

namespace control_id {

enum : int {
  // On the main window.
  PageControl1 = 1000,
  StatusBar1 = 1001,
  TabSheet1 = 1011,  // .. TabSheet5 = 1015: the pages of the five tabs
  TabSheet2,
  TabSheet3,
  TabSheet4,
  TabSheet5,

  // Tab 1 "Ovládání terminálu".
  Terminaly1 = 1100,  // the panel with Selekt and the lamps
  Selekt,             // the group box "Terminál" around the four radio buttons
  SelektT1,           // .. SelektT4
  SelektT2,
  SelektT3,
  SelektT4,
  StateLamp1,  // .. StateLamp4: a terminal's state lamp and icon (owner-drawn, clickable)
  StateLamp2,
  StateLamp3,
  StateLamp4,
  Panel6,
  Label29,
  Edit1,
  BitBtn4,       // "    Odeslat příkaz"
  BitBtn1,       // "Příkazy ze souboru"
  BitBtn2,       // "Schovat program"
  BitBtn3,       // "Ukončení programu"
  SpeedButton1,  // .. SpeedButton4: "00", "11", "S", "Y"
  SpeedButton2,
  SpeedButton3,
  SpeedButton4,
  ProgressBar1,
  JvLED1,  // the watcher's LED (owner-drawn)
  Label17,
  Memo1,

  // Tab 2 "Konfigurace terminálů".
  Panel8 = 1200,
  GroupBox1,  // .. GroupBox4
  GroupBox2,
  GroupBox3,
  GroupBox4,
  Adr1,  // .. Adr4
  Adr2,
  Adr3,
  Adr4,
  Port1,  // .. Port4
  Port2,
  Port3,
  Port4,
  Pripojen1,  // .. Pripojen4
  Pripojen2,
  Pripojen3,
  Pripojen4,
  Panel1,
  K_Baud1,
  Mark1,
  CCode1,
  DT_use1,
  Kredit1,
  Radku1,
  MxSn1,
  MxVec1,
  BitBtn5,  // "Uložit CFG"

  // Tab 3 "Servisní nastavení".
  Panel3 = 1300,
  Rep_write,
  Write_error_repeat,
  Panel5,
  Priority_set,
  Delay_add,
  Panel2,
  InSoubor,
  OutSoubor,
  Path_data,
  Write_bin_output,
  Panel7,
  Edit2,
  Edit3,
  BitBtn6,  // "Nastavit čas"
  BitBtn7,  // "Výpis error-log"
  BitBtn8,  // "Uložit CFG"

  // Tab 4 "O programu".
  Label30 = 1400,
  Label26,
  Image2,

  // Tab 5 "Chybová hlášení": the error view.
  Memo2 = 1500,
  Navrat_error1,
  Delete_obsah1,

  // The items of the tray menu PopupMenu1.
  Show_window = 1900,  // "Zobrazit program", the default item
  Hide_window,         // "Schovat program"
  Konec,               // "Konec"
};

// The page a control lies on (TabSheet1..TabSheet5); 0 for the main window's own.
constexpr int PageOf(int id) {
  return id >= 1100 && id < 1600 ? TabSheet1 + (id / 100 - 11) : 0;
}

}  // namespace control_id

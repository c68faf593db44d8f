// What the program holds for its whole run, shared by the terminal table, the command runner,
// the request files and the watcher: the settings as loaded, the values of the settings tabs,
// the port and terminal tables, and the lines of the current batch.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "serial/ser_port.h"
#include "station/settings_store.h"
#include "terminal/orvane.h"

class THlidac;
enum TermState : int;  // station/terminal_table.h

// COM1..COM32: a wrapper for each port a connected terminal uses, process-wide. The wrappers are
// never freed: the serial driver closes the ports when the process ends, and the table keeps
// them reachable until then.
extern std::array<TSer_Port*, 32> Ports;

struct Station {
  std::string IniPath;
  CfgRecord Cfg;
  SettingsForm Form;

  // T1..T4: an object for each connected terminal.
  std::array<std::unique_ptr<TOrvane>, 4> Terminals;

  // The state each terminal's log line last said (at start-up or at a re-check), so that a
  // headless operator reads of every terminal that goes away or comes back.
  std::array<TermState, 4> LoggedStates{};

  std::vector<std::string> CommandList;
  THlidac* Watcher = nullptr;

  // The terminal's Pripojen byte is set.
  bool Connected(int k) const { return k >= 0 && k < 4 && Cfg.Pripojen[k] != 0; }
  // The object of a connected terminal, else null.
  TOrvane* Terminal(int k) const {
    return Connected(k) ? Terminals[static_cast<size_t>(k)].get() : nullptr;
  }
};

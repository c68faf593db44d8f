// The program's core as the main window holds it, without the window: the start-up sequence,
// the watcher, the two timers, and the shutdown. The windows (Qt, native Windows) and the
// headless front end drive it in the order of RunProgram (run_program.h); what they show goes
// through the desk.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/settings_file.h"
#include "automation/watcher.h"
#include "platform/main_loop.h"
#include "station/station.h"

class KalmiraCore {
 public:
  // The construction: start directory, settings, the log's "Start programu" and the settings
  // file in use, the data folder checked, the window hidden, ports and terminals. With a window
  // the settings can be saved from it, so the settings file's folder is checked too.
  KalmiraCore(const SettingsFile& settings, platform::MainLoop& loop, bool with_window);
  ~KalmiraCore();
  KalmiraCore(const KalmiraCore&) = delete;
  KalmiraCore& operator=(const KalmiraCore&) = delete;

  // After the construction: the watcher started, the watchdog on, the start-up balloon.
  void FormCreate();
  // The shutdown: stop flag, watcher stopped without a deadlock, terminals freed,
  // "Stop programu".
  void FormDestroy();

  void Timer1Timer();
  void Timer2Timer();
  // Called by Timer1Timer when the program works (the watcher has ticked since the last look,
  // or the request it handed over has got on): the heartbeat, for a service manager's watchdog.
  void OnHeartbeat(std::function<void()> beat) { heartbeat_ = std::move(beat); }
  // A click on a connected terminal's lamp (the form takes none on a hidden one): the watcher's
  // counter in a balloon and the state the last detection left.
  void TerminalIconClick(int terminal);

  Station& GetStation() { return station_; }
  // The main thread's loop: where a window's handlers post what must wait for the line.
  platform::MainLoop& Loop() { return loop_; }

 private:
  platform::MainLoop& loop_;
  Station station_;
  std::unique_ptr<THlidac> watcher_;
  int timer1_ = -1;
  bool destroyed_ = false;
  std::function<void()> heartbeat_;
};

// The current directory, or empty when it is longer than 254 characters.
std::string CaptureStartDirectory();

// The folder of the log and the default data folder for these settings: the settings' own
// work folder where the system's rule names one, else the start directory.
std::string WorkFolderOf(const SettingsFile& settings);

#include "app/run_windowed.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "app/fatal_end.h"
#include "app/kalmira_core.h"
#include "app/single_instance.h"
#include "app/qt/asker.h"
#include "app/qt/czech_buttons.h"
#include "app/qt/qt_desk.h"
#include "app/qt/qt_loop_bridge.h"
#include "app/qt/tform1.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "platform/cp1250.h"
#include "platform/event_wait.h"
#include "platform/main_loop.h"
#include "platform/message_pump.h"
#include "station/line_guard.h"

namespace {

constexpr int kSecondInstanceExit = 255;  // the -1 of the Windows program
constexpr int kNoDisplayExit = 2;

platform::MainLoop* main_loop = nullptr;
QtLoopBridge* bridge = nullptr;

// Inside a serial wait: the window stays alive and the watcher's hand-overs keep moving.
void PumpWindowAndLoop() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (bridge != nullptr) bridge->Dispatch();
}

void FreeLine() {
  if (main_loop != nullptr) main_loop->LineFreed();
}

bool DisplayReachable() {
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  // An explicit platform (offscreen, vnc, ...) is the user's choice: Qt is left to judge it.
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

// quit() is refused outside exec() and first asks every window to close; exit() also ends an
// open box's own loop (a signal may come while the start-up's warning is shown) and keeps any
// later box from blocking the shutdown.
void LeaveEveryEventLoop() {
  QCoreApplication::exit(0);
}

QString Text(const std::string& cp1250) {
  return QString::fromStdString(platform::Cp1250ToUtf8(cp1250));
}

// Two switches for the tools around the program, read from the environment so that the
// command line stays the operator's.
//  KALMIRA_TRAY_READY=1: one line "tray ready" on stdout once the window exists and the tray
//    icon is shown (where a tray host exists), before the settings and the ports; the start-up
//    benchmark measures to it, since the start-up's warning box would otherwise be its end.
//  KALMIRA_SCREENSHOTS=<folder>: once the start-up is done, each tab and the tray menu are
//    saved there as tab1.png .. tab5.png and tray-menu.png, then the program ends as on a
//    confirmed close (tools/screenshots.sh makes the README's pictures with it).
void SayTrayReadyWhenAsked() {
  const char* value = std::getenv("KALMIRA_TRAY_READY");
  if (value == nullptr || *value == '\0') return;
  std::fputs("tray ready\n", stdout);
  std::fflush(stdout);
}

constexpr int kScreenshotSettleMs = 500;  // the window mapped and activated before the grabs

void SaveScreenshots(TForm1& form, QtDesk& desk, const QString& folder) {
  QDir().mkpath(folder);
  bool all_saved = true;
  auto save = [&](QWidget& widget, const QString& name) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!widget.grab().save(QDir(folder).filePath(name))) {
      std::fprintf(stderr, "kalmira: cannot save %s\n", qPrintable(name));
      all_saved = false;
    }
  };
  for (int page = 0; page < 4; ++page) {
    desk.SetActivePage(page);
    save(form, QStringLiteral("tab%1.png").arg(page + 1));
  }
  // The error view the way the operator opens it: with the log of this run.
  form.Form().Button2Click();
  save(form, QStringLiteral("tab5.png"));
  form.Form().Navrat_error1Click();
  if (QMenu* menu = form.Tray()->contextMenu()) {
    menu->popup(form.geometry().center());
    save(*menu, QStringLiteral("tray-menu.png"));
    menu->hide();
  }
  if (!all_saved) std::fputs("kalmira: screenshots incomplete\n", stderr);
  form.CloseWithoutQuestion();
}

void ScreenshotsWhenAsked(TForm1& form, QtDesk& desk) {
  const char* folder = std::getenv("KALMIRA_SCREENSHOTS");
  if (folder == nullptr || *folder == '\0') return;
  const QString path = QString::fromLocal8Bit(folder);
  QTimer::singleShot(0, &form, [&form, &desk, path] {
    form.Form().Show_windowClick();
    QTimer::singleShot(kScreenshotSettleMs, &form,
                       [&form, &desk, path] { SaveScreenshots(form, desk, path); });
  });
}

}  // namespace

int RunWindowed(int argc, char** argv, const SettingsFile& settings) {
  if (!DisplayReachable()) {
    std::fprintf(stderr,
                 "kalmira: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it with "
                 "--headless to run without a window\n");
    return kNoDisplayExit;
  }

  // The signals are blocked before Qt starts any thread of its own, so that every thread
  // inherits the mask and SIGTERM reaches only the loop's descriptor.
  platform::MainLoop loop;
  main_loop = &loop;
  TForm1* window = nullptr;
  bool signal_close = false;
  loop.SetHoldBack([] { return LineGuard::Busy(); });
  loop.CatchTerminationSignals([&] {
    // A signal is a confirmed close: no question, and the running batch ends before its next
    // line.
    StopRequested = true;
    signal_close = true;
    if (window != nullptr) window->CloseWithoutQuestion();
    LeaveEveryEventLoop();
  });

  QApplication app(argc, argv);
  QApplication::setApplicationName(Text(CzechText(TextId::ApplicationTitle)));
  const std::unique_ptr<QTranslator> czech = CzechQtTranslation();
  if (czech) QApplication::installTranslator(czech.get());
  // Hiding the window to the tray is no reason to end; only a confirmed close ends.
  QApplication::setQuitOnLastWindowClosed(false);

  // The loop runs inside Qt's from here on, so that a signal is seen even while a box is open,
  // and so do the serial waits.
  QtLoopBridge loop_in_qt(loop);
  bridge = &loop_in_qt;
  platform::SetMessagePump(PumpWindowAndLoop);
  LineGuard::WhenFreed(FreeLine);
  auto leave = [] {
    LineGuard::WhenFreed(nullptr);
    platform::SetMessagePump(nullptr);
    bridge = nullptr;
    main_loop = nullptr;
  };

  InstallFatalEndHandler();
  BoxAsker asker;
  SingleInstance instance;
  if (instance.Result() == SingleInstance::Outcome::Failed) {
    asker.Inform(BoxOwner::None, "Kalmira", instance.Failure(), BoxIcon::Error);
    leave();
    return kFatalExit;
  }
  if (!instance.Acquired()) {
    std::fprintf(stderr, "kalmira: %s\n", SingleInstance::AlreadyRunningHint().c_str());
    asker.Inform(BoxOwner::None, CzechText(TextId::CaptionPozorStars),
                 CzechText(TextId::AlreadyRunning), BoxIcon::Error);
    leave();
    return kSecondInstanceExit;
  }

  TForm1 form(asker);
  asker.SetMainWindow(&form);
  window = &form;
  form.SetCloseConfirmedHandler([&form] {
    StopRequested = true;
    form.hide();
    LeaveEveryEventLoop();
  });
  QtDesk desk(form);
  platform::UseDesk(&desk);

  const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
  if (tray) form.ShowTrayIcon();
  SayTrayReadyWhenAsked();

  int exit_code = 0;
  try {
    KalmiraCore core(settings, loop);
    form.Attach(core);
    core.FormCreate();
    if (!form.isVisible() && !tray) {
      // Without a tray a hidden window could never be reached again.
      std::fprintf(stderr, "kalmira: no system tray; the window starts minimised\n");
      form.showMinimized();
    }
    ScreenshotsWhenAsked(form, desk);
    if (!signal_close) QApplication::exec();
    // From here the window takes no more clicks: the shutdown runs the loop's queue only.
    platform::SetMessagePump([] {
      if (main_loop != nullptr) main_loop->DispatchPending();
    });
    loop_in_qt.Detach();
    platform::UseEventWait(&loop);
    core.FormDestroy();
    form.Detach();
  } catch (const std::exception& error) {
    form.Detach();
    exit_code = EndOnFatalError(error.what());
    asker.Inform(BoxOwner::None, "Kalmira", error.what(), BoxIcon::Error);
  }
  platform::UseEventWait(nullptr);
  platform::UseDesk(nullptr);
  leave();
  return exit_code;
}

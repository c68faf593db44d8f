#include "app/run_windowed.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/exit_codes.h"
#include "app/qt/asker.h"
#include "app/qt/czech_buttons.h"
#include "app/qt/qt_desk.h"
#include "app/qt/qt_loop_bridge.h"
#include "app/qt/tform1.h"
#include "app/run_program.h"
#include "config/texts.h"
#include "platform/cp1250.h"
#include "platform/message_pump.h"

namespace {

QtLoopBridge* bridge = nullptr;

// Inside a serial wait: the window stays alive and the watcher's hand-overs keep moving.
void PumpWindowAndLoop() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  if (bridge != nullptr) bridge->Dispatch();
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

// KALMIRA_SCREENSHOTS=<folder> (read from the environment, so that the command line stays the
// operator's): once the start-up is done, each tab and the tray menu are saved there as
// tab1.png .. tab5.png and tray-menu.png, then the program ends as on a confirmed close
// (tools/screenshots.sh makes the README's pictures with it).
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

// Qt's event loop runs the main loop (QtLoopBridge), so that a signal is seen even while a box
// is open, and so do the serial waits.
class QtFrontEnd final : public FrontEnd {
 public:
  QtFrontEnd(int argc, char** argv) : argc_(argc), argv_(argv) {}

  void Start(platform::MainLoop& loop) override {
    app_.emplace(argc_, argv_);
    QApplication::setApplicationName(Text(CzechText(TextId::ApplicationTitle)));
    czech_ = CzechQtTranslation();
    if (czech_) QApplication::installTranslator(czech_.get());
    // Hiding the window to the tray is no reason to end; only a confirmed close ends.
    QApplication::setQuitOnLastWindowClosed(false);
    bridge_.emplace(loop);
    bridge = &*bridge_;
    platform::SetMessagePump(PumpWindowAndLoop);
    asker_.emplace();
  }

  Window MakeWindow(const Ends& ends) override {
    form_.emplace(*asker_);
    asker_->SetMainWindow(&*form_);
    form_->SetCloseConfirmedHandler([this, close = ends.close_confirmed] {
      form_->hide();
      close();
    });
    desk_.emplace(*form_);
    platform::UseDesk(&*desk_);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return Window::WithoutTray;
    form_->ShowTrayIcon();
    return Window::InTray;
  }

  void Attach(KalmiraCore& core) override { form_->Attach(core); }
  void Detach() override {
    if (form_) form_->Detach();
  }

  void Run(KalmiraCore&) override {
    ScreenshotsWhenAsked(*form_, *desk_);
    if (!quit_) QApplication::exec();
  }

  void Quit() override {
    quit_ = true;
    LeaveEveryEventLoop();
  }

  void EndInput() override { bridge_->Detach(); }

  void Finish() override {
    desk_.reset();
    form_.reset();
    asker_.reset();
    bridge = nullptr;
    bridge_.reset();
    czech_.reset();
    app_.reset();
  }

  void ShowBox(const std::string& caption, const std::string& text) override {
    asker_->Inform(BoxOwner::None, caption, text, BoxIcon::Error);
  }
  void CloseWithoutQuestion() override {
    if (form_) form_->CloseWithoutQuestion();
  }
  bool WindowVisible() const override { return form_->isVisible(); }
  void HideWindow() override { form_->Form().Hide_windowClick(); }
  const char* TrayName() const override { return "system tray"; }

 private:
  int argc_;  // QApplication keeps a reference to it
  char** argv_;
  bool quit_ = false;
  // In the order they are made: each goes before what it was made after.
  std::optional<QApplication> app_;
  std::unique_ptr<QTranslator> czech_;
  std::optional<QtLoopBridge> bridge_;
  std::optional<BoxAsker> asker_;
  std::optional<TForm1> form_;
  std::optional<QtDesk> desk_;
};

}  // namespace

int RunWindowed(int argc, char** argv, const SettingsFile& settings) {
  if (!DisplayReachable()) {
    std::fprintf(stderr,
                 "kalmira: no display (DISPLAY and WAYLAND_DISPLAY are unset); start it with "
                 "--headless to run without a window\n");
    return kUsageExit;
  }
  QtFrontEnd front(argc, argv);
  return RunProgram(front, settings);
}

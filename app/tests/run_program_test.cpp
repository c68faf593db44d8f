#include "app/run_program.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/exit_codes.h"
#include "app/settings_command.h"
#include "app/single_instance.h"
#include "config/run_flags.h"
#include "config/texts.h"
#include "config/working_settings.h"
#include "platform/desk.h"
#include "platform/testing/environment.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

namespace {

// Records the steps the order takes it through; its event loop does what the test says.
class ScriptedFrontEnd : public FrontEnd {
 public:
  void Start(platform::MainLoop&) override { steps.push_back("Start"); }
  Window MakeWindow(const Ends& given) override {
    steps.push_back("MakeWindow");
    if (!window_error.empty()) throw std::runtime_error(window_error);
    ends = given;
    platform::UseDesk(&desk);
    return window;
  }
  void Attach(KalmiraCore&) override { steps.push_back("Attach"); }
  void Detach() override { steps.push_back("Detach"); }
  void Run(KalmiraCore&) override {
    steps.push_back("Run");
    if (during_run) during_run();
  }
  void Quit() override { steps.push_back("Quit"); }
  void EndInput() override { steps.push_back("EndInput"); }
  void Finish() override { steps.push_back("Finish"); }
  void ShowBox(const std::string& caption, const std::string& text) override {
    boxes.emplace_back(caption, text);
  }
  void CloseWithoutQuestion() override { steps.push_back("CloseWithoutQuestion"); }
  bool WindowVisible() const override { return visible; }
  void HideWindow() override { steps.push_back("HideWindow"); }

  Window window = Window::InTray;
  bool visible = false;
  std::string window_error;  // MakeWindow throws it
  std::function<void()> during_run;

  Ends ends;
  std::vector<std::string> steps;
  std::vector<std::pair<std::string, std::string>> boxes;
  platform::RecordingDesk desk;
};

class RunProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRunFlags();
    ResetWorkingSettings();
    StartDirectory = folder_.Path();  // as RunHeadless sets it: where an early error is logged
    // No terminal connected: no serial device of the machine is opened.
    ASSERT_EQ(RunSettingsCommand(Settings(), {"Pripojen1=0"}, false, stdout, stderr), 0);
  }
  void TearDown() override {
    ResetRunFlags();
    ResetWorkingSettings();
  }

  SettingsFile Settings() const {
    return {folder_.File("kalmira.ini"), SettingsFile::Origin::CommandLine, folder_.Path()};
  }
  int Run() { return RunProgram(front_, Settings()); }
  std::vector<std::string> Log() const {
    return automation_testing::LoggedMessagesIn(folder_.File("errorlog.txt"));
  }

  // Each test its own lock, so that a Kalmira running on the machine is not in the way.
  platform_testing::ScopedEnvironment instance_{
      "KALMIRA_INSTANCE",
      "run-program-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count())};
  platform_testing::TempFolder folder_;
  ScriptedFrontEnd front_;
};

// A confirmed close ends the event loop and the program in order: the core's shutdown before
// the window goes, "Stop programu" last. A window the start-up left hidden is hidden the form's
// way (which minimises it without a tray); "tray ready" is said once a window exists.
TEST_F(RunProgramTest, ACloseEndsTheProgramInOrder) {
  using Window = FrontEnd::Window;
  const struct {
    Window window;
    bool visible;
    bool hidden_again;
  } cases[] = {
      {Window::InTray, false, true},
      {Window::WithoutTray, false, true},
      {Window::WithoutTray, true, false},
      {Window::None, false, false},
  };
  platform_testing::ScopedEnvironment tray_ready("KALMIRA_TRAY_READY", "1");
  for (const auto& c : cases) {
    ResetRunFlags();
    front_ = ScriptedFrontEnd();
    front_.window = c.window;
    front_.visible = c.visible;
    front_.during_run = [this] { front_.ends.close_confirmed(); };
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Run(), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();

    std::vector<std::string> steps = {"Start", "MakeWindow", "Attach"};
    if (c.hidden_again) steps.push_back("HideWindow");
    steps.insert(steps.end(), {"Run", "Quit", "EndInput", "Detach", "Finish"});
    EXPECT_EQ(front_.steps, steps) << static_cast<int>(c.window);
    EXPECT_TRUE(StopRequested);
    EXPECT_EQ(out, c.window == Window::None ? "" : "tray ready\n");
    const std::vector<std::string> log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), CzechText(TextId::StopProgramu));
    EXPECT_TRUE(front_.boxes.empty());
  }
}

// Log-off or shutdown: the process ends once the window has answered, so the program has ended
// in order before the handler returns; the event loop's end then does not shut down twice.
TEST_F(RunProgramTest, TheSessionsEndShutsDownBeforeTheWindowAnswers) {
  std::vector<std::string> log_when_answered;
  front_.during_run = [this, &log_when_answered] {
    front_.ends.session_ends();
    log_when_answered = Log();
  };
  EXPECT_EQ(Run(), 0);
  ASSERT_FALSE(log_when_answered.empty());
  EXPECT_EQ(log_when_answered.back(), CzechText(TextId::StopProgramu));
  EXPECT_EQ(Log(), log_when_answered);
  EXPECT_EQ(front_.steps,
            (std::vector<std::string>{"Start", "MakeWindow", "Attach", "HideWindow", "Run",
                                      "CloseWithoutQuestion", "EndInput", "Detach", "Finish"}));
}

TEST_F(RunProgramTest, ASecondInstanceIsRefusedWithABoxAnd255) {
  SingleInstance first;
  ASSERT_TRUE(first.Acquired()) << first.Failure();
  EXPECT_EQ(Run(), kSecondInstanceExit);
  EXPECT_EQ(front_.steps, (std::vector<std::string>{"Start", "Finish"}));
  EXPECT_EQ(front_.boxes,
            (std::vector<std::pair<std::string, std::string>>{
                {CzechText(TextId::CaptionPozorStars), CzechText(TextId::AlreadyRunning)}}));
  EXPECT_TRUE(Log().empty());
}

// What stops the program unexpectedly is logged, shown in a box and ends it with 1; what the
// front end made is let go all the same.
TEST_F(RunProgramTest, AWindowTheSystemRefusesEndsTheProgramWithTheFatalExit) {
  front_.window_error = "no window";
  EXPECT_EQ(Run(), kFatalExit);
  EXPECT_EQ(front_.steps, (std::vector<std::string>{"Start", "MakeWindow", "Detach", "Finish"}));
  EXPECT_EQ(front_.boxes,
            (std::vector<std::pair<std::string, std::string>>{{"Kalmira", "no window"}}));
  EXPECT_EQ(Log(), std::vector<std::string>{"Program ukoncen chybou: no window"});
}

}  // namespace

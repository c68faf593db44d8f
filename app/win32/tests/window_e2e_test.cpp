// The real kalmira.exe with its window, driven from outside as an operator would: controls found
// by their IDs, clicks and typing sent as window messages, the answers read back from the
// controls and the files. The terminal is orvane-sim on a pseudo-terminal mapped to COM5;
// tools/wine-tests.sh sets that up and names the program in KALMIRA_WINDOW_TEST_EXE.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/control_ids.h"

namespace {

namespace id = control_id;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Waits that a loaded machine may stretch: the program starts in seconds, not in this long.
constexpr auto kPatience = std::chrono::seconds(60);

bool WaitUntil(const std::function<bool()>& done) {
  const auto give_up = steady_clock::now() + kPatience;
  while (!done()) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(50));
  }
  return true;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  GetWindowTextW(window, text, 1024);
  return text;
}

// The program under test in a folder of its own: T1 at address 1 on COM5, connected.
class KalmiraWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* exe = std::getenv("KALMIRA_WINDOW_TEST_EXE");
    if (exe == nullptr || *exe == '\0') {
      GTEST_SKIP() << "needs kalmira.exe and a terminal line on COM5 (tools/wine-tests.sh)";
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("kalmira-window-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder_);
    ini_ = folder_ / "kalmira.ini";
    std::ofstream(ini_, std::ios::binary)
        << "[Konfigurace]\r\nCfg_binary="
           "01040100000000000000000004000000C40900000400000006000000010001726571756573742E636667"
           "000000006F75747075742E747874000000000000000114000000\r\nPATH_data="
        << folder_.string() << "\r\n";

    std::string command = std::string("\"") + exe + "\" --ini \"" + ini_.string() + "\"";
    SetEnvironmentVariableA("KALMIRA_INSTANCE", "window-e2e");
    STARTUPINFOA start{};
    start.cb = sizeof start;
    ASSERT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               folder_.string().c_str(), &start, &process_))
        << GetLastError();
    // The start-up ends with the terminal's line in the log ("TERM 1 SLAVE": orvane-sim plays
    // T1 in SLAVE mode); the window exists before that.
    ASSERT_TRUE(WaitUntil([&] {
      return ReadFile(folder_ / "errorlog.txt").find("TERM 1 SLAVE") != std::string::npos;
    })) << ReadFile(folder_ / "errorlog.txt");
    ASSERT_NE(ReadFile(folder_ / "errorlog.txt").find("COM5"), std::string::npos);
    ASSERT_TRUE(WaitUntil([&] { return (form_ = FindForm()) != nullptr; }));
    // The log's line comes while the core is still being built, and a click the window takes
    // before the core is attached to it has nothing to act on (nor would an operator's: the
    // window is hidden until then). The core fills the settings lists when it is attached; the
    // settings tab is built when it is first shown, so the right arrow on the tab row selects
    // it first, as the operator's key would.
    PostMessageW(GetDlgItem(form_, id::PageControl1), WM_KEYDOWN, VK_RIGHT, 0);
    ASSERT_TRUE(
        WaitUntil([&] { return SendMessageW(Control(id::K_Baud1), CB_GETCOUNT, 0, 0) > 0; }));
  }

  void TearDown() override {
    if (process_.hProcess != nullptr) {
      if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.hProcess, 99);
        WaitForSingleObject(process_.hProcess, INFINITE);
      }
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  // The program's windows of a class (top level, any state).
  std::vector<HWND> WindowsOf(const wchar_t* window_class) const {
    struct Search {
      DWORD pid;
      const wchar_t* window_class;
      std::vector<HWND> found;
    } search{process_.dwProcessId, window_class, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          DWORD pid = 0;
          GetWindowThreadProcessId(window, &pid);
          if (pid == s->pid && ClassOf(window) == s->window_class) s->found.push_back(window);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND FindForm() const {
    const std::vector<HWND> forms = WindowsOf(L"KalmiraTForm1");
    return forms.empty() ? nullptr : forms.front();
  }

  HWND Control(int control) const {
    const int page = id::PageOf(control);
    return page == 0 ? GetDlgItem(form_, control) : GetDlgItem(GetDlgItem(form_, page), control);
  }

  // A click as the control reports it; posted, so that a box it opens does not block the test.
  void Click(int control) const {
    PostMessageW(form_, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(Control(control)));
  }

  // The message box the program shows now, with its text.
  HWND WaitForBox(std::wstring* text) const {
    HWND box = nullptr;
    WaitUntil([&] {
      for (HWND candidate : WindowsOf(L"#32770")) {
        if (IsWindowVisible(candidate)) box = candidate;
      }
      return box != nullptr;
    });
    if (box != nullptr) *text = TextOf(GetDlgItem(box, 0xFFFF));
    return box;
  }

  void Answer(HWND box, int button) const {
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  }

  std::vector<std::wstring> ResultLines() const {
    const HWND memo = Control(id::Memo1);
    std::vector<std::wstring> lines;
    const auto count = SendMessageW(memo, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      wchar_t line[512] = {};
      if (SendMessageW(memo, LB_GETTEXTLEN, i, 0) < 511) {
        SendMessageW(memo, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
      }
      lines.push_back(line);
    }
    return lines;
  }

  bool Running() const { return WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

  std::filesystem::path folder_;
  std::filesystem::path ini_;
  PROCESS_INFORMATION process_{};
  HWND form_ = nullptr;
};

TEST_F(KalmiraWindow, TheQuickSButtonShowsTheTerminalsStatusLine) {
  Click(id::SpeedButton3);
  std::wstring status;
  ASSERT_TRUE(WaitUntil([&] {
    for (const std::wstring& line : ResultLines()) {
      if (line.rfind(L"S", 0) == 0 && line.find(L"ORVANE SIM 1") != std::wstring::npos) {
        status = line;
      }
    }
    return !status.empty();
  })) << "log:\n"
      << ReadFile(folder_ / "errorlog.txt") << "lines in Memo1: " << ResultLines().size();
  EXPECT_EQ(status.size(), 1u + 14u + 12u);  // 'S', the clock in hex, the terminal's name
  EXPECT_TRUE(WaitUntil([&] { return ReadFile(folder_ / "mavlon.sta").rfind("1,1\r\n", 0) == 0; }))
      << ReadFile(folder_ / "mavlon.sta");
}

// Another program reads mavlon.sta and keeps it open, with the C runtime's default sharing
// (read and write, not delete), for as long as the command runs: the status is written all the
// same, into the file it holds, never left at the previous request's.
TEST_F(KalmiraWindow, TheStatusIsWrittenWhileAReaderHoldsTheFileOpen) {
  std::ofstream(folder_ / "mavlon.sta", std::ios::binary) << "9,9\r\n";
  std::FILE* reader = _wfopen((folder_ / "mavlon.sta").c_str(), L"rb");
  ASSERT_NE(reader, nullptr);
  Click(id::SpeedButton3);
  const bool written =
      WaitUntil([&] { return ReadFile(folder_ / "mavlon.sta").rfind("1,1\r\n", 0) == 0; });
  char seen[16] = {};
  const size_t n = std::fread(seen, 1, sizeof seen, reader);
  std::fclose(reader);
  EXPECT_TRUE(written) << ReadFile(folder_ / "mavlon.sta") << "log:\n"
                       << ReadFile(folder_ / "errorlog.txt");
  EXPECT_EQ(std::string(seen, n), "1,1\r\n");
}

TEST_F(KalmiraWindow, SavingTheSettingsWritesTheFileAndTheRestartCanBeDeclined) {
  // T1 at bus address 7: typed into its field as an operator types.
  SendMessageW(Control(id::Adr1), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
  Click(id::BitBtn5);
  std::wstring question;
  const HWND box = WaitForBox(&question);
  ASSERT_NE(box, nullptr);
  EXPECT_NE(question.find(L"restartu"), std::wstring::npos) << question.size();
  Answer(box, IDNO);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  // The record's first byte is T1's address.
  EXPECT_NE(ReadFile(ini_).find("Cfg_binary=070401"), std::string::npos) << ReadFile(ini_);
  EXPECT_TRUE(Running());
}

TEST_F(KalmiraWindow, TheExitQuestionAnsweredNoKeepsItRunningAndYesEndsItInOrder) {
  PostMessageW(form_, WM_CLOSE, 0, 0);
  std::wstring question;
  HWND box = WaitForBox(&question);
  ASSERT_NE(box, nullptr);
  Answer(box, IDNO);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(Running());
  EXPECT_TRUE(IsWindow(form_));

  PostMessageW(form_, WM_CLOSE, 0, 0);
  box = WaitForBox(&question);
  ASSERT_NE(box, nullptr);
  Answer(box, IDYES);
  ASSERT_EQ(WaitForSingleObject(process_.hProcess, 60'000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(process_.hProcess, &code);
  EXPECT_EQ(code, 0u);
  const std::string log = ReadFile(folder_ / "errorlog.txt");
  EXPECT_NE(log.find("Stop programu"), std::string::npos) << log;
}

}  // namespace

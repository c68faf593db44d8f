/*
 * Checks the settings as pairs of name and text, the form in which the command line lists and
 * changes them. ListSettings turns the form into texts, and SetByName parses a text back into the
 * form, returning an empty string on success or else the error text. For its lists the form holds
 * positions while the texts hold real values, so the two must convert in opposite directions
 * without loss: a Delay_add position of 20 is shown as 80 and taken back as 20.
 */
#include "station/named_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/testing/temp_folder.h"

namespace {

class NamedSettingsTest : public ::testing::Test {
 protected:
  NamedSettingsTest() {
    ResetWorkingSettings();
    StartDirectory = folder_.Path();
    // The file none.ini is not created here, so loading it fills the form with the defaults that
    // the tests start from.
    ShowSettings(LoadSettings(folder_.File("none.ini"), form_), form_);
  }
  ~NamedSettingsTest() override { ResetWorkingSettings(); }

  std::string Shown(const std::string& name) const {
    for (const NamedSetting& s : ListSettings(form_)) {
      if (s.name == name) return s.value;
    }
    return "(missing)";
  }

  platform_testing::TempFolder folder_;
  SettingsForm form_;
};

// What --show-settings prints, --set takes back: every value survives the round.
TEST_F(NamedSettingsTest, EveryShownValueIsTakenBackUnchanged) {
  const std::vector<NamedSetting> shown = ListSettings(form_);
  // A setting added to the list changes this count, 31 now, and the sum has to follow.
  ASSERT_EQ(shown.size(), 4u * 3u + 19u);  // three a terminal, 19 more
  EXPECT_EQ(Shown("Port1"), "COM1");
  EXPECT_EQ(Shown("K_Baud1"), "19200");
  EXPECT_EQ(Shown("Rep_write"), "1");
  EXPECT_EQ(Shown("Delay_add"), "80");
  EXPECT_EQ(Shown("InSoubor"), "request.cfg");
  for (const NamedSetting& s : shown) {
    EXPECT_EQ(SetByName(form_, s.name, s.value), "") << s.name;
  }
  EXPECT_EQ(ListSettings(form_).size(), shown.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(ListSettings(form_)[i].value, shown[i].value) << shown[i].name;
  }
}

TEST_F(NamedSettingsTest, ASecondTerminalByName) {
  EXPECT_EQ(SetByName(form_, "Adr2", "2"), "");
  EXPECT_EQ(SetByName(form_, "Port2", "COM3"), "");
  EXPECT_EQ(SetByName(form_, "Pripojen2", "1"), "");
  EXPECT_EQ(SetByName(form_, "Rep_write", "9"), "");
  EXPECT_EQ(SetByName(form_, "Delay_add", "236"), "");
  // Ports, attempts and delays are kept as positions that start at 0: COM3 is 2, nine attempts are
  // 8, and a delay of 236 is 236 / 4 = 59.
  EXPECT_EQ(form_.Adr[1], "2");
  EXPECT_EQ(form_.Port[1], 2);
  EXPECT_TRUE(form_.Pripojen[1]);
  EXPECT_EQ(form_.Rep_write, 8);
  EXPECT_EQ(form_.Delay_add, 59);
}

// A refusal names the setting and says what it takes; the form keeps its value.
TEST_F(NamedSettingsTest, RefusedValuesNameTheSetting) {
  struct Case {
    const char* name;
    const char* value;
    const char* error;
  };
  // Many of the refused numbers sit just past a limit or between two steps: Delay_add moves by 4,
  // so 6 falls between 4 and 8, and 240 is one step past the last value, 236.
  const Case cases[] = {
      {"Adr5", "1", "Adr5: no such setting (kalmira --show-settings lists them)"},
      {"Adr1", "256", "Adr1=256: expected 0 to 255"},
      {"Adr1", "x", "Adr1=x: expected 0 to 255"},
      {"Port2", "COM33", "Port2=COM33: expected COM1 to COM32"},
      {"Port2", "3", "Port2=3: expected COM1 to COM32"},
      {"Pripojen2", "yes", "Pripojen2=yes: expected 0 or 1"},
      {"K_Baud1", "14400", "K_Baud1=14400: expected 1200, 2400, 4800, 9600 or 19200"},
      {"Radku1", "0", "Radku1=0: expected 1 to 65535"},
      {"MxVec1", "256", "MxVec1=256: expected 1 to 255"},
      {"Rep_write", "0", "Rep_write=0: expected 1 to 9"},
      {"Delay_add", "6", "Delay_add=6: expected 0, 4, 8 ... 236"},
      {"Delay_add", "240", "Delay_add=240: expected 0, 4, 8 ... 236"},
      {"InSoubor", "pozadavky.cfg",
       "InSoubor=pozadavky.cfg: expected a file name of 1 to 12 characters"},
      {"Cekani_na_data", "-1", "Cekani_na_data=-1: expected 0 to 60000"},
  };
  const SettingsForm before = form_;
  for (const Case& c : cases) EXPECT_EQ(SetByName(form_, c.name, c.value), c.error) << c.name;
  EXPECT_EQ(form_.Adr, before.Adr);
  EXPECT_EQ(form_.Port, before.Port);
  EXPECT_EQ(form_.K_Baud1, before.K_Baud1);
  EXPECT_EQ(form_.Delay_add, before.Delay_add);
}

}  // namespace

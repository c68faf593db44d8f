#include "station/port_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/temp_folder.h"

namespace {

using platform_testing::ReadWholeFile;

class PortSettingsTest : public ::testing::Test {
 protected:
  void WriteIni(const std::string& text) { std::ofstream(ini_, std::ios::binary) << text; }

  platform_testing::TempFolder folder_;
  std::string ini_ = folder_.File("kalmira.ini");
};

// Read as the profile functions read: any case of section and key, blanks trimmed, only the
// section [Porty].
TEST_F(PortSettingsTest, TheDeviceOfAPortComesFromItsKeyInThePortSection) {
  EXPECT_EQ(PortDeviceFromSettings(ini_, 3), "") << "no file";
  WriteIni("[porty]\ncom3 = /dev/ttyUSB1 \n[Konfigurace]\nCOM4=/dev/ttyS9\n");
  EXPECT_EQ(PortDeviceFromSettings(ini_, 3), "/dev/ttyUSB1");
  EXPECT_EQ(PortDeviceFromSettings(ini_, 4), "");
  EXPECT_EQ(PortDeviceFromSettings(ini_, 32), "");
  const std::vector<NamedSetting> listed = ListPortDevices(ini_);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "COM3");
  EXPECT_EQ(listed[0].value, "/dev/ttyUSB1");
}

TEST_F(PortSettingsTest, NamesAndDevicesTheCommandLineTakes) {
  for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
           {"COM1", 1}, {"COM32", 32}, {"COM0", 0}, {"COM33", 0}, {"COM01", 0}, {"Port1", 0}}) {
    EXPECT_EQ(PortSettingNumber(name), number) << name;
  }
  EXPECT_EQ(PortDeviceRefusal("COM1", "/dev/ttyUSB0"), "");
  EXPECT_EQ(PortDeviceRefusal("COM1", ""), "") << "the default again";
  EXPECT_EQ(PortDeviceRefusal("COM2", "ttyUSB0"),
            "COM2=ttyUSB0: expected a device path such as /dev/ttyUSB0 (empty: /dev/ttyS1)");
}

// A save changes its keys only: the other sections, comments and the order stay.
TEST_F(PortSettingsTest, ASaveKeepsTheRestOfTheFile) {
  WriteIni("; site A\r\n[Konfigurace]\r\nParita=1\r\n[Porty]\r\nCOM2=/dev/ttyS1\r\n");
  ASSERT_TRUE(SavePortDevices(ini_, {{2, "/dev/ttyUSB1"}, {1, "/dev/ttyUSB0"}}));
  EXPECT_EQ(ReadWholeFile(ini_),
            "; site A\r\n[Konfigurace]\r\nParita=1\r\n[Porty]\r\nCOM2=/dev/ttyUSB1\r\n"
            "COM1=/dev/ttyUSB0\r\n");
  EXPECT_FALSE(SavePortDevices(folder_.File("missing/kalmira.ini"), {{1, "/dev/ttyUSB0"}}));
}

}  // namespace

/*
 * Checks the [Porty] section, where a COM number is tied to a device path or to a line reached
 * over TCP. A value is looked up by COM number, judged as text by PortDeviceRefusal, and saved by
 * changing its own key in the file. NetworkLineOfValue sorts values by their form: a plain device
 * path or an empty value gives nullopt, while one with a scheme gives a line whose Refusal, when
 * not empty, says why it cannot be used.
 */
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
  // Binary mode keeps the line ends as written, which matters where a test compares the file byte
  // for byte. The stream is a temporary and closes at the end of the statement, so the text is in
  // the file before the next call reads it.
  void WriteIni(const std::string& text) { std::ofstream(ini_, std::ios::binary) << text; }

  platform_testing::TempFolder folder_;
  // Built from folder_, so it has to be declared after it.
  std::string ini_ = folder_.File("kalmira.ini");
};

// Read as the profile functions read: any case of section and key, blanks trimmed, only the
// section [Porty].
TEST_F(PortSettingsTest, TheDeviceOfAPortComesFromItsKeyInThePortSection) {
  EXPECT_EQ(PortDeviceFromSettings(ini_, 3), "") << "no file";
  WriteIni("[porty]\ncom3 = /dev/ttyUSB1 \n[Konfigurace]\nCOM4=/dev/ttyS9\n");
  EXPECT_EQ(PortDeviceFromSettings(ini_, 3), "/dev/ttyUSB1");
  // COM4 stands in the file, but under [Konfigurace], so it does not count as a port.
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
    // 0 means that the name is no port; it is free for that because the numbers start at 1. COM01
    // is turned down too, so COM1 has one spelling.
    EXPECT_EQ(PortSettingNumber(name), number) << name;
  }
  EXPECT_EQ(PortDeviceRefusal("COM1", "/dev/ttyUSB0"), "");
  EXPECT_EQ(PortDeviceRefusal("COM1", ""), "") << "the default again";
  EXPECT_EQ(PortDeviceRefusal("COM2", "ttyUSB0"),
            "COM2=ttyUSB0: expected a device path such as /dev/ttyUSB0 (empty: /dev/ttyS1), or "
            "socket://HOST:PORT or rfc2217://HOST:PORT");
  EXPECT_EQ(PortDeviceRefusal("COM2", "rfc2217://conv:4002"), "");
  EXPECT_EQ(PortDeviceRefusal("COM2", "socket://conv:70000"),
            "COM2=socket://conv:70000: the TCP port must be 1 to 65535");
}

// The network forms of a [Porty] value: what the line is, or why it does not open.
TEST_F(PortSettingsTest, ValuesThatNameALineReachedOverTheNetwork) {
  using P = NetworkLine::Protocol;
  struct Case {
    const char* value;
    P scheme;
    const char* host;
    uint16_t port;
    bool control;
    const char* refusal;  // the end of the log's reason; empty: usable
  };
  const Case cases[] = {
      {"socket://192.168.1.20:4001", P::Raw, "192.168.1.20", 4001, false, ""},
      {"rfc2217://conv-kuchyne:4002", P::Rfc2217, "conv-kuchyne", 4002, false, ""},
      {"rfc2217://[fd00::7]:1?control=on", P::Rfc2217, "fd00::7", 1, true, ""},
      {"rfc2217://conv:65535?control=off", P::Rfc2217, "conv", 65535, false, ""},
      {"socket://conv", P::Raw, "conv", 0, false, "chybí číslo portu TCP (socket://ADRESA:PORT)"},
      {"socket://conv:", P::Raw, "conv", 0, false, "chybí číslo portu TCP (socket://ADRESA:PORT)"},
      {"socket://conv:0", P::Raw, "conv", 0, false, "číslo portu TCP musí být 1 až 65535"},
      {"socket://conv:65536", P::Raw, "conv", 0, false, "číslo portu TCP musí být 1 až 65535"},
      {"socket://conv:40x1", P::Raw, "conv", 0, false, "číslo portu TCP musí být 1 až 65535"},
      {"socket://:4001", P::Raw, "", 0, false, "chybí adresa převodníku (socket://ADRESA:PORT)"},
      {"telnet://conv:23", P::Raw, "", 0, false,
       "neznámé schéma (známá jsou socket:// a rfc2217://)"},
      {"socket://conv:4001?control=on", P::Raw, "conv", 4001, false,
       "neznámá volba za „?“ (rfc2217:// zná jen control=on a control=off)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::optional<NetworkLine> line = NetworkLineOfValue(c.value);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->Text, c.value);
    // A refused line still carries its text and the reason. The parsed fields are compared only
    // for a usable line, so the other columns of a refused row play no part.
    if (*c.refusal != '\0') {
      EXPECT_EQ(line->Refusal, std::string("hodnota ") + c.value + " v [Porty]: " + c.refusal);
      continue;
    }
    EXPECT_EQ(line->Refusal, "");
    EXPECT_EQ(line->Scheme, c.scheme);
    EXPECT_EQ(line->Host, c.host);
    EXPECT_EQ(line->Port, c.port);
    EXPECT_EQ(line->ControlLines, c.control);
  }
  EXPECT_FALSE(NetworkLineOfValue("/dev/ttyUSB0").has_value());
  EXPECT_FALSE(NetworkLineOfValue("").has_value());
}

// A save changes its keys only: the other sections, comments and the order stay.
TEST_F(PortSettingsTest, ASaveKeepsTheRestOfTheFile) {
  WriteIni("; site A\r\n[Konfigurace]\r\nParita=1\r\n[Porty]\r\nCOM2=/dev/ttyS1\r\n");
  // COM2 exists and changes where it stands; COM1 is new and follows it, although it has the lower
  // number.
  ASSERT_TRUE(SavePortDevices(ini_, {{2, "/dev/ttyUSB1"}, {1, "/dev/ttyUSB0"}}));
  EXPECT_EQ(ReadWholeFile(ini_),
            "; site A\r\n[Konfigurace]\r\nParita=1\r\n[Porty]\r\nCOM2=/dev/ttyUSB1\r\n"
            "COM1=/dev/ttyUSB0\r\n");
  // The folder is missing, and a save does not create it but reports failure.
  EXPECT_FALSE(SavePortDevices(folder_.File("missing/kalmira.ini"), {{1, "/dev/ttyUSB0"}}));
}

}  // namespace

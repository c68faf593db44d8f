/*
 * Checks the way of the settings from the INI file into the program and back. LoadSettings
 * followed by ShowSettings fills the record, the form and the working globals such as BaudRate and
 * DataBufferSize, with unusable values corrected on the way. SaveSettings goes back from the form
 * and some of the globals to a 68-byte record stored as hex and a few plain keys. Edit2Change and
 * DelayAddChange apply an edit to the working times at once, without a save. The working values
 * are globals shared by the tests, so the fixture resets them before and after each test.
 */
#include "station/settings_store.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/working_settings.h"
#include "platform/cp1250.h"
#include "platform/desk.h"
#include "platform/testing/temp_folder.h"
#include "status/testing/error_log_reader.h"

namespace {

using platform_testing::ReadWholeFile;

// The default record as the hex text of its 68 bytes, 136 digits. It is written out and not built
// with Encode, so a change in the layout or in a default shows up as a difference.
constexpr const char* kDefaultCfgHex =
    "01000100000000000000000004000000C40900000400000006000000010001726571756573742E63666700000000"
    "6F75747075742E747874000000000000000114000000";

template <typename Bytes>
std::string Hex(const Bytes& bytes) {
  std::string text;
  char pair[3];
  // Taking each element as uint8_t keeps a byte of 0x80 or more from being sign-extended: 0xFF
  // prints as FF, two digits, which with the ending zero fill the three characters of `pair`.
  for (uint8_t b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

std::string Lower(std::string text) {
  // tolower is defined for EOF and the values of an unsigned char, so a char that may be negative
  // is converted first.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string ConfigSection(const std::string& lines) {
  return "[Konfigurace]\r\n" + lines;
}

// Uses the program's own Encode, so the tests built on it rely on CfgRecordTest, which holds the
// byte layout against text written by hand.
std::string CfgLine(const CfgRecord& record) {
  return "Cfg_binary=" + Hex(record.Encode()) + "\r\n";
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  SettingsStoreTest() {
    ResetWorkingSettings();
    // StartDirectory is a global, so the old value is kept for the destructor. While a test runs,
    // the default data folder is taken from it and lies in the temporary folder.
    saved_start_ = StartDirectory;
    StartDirectory = dir_;
  }
  ~SettingsStoreTest() override {
    StartDirectory = saved_start_;
    ResetWorkingSettings();
  }

  void WriteIni(const std::string& contents) const {
    std::ofstream(ini_, std::ios::binary) << contents;
  }
  // Start-up: load, then show.
  void Start() {
    // ShowSettings needs the record that LoadSettings returns, hence the order. The record is kept
    // so that a test can tell a value as stored from the same value as shown, such as port 40
    // against no selection.
    record_ = LoadSettings(ini_, form_);
    ShowSettings(record_, form_);
  }
  std::vector<std::string> Logged() const {
    return automation_testing::LoggedMessagesIn(dir_ + "/errorlog.txt");
  }

  // The order of these members matters: dir_ is taken from folder_ and ini_ from dir_, and members
  // are initialised in the order they are declared.
  platform_testing::TempFolder folder_;
  const std::string dir_ = folder_.Path();
  const std::string ini_ = dir_ + "/kalmira.ini";
  std::string saved_start_;
  SettingsForm form_;
  CfgRecord record_;
};

TEST(CfgRecordTest, DefaultsEncodeToTheStoredDefaultString) {
  EXPECT_EQ(Hex(CfgRecord::Defaults().Encode()), kDefaultCfgHex);
}

// Negative and multi-byte values show the byte order: -2 is FEFFFFFF and 0x01020304 is 04030201.
// The first 12 bytes go terminal by terminal and not field by field, so T1 is 01 05 01. Names
// shorter than their 15 bytes are filled up with zeros.
TEST(CfgRecordTest, FieldsSitAtTheirOffsetsLittleEndian) {
  CfgRecord record;
  record.Adr = {1, 2, 3, 4};
  record.Port = {5, 6, 7, 255};
  record.Pripojen = {1, 0, 1, 0};
  record.K_Baud1 = -1;
  record.Radku1 = 0x01020304;
  record.MxSn1 = 0x11;
  record.MxVec1 = -2;
  record.CCode1 = 1;
  record.DT_use1 = 1;
  record.Kredit1 = 0;
  record.InSoubor = {'A', 'B'};
  record.OutSoubor = {'\xE8'};
  record.Rep_write = 8;
  record.Priority_set = 1;
  record.Delay_add = 59;
  const std::string hex = Hex(record.Encode());
  EXPECT_EQ(hex,
            "01050102060003070104FF00"        // Adr, Port, Pripojen for T1..T4
            "FFFFFFFF04030201"                // K_Baud1, Radku1
            "11000000FEFFFFFF"                // MxSn1, MxVec1
            "010100"                          // CCode1, DT_use1, Kredit1
            "414200000000000000000000000000"  // InSoubor
            "E80000000000000000000000000000"  // OutSoubor
            "00"
            "08"
            "01"
            "3B"
            "00"
            "0000");  // reserved, Rep_write, Priority_set, Delay_add
  // Decoding and encoding again has to give the same text, or a load and a save would alter fields
  // that no one edited.
  EXPECT_EQ(Hex(CfgRecord::Decode(record.Encode()).Encode()), hex);
}

TEST_F(SettingsStoreTest, NoFileGivesEveryDefault) {
  // Values no load would produce, so that each default is seen to come from the load.
  Parita = true;
  TxLeadUs = TxTailUs = BaudRate = MasterWaitMs = Cekani_na_data = 1;
  RecordSize = DataBufferSize = MxSn1 = MxVec1 = 1;
  CCode1 = Kredit1 = BINARY_output = false;
  DT_use1 = true;
  PATH_data = "elsewhere";
  form_.Write_error_repeat = false;

  Start();

  EXPECT_EQ(Hex(record_.Encode()), kDefaultCfgHex);
  EXPECT_EQ(form_.Adr, (std::array<std::string, 4>{"1", "0", "0", "0"}));
  EXPECT_EQ(form_.Port, (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(form_.Pripojen, (std::array<bool, 4>{true, false, false, false}));
  EXPECT_EQ(form_.K_Baud1, 4);
  EXPECT_EQ(BaudRate, 19200);
  EXPECT_EQ(form_.Radku1, "2500");
  EXPECT_EQ(RecordSize, 24);
  // Record size times capacity: 24 * 2500 = 60000.
  EXPECT_EQ(DataBufferSize, 60000);
  EXPECT_EQ(form_.MxSn1, "4");
  EXPECT_EQ(form_.MxVec1, "6");
  EXPECT_EQ(MxSn1, 4);
  EXPECT_EQ(MxVec1, 6);
  EXPECT_TRUE(form_.CCode1 && CCode1);
  EXPECT_TRUE(form_.Kredit1 && Kredit1);
  EXPECT_FALSE(form_.DT_use1 || DT_use1);
  EXPECT_EQ(form_.InSoubor, "request.cfg");
  EXPECT_EQ(form_.OutSoubor, "output.txt");
  // Rep_write is a position that starts at 0, and Attempts is that position plus one.
  EXPECT_EQ(form_.Attempts(), 1);
  EXPECT_TRUE(form_.Priority_set);
  EXPECT_EQ(form_.Delay_add, 20);
  // 40 plus 4 for each position of Delay_add: 40 + 4 * 20 = 120.
  EXPECT_EQ(MasterWaitMs, 120);
  EXPECT_EQ(TxLeadUs, 50);
  EXPECT_EQ(TxTailUs, 6700);
  EXPECT_EQ(form_.Edit2, "50");
  EXPECT_EQ(form_.Edit3, "6700");
  EXPECT_FALSE(Parita);
  EXPECT_FALSE(form_.Mark1);
  EXPECT_TRUE(form_.Write_error_repeat);
  EXPECT_EQ(PATH_data, dir_);
  EXPECT_EQ(form_.Path_data, dir_);
  EXPECT_TRUE(BINARY_output);
  EXPECT_TRUE(form_.Write_bin_output);
  EXPECT_EQ(Cekani_na_data, 200);

  EXPECT_EQ(ReadWholeFile(ini_), "") << "loading writes nothing";
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SettingsStoreTest, RecordLengthDecidesBetweenStoredBytesAndDefaults) {
  CfgRecord stored = CfgRecord::Defaults();
  stored.Adr[0] = 7;
  // Two digits make a byte, so 134 digits are 67 bytes, one short of a record, and the whole
  // record falls back to the defaults. Digits past the 136th are ignored. Adr1 tells the two
  // outcomes apart: 7 was stored, 1 is the default.
  const std::string hex = Hex(stored.Encode());
  struct Case {
    const char* what;
    std::string value;
    const char* adr1;
  } cases[] = {
      {"68 bytes", hex, "7"},
      {"lower case digits", Lower(hex), "7"},
      {"67 bytes: all defaults", hex.substr(0, 134), "1"},
      {"67 and a half bytes", hex.substr(0, 135), "1"},
      {"70 bytes: the first 68", hex + "ABCD", "7"},
      {"an odd last digit is dropped", hex + "A", "7"},
      {"empty", "", "1"},
  };
  for (const Case& c : cases) {
    WriteIni(ConfigSection("Cfg_binary=" + c.value + "\r\n"));
    Start();
    EXPECT_EQ(form_.Adr[0], c.adr1) << c.what;
    EXPECT_EQ(form_.InSoubor, "request.cfg") << c.what;
  }
}

TEST_F(SettingsStoreTest, NonHexPairZeroesTheRestButKeepsTheLength) {
  // The 20th pair (offset 19) is damaged; 68 pairs still make a full record, so no defaults.
  std::string value = Repeat("5A", 68);
  // Pair 19 starts at character 2 * 19 = 38. It is the top byte of Radku1, which lies at offsets
  // 16 to 19, so that field keeps three bytes of 5A and reads 0x005A5A5A = 5921370.
  value.replace(38, 2, "G1");
  WriteIni(ConfigSection("Cfg_binary=" + value + "\r\n"));
  Start();
  // Adr, Port and Pripojen keep their bytes; the file names start with zeros.
  EXPECT_EQ(Hex(record_.Encode()).substr(0, 24), Repeat("5A", 12));
  // An empty name counts as stored here and not as missing, so request.cfg is not put in its
  // place.
  EXPECT_EQ(record_.InSouborText(), "");
  // 0x5A5A5A5A is no rate index (19200 baud, kept as stored); 0x005A5A5A is more than a
  // terminal holds (cut to 65535).
  EXPECT_EQ(record_.K_Baud1, 0x5A5A5A5A);
  EXPECT_EQ(BaudRate, 19200);
  EXPECT_EQ(record_.Radku1, 65535);
}

// The stored index 0 to 4 stands for 1200 to 19200 baud. An index outside that range gives 19200
// as the working rate while the list shows no selection, so -1 in the form goes with 19200 on the
// line.
TEST_F(SettingsStoreTest, BaudRateFromTheRateIndex) {
  struct Case {
    int32_t k_baud;
    int32_t baud;
    int selected;
  } cases[] = {{0, 1200, 0},  {1, 2400, 1},    {2, 4800, 2},  {3, 9600, 3},
               {4, 19200, 4}, {-1, 19200, -1}, {7, 19200, -1}};  // no list entry: none selected
  for (const Case& c : cases) {
    CfgRecord record = CfgRecord::Defaults();
    record.K_Baud1 = c.k_baud;
    WriteIni(ConfigSection(CfgLine(record)));
    Start();
    EXPECT_EQ(BaudRate, c.baud) << c.k_baud;
    EXPECT_EQ(form_.K_Baud1, c.selected) << c.k_baud;
  }
}

TEST_F(SettingsStoreTest, DateAndTimeRecordsMakeTheBufferLarger) {
  CfgRecord record = CfgRecord::Defaults();
  record.DT_use1 = 1;
  WriteIni(ConfigSection(CfgLine(record)));
  Start();
  EXPECT_TRUE(DT_use1);
  // Date and time add 5 bytes to the record of 24, and the buffer grows with it: 29 * 2500 =
  // 72500.
  EXPECT_EQ(RecordSize, 29);
  EXPECT_EQ(DataBufferSize, 72500);
}

// A row sets one key, and the other column then holds its default, 200 or false. Hex is taken
// after 0x or $, so 0x1F4 is 500. A text that is not wholly a number (500ms), a number past
// int32_t (2147483648) and one outside 0 to 60000 end at 200. A bool is true for an integer other
// than zero, so 2 counts as true.
TEST_F(SettingsStoreTest, PlainValuesReadAsIntegerBoolOrText) {
  struct Case {
    const char* line;
    int32_t cekani;
    bool parita;
  } cases[] = {
      {"Cekani_na_data=0x1F4", 500, false},
      {"Cekani_na_data=$1F4", 500, false},
      {"Cekani_na_data= 0X1f4 ", 500, false},
      {"Cekani_na_data=-5", 200, false},  // no wait is negative: corrected
      {"Cekani_na_data=abc", 200, false},
      {"Cekani_na_data=", 200, false},
      {"Cekani_na_data=500ms", 200, false},
      {"Cekani_na_data=2147483648", 200, false},
      {"Cekani_na_data=$FFFFFFFF", 200, false},
      {"Cekani_na_data=60000", 60000, false},
      {"Cekani_na_data=60001", 200, false},
      {"Parita=1", 200, true},
      {"Parita=2", 200, true},
      {"Parita=0", 200, false},
      {"Parita=ano", 200, false},
      {"parita=0x1", 200, true},
  };
  for (const Case& c : cases) {
    WriteIni(ConfigSection(std::string(c.line) + "\r\n"));
    Start();
    EXPECT_EQ(Cekani_na_data, c.cekani) << c.line;
    EXPECT_EQ(Parita, c.parita) << c.line;
    EXPECT_EQ(form_.Mark1, c.parita) << c.line;
  }

  // Bools whose default is true keep it for a value that is no integer.
  WriteIni(ConfigSection("Neuspech_konec=x\r\nBINARY_output=0\r\n"));
  Start();
  EXPECT_TRUE(form_.Write_error_repeat);
  EXPECT_FALSE(BINARY_output);
  EXPECT_FALSE(form_.Write_bin_output);
}

TEST_F(SettingsStoreTest, PathIsTakenByteForByte) {
  // The literal is split to end the hex escape: without the break, the d and e of "delna" would be
  // read as further hex digits.
  WriteIni(
      ConfigSection("PATH_data = C:\\data\\j\xED"
                    "delna, 2 \r\n"));
  Start();
  EXPECT_EQ(PATH_data,
            "C:\\data\\j\xED"
            "delna, 2");
  EXPECT_EQ(form_.Path_data, PATH_data);

  WriteIni(ConfigSection("PATH_data=\r\n"));
  Start();
  EXPECT_EQ(PATH_data, "") << "a key that is there is not replaced by the default";
}

// The value holds two little-endian 32-bit numbers, lead then tail: 4B000000 is 75 and 10270000 is
// 0x2710 = 10000. Bytes after the eighth are ignored. With fewer than eight neither number is
// used, even where the lead would be complete.
TEST_F(SettingsStoreTest, TimingRecordGivesLeadAndTailTimes) {
  struct Case {
    const char* value;
    int32_t lead, tail;
  } cases[] = {
      {"0000000000000000", 0, 0},
      {"4B000000102700009999", 75, 10000},
      {"4b00000010270000", 75, 10000},
      {"32000000102700", 50, 6700},  // 7 bytes: both defaults
      {"", 50, 6700},
  };
  for (const Case& c : cases) {
    WriteIni(ConfigSection("Test_binary=" + std::string(c.value) + "\r\n"));
    Start();
    EXPECT_EQ(TxLeadUs, c.lead) << c.value;
    EXPECT_EQ(TxTailUs, c.tail) << c.value;
    EXPECT_EQ(form_.Edit2, std::to_string(c.lead)) << c.value;
    EXPECT_EQ(form_.Edit3, std::to_string(c.tail)) << c.value;
  }
  EXPECT_TRUE(Logged().empty());
}

// A row spoils one value and leaves the rest at the defaults. After the load the checked values
// must be the defaults again, and the log must hold exactly one line, which gives the old value
// and the one used in its place.
TEST_F(SettingsStoreTest, UnusableStoredValuesAreCorrectedAndLogged) {
  auto with = [](auto change) {
    CfgRecord record = CfgRecord::Defaults();
    change(record);
    return CfgLine(record);
  };
  struct Case {
    const char* what;
    std::string lines;
    std::vector<std::string> logged;
  } cases[] = {
      {"Delay_add past the list",
       with([](CfgRecord& r) { r.Delay_add = 75; }),
       {"Cfg_binary: Delay_add 75 opraven na 20"}},
      {"Delay_add without a selection",
       with([](CfgRecord& r) { r.Delay_add = 255; }),
       {"Cfg_binary: Delay_add 255 opraven na 20"}},
      {"no capacity",
       with([](CfgRecord& r) { r.Radku1 = 0; }),
       {"Cfg_binary: Radku1 0 opraven na 2500"}},
      {"negative capacity",
       with([](CfgRecord& r) { r.Radku1 = -3; }),
       {"Cfg_binary: Radku1 -3 opraven na 2500"}},
      {"attempts past the list",
       with([](CfgRecord& r) { r.Rep_write = 9; }),
       {"Cfg_binary: Rep_write 9 opraven na 0"}},
      {"attempts without a selection",
       with([](CfgRecord& r) { r.Rep_write = 255; }),
       {"Cfg_binary: Rep_write 255 opraven na 0"}},
      {"a negative wait for the upload",
       "Cekani_na_data=-1\r\n",
       {"Cekani_na_data -1 opraven na 200"}},
      {"negative lead time",
       "Test_binary=FBFFFFFF2C1A0000\r\n",
       {"Test_binary: TxLeadUs -5 odmitnut, pouzito 50"}},
      {"tail time over a second",
       "Test_binary=3200000081841E00\r\n",
       {"Test_binary: TxTailUs 2000001 odmitnut, pouzito 6700"}},
  };
  for (const Case& c : cases) {
    std::remove((dir_ + "/errorlog.txt").c_str());
    WriteIni(ConfigSection(c.lines));
    // A wrong value set first shows that 120 comes from this load and is not left over from the
    // row before.
    MasterWaitMs = 1;
    Start();
    EXPECT_EQ(Logged(), c.logged) << c.what;
    EXPECT_EQ(form_.Delay_add, 20) << c.what;
    EXPECT_EQ(MasterWaitMs, 120) << c.what;
    EXPECT_EQ(form_.Radku1, "2500") << c.what;
    EXPECT_EQ(DataBufferSize, 60000) << c.what;
    EXPECT_EQ(TxLeadUs, 50) << c.what;
    EXPECT_EQ(TxTailUs, 6700) << c.what;
    EXPECT_EQ(form_.Attempts(), 1) << c.what;
    EXPECT_EQ(MxSn1, 4) << c.what;
    EXPECT_EQ(MxVec1, 6) << c.what;
    EXPECT_EQ(BaudRate, 19200) << c.what;
    EXPECT_EQ(Cekani_na_data, 200) << c.what;
  }
}

// A capacity past what a terminal holds is cut to that, not shrunk to the default: the upload
// buffer keeps room for every record the terminals can hold.
TEST_F(SettingsStoreTest, ACapacityPastWhatATerminalHoldsIsCutToIt) {
  // One past the limit, a large number and the largest int32_t. Multiplied as stored, INT32_MAX *
  // 29 would overflow 32 bits; after the cut, 65535 * 29 = 1900515 fits.
  for (const int32_t radku : {65536, 90000000, INT32_MAX}) {
    std::remove((dir_ + "/errorlog.txt").c_str());
    CfgRecord record = CfgRecord::Defaults();
    record.Radku1 = radku;
    record.DT_use1 = 1;
    WriteIni(ConfigSection(CfgLine(record)));
    Start();
    EXPECT_EQ(Logged(), std::vector<std::string>{"Cfg_binary: Radku1 " + std::to_string(radku) +
                                                 " opraven na 65535"});
    EXPECT_EQ(form_.Radku1, "65535");
    EXPECT_EQ(DataBufferSize, 65535 * 29);
  }
}

// What the program can work with is used as stored and not logged: meal code counts the
// terminals may be set up with (0 ends a record command on the division error; a large one is
// coded in a width it cannot overflow), and a rate index outside the list (19200 baud).
TEST_F(SettingsStoreTest, MealCountsAndRateIndexesAreUsedAsStored) {
  struct Case {
    int32_t k_baud, mx_sn, mx_vec;
  } cases[] = {{5, 0, 6}, {-7, 4, 0}, {INT32_MAX, 256, -1}, {4, 100000, 100000}};
  for (const Case& c : cases) {
    CfgRecord record = CfgRecord::Defaults();
    record.K_Baud1 = c.k_baud;
    record.MxSn1 = c.mx_sn;
    record.MxVec1 = c.mx_vec;
    WriteIni(ConfigSection(CfgLine(record)));
    Start();
    EXPECT_EQ(MxSn1, c.mx_sn);
    EXPECT_EQ(MxVec1, c.mx_vec);
    EXPECT_EQ(BaudRate, 19200);
    EXPECT_EQ(record_.K_Baud1, c.k_baud);
  }
  // The log is not removed between the rows, so this one check covers all of them.
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SettingsStoreTest, LimitValuesAndPortsOutsideTheListAreKept) {
  CfgRecord record = CfgRecord::Defaults();
  // Position 31 is COM32, the last in the list; 40 and 255 stay in the record but select nothing,
  // which is -1 in the form. Values at the edge of their range must pass uncorrected: a Delay_add
  // of 59 gives 40 + 4 * 59 = 276, and a capacity of 1 gives a buffer of one record, 24 bytes.
  record.Port = {40, 31, 255, 0};
  record.Delay_add = 59;
  record.Radku1 = 1;
  record.Rep_write = 8;
  record.K_Baud1 = -1;  // no selection: the fastest rate
  record.MxSn1 = 255;
  record.MxVec1 = 1;
  // 40420F00 is 0x000F4240 = 1000000, the longest tail time that is accepted.
  WriteIni(ConfigSection(CfgLine(record) + "Test_binary=0000000040420F00\r\n"));
  Start();
  // The terminal table shows such a port as not open; the list has nothing to select.
  EXPECT_EQ(record_.Port, (std::array<uint8_t, 4>{40, 31, 255, 0}));
  EXPECT_EQ(form_.Port, (std::array<int, 4>{-1, 31, -1, 0}));
  EXPECT_EQ(MasterWaitMs, 276);
  EXPECT_EQ(DataBufferSize, 24);
  EXPECT_EQ(TxTailUs, 1000000);
  EXPECT_EQ(form_.Attempts(), 9);
  EXPECT_EQ(BaudRate, 19200);
  EXPECT_EQ(MxSn1, 255);
  EXPECT_EQ(MxVec1, 1);
  EXPECT_TRUE(Logged().empty());
}

TEST_F(SettingsStoreTest, FirstSaveWritesTheDefaultsAndReadsBackUnchanged) {
  Start();
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  const std::string written = ReadWholeFile(ini_);
  // In Test_binary the lead time 32000000 is 50, and 2C1A0000 is 0x1A2C = 6700. The keys stand in
  // the order in which the save sets them, since a new key goes to the end of its section.
  EXPECT_EQ(written, ConfigSection(std::string("Cfg_binary=") + kDefaultCfgHex +
                                   "\r\n"
                                   "Test_binary=320000002C1A0000\r\n"
                                   "Parita=0\r\n"
                                   "Neuspech_konec=1\r\n"
                                   "PATH_data=" +
                                   dir_ +
                                   "\r\n"
                                   "BINARY_output=1\r\n"
                                   "Cekani_na_data=200\r\n"));

  // Loading what was just written and saving it again has to give the same bytes, so a save
  // without an edit changes nothing.
  const SettingsForm first = form_;
  Start();
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  EXPECT_EQ(ReadWholeFile(ini_), written);
  EXPECT_EQ(form_.Adr, first.Adr);
  EXPECT_EQ(form_.InSoubor, first.InSoubor);
  EXPECT_EQ(form_.Path_data, first.Path_data);
}

TEST_F(SettingsStoreTest, EditedFormRoundTrips) {
  Start();
  form_.Adr = {"3", "15", "0", "2"};
  form_.Port = {2, 2, 0, 31};
  form_.Pripojen = {true, true, false, true};
  form_.K_Baud1 = 3;
  form_.Mark1 = true;
  form_.CCode1 = false;
  form_.DT_use1 = true;
  form_.Kredit1 = false;
  form_.Radku1 = "1000";
  form_.MxSn1 = "2";
  form_.MxVec1 = "3";
  form_.InSoubor = "pozad\xE1vky";
  form_.OutSoubor = "vystup.txt";
  form_.Rep_write = 8;
  form_.Delay_add = 0;
  form_.Priority_set = false;
  form_.Write_error_repeat = false;
  form_.Path_data = "C:\\data, nov\xE1";
  form_.Write_bin_output = false;
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  EXPECT_TRUE(Parita) << "the save sets Parita at once";

  const SettingsForm saved = form_;
  // An empty form makes sure that the values compared below come from the file and not from what
  // was set above.
  form_ = SettingsForm();
  Start();
  EXPECT_EQ(form_.Adr, saved.Adr);
  EXPECT_EQ(form_.Port, saved.Port);
  EXPECT_EQ(form_.Pripojen, saved.Pripojen);
  EXPECT_EQ(form_.K_Baud1, 3);
  EXPECT_EQ(BaudRate, 9600);
  EXPECT_TRUE(form_.Mark1);
  EXPECT_FALSE(form_.CCode1);
  EXPECT_TRUE(form_.DT_use1);
  EXPECT_FALSE(form_.Kredit1);
  EXPECT_EQ(DataBufferSize, 29000);
  EXPECT_EQ(form_.MxSn1, "2");
  EXPECT_EQ(form_.MxVec1, "3");
  EXPECT_EQ(form_.InSoubor, saved.InSoubor);
  EXPECT_EQ(form_.OutSoubor, saved.OutSoubor);
  EXPECT_EQ(form_.Attempts(), 9);
  EXPECT_EQ(MasterWaitMs, 40);
  EXPECT_FALSE(form_.Priority_set);
  EXPECT_FALSE(form_.Write_error_repeat);
  EXPECT_EQ(PATH_data, "C:\\data, nov\xE1");
  EXPECT_FALSE(BINARY_output);
}

TEST_F(SettingsStoreTest, SavedTextsAreCutToTheirFieldsAndLowBits) {
  struct Case {
    const char* adr;
    const char* adr_back;
    const char* in_soubor;
    const char* in_back;
  } cases[] = {
      {"300", "44", "dlouhy_nazev.cfg1", "dlouhy_nazev"},  // 17 characters: the first 12
      {"-1", "255", "presne12.cfg", "presne12.cfg"},       // exactly 12 characters
      {"$1F", "31", "a", "a"},
      {"0x10", "16", "", ""},
      {"+5", "5", "x", "x"},
      {" 7", "7", "x", "x"},
  };
  // An address is stored in one byte, as its low eight bits: 300 - 256 = 44, and -1 becomes 255. A
  // file name is cut to 12 characters although its field has 15 bytes. A leading blank or plus
  // sign is accepted in a number.
  for (const Case& c : cases) {
    Start();
    form_.Adr[1] = c.adr;
    form_.InSoubor = c.in_soubor;
    ASSERT_TRUE(SaveSettings(ini_, form_).saved) << c.adr;
    Start();
    EXPECT_EQ(form_.Adr[1], c.adr_back) << c.adr;
    EXPECT_EQ(form_.InSoubor, c.in_back) << c.in_soubor;
  }
}

TEST_F(SettingsStoreTest, ListsWithoutSelectionAreStoredAsLowBits) {
  Start();
  // -1 means that nothing is selected, and its low byte is 255. A port of 255 is loaded again as
  // stored, but a Delay_add of 255 is corrected to 20 at the next load.
  form_.Port[0] = -1;
  form_.Delay_add = -1;
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  // Drops the header line. The value then starts after the 11 characters of "Cfg_binary=", so byte
  // n of the record is at 11 + 2 * n.
  const std::string cfg = ReadWholeFile(ini_).substr(std::string("[Konfigurace]\r\n").size());
  EXPECT_EQ(cfg.substr(11 + 2 * 1, 2), "FF");   // Port1
  EXPECT_EQ(cfg.substr(11 + 2 * 64, 2), "FF");  // Delay_add
}

TEST_F(SettingsStoreTest, SaveTakesTheWorkingTimesAndTheLoadedWait) {
  WriteIni(ConfigSection("Cekani_na_data=0x1F4\r\n"));
  Start();
  // The edits may hold a half-typed time; the line uses the working ones.
  TxLeadUs = 60;
  TxTailUs = 9500;
  form_.Edit2 = "99";
  form_.Edit3 = "";
  // The file changed behind the program's back: the save still writes what was loaded.
  WriteIni(ConfigSection("Cekani_na_data=7\r\n"));
  // The times come from TxLeadUs and TxTailUs and not from the edits: 60 is 3C000000, and 9500 is
  // 0x251C, stored as 1C250000. The wait is written in decimal, 500, though it was read as 0x1F4.
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  const std::string written = ReadWholeFile(ini_);
  EXPECT_NE(written.find("\r\nTest_binary=3C0000001C250000\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("\r\nCekani_na_data=500\r\n"), std::string::npos) << written;
}

TEST_F(SettingsStoreTest, SaveKeepsTheRestOfTheFile) {
  WriteIni(
      "; Kalmira\r\n"
      "[Porty]\r\n"
      "COM3=/dev/ttyUSB1\r\n"
      "\r\n"
      "[KONFIGURACE]\n"
      "parita=1\n"
      "Vlastni=C:\\x,y\n"
      "\n"
      "[Jine]\n"
      "a=\xE8\n");
  Start();
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  // parita exists, so it keeps its place and spelling; the missing keys are added after Vlastni
  // and before the blank line. Vlastni, a key the save does not set, stays as it was, and the LF
  // ends become CRLF.
  EXPECT_EQ(ReadWholeFile(ini_), std::string("; Kalmira\r\n"
                                             "[Porty]\r\n"
                                             "COM3=/dev/ttyUSB1\r\n"
                                             "\r\n"
                                             "[KONFIGURACE]\r\n"
                                             "parita=1\r\n"
                                             "Vlastni=C:\\x,y\r\n"
                                             "Cfg_binary=") +
                                     kDefaultCfgHex +
                                     "\r\n"
                                     "Test_binary=320000002C1A0000\r\n"
                                     "Neuspech_konec=1\r\n"
                                     "PATH_data=" +
                                     dir_ +
                                     "\r\n"
                                     "BINARY_output=1\r\n"
                                     "Cekani_na_data=200\r\n"
                                     "\r\n"
                                     "[Jine]\r\n"
                                     "a=\xE8\r\n");
}

TEST_F(SettingsStoreTest, SaveRefusesATextThatIsNoIntegerAndWritesNothing) {
  // The last line ends in a bare LF, where a save would write CRLF. So an unchanged file proves
  // that nothing was written, not even the same values.
  const std::string before = ConfigSection(std::string("Cfg_binary=") + kDefaultCfgHex + "\n");
  struct Case {
    // A pointer to member picks the edit that receives the bad text, so one loop serves them all;
    // the addresses are an array and are picked by `adr` instead.
    std::string SettingsForm::*edit;  // null: the address edit Adr1 or Adr3
    int adr;
    const char* text;
    const char* error;
    bool parita_set;
  } cases[] = {
      {nullptr, 0, "abc", "'abc' is not a valid integer value (Adr1)", false},
      {nullptr, 2, "", "'' is not a valid integer value (Adr3)", false},
      {&SettingsForm::Radku1, 0, "12x", "'12x' is not a valid integer value (Radku1)", true},
      {&SettingsForm::MxSn1, 0, "0x", "'0x' is not a valid integer value (MxSn1)", true},
      {&SettingsForm::MxVec1, 0, "1 ", "'1 ' is not a valid integer value (MxVec1)", true},
  };
  for (const Case& c : cases) {
    WriteIni(before);
    Start();
    form_.Mark1 = true;
    if (c.edit == nullptr) {
      form_.Adr[c.adr] = c.text;
    } else {
      form_.*c.edit = c.text;
    }
    // SaveSettings takes the form in a fixed order and stops at the first text it cannot read; the
    // error quotes that text and names the edit. A Parita set before that point stays set although
    // the save failed. The next Start makes it false again, as the file has no such key.
    const SaveOutcome outcome = SaveSettings(ini_, form_);
    EXPECT_FALSE(outcome.saved) << c.text;
    EXPECT_EQ(outcome.error, c.error);
    EXPECT_EQ(ReadWholeFile(ini_), before) << c.error;
    // Parita is taken from Mark1 after the addresses and the lists, before the other edits.
    EXPECT_EQ(Parita, c.parita_set) << c.error;
  }
}

TEST_F(SettingsStoreTest, UnreadableFileGivesDefaultsAndIsNotOverwritten) {
  // A folder where the file should be: it can be neither read nor replaced by a file.
  const std::string folder_path = dir_ + "/kalmira.ini.d";
  ASSERT_EQ(std::filesystem::create_directory(folder_path), true);
  record_ = LoadSettings(folder_path, form_);
  ShowSettings(record_, form_);
  EXPECT_EQ(Hex(record_.Encode()), kDefaultCfgHex);
  EXPECT_EQ(Logged(), std::vector<std::string>{"Soubor nastaveni nelze precist, plati vychozi "
                                               "hodnoty: " +
                                               folder_path + " (neni obycejny soubor)"});

  const SaveOutcome outcome = SaveSettings(folder_path, form_);
  EXPECT_FALSE(outcome.saved);
  EXPECT_NE(outcome.error.find(folder_path), std::string::npos) << outcome.error;
  // One message from the load and one from the failed save.
  EXPECT_EQ(Logged().size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(folder_path));
}

TEST_F(SettingsStoreTest, LiveTimingChanges) {
  struct Case {
    const char* edit2;
    const char* edit3;
    int32_t lead, tail;
    const char* error;  // a part of the error text; empty when none
  } cases[] = {
      {"70", "9000", 70, 9000, ""},
      {"0", "1000000", 0, 1000000, ""},
      {"x", "9000", 50, 6700, "'x' is not a valid integer value (Edit2)"},
      {"", "9000", 50, 6700, "(Edit2)"},
      {"70", "9 000", 70, 6700, "'9 000' is not a valid integer value (Edit3)"},
      {"-1", "9000", 50, 6700, "(Edit2)"},
      {"70", "1000001", 70, 6700, "(Edit3)"},
  };
  // Edit2 is taken before Edit3, and the first refusal ends the change. So a bad Edit2 leaves both
  // times at 50 and 6700, while with a bad Edit3 the new lead time of 70 is already in use.
  for (const Case& c : cases) {
    // Puts the times back to 50 and 6700, so that a refused text is seen to leave these and not
    // the values of the row before.
    ResetWorkingSettings();
    form_.Edit2 = c.edit2;
    form_.Edit3 = c.edit3;
    const std::string error = Edit2Change(form_);
    EXPECT_EQ(TxLeadUs, c.lead) << c.edit2 << " " << c.edit3;
    EXPECT_EQ(TxTailUs, c.tail) << c.edit2 << " " << c.edit3;
    if (*c.error == '\0') {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
  }
}

TEST_F(SettingsStoreTest, LiveDelayChange) {
  form_.Delay_add = 0;
  EXPECT_EQ(DelayAddChange(form_), "");
  EXPECT_EQ(MasterWaitMs, 40);
  form_.Delay_add = 59;
  EXPECT_EQ(DelayAddChange(form_), "");
  EXPECT_EQ(MasterWaitMs, 276);
  // With nothing selected there is no delay to take, so an error comes back and the last wait
  // stays in force.
  form_.Delay_add = -1;
  EXPECT_NE(DelayAddChange(form_), "");
  EXPECT_EQ(MasterWaitMs, 276);
}

}  // namespace

namespace {

// The other application waits on the data folder, so a folder the program cannot use is said
// whenever the settings are saved (and at start-up), once, with what to do about it.
TEST_F(SettingsStoreTest, SaveWarnsOfADataFolderThatCannotBeUsed) {
  platform::ScopedRecordingDesk desk;
  std::ofstream(dir_ + "/plain-file", std::ios::binary) << "x";
  struct Case {
    std::string path_data;
    std::string warning;  // empty: none
  };
  const Case cases[] = {
      {"", ""},  // the start directory
      {dir_, ""},
      {dir_ + "/missing", platform::Utf8ToCp1250("Datová složka " + dir_ +
                                                 "/missing neexistuje – vytvořte ji nebo "
                                                 "opravte PATH_data")},
      {dir_ + "/plain-file", platform::Utf8ToCp1250("Datová složka " + dir_ +
                                                    "/plain-file není složka – opravte PATH_data")},
  };
  Start();
  for (const Case& c : cases) {
    desk->warnings.clear();
    // The row before may have logged its warning; the log is removed so that it holds the messages
    // of this save alone.
    std::filesystem::remove(dir_ + "/errorlog.txt");
    form_.Path_data = c.path_data;
    // A data folder that cannot be used does not stop the save: the settings are stored, and the
    // warning comes besides.
    ASSERT_TRUE(SaveSettings(ini_, form_).saved) << c.path_data;
    const std::vector<std::string> expected =
        c.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.warning};
    EXPECT_EQ(desk->warnings, expected) << c.path_data;
    EXPECT_EQ(Logged(), expected) << c.path_data;
  }
}

TEST_F(SettingsStoreTest, SaveWarnsOfADataFolderWithoutWriteAccess) {
  const std::string read_only = dir_ + "/read-only";
  std::filesystem::create_directory(read_only);
  // The rights to read and to enter stay, so the folder can still be looked into; what fails is
  // creating a file in it.
  std::filesystem::permissions(
      read_only, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Tries the very thing the mode should forbid. Where the file can be created after all, there is
  // nothing to warn of and the checks below could not hold, so the test is skipped.
  if (std::ofstream(read_only + "/probe", std::ios::binary).is_open()) {
    GTEST_SKIP() << "the folder's mode stops no one here (root, or Windows, where an access "
                    "list decides)";
  }
  platform::ScopedRecordingDesk desk;
  Start();
  std::filesystem::remove(dir_ + "/errorlog.txt");
  form_.Path_data = read_only;
  ASSERT_TRUE(SaveSettings(ini_, form_).saved);
  const std::string warning = platform::Utf8ToCp1250(
      "Do datové složky " + read_only +
      " nelze zapisovat (Permission denied) – dejte uživateli právo zápisu nebo opravte "
      "PATH_data");
  EXPECT_EQ(desk->warnings, std::vector<std::string>{warning});
  EXPECT_EQ(Logged(), std::vector<std::string>{warning});
}

}  // namespace

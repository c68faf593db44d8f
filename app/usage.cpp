/*
 * Builds the help text in one expression, laying the wording common to the systems around the
 * fragments that SystemUsageNotes() supplies. The common literals break off in the middle of an
 * option, at times in the middle of a sentence, and a fragment carries on from there, so the two
 * sides have to be edited together. The layout is plain spaces: option names start after 2 and
 * their descriptions after 18, in the fragments as well. The text is only returned; where it is
 * printed is the caller's choice.
 */
#include "app/usage.h"

std::string UsageText() {
  const UsageNotes& notes = SystemUsageNotes();
  // A std::string and not the bare pointer, because a literal cannot be added to a const char*.
  const std::string program = notes.program;
  // The sum runs from left to right and is a std::string from the first + on, so literals and
  // const char* fragments may follow in any order. Literals with no + between them are joined into
  // one before that. The multi-line fragments bring their own final newline; without it the next
  // option would run on in the same line. An empty service therefore leaves no gap: --trace comes
  // straight after the default data folder's line.
  return "Usage: " + program + " [--headless] [--ini FILE] [--trace FILE] [--help] [--version]\n" + "       " +
         program + " [--ini FILE] [--set NAME=VALUE ...] [--show-settings]\n" + "       " +
         program +
         " --probe [--ini FILE] [COMn|DEVICE ...] [--baud all|RATE] [--addresses A-B]\n"
         "                [--json]\n"
         "\n"
         "Links this PC with up to four ORVANE canteen terminals on RS-485 serial lines. It sends\n"
         "the commands of request files that another application drops into the data folder, and\n"
         "writes the outcome to the output file, the status file mavlon.sta and errorlog.txt.\n"
         "\n"
         "  --headless      run without a window and without a tray icon; message boxes and\n" +
         notes.headless + "  --ini FILE, --ini=FILE\n" + notes.ini +
         "  --show-settings print every setting by name (Cfg_binary's fields decoded) and exit\n"
         "  --set NAME=VALUE\n"
         "                  change a setting, checked and saved as the window's \"Uložit CFG\"\n"
         "                  does, then exit; a refused value changes nothing (exit code 2).\n"
         "                  Names: Adr1..Adr4, Port1..Port4 (COM1..COM32), Pripojen1..Pripojen4\n"
         "                  (0/1), K_Baud1 (1200..19200), Radku1, MxSn1, MxVec1, CCode1,\n"
         "                  DT_use1, Kredit1, InSoubor, OutSoubor, Rep_write (1..9),\n"
         "                  Priority_set, Delay_add (0, 4 .. 236), TxLeadUs, TxTailUs, Parita,\n"
         "                  Neuspech_konec, PATH_data, BINARY_output, Cekani_na_data;\n" +
         notes.ports +
         "                  (docs/settings.md). A file that does not exist is created\n"
         "                  where its folder does. An empty PATH_data is the default data\n" +
         notes.data_folder + notes.service +
         "  --trace FILE    a trace of the lines while the program runs: one line per\n"
         "                  event with its time in microseconds, the bytes in hex and what\n"
         "                  they are (frames, beacons, acknowledgments and their delay,\n"
         "                  uploads, RTS, opens and closes, requests); rotated at 10 MB\n"
         "                  (FILE.1 keeps the older part). Also [Trace] File= in the settings\n"
         "  --probe         which terminals answer where, for the person who wires the\n"
         "                  line: on each line asked (default: every COM port the settings\n"
         "                  use) and each rate (--baud: default the settings' K_Baud1, all:\n"
         "                  1200..19200) it listens 3 s for a MASTER's beacon, polls each\n"
         "                  address (--addresses, default 1-255; about 95 ms each at 19200)\n"
         "                  and reads the status of those that answer ('S', changes nothing).\n"
         "                  A table, or with --json one JSON document; what differs from the\n"
         "                  settings and hints (another baud, swapped wires) are said. Exit 0:\n"
         "                  every configured terminal answered; 1: some did not; 2: usage;\n"
         "                  3: a line could not be opened or a running Kalmira holds it\n"
         "  -h, --help      this text\n"
         "  --version       the program's version\n"
         "\n" +
         notes.settings_file + "\n" + notes.error_log;
}

/*
 * Turns the simulator's command-line words into a SimOptions record, and builds the help text from
 * the same table of options. The parser finds each word in the table and lets that entry's
 * function check the value and store it. Entries report errors by returning a message, and an
 * empty optional means success. Rules that span several options, such as the required link and the
 * set of terminals, are checked once the last word has been read. Nothing is printed here: the
 * caller receives either the options or one error text.
 */
#include "core/command_line.h"

#include <charconv>
#include <functional>

namespace orvane_sim {

namespace {

// One row per option, used by both the parser and the help text. An empty argument makes the
// parser refuse a value and the help leave the placeholder out. The views do not own their text,
// so a row must point at storage that lives as long as the table, as string literals do.
struct OptionEntry {
  std::string_view name;
  std::string_view argument;  // empty for a switch
  std::string_view help;
  // Returns nothing on success, otherwise a message without the option's name: parse_command_line
  // puts "--baud: " or the like in front of it.
  std::function<std::optional<std::string>(SimOptions&, std::string_view)> apply;
};

// Reads the whole text as one number between low and high, both included. Decimal is the default
// and a 0x prefix selects hexadecimal, so "0x1F" gives 31, while "010" is plain 10 because a
// leading zero does not mean octal.
template <typename T>
std::optional<T> number_in(std::string_view text, T low, T high) {
  T value{};
  int base = 10;
  // from_chars does not accept a 0x prefix itself, so it is cut off here. A bare "0x" is too short
  // for this branch; it is then read as decimal, stops at the x and is refused below.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Requiring the scan to end at the end of the text refuses trailing characters such as "50ms". A
  // number too big for T is reported through ec, so it cannot wrap into the range. With the
  // unsigned types used here a minus sign is refused as well.
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// "A:B" into two numbers.
std::optional<std::pair<std::uint32_t, std::uint32_t>> number_pair(std::string_view text,
                                                                   std::uint32_t first_low) {
  // Splits at the first colon. In "5:6:7" the second half is "6:7", which number_in refuses, so
  // extra parts are not dropped silently.
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto a = number_in<std::uint32_t>(text.substr(0, colon), first_low, 1'000'000'000);
  // The second number may be 0, whatever first_low is; a caller that needs at least 1 must test
  // for it. The upper limit of 1,000,000,000 still fits in 32 bits.
  const auto b = number_in<std::uint32_t>(text.substr(colon + 1), 0, 1'000'000'000);
  if (!a || !b) return std::nullopt;
  return std::pair{*a, *b};
}

// Stores the number only when it is good, so target keeps its former value on an error. The limits
// go into the message, which therefore follows the range given at the call.
std::optional<std::string> set_number(std::uint32_t& target, std::string_view text,
                                      std::uint32_t low, std::uint32_t high) {
  const auto v = number_in<std::uint32_t>(text, low, high);
  if (!v) return "expects a number from " + std::to_string(low) + " to " + std::to_string(high);
  target = *v;
  return std::nullopt;
}

template <typename Duration>
std::optional<std::string> set_duration(Duration& target, std::string_view text, std::uint32_t low,
                                        std::uint32_t high) {
  std::uint32_t v = 0;
  if (auto error = set_number(v, text, low, high)) return error;
  // The number counts units of the target's own type. Changing the type of a timing field would
  // change what the option's number means, so its name and help text must change with it.
  target = Duration{v};
  return std::nullopt;
}

std::optional<std::string> set_selection(CountSelection& target, std::string_view text) {
  const auto s = CountSelection::parse(text);
  if (!s) return std::string("expects N, N,M,... (counted from 1) or all");
  target = *s;
  return std::nullopt;
}

// Adds one terminal per call, so repeating the option builds up a list instead of replacing the
// value. Duplicate addresses, a second master and too many terminals are left to check_terminals,
// which sees the complete list.
std::optional<std::string> add_terminal(SimOptions& o, std::string_view text) {
  const std::size_t colon = text.find(':');
  const auto address = colon == std::string_view::npos
                           ? std::nullopt
                           : number_in<unsigned>(text.substr(0, colon), 0, 255);
  // This also catches a missing colon, so the substr below can rely on a real position; colon + 1
  // would otherwise wrap to 0 and take the whole text as the mode.
  if (!address) return std::string("expects ADDR:master or ADDR:slave, ADDR 0 to 255");
  const std::string_view mode = text.substr(colon + 1);
  // Slave is preset and only master changes it. The mode must be all lower or all upper case:
  // "3:Master" is refused.
  TerminalSetup setup{static_cast<std::uint8_t>(*address), TerminalMode::slave};
  if (mode == "master" || mode == "MASTER") {
    setup.mode = TerminalMode::master;
  } else if (mode != "slave" && mode != "SLAVE") {
    return std::string("expects ADDR:master or ADDR:slave, ADDR 0 to 255");
  }
  o.terminals.push_back(setup);
  return std::nullopt;
}

const std::vector<OptionEntry>& option_table() {
  // Built at the first call and kept until the program ends, so pointers to its rows stay valid.
  // Row order is the order of the help text, and a line break inside a help string starts a new
  // indented line there.
  static const std::vector<OptionEntry> table = {
      {"--link", "PATH",
       "Symbolic link to create for the line's device (the pseudo-terminal's slave side);\n"
       "point Kalmira's COM port at PATH. An existing link at PATH is replaced, any other file\n"
       "is left alone (the program stops). Removed again on exit. Required.",
       [](SimOptions& o, std::string_view v) -> std::optional<std::string> {
         if (v.empty()) return std::string("expects a path");
         o.link = std::string(v);
         return std::nullopt;
       }},
      {"--term", "ADDR:MODE",
       "A terminal on the line: bus address 0..255 (decimal or 0xNN) and mode master or slave.\n"
       "Give it one to four times, each address once, at most one master.",
       add_terminal},
      {"--baud", "N", "Line speed for pacing the output, bits per second (default 19200).",
       [](SimOptions& o, std::string_view v) {
         return set_number(o.timing.baud, v, 50, 4'000'000);
       }},
      {"--bits", "N",
       "Bits on the wire per byte (default 10: start, 8 data, stop; 11 with MARK parity).",
       [](SimOptions& o, std::string_view v) {
         return set_number(o.timing.bits_per_byte, v, 8, 13);
       }},
      {"--dt", "",
       "Upload 29-byte records with the date-and-time stamp instead of 24-byte records.",
       [](SimOptions& o, std::string_view) -> std::optional<std::string> {
         o.profile.date_time_records = true;
         return std::nullopt;
       }},
      {"--capacity", "N",
       "Persons a terminal holds: person numbers 0 to N-1 are stored, a record for a higher\n"
       "number is refused (no answer). Default 2500.",
       [](SimOptions& o, std::string_view v) {
         // The limit of 65536 lets person numbers run from 0 to 65535, which is what the two-byte
         // number in an uploaded record can hold.
         return set_number(o.profile.capacity, v, 1, 65536);
       }},
      {"--persons", "N",
       "Persons stored in every terminal at start (numbers 0 to N-1, made-up cards and meals),\n"
       "so that a full upload can be had at once. Default 0.",
       [](SimOptions& o, std::string_view v) {
         return set_number(o.profile.preload_persons, v, 0, 65536);
       }},
      {"--name", "TEXT",
       "Text in the 16-byte name field of the 'S' status record (default \"ORVANE SIM <addr>\").",
       [](SimOptions& o, std::string_view v) -> std::optional<std::string> {
         // The size counts bytes, not letters: in UTF-8 an accented letter uses up at least two of
         // the 16.
         if (v.size() > 16) return std::string("expects at most 16 characters");
         o.profile.name = std::string(v);
         return std::nullopt;
       }},
      {"--beacon-ms", "N", "Period of the MASTER beacon 10 04 55 69 on an idle line (default 50).",
       [](SimOptions& o, std::string_view v) {
         return set_duration(o.timing.beacon_period, v, 1, 60'000);
       }},
      {"--answer-delay-us", "N",
       "Time from the last byte of a frame to the start of the 0x06 (default 1000).",
       [](SimOptions& o, std::string_view v) {
         return set_duration(o.timing.answer_delay, v, 0, 10'000'000);
       }},
      {"--upload-quiet-ms", "N",
       "Silence the MASTER keeps after the last upload byte before its next beacon (default\n"
       "160). Keep it above Kalmira's MasterWaitMs (Delay_add in ms as kalmira\n"
       "--show-settings shows it, + 40: 120 by default) and below about 200 +\n"
       "MasterWaitMs, or the beacon lands in the upload or the PC gives up waiting.",
       [](SimOptions& o, std::string_view v) {
         return set_duration(o.timing.upload_quiet, v, 0, 60'000);
       }},
      {"--first-byte-ms", "N",
       "Kalmira's wait for the first upload byte (Cekani_na_data, default 200): after an\n"
       "empty upload the MASTER keeps quiet this long plus --upload-quiet-ms.",
       [](SimOptions& o, std::string_view v) {
         return set_duration(o.timing.first_byte_wait, v, 0, 60'000);
       }},
      {"--rx-fifo", "N",
       "Hand the terminals' bytes to Kalmira as a 16550-type receiver does: in groups of N,\n"
       "or four byte times after the last one (a real PC port). Default 1: every byte the\n"
       "instant its last bit is on the wire.",
       [](SimOptions& o, std::string_view v) {
         return set_number(o.timing.receiver_fifo, v, 1, 64);
       }},
      {"--gap-ms", "N",
       "A silence longer than this inside a frame drops the partial frame (default 50).",
       [](SimOptions& o, std::string_view v) {
         return set_duration(o.timing.frame_gap, v, 1, 60'000);
       }},
      {"--capture", "FILE",
       "Write every received frame (and every rejected piece) with its time and fate to FILE,\n"
       "one line each: \"SECONDS FATE [#N] HEX BYTES -- NOTE\". Frames are numbered as the\n"
       "fault options count them.",
       [](SimOptions& o, std::string_view v) -> std::optional<std::string> {
         if (v.empty()) return std::string("expects a file name");
         o.capture = std::string(v);
         return std::nullopt;
       }},
      {"--refuse", "LIST",
       "Answer these frames with 0x15 instead of 0x06 and do not execute them. LIST is N,\n"
       "N,M,... or all; frames are counted from 1 over the whole line: every good frame\n"
       "addressed to one of the simulated terminals.",
       [](SimOptions& o, std::string_view v) { return set_selection(o.faults.refuse, v); }},
      {"--ignore", "LIST",
       "Give these frames no answer at all and do not execute them (counted as for --refuse).",
       [](SimOptions& o, std::string_view v) { return set_selection(o.faults.ignore, v); }},
      {"--wrong-length", "LIST",
       "Append one extra 0x00 byte to these uploads ('S', 'P', 'Y'; counted from 1), so their\n"
       "length is no multiple of the record size.",
       [](SimOptions& o, std::string_view v) { return set_selection(o.faults.wrong_length, v); }},
      {"--beacon-after-upload", "LIST",
       "Send the beacon 10 04 55 69 right after the last byte of these uploads.",
       [](SimOptions& o, std::string_view v) {
         return set_selection(o.faults.beacon_after_upload, v);
       }},
      {"--noise", "MS:COUNT",
       "Every MS milliseconds, when the line is idle, send COUNT pseudo-random bytes.",
       [](SimOptions& o, std::string_view v) -> std::optional<std::string> {
         const auto p = number_pair(v, 1);
         // number_pair already keeps MS at 1 or more but allows 0 as its second number, so both
         // limits of COUNT are tested here. "100:5" passes, "100:0" does not.
         if (!p || p->second == 0 || p->second > 4096) {
           return std::string("expects MS:COUNT, MS from 1, COUNT 1 to 4096");
         }
         o.faults.noise = NoiseBursts{std::chrono::milliseconds{p->first}, p->second};
         return std::nullopt;
       }},
      {"--seed", "N", "Seed of the noise bytes (default 1): the same seed gives the same noise.",
       [](SimOptions& o, std::string_view v) {
         return set_number(o.faults.seed, v, 1, 0xFFFFFFFFu);
       }},
      {"--silence", "N:MS",
       "After frame N (0: from the start) the whole line keeps quiet for MS milliseconds (0:\n"
       "for ever): no beacon, no noise, and frames that arrive meanwhile are not answered.",
       [](SimOptions& o, std::string_view v) -> std::optional<std::string> {
         // Zero is let through on both sides because it has a meaning in each: from the start for
         // N, for ever for MS.
         const auto p = number_pair(v, 0);
         if (!p) return std::string("expects N:MS");
         o.faults.silence = SilenceWindow{p->first, std::chrono::milliseconds{p->second}};
         return std::nullopt;
       }},
      {"--verbose", "", "Also write each capture line to standard error.",
       [](SimOptions& o, std::string_view) -> std::optional<std::string> {
         o.verbose = true;
         return std::nullopt;
       }},
      {"--help", "", "Show this text and exit.",
       [](SimOptions& o, std::string_view) -> std::optional<std::string> {
         // Only sets a flag and parsing goes on, so a bad word after --help still ends in an error
         // instead of the help text.
         o.help = true;
         return std::nullopt;
       }},
      {"--version", "", "Show the program's version and exit.",
       [](SimOptions& o, std::string_view) -> std::optional<std::string> {
         o.version = true;
         return std::nullopt;
       }},
  };
  return table;
}

std::optional<std::string> check_terminals(const SimOptions& o) {
  if (o.terminals.empty()) return std::string("--term: at least one terminal is needed");
  if (o.terminals.size() > 4) return std::string("--term: at most four terminals on a line");
  int masters = 0;
  for (std::size_t i = 0; i < o.terminals.size(); ++i) {
    if (o.terminals[i].mode == TerminalMode::master) ++masters;
    // Compares each terminal with the earlier ones only, so a pair is tested once. With addresses
    // 3, 5, 3 the match is found at i = 2, j = 0. A repeated address is reported before a second
    // master.
    for (std::size_t j = 0; j < i; ++j) {
      if (o.terminals[j].address == o.terminals[i].address) {
        return "--term: address " + std::to_string(o.terminals[i].address) + " given twice";
      }
    }
  }
  if (masters > 1) return std::string("--term: at most one MASTER on a line");
  return std::nullopt;
}

}  // namespace

// Expects the words without the program's name, since the first one is already looked up as an
// option. When an option that takes a single value is repeated, the last one counts.
ParsedCommandLine parse_command_line(const std::vector<std::string_view>& args) {
  SimOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    std::optional<std::string_view> inline_value;
    // Only the first equals sign separates, so "--link=/tmp/a=b" keeps "/tmp/a=b" as its value.
    if (const std::size_t eq = word.find('='); eq != std::string_view::npos) {
      inline_value = word.substr(eq + 1);
      word = word.substr(0, eq);
    }
    const OptionEntry* entry = nullptr;
    for (const OptionEntry& s : option_table()) {
      if (s.name == word) entry = &s;
    }
    // There are no positional arguments: a word that matches no row ends the parse, and the
    // message quotes it in full, including any "=value" part.
    if (entry == nullptr) return {std::nullopt, "unknown option " + std::string(args[i])};
    std::string_view value;
    if (!entry->argument.empty()) {
      // An inline value counts even when it is empty, and the option decides what that means:
      // "--link=" is refused, "--name=" stores an empty name.
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // The next word is taken as it stands, even if it begins with dashes. Advancing i keeps
        // the loop from reading it again as an option.
        value = args[++i];
      } else {
        return {std::nullopt, std::string(entry->name) + ": needs " + std::string(entry->argument)};
      }
    } else if (inline_value) {
      return {std::nullopt, std::string(entry->name) + ": takes no value"};
    }
    if (auto error = entry->apply(options, value)) {
      return {std::nullopt, std::string(entry->name) + ": " + *error};
    }
  }
  // Must come before the checks for required options, so that --help or --version works without a
  // link or a terminal.
  if (options.help || options.version) return {options, ""};
  // The option itself refuses an empty path, so an empty link here means that --link was not
  // given.
  if (options.link.empty()) return {std::nullopt, "--link: a path is needed"};
  if (auto error = check_terminals(options)) return {std::nullopt, *error};
  return {options, ""};
}

std::string help_text() {
  std::string text =
      "Usage: orvane-sim --link PATH --term ADDR:master|slave [--term ...] [options]\n"
      "\n"
      "Plays one RS-485 line with one to four ORVANE terminals on a pseudo-terminal, so that\n"
      "Kalmira runs without hardware. Prints one line when the link is ready, runs until\n"
      "SIGTERM or SIGINT, then removes the link and exits 0.\n"
      "\n"
      "Options:\n";
  for (const OptionEntry& s : option_table()) {
    std::string head = "  " + std::string(s.name);
    if (!s.argument.empty()) head += " " + std::string(s.argument);
    text += head + "\n";
    std::string_view help = s.help;
    // Cuts the help string at its line breaks and indents each piece by six spaces. The last piece
    // has no break after it, and substr then takes the rest.
    while (!help.empty()) {
      const std::size_t nl = help.find('\n');
      text += "      " + std::string(help.substr(0, nl)) + "\n";
      // Without this exit nl + 1 would wrap to 0, nothing would be removed and the loop would not
      // end.
      if (nl == std::string_view::npos) break;
      help.remove_prefix(nl + 1);
    }
  }
  // This part is fixed text and is not derived from the table, so a change in what the terminals
  // do has to be made here by hand.
  text +=
      "\n"
      "What the terminals do:\n"
      "  Every frame (address, length = payload + 3, payload, additive checksum) addressed to a\n"
      "  simulated terminal is acknowledged with 0x06 about --answer-delay-us after its last\n"
      "  byte. Frames with a bad length or checksum, or for another address, get no answer.\n"
      "  A MASTER sends the beacon every --beacon-ms while the line is idle.\n"
      "  A (poll)   acknowledged only.\n"
      "  R X r q    person records (entries 1-14 by R or X, 15-28 by r or q), stored by person\n"
      "             number. R or X starts the person afresh (drops an earlier r/q half). The\n"
      "             eight head characters are read as a hexadecimal card number (4 bytes). A\n"
      "             wrong payload size or a number beyond --capacity is refused: no answer.\n"
      "  c          settings: four characters and six numbers, kept by the four characters.\n"
      "  T          clock: \"T\" YYMMDDWWhhmmss; an impossible date or time is refused.\n"
      "  O00 / O11  become MASTER / SLAVE; a new MASTER makes the old one a SLAVE.\n"
      "  C          erase all person records.\n"
      "  S          upload the 27-byte status: 'S', clock as BCD YY MM DD WW hh mm ss, mode\n"
      "             byte (00 MASTER, 01 SLAVE), 16-byte name, persons stored (2 bytes, high\n"
      "             first).\n"
      "  Y          upload every person in number order: 'R' (or 'Z' for one written by X)\n"
      "             then its 'r'/'q' half when entries 15-28 exist. Records are 24 bytes:\n"
      "             letter, number (2), card (4), flags, 14 meal bytes, credit (2, Z only);\n"
      "             with --dt 29 bytes: the 5-byte stamp (BCD YY MM DD hh mm of the terminal\n"
      "             clock when the record was written) comes before the credit.\n"
      "  P[N]       as Y; with a person number N only that person (nothing if unknown).\n"
      "  others     acknowledged, no action (Kalmira's 'E' repeat marker among them).\n";
  return text;
}

}  // namespace orvane_sim

// The text of --help and of a wrong command line: the options are the same everywhere, what
// they find and how the program is stopped are each system's own (one file per system).
#pragma once

const char* UsageText();

// The client's default time-out, from the request and the settings: a full upload at the
// terminal's capacity takes minutes on a slow line (2500 records of 29 bytes at 1200 baud are
// about 10 minutes), which no fixed figure fits.
#pragma once

#include <cstdint>
#include <string_view>

struct LineFigures {
  int attempts = 1;               // Rep_write
  int32_t upload_bytes = 60000;   // DataBufferSize: a full upload
  int32_t baud = 19200;           // BaudRate
};

// 60 s, plus 10 s for each attempt of each command, plus, for each attempt of each data command
// (P, S, Y), a full upload's time at the line's speed (10 bits a byte) with a quarter more.
double DefaultTimeoutS(std::string_view request_bytes, const LineFigures& line);

// What a request will make Kalmira write, known from the request itself: how many status
// writes it causes (one or two, from its first line, as Kalmira reads it), and what its final
// status must say for every command to have been accepted.
#pragma once

#include <cstdint>
#include <string_view>

struct StatusPair {
  int32_t first = 0;
  int32_t second = 0;
};

struct RequestShape {
  // A first line TERM n followed by more lines: the selection's 1,0, then the batch's report;
  // a selection refused with -1,0 is the only write. Every other request writes once.
  bool selects_then_runs = false;
  bool has_batch = false;   // the request's commands run as a batch (output.txt is written)
  int acknowledgments = 0;  // the batch's report `first` when every command was accepted
};

RequestShape ShapeOf(std::string_view request_bytes);

// True when the write just seen ends the request.
bool IsFinalStatus(const RequestShape& shape, int writes_seen, const StatusPair& last);

// True when the final status says the request ran with every command accepted.
bool AllAccepted(const RequestShape& shape, const StatusPair& final_status);

// "a,b" with its line end, as the status file holds it; nothing for anything else.
bool ParseStatusLine(std::string_view text, StatusPair& pair);

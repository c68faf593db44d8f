// A trace of the line for the technician: one text line per event, readable without a tool.
//
//   <µs since the start> <line> <direction> <bytes in hex> | <what they are>
//
// Frames are decoded (address, command letter, length, checksum right or wrong), the beacon and
// the acknowledgment named (the acknowledgment with its delay after the frame's end), an upload
// is one line with its byte count, record count, duration and its pauses longer than
// MasterWaitMs; the line direction (RTS), opens, closes, lost and re-opened devices, and the
// notes of the layers above (a request taken, its final status) have lines of their own.
//
// It watches the serial layer from its one seam (serial/line_observer.h) and costs nothing while
// no trace runs. The line's thread only formats into memory; a thread of the trace's own writes
// the file, so a slow disk never holds up the line. The file is rotated at a size: the older
// part is kept as FILE.1 (one older file), so a trace left on never fills the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Starts the trace into `path` (an earlier trace there moves to FILE.1); false, with the
// system's reason (errno) in `error`, when the file cannot be created. A trace already running
// is stopped first.
bool StartLineTrace(const std::string& path, uint64_t rotate_at_bytes, int* error);
// Writes what is waiting and closes the file; the observer is removed.
void StopLineTrace();
bool LineTraceRunning();

// A line of the layers above (a request taken, its final status); nothing without a trace.
void TraceNote(const std::string& text);

// The [Trace] section of the settings file: File (empty: no trace) and MaxKB (the size at
// which the file is rotated).
constexpr uint64_t kDefaultTraceRotateKB = 10 * 1024;

// Commands from files: a request file that another application drops into the data folder
// (handed over by the watcher), and a command file that the operator picks.
#pragma once

#include <string>

#include "station/station.h"

void ProcessRequestFile(Station& station, const std::string& path);

// The command file chosen in the dialog (empty: the dialog was cancelled); it waits for a
// watcher that is busy, then runs.
void Button33Click(Station& station, const std::string& chosen_file);

// The one line a service manager shows for the program (systemctl status): what each terminal
// is doing and the last status report, "T1 MASTER, T2 SLAVE, T3 —, T4 —; last request 14:02:11
// 2,2".
#pragma once

#include <array>
#include <string>

// `lamps`: the state lamps, 0 MASTER, 1 SLAVE, 2 no answer, 3 port closed, -1 not connected.
// `last_report`: "hh:mm:ss first,second", empty before the first request. UTF-8.
std::string ServiceStatusLine(const std::array<int, 4>& lamps, const std::string& last_report);

#include "app/service_status.h"

#include <gtest/gtest.h>

#include <string>

#include "app/headless_desk.h"

namespace {

TEST(ServiceStatusTest, TheTerminalsAndTheLastReportInOneLine) {
  EXPECT_EQ(ServiceStatusLine({0, 1, -1, -1}, "14:02:11 2,2"),
            "T1 MASTER, T2 SLAVE, T3 —, T4 —; last request 14:02:11 2,2");
  EXPECT_EQ(ServiceStatusLine({2, 3, -1, 1}, ""),
            "T1 no answer, T2 port closed, T3 —, T4 SLAVE; no request yet");
}

// The headless desk keeps what the line needs: the lamps as shown and the last report (panel
// 1) with its time; the other panels are the progress of a batch and change nothing.
TEST(ServiceStatusTest, TheHeadlessDeskKeepsTheLampsAndTheLastReport) {
  HeadlessDesk desk;
  desk.ShowLamp(1, 0);
  desk.SetStatusPanel(1, "1,0");
  desk.SetStatusPanel(3, "45 %");
  desk.SetStatusPanel(1, "");
  EXPECT_EQ(desk.Lamps(), (std::array<int, 4>{-1, 0, -1, -1}));
  const std::string report = desk.LastReport();
  ASSERT_EQ(report.size(), 12u) << report;
  EXPECT_EQ(report.substr(8), " 1,0");
  EXPECT_EQ(report[2], ':');
}

}  // namespace

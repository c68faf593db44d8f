#include <gtest/gtest.h>

#include <string>

#include "app/request_client/request_reason.h"
#include "app/request_client/request_timeout.h"

namespace {

// The final status alone cannot tell an empty request from a terminal that is not connected
// (both -1,-1), nor a refused selection's cases apart: the request itself does.
TEST(RequestReasonTest, TheFinalStatusIsSaidAsItsCase) {
  struct Case {
    const char* request;
    StatusPair status;
    const char* reason;
  };
  const std::string long_q = "Q" + std::string(104, '1');
  const Case cases[] = {
      {"", {-1, -1}, "the request is empty"},
      {"TERM3\r\nS\r\n", {-1, 0}, "T3 is not connected"},
      {"TERM 7\r\nS\r\n", {-1, 0}, "TERM7 names no terminal (T1 to T4)"},
      {"TERM2\r\n", {1, 0}, "T2 selected; the request has no commands"},
      {"S\r\n", {-1, -1},
       "the selected terminal is not connected (or Kalmira refused the request file: its log "
       "says why)"},
      {"TERM1\r\nO11\r\nS\r\nO00\r\nY\r\nP\r\n", {2, 0}, "2 of 5 commands accepted"},
      {"TERM1\r\nS\r\n\r\nY\r\n", {2, 1}, "2 of 2 commands accepted"},
      {"S\r\n", {2, 40}, "1 of 1 command accepted"},  // an upload asked again
      {"\r\n", {0, 0}, "the request has no commands, only empty lines"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FinalStatusReason(c.request, c.status), c.reason) << c.request;
  }
  EXPECT_EQ(FinalStatusReason("TERM1\r\n" + long_q + "\r\n", {1, 0}),
            "1 of 2 command parts accepted (a long Q or R command goes in two)");
}

// A full upload at capacity on a slow line outlasts any fixed default: the default grows with
// the request's data commands, its attempts and the line's speed.
TEST(RequestTimeoutTest, TheDefaultLeavesRoomForEveryUploadAtTheLinesSpeed) {
  const LineFigures fast{1, 60000, 19200};
  EXPECT_DOUBLE_EQ(DefaultTimeoutS("O11\r\n", fast), 70);
  EXPECT_DOUBLE_EQ(DefaultTimeoutS("", fast), 60);
  // 2500 records of 29 bytes at 1200 baud: 604 s, and a quarter more.
  const LineFigures slow{2, 72500, 1200};
  const double upload_s = 1.25 * 72500 * 10 / 1200.0;
  EXPECT_DOUBLE_EQ(DefaultTimeoutS("TERM1\r\nS\r\n\r\nO11\r\n", slow),
                   60 + 3 * 2 * 10 + 2 * upload_s);
}

}  // namespace

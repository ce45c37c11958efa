// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sstream>

#include "report/report.h"

namespace korvel::report {
namespace {

// A record's numbers are whatever its writer put there: the page holds
// them without overflow, however large.
TEST(Page, AnyLimitAndFigureOfARecordIsShownWithoutOverflow) {
  for (const char* limit : {"9223372036854775807", "-9223372036854775807", "0"}) {
    std::istringstream record(
        std::string(
            R"({"format":"korvel-run-record","version":1,"started":"2026-12-23T02:30:00+01:00",)"
            R"("host":"h","directory":"/w","dry_run":false,"checks":[{"check":"mailbox size",)"
            R"("switch":"/ALL","limit":{"kilobytes":)") +
        limit +
        R"(},"listing":"MESSAGE.TMP","rows":[{"name":"A","full_name":null,)"
        R"("bytes":9223372036854775807,"over":true},{"name":"B","full_name":null,)"
        R"("bytes":-9223372036854775807,"over":false}],"over":1,"made":true}],"sent":{"warnings":0,"reports":0}})");
    const Record read = ReadRecord(record, 10);
    const std::string page = RenderPage(read, {read});
    EXPECT_NE(page.find("id=\"size-chart\""), std::string::npos) << limit;
  }
}

}  // namespace
}  // namespace korvel::report

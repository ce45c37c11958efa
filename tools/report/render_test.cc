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

// A dry run's warning went nowhere, but IMPORT said whether it would
// have reached its user: the page shows that under the warning.
TEST(Page, ADryRunsWarningShowsWhetherItWouldReachItsUser) {
  std::istringstream record(
      R"x({"format":"korvel-run-record","version":1,"started":"2026-12-23T02:30:00+01:00",)x"
      R"x("host":"h","directory":"/w","dry_run":true,"checks":[{"check":"message log",)x"
      R"x("switch":"/M","limit":{"days":"10"},"listing":"MSGLOG.TMP","rows":[)x"
      R"x({"name":"Sam","full_name":"Sam Weller","old_messages":2,"over":true,"warning":)x"
      R"x({"to":["Sam Weller"],"file":"UMSGLOG.RPT","submitted":false,"delivered":false,)x"
      R"x("not_submitted_because":"dry run","said":["IMPORT: \"Sam Weller\" would reach )x"
      R"x(its address sam@example.org (003-warning-msglog-sam.eml)"]}}],"over":1,)x"
      R"x("made":true}]})x");
  const std::string page = RenderPage(ReadRecord(record, 10), {});
  EXPECT_NE(page.find("not sent: dry run<pre class=\"said\">IMPORT: &quot;Sam Weller&quot; would "
                      "reach its address sam@example.org (003-warning-msglog-sam.eml)\n</pre>"),
            std::string::npos)
      << page;
}

}  // namespace
}  // namespace korvel::report

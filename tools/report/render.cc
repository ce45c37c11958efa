// SPDX-License-Identifier: MIT
// The page: one HTML document that stands alone (a mail client shows it as
// well as a browser does), laid out for a phone's width first.
#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "report/report.h"

namespace korvel::report {
namespace {

// Builds one HTML page from a run's record, as a single string that the section functions append
// to in the order they are called. RenderPage writes the head and the run's summary, then the size
// checks, the other checks, the delivery table, the history and what was not done. Text taken from
// a record goes through Escape on its way into the page, and the helpers ahead of the sections
// turn figures, states and program output into text. The functions share no state but the page
// itself, so each one must close the elements it opens.
std::string Escape(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// 1234567 as "1,234,567".
std::string Grouped(std::int64_t value) {
  // The size is worked out unsigned, because negating the smallest 64-bit value as a signed number
  // would overflow.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  std::string digits = std::to_string(magnitude);
  // Commas go in from the right, so an insertion never shifts a place still to come: 1234567 gets
  // one at 4, then one at 1. Stopping above 0 keeps "123" from becoming ",123", and the minus sign
  // is added afterwards so that it is not counted as a digit.
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) {
    digits.insert(static_cast<std::size_t>(at), 1, ',');
  }
  if (value < 0) digits.insert(0, 1, '-');
  return digits;
}

// Used for seconds and for SVG coordinates alike. The buffer's size is passed on, so a text too
// long for it is cut, not written past its end.
std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// At most `most` characters (UTF-8 sequences kept whole), an ellipsis for
// the rest.
std::string Shortened(const std::string& text, std::size_t most) {
  std::size_t characters = 0, at = 0;
  for (; at < text.size(); ++at) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a cut can only
    // fall in front of a character's first byte.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) continue;
    // The count is compared before it is raised: with `most` at 30 the cut comes at the start of
    // the 31st character, and a text of exactly 30 comes back unchanged. The ellipsis is added on
    // top of those 30.
    if (characters++ == most) return text.substr(0, at) + "\xE2\x80\xA6";
  }
  return text;
}

// Held in the page itself so that it needs no second file. The class names here are repeated as
// plain text in the functions below, so a name must be changed in both places. The chart's least
// width of 720px equals kChartWidth, which keeps its 12px labels from shrinking on a narrow
// screen.
constexpr const char* kStyle = R"(
body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif;
margin:0 auto;padding:12px;max-width:780px;color:#1c2833;background:#fff;line-height:1.4}
h1{font-size:1.4em;margin:.2em 0}h2{font-size:1.15em;margin:1.4em 0 .4em;border-bottom:1px solid #d5d8dc}
.meta{color:#566573;font-size:.9em}.badge{display:inline-block;padding:2px 8px;border-radius:4px;
font-weight:600;font-size:.85em}.dry{background:#fdebd0;color:#7e5109}.short{background:#fadbd8;color:#922b21}
.fine{background:#d5f5e3;color:#1d6e3e}table{border-collapse:collapse;width:100%;font-size:.92em}
th,td{text-align:left;padding:4px 6px;border-bottom:1px solid #eaecee;vertical-align:top}
td.n,th.n{text-align:right;white-space:nowrap}.scroll{overflow-x:auto}
svg.chart{width:100%;min-width:720px;height:auto;display:block}svg text{font-size:12px;fill:#1c2833}
tr.overrow td{color:#922b21;font-weight:600}rect.over{fill:#c0392b}rect.under{fill:#2e86c1}line.limit{stroke:#1c2833;stroke-width:1.5;stroke-dasharray:4 3}
polyline.trend{fill:none;stroke:#2e86c1;stroke-width:2}
pre.said{margin:4px 0 0;font-size:13px;white-space:pre-wrap;overflow-wrap:anywhere;color:#566573}
@media (max-width:480px){body{padding:6px;font-size:15px}td,th{padding:3px 4px}}
)";

// The chart's columns, in viewBox units: names end at 222, bars start at 230 and reach 610 at
// most, and the rest up to 720 is left for the figure written after each bar.
constexpr int kChartWidth = 720, kLabelEnd = 222, kBarStart = 230, kBarArea = 380, kRowHeight = 24;

// What a program said, as lines under the item it concerns.
std::string Said(const std::vector<std::string>& lines) {
  if (lines.empty()) return "";
  std::string text = "<pre class=\"said\">";
  for (const std::string& line : lines) text += Escape(line) + "\n";
  return text + "</pre>";
}

// The first state that holds wins, so the order matters: a delivered warning is never called held
// back, and "not delivered" is left for one that was warned, not held back and given no reason for
// not being sent. A user who is neither warned nor over the limit gets an empty cell.
std::string WarningState(const Row& row) {
  if (!row.warned) return row.over ? "not warned" : "";
  if (row.delivered) return "delivered";
  if (row.held_back) return "held back by the reminder pace";
  if (!row.not_submitted_because.empty()) return "not sent: " + row.not_submitted_because;
  return "not delivered";
}

// A warning's table cell: its state, and under a warning not sent what
// IMPORT said of it all the same (a dry run's: whether it would reach its
// address). What it said of one it failed to deliver stands in the list
// of those.
std::string WarningCell(const Row& row) {
  return Escape(WarningState(row)) + (row.not_submitted_because.empty() ? "" : Said(row.said));
}

// KBytes as bytes, held to what 64 bits take: a record's limit is any
// number its writer had.
std::int64_t Bytes(std::int64_t kilobytes) {
  // Clamping comes before the multiplication, so the product cannot overflow: the most let through
  // is 9223372036854775, which becomes 9223372036854775000. A KByte is 1000 bytes here, matching
  // the divisions by 1000 wherever sizes are shown.
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max() / 1000;
  return std::clamp(kilobytes, -kMost, kMost) * 1000;
}

void SizeChart(std::string& page, const Check& check) {
  const std::int64_t limit = Bytes(check.limit_kilobytes.value_or(0));
  // The scale is the larger of the limit and the biggest figure, so that both the bars and the
  // limit line fit the bar area. Starting from at least 1 keeps the divisions below from dividing
  // by zero.
  std::int64_t scale = std::max<std::int64_t>(limit, 1);
  for (const Row& row : check.top) scale = std::max(scale, row.figure);
  // Three rows give a height of 106: the last bar runs from 76 to 92, and the limit line ends at
  // 102, just below it.
  const int height = 34 + static_cast<int>(check.top.size()) * kRowHeight;
  // On a phone the chart keeps its labels' size and scrolls in its box.
  page += "<div class=\"scroll\"><svg class=\"chart\" id=\"size-chart\" viewBox=\"0 0 " +
          std::to_string(kChartWidth) + " " + std::to_string(height) +
          "\" role=\"img\" aria-label=\"The largest mailboxes " +
          "against the limit\" xmlns=\"http://www.w3.org/2000/svg\">\n";
  // The first bar starts below the limit's label, whose baseline is at 12, and below the top of
  // its line at 18.
  int y = 28;
  for (const Row& row : check.top) {
    // With a limit of 20,000,000 bytes and a largest mailbox of 40,000,000, that mailbox gets the
    // full 380, one of 10,000,000 gets 95, and the limit line stands at 420. A figure of zero or
    // less gets no width, since SVG does not allow a negative one.
    const double width =
        row.figure <= 0 ? 0.0
                        : static_cast<double>(row.figure) / static_cast<double>(scale) * kBarArea;
    // The full name goes into the tooltip and the data attribute, while the visible label is
    // shortened. Shortening is done before escaping, so that an entity such as &amp; is never cut
    // in two.
    const std::string name = Escape(row.shown());
    page += "<g><text class=\"label\" x=\"" + std::to_string(kLabelEnd) + "\" y=\"" +
            std::to_string(y + 12) + "\" text-anchor=\"end\">" +
            Escape(Shortened(row.shown(), 30)) + "</text><rect class=\"bar " +
            (row.over ? "over" : "under") + "\" x=\"" + std::to_string(kBarStart) + "\" y=\"" +
            std::to_string(y) + "\" width=\"" + Fixed(width) + "\" height=\"16\" data-name=\"" +
            name + "\" data-bytes=\"" + std::to_string(row.figure) + "\"><title>" + name + ": " +
            Grouped(row.figure) + " bytes</title></rect><text class=\"figure\" x=\"" +
            Fixed(kBarStart + width + 6) + "\" y=\"" + std::to_string(y + 12) + "\">" +
            Grouped(row.figure / 1000) + " KB</text></g>\n";
    y += kRowHeight;
  }
  // A missing limit was taken as 0 above, and then no line is drawn.
  if (limit > 0) {
    const double x = kBarStart + static_cast<double>(limit) / static_cast<double>(scale) * kBarArea;
    page += "<line class=\"limit\" x1=\"" + Fixed(x) + "\" y1=\"18\" x2=\"" + Fixed(x) +
            "\" y2=\"" + std::to_string(height - 4) + "\"/><text x=\"" + Fixed(x) +
            "\" y=\"12\" text-anchor=\"middle\">limit " + Grouped(limit / 1000) + " KB</text>\n";
  }
  page += "</svg></div>\n";
}

// A check not made: its section says so, and why, and ends.
void NotMade(std::string& page, const Check& check, std::string_view lead) {
  // The caller must already have opened the section and its paragraph. Both are closed here, so
  // the caller has to return at once and append nothing more.
  page += std::string(lead);
  if (!check.not_made_because.empty()) page += ": " + Escape(check.not_made_because);
  page += ".</p></section>\n";
}

void SizeSection(std::string& page, const Check& check) {
  page += "<section id=\"sizes\"><h2>Largest mailboxes</h2>\n<p>";
  if (!check.made) return NotMade(page, check, "The mailbox size check was not made");
  page += "The " + Grouped(static_cast<std::int64_t>(check.top.size())) + " largest of " +
          Grouped(check.rows) + " mailboxes; <strong>" + Grouped(check.over) +
          "</strong> over the limit of " + Grouped(check.limit_kilobytes.value_or(0)) +
          " KBytes.</p>\n";
  // Without rows the summary sentence stands alone, with no empty chart or table under it.
  if (check.top.empty()) {
    page += "</section>\n";
    return;
  }
  SizeChart(page, check);
  // The same figures as text, for a mail client that shows no SVG.
  page +=
      "<div class=\"scroll\"><table id=\"size-table\"><thead><tr><th>User</th>"
      "<th class=\"n\">KBytes</th><th>Warning</th></tr></thead><tbody>\n";
  for (const Row& row : check.top) {
    page += std::string("<tr") + (row.over ? " class=\"overrow\"" : "") + "><td>" +
            Escape(row.shown()) + "</td><td class=\"n\">" + Grouped(row.figure / 1000) +
            "</td><td>" + WarningCell(row) + "</td></tr>\n";
  }
  page += "</tbody></table></div></section>\n";
}

void AgedSection(std::string& page, const Check& check) {
  using protocol::CheckKind;
  // Only Trash is recognised by its record name; a check of another name is laid out as the
  // Message Log.
  const CheckKind kind = check.name == protocol::WordsOf(CheckKind::kTrash).record_name
                             ? CheckKind::kTrash
                             : CheckKind::kMessageLog;
  const bool trash = kind == CheckKind::kTrash;
  page += "<section id=\"" + std::string(protocol::WordsOf(kind).name) + "\"><h2>" +
          (trash ? "Old messages in Trash" : "Old messages in the Message Log (Sent)") +
          "</h2>\n<p>";
  if (!check.made) return NotMade(page, check, "The check was not made");
  // The check's top rows may include users with no old messages, so only those marked as over are
  // listed.
  std::vector<const Row*> holding;
  for (const Row& row : check.top) {
    if (row.over) holding.push_back(&row);
  }
  page += "<strong>" + Grouped(check.over) + "</strong> of " + Grouped(check.rows) +
          " users hold messages older than " + Escape(check.limit_days) + " days";
  // The total counts users beyond the rows kept in the record: with 80 over and 50 of them listed,
  // the sentence adds "the 50 with most shown".
  if (static_cast<std::int64_t>(holding.size()) < check.over) {
    page += "; the " + Grouped(static_cast<std::int64_t>(holding.size())) + " with most shown";
  }
  page += ".</p>\n";
  if (holding.empty()) {
    page += "</section>\n";
    return;
  }
  page +=
      "<div class=\"scroll\"><table><thead><tr><th>User</th><th class=\"n\">Old messages</th>"
      "<th>Warning</th></tr></thead><tbody>\n";
  for (const Row* row : holding) {
    page += "<tr><td>" + Escape(row->shown()) + "</td><td class=\"n\">" + Grouped(row->figure) +
            "</td><td>" + WarningCell(*row) + "</td></tr>\n";
  }
  page += "</tbody></table></div></section>\n";
}

// Tested in the same order as WarningState: delivery first, then a reason for not sending, and
// failure as what remains.
std::string ReportState(const Check& check) {
  if (!check.report_written) return "none";
  if (check.report_delivered) return "delivered";
  if (!check.report_not_submitted_because.empty()) {
    return "not sent: " + check.report_not_submitted_because;
  }
  return "not delivered";
}

void DeliverySection(std::string& page, const Record& record) {
  page += "<section id=\"delivery\"><h2>Who was warned</h2>\n";
  page +=
      "<div class=\"scroll\"><table><thead><tr><th>Check</th><th class=\"n\">Warned</th>"
      "<th class=\"n\">Delivered</th><th class=\"n\">Held back</th>"
      "<th class=\"n\">Not delivered</th>"
      "<th class=\"n\">Not sent</th><th>Administrators' report</th></tr></thead><tbody>\n";
  for (const Check& check : record.checks) {
    page += "<tr><td>" + Escape(check.name) + "</td><td class=\"n\">" + Grouped(check.warnings) +
            "</td><td class=\"n\">" + Grouped(check.delivered) + "</td><td class=\"n\">" +
            Grouped(check.held_back) + "</td><td class=\"n\">" + Grouped(check.undelivered_count) +
            "</td><td class=\"n\">" + Grouped(check.not_sent) + "</td><td>" +
            Escape(ReportState(check)) + "</td></tr>\n";
  }
  page += "</tbody></table></div>\n";
  // The heading and list are opened by the first check that has undelivered rows and closed only
  // if they were opened, so a run without any shows no empty list.
  bool any = false;
  for (const Check& check : record.checks) {
    if (check.undelivered.empty()) continue;
    if (!any) page += "<h3>Warnings that did not arrive</h3>\n<ul id=\"undelivered\">\n";
    any = true;
    for (const Row& row : check.undelivered) {
      page += "<li>" + Escape(row.shown()) + " (" + Escape(check.name) + ")" + Said(row.said) +
              "</li>\n";
    }
    // The rows listed can be fewer than the count: 60 undelivered with 50 listed ends in "and 10
    // more".
    if (check.undelivered_count > static_cast<std::int64_t>(check.undelivered.size())) {
      page +=
          "<li>and " +
          Grouped(check.undelivered_count - static_cast<std::int64_t>(check.undelivered.size())) +
          " more (" + Escape(check.name) + ")</li>\n";
    }
  }
  if (any) page += "</ul>\n";
  page += "</section>\n";
}

void HistorySection(std::string& page, const Record& newest, const std::vector<Record>& older) {
  const Check* sizes = nullptr;
  for (const Check& check : newest.checks) {
    // Where several size checks have rows, the last one is used.
    if (IsSizeCheck(check) && !check.top.empty()) sizes = &check;
  }
  // A history needs at least one older record and a newest size check with rows; otherwise the
  // section is left out altogether.
  if (older.empty() || sizes == nullptr) return;
  // Oldest night first, the newest last.
  std::vector<const Record*> nights;
  // Pointers are sorted because `older` is const and its records need not be copied; they stay
  // valid as long as the caller's vector does.
  for (const Record& record : older) nights.push_back(&record);
  // Start times are compared as text, which follows time as long as they are written year first
  // and in one form.
  std::sort(nights.begin(), nights.end(),
            [](const Record* a, const Record* b) { return a->started < b->started; });
  // Each night by its date; where two records share one, by its time too.
  std::map<std::string, int> runs_of_day;
  for (const Record* night : nights) ++runs_of_day[night->started.substr(0, 10)];
  ++runs_of_day[newest.started.substr(0, 10)];
  auto heading = [&](const Record& night) {
    const std::string day = night.started.substr(0, 10);
    // From "2027-01-04T02:30:00" the heading takes "2027-01-04", and adds "02:30" if another run
    // shares the day. The length test comes first because substr throws when its start lies past
    // the end of the text.
    const std::string when = runs_of_day[day] > 1 && night.started.size() >= 16
                                 ? day + " " + night.started.substr(11, 5)
                                 : day;
    return "<th class=\"n\">" + Escape(when) + "</th>";
  };
  page +=
      "<section id=\"history\"><h2>Mailbox sizes over the nights</h2>\n"
      "<div class=\"scroll\"><table><thead><tr><th>User</th><th>Trend</th>";
  for (const Record* night : nights) page += heading(*night);
  page += heading(newest) + "</tr></thead><tbody>\n";
  // The newest record decides the rows and their order, so a mailbox found only in older records
  // is not shown.
  for (const Row& row : sizes->top) {
    std::vector<std::optional<std::int64_t>> values;
    for (const Record* night : nights) {
      // A night without this user still adds an empty value, which keeps the cells under their
      // headings and the points at their right distance.
      auto it = night->sizes.find(row.shown());
      values.push_back(it == night->sizes.end() ? std::nullopt
                                                : std::optional<std::int64_t>(it->second));
    }
    values.push_back(row.figure);
    // Each row is scaled to its own highest value, so a trend shows one user's change and its
    // height cannot be compared with another row's. Starting from 1 avoids dividing by zero when
    // all values are 0.
    std::int64_t most = 1;
    for (const auto& value : values) most = std::max(most, value.value_or(0));
    std::string points;
    // The drawing is 120 wide with a margin of 2 at each side, which leaves 116 to share out: five
    // values stand 29 apart, at 2, 31, 60, 89 and 118.
    const double step = values.size() > 1 ? 116.0 / static_cast<double>(values.size() - 1) : 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      // A missing night adds no point, so the line runs straight from the night before it to the
      // one after.
      if (!values[i]) continue;
      // SVG counts y downwards: 0 lies at 22, the row's highest value at 2, and half of it at 12.
      points += Fixed(2 + step * static_cast<double>(i)) + "," +
                Fixed(22 - 20.0 * static_cast<double>(*values[i]) / static_cast<double>(most)) +
                " ";
    }
    page += "<tr><td>" + Escape(row.shown()) +
            "</td><td><svg width=\"120\" height=\"24\" viewBox=\"0 0 120 24\" "
            "xmlns=\"http://www.w3.org/2000/svg\"><polyline class=\"trend\" points=\"" +
            points + "\"/></svg></td>";
    // A night without the user shows "-", which keeps it apart from a mailbox of 0 KB.
    for (const auto& value : values) {
      page += "<td class=\"n\">" + (value ? Grouped(*value / 1000) + " KB" : std::string("-")) +
              "</td>";
    }
    page += "</tr>\n";
  }
  page += "</tbody></table></div></section>\n";
}

void ProblemsSection(std::string& page, const Record& record) {
  if (record.not_done.empty() && record.not_written.empty()) return;
  page += "<section id=\"problems\"><h2>Not done as asked</h2>\n<ul>\n";
  for (const Record::NotDone& entry : record.not_done) {
    page += "<li>" + Escape(entry.what) + Said(entry.said) + "</li>\n";
  }
  for (const std::string& name : record.not_written) {
    page += "<li>" + Escape(name) + " could not be written</li>\n";
  }
  page += "</ul></section>\n";
}

}  // namespace

// `older` may come in any order, since HistorySection sorts it, and may be empty. Nothing is
// written out here; the caller gets the whole page and can still fail without leaving part of it
// behind.
std::string RenderPage(const Record& newest, const std::vector<Record>& older) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>KORVEL "
      "run " +
      Escape(newest.started) + " on " + Escape(newest.host) + "</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n";
  page += "<h1>KORVEL run of " + Escape(newest.started.substr(0, 10)) + "</h1>\n";
  page += "<p class=\"meta\">" + Escape(newest.started) + " on " + Escape(newest.host) + ", in " +
          Escape(newest.directory) + "; " + Fixed(newest.duration_seconds) + " s</p>\n<p>";
  if (newest.dry_run) page += "<span class=\"badge dry\">Dry run: nothing was sent</span> ";
  // The badge follows `fell_short` alone; the exit status is only quoted in it.
  page += newest.fell_short ? "<span class=\"badge short\">Fell short (exit status " +
                                  std::to_string(newest.exit_status) + ")</span>"
                            : std::string("<span class=\"badge fine\">Done as asked</span>");
  page += "</p>\n<p>" + Grouped(newest.sent_warnings) + " user warning(s) and " +
          Grouped(newest.sent_reports) + " administrators' report(s) sent";
  if (newest.dry_run) {
    page += "; " + Grouped(newest.not_sent_warnings) + " warning(s) and " +
            Grouped(newest.not_sent_reports) + " report(s) kept, not sent";
  }
  page += ".</p>\n";
  // Two passes over the checks put the mailbox sizes first, whatever order the record lists them
  // in.
  for (const Check& check : newest.checks) {
    if (IsSizeCheck(check)) SizeSection(page, check);
  }
  for (const Check& check : newest.checks) {
    if (!IsSizeCheck(check)) AgedSection(page, check);
  }
  DeliverySection(page, newest);
  HistorySection(page, newest, older);
  ProblemsSection(page, newest);
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace korvel::report

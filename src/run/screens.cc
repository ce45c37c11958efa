// SPDX-License-Identifier: MIT
#include "run/screens.h"

#include <string>

#include "text/text_ops.h"

namespace korvel {
namespace {

// Writes the banner and two screens that end a run, the syntax and the sample settings. Run shows
// the banner before anything else, and the syntax screen shows it again to start on a cleared
// screen. Both screens finish with EndRun, which leaves through the exception Korvel catches, so
// they do not return to Run. The colour numbers are passed as text colour first, then background.
constexpr int kRed = 4, kGrey = 7, kBrightWhite = 15, kBlack = 0;

// Each item ends its own line, so text that shares a line with a Character(254) is printed outside
// the list.
void PrintLines(Console& console, std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) console.PrintLine(line);
}

}  // namespace

void ShowBanner(Runtime& rt) {
  Console& console = rt.console;
  // 80 characters fill a row of an 80-column screen, which is why the rule is printed without a
  // line end. The cast is needed because 196 does not fit a signed char.
  const std::string rule(80, static_cast<char>(196));
  console.ClearScreen();
  console.SetColours(kRed, kBlack);
  console.PrintText(rule);
  console.SetColours(kBrightWhite, kBlack);
  PrintLines(console,
             {
                 "         KORVEL.EXE Ver 2.2a  Copyright (c) Plenivox Dev., June 1996",
                 "                         Plenivox Dev.",
                 "     This program checks the size of all mailboxes and reports if over the",
                 "               limit that is specified in the POSTKEEP.INI file.",
             });
  console.SetColours(kRed, kBlack);
  console.PrintText(rule);
  // Grey on black stays in force after the banner; without this the rest of the run would be
  // printed in red.
  console.SetColours(kGrey, kBlack);
}

// Reached with an empty tail, "?" or "/?", and also when none of "/T", "/M" and "/ALL" was found
// and neither "/P" nor "/C" took the run first. With "/D" alone, the debug line is written before
// this and then cleared by the banner.
void ShowSyntax(Runtime& rt) {
  Console& console = rt.console;
  ShowBanner(rt);
  PrintLines(console, {
                          " ",
                          "           /T,/M or /ALL must be specified in the commmand line",
                          " ",
                      });
  // PrintText leaves the line open, so the syntax line follows on the same row.
  console.PrintText(Character(254));
  console.PrintLine("  Syntax:> KORVEL </?>  for this screen ");
  PrintLines(console,
             {
                 "            KORVEL </ALL> Runs KORVEL against the full Mailbox.",
                 "            KORVEL </T> Runs KORVEL against the Trash folder.",
                 "            KORVEL </M> Runs KORVEL against the Message Log folder.",
                 "            KORVEL </D>  for debug information ",
                 "            KORVEL </ADMINONLY>  only sends report to Administrator.",
                 "            KORVEL </P> to show sample setings for POSTKEEP.INI.",
                 "            KORVEL </C> to show current setings for POSTKEEP.INI.",
                 "            < /W> allows the user to pass the password in the Command Line",
                 "",
                 "",
                 "Press any key to continue.....",
             });
  // Holds the first half on the screen until it has been read, as the second half would otherwise
  // scroll it away.
  console.WaitForKey();
  PrintLines(console,
             {
                 "KORVEL.EXE requires IMPORT.EXE, EXPORT.EXE and ver 5.0 CHKSTAT.EXE",
                 "",
                 "The configuration file for KORVEL.EXE is POSTKEEP.INI. ",
                 "KORVEL  .TXT: contains the message that is sent to the user after the MailBox",
                 "              Size check.  ",
                 "MSGLOG  .TXT: contains message sent for Message Log reports.",
                 "TRASHLOG.TXT: contains message sent for Trash Log reports. ",
                 "These .TXT files can all be updated by the Administrator.",
                 " ",
                 "KORVEL.EXE is one of the many programs Plenivox Dev. has written for cc:Mail.",
                 "Other products: MAILWARDEN (mailbox quotas), POSTSCAN (post office statistics)",
                 "                    and LISTKEEPER (mailing lists).",
                 " ",
                 "For more information telephone Plenivox Dev. on +353 1 555 0142, or its agent",
                 "in the United States on +1 555 010 4477.",
             });
  // Run relies on this not returning: after an empty tail it would otherwise go on to the switch
  // tests.
  EndRun();
}

// Shows fixed text and reads no settings. Run tests its flag before the others, so "/P /C /ALL"
// gives this screen and no check is made.
void ShowSampleSettings(Runtime& rt) {
  Console& console = rt.console;
  console.PrintLine("");
  console.PrintLine(" " + Character(254) +
                    " The format of POSTKEEP.INI should be something like this:");
  PrintLines(console, {
                          "",
                          "     PONAME      = DUBLIN-PO1",
                          "     POPASS      = PASSWORD",
                          "     POPATH      = M:\\CCDATA",
                          "",
                          "     [KORVEL.EXE]",
                          "     Admin1 = Tam Oakhurst",
                          "     Admin2 = Ines Oakhurst",
                          "     Admin3 = ",
                          "     Admin4 = ",
                          "     MailBoxSizeLimit = 2000",
                          "     Trashdays        = 10",
                          "     MsgLogDays       = 10",
                      });
  // Without this, "/P" alone would go on to the syntax screen, since no check was asked for.
  EndRun();
}

}  // namespace korvel

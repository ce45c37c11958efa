/*
 * Checks, with GoogleTest, the text side of the Maildir store: hashing and matching the secret,
 * reading the settings and the passwd-file, choosing listed names, finding recipients and
 * expanding the mail path. The inputs are strings built in place, many of them rows of a table
 * that one loop runs through. User records come either from ParseUserDirectory or from Named,
 * which fills them by hand; AssignListedNames must then run before a recipient is looked up, since
 * lookup starts from the listed name. The recipient test puts the same names to FindRecipient and
 * FindRecipientIn, so the two must keep giving the same answer.
 */
#include "maildir/store.h"

#include <gtest/gtest.h>

#include "maildir/secret.h"

namespace korvel::tools {
namespace {

// Two digits and the closing NUL need the three chars. The padding of %02x keeps leading zeros, so
// the byte 10 gives "0a" and a digest comes to 64 characters.
std::string Hex(const std::array<std::uint8_t, 32>& digest) {
  std::string out;
  char two[3];
  for (std::uint8_t byte : digest) std::snprintf(two, sizeof two, "%02x", byte), out += two;
  return out;
}

// The lengths matter for the padding. 56 bytes plus the marker byte and the 8 length bytes make
// 65, one more than a 64-byte block, so the padding runs into a second block. A million bytes fill
// exactly 15625 blocks, which leaves the padding a block to itself.
TEST(Secret, Sha256MatchesTheStandardVectors) {
  EXPECT_EQ(Hex(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Hex(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Hex(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Hex(Sha256(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Secret, MatchesItsPasswordWithoutRegardToCaseAndNothingElse) {
  // The salt is raw bytes, not text; the line carries it in hex after the rounds, so its first two
  // bytes show as 0102.
  std::string line = MakeSecret("Example", std::string("\x01\x02salt\xff", 7), 10);
  EXPECT_EQ(line.rfind("korvel-sha256$10$0102", 0), 0u) << line;
  // Searched for without its first letter, so that both "Example" and "example" would be caught.
  EXPECT_EQ(line.find("xample"), std::string::npos);
  EXPECT_TRUE(SecretMatches(line, "EXAMPLE"));
  // A line end after the hash, as a secret read from a file may have, must not spoil the match.
  EXPECT_TRUE(SecretMatches(line + "\r\n", "example"));
  EXPECT_FALSE(SecretMatches(line, "EXAMPLE2"));
  EXPECT_FALSE(SecretMatches(line, ""));
  EXPECT_TRUE(SecretMatches(MakeSecret("pw", "s"), "PW"));  // the default rounds
  // The rows are, in order: a bare password, nothing, zero rounds, a salt of one hex digit, a hash
  // two digits short, a letter in the rounds, another scheme's name and a huge round count. A
  // malformed line has to give false, even for the right password.
  std::string hash = line.substr(line.rfind('$') + 1);
  for (const std::string& bad :
       {std::string("EXAMPLE"), std::string(""), "korvel-sha256$0$00$" + hash,
        "korvel-sha256$10$0$" + hash, "korvel-sha256$10$00$" + hash.substr(2),
        "korvel-sha256$1x$00$" + hash, "sha256$10$00$" + hash,
        "korvel-sha256$99999999$00$" + hash}) {
    EXPECT_FALSE(SecretMatches(bad, "EXAMPLE")) << bad;
  }
}

TEST(StoreSettings, ReadsEveryKeyAndRefusesWhatItCannotTake) {
  StoreSettings settings;
  std::string error;
  // Besides the keys, this text covers a CRLF line end, blanks around "=", a key in capitals,
  // blanks around the commas of a list and a tab between the words of a command.
  ASSERT_TRUE(
      ParseStoreSettings("# remark\r\n Domain = Example.org \nusers=/etc/dovecot/users\n"
                         "LAYOUT = fs\nsent = Sent Items , Sent\ntrash=Deleted Items\n"
                         "deliver = /usr/lib/dovecot/dovecot-lda \t-d\t%u\nmail=%h/Mail\n"
                         "timeout = 20\n",
                         settings, error))
      << error;
  EXPECT_EQ(settings.domain, "Example.org");
  EXPECT_EQ(settings.users, "/etc/dovecot/users");
  EXPECT_TRUE(settings.fs_layout);
  // A list that is given replaces the default one and keeps its own order, which is the order of
  // preference.
  EXPECT_EQ(settings.sent, (std::vector<std::string>{"Sent Items", "Sent"}));
  EXPECT_EQ(settings.trash, (std::vector<std::string>{"Deleted Items"}));
  // Parsing only splits the command; %u is still there to be replaced for each message.
  EXPECT_EQ(settings.deliver,
            (std::vector<std::string>{"/usr/lib/dovecot/dovecot-lda", "-d", "%u"}));
  EXPECT_EQ(settings.mail, "%h/Mail");
  // A key the text leaves out keeps its default.
  EXPECT_EQ(settings.secret, "korvel-maildir.secret");
  EXPECT_EQ(settings.timeout, 20);
  EXPECT_EQ(StoreSettings().timeout, 300);

  // The missing domain shows only once the whole text is read, so its error names no line; the one
  // for an empty value names none either.
  struct Row {
    const char* text;
    const char* error;
  } rows[] = {
      {"users = u\n", "no domain set"},
      {"domain = a\nlayout = mbox\n", "line 2: cannot take \"layout = mbox\""},
      {"domain = a\ncolour = red\n", "line 2: cannot take \"colour = red\""},
      {"domain = a\njust words\n", "line 2: not a setting"},
      {"domain = a\nmail =\n", "a setting without its value"},
      {"domain = a\ntimeout = 0\n", "line 2: cannot take \"timeout = 0\""},
      {"domain = a\ntimeout = 5 min\n", "line 2: cannot take \"timeout = 5 min\""},
  };
  // A fresh StoreSettings for each row, because a failed parse leaves behind what it had read so
  // far.
  for (const Row& row : rows) {
    StoreSettings other;
    EXPECT_FALSE(ParseStoreSettings(row.text, other, error)) << row.text;
    EXPECT_EQ(error, row.error) << row.text;
  }
}

TEST(UserDirectory, ReadsThePasswdFileOfTheDomain) {
  std::vector<std::string> problems;
  std::vector<User> users = ParseUserDirectory(
      "# users\n"
      "tam:{PLAIN}x:5001:5001:Tam Oakhurst,Room 4,555:/home/tam::\r\n"
      "\n"
      "ines@EXAMPLE.org:{PLAIN}y:::Ines Oakhurst:/home/ines\n"
      "other@elsewhere.net:{PLAIN}z:::Someone Else::\n"
      "bob\n"
      ":{PLAIN}nobody:::No Login::\n"
      "TAM:{PLAIN}again:::Tam Twice::\n"
      "eve:{PLAIN}e:50x1::Eve::\n",
      "example.org", problems);
  // Of the lines with a login, tam, ines and bob stay. The user of elsewhere.net is dropped
  // without a problem, since another domain's user is no mistake.
  ASSERT_EQ(users.size(), 3u);
  EXPECT_EQ(users[0].login, "tam");
  EXPECT_EQ(users[0].full_name, "Tam Oakhurst");
  EXPECT_EQ(users[0].uid, 5001);
  EXPECT_EQ(users[0].home, "/home/tam");
  EXPECT_EQ(users[1].login, "ines@EXAMPLE.org");
  EXPECT_EQ(users[1].name, "ines");
  // An empty uid means not given, unlike the "50x1" of eve, which costs her the whole line.
  EXPECT_EQ(users[1].uid, -1);
  // A line without a single colon is still a user, with the other fields empty.
  EXPECT_EQ(users[2].login, "bob");
  EXPECT_EQ(users[2].full_name, "");
  // Line numbers count remarks and empty lines too, so they match what an editor shows: the line
  // without a login is the seventh.
  EXPECT_EQ(problems, (std::vector<std::string>{"line 7: no login", "line 8: TAM is given twice",
                                                "line 9: the uid or gid of eve is no number"}));
}

// Nothing a passwd-file holds can end, split or shift a listing's row: a
// login that no listing could carry is left out and named, a gecos that is
// no UTF-8 gives no full name, a uid past 32 bits is no number.
TEST(UserDirectory, LeavesOutWhatNoListingCouldCarry) {
  // The uid limit is tried from both sides: 4294967294 is taken, 4294967296 is not. A bad login or
  // uid loses the user, but a full name that is no UTF-8 loses only the name and is not reported.
  struct Row {
    std::string line;
    std::string problem;  // "" where the user is kept
    std::string full_name = "";
  } rows[] = {
      {"Subtotal:x:::::", "line 1: the login Subtotal holds \"Subtotal\"; left out"},
      {"my Mailbox Name:x:::::",
       "line 1: the login my Mailbox Name holds \"Mailbox Name\"; left out"},
      {"ca\rrol:x:::::", "line 1: the login ca\rrol holds a control character; left out"},
      {"t\tab:x:::::", "line 1: the login t\tab holds a control character; left out"},
      {"z\x1a:x:::::", "line 1: the login z\x1a holds a control character; left out"},
      {" sp:x:::::", "line 1: the login \" sp\" begins or ends with a blank; left out"},
      {"\xe2\x82\xac:x:::::",
       "line 1: the login \xe2\x82\xac has characters code page 437 lacks; left out"},
      {"big:x:4294967296::::", "line 1: the uid or gid of big is no number"},
      {"big:x::99999999999:::", "line 1: the uid or gid of big is no number"},
      {"top:x:4294967294:0:Top::", "", "Top"},
      {"m\xc3\xbcller:x:::M\xc3\xbcller::", "", "M\xc3\xbcller"},
      {"lat:x:::M\xfcller::", ""},                       // Latin-1
      {"ovl:x:::Tam\xc0\xa0Oakhurst::", ""},             // an overlong blank
      {"sur:x:::\xed\xa0\x80::", ""},                    // a surrogate
      {"hi:x:::" + std::string(50, '\x80') + "::", ""},  // stray continuation bytes
  };
  for (const Row& row : rows) {
    std::vector<std::string> problems;
    std::vector<User> users = ParseUserDirectory(row.line + "\n", "example.org", problems);
    if (row.problem.empty()) {
      ASSERT_EQ(users.size(), 1u) << row.line;
      EXPECT_EQ(users[0].full_name, row.full_name) << row.line;
      EXPECT_TRUE(problems.empty()) << row.line;
    } else {
      EXPECT_TRUE(users.empty()) << row.line;
      EXPECT_EQ(problems, std::vector<std::string>{row.problem}) << row.line;
    }
  }
}

TEST(UserDirectory, ConvertsOnlyWellFormedUtf8) {
  // The refused rows cover the ways UTF-8 goes wrong: c0 a0 and e0 80 a0 both spell U+0020 in too
  // many bytes, ed a0 80 is the surrogate U+D800, f4 90 80 80 is U+110000, one past the end, and
  // the last three are a stray continuation byte and two characters cut short.
  struct Row {
    std::string text;
    bool utf8;
  } rows[] = {
      {"plain", true},
      {"M\xc3\xbcller", true},
      {"\xf0\x9f\x98\x80", true},
      {"\xc0\xa0", false},
      {"\xe0\x80\xa0", false},
      {"\xed\xa0\x80", false},
      {"\xf4\x90\x80\x80", false},
      {"\x80", false},
      {"\xc3", false},
      {"\xe2\x82", false},
  };
  for (const Row& row : rows) EXPECT_EQ(IsUtf8(row.text), row.utf8) << row.text;
  std::string bytes;
  // One '?' for each bad byte: 50 stray bytes give 50 marks, not one for the run.
  EXPECT_FALSE(Utf8ToCp437(std::string(50, '\x80'), bytes));
  EXPECT_EQ(bytes, std::string(50, '?'));
}

// Without an "@", find returns npos and substr keeps the whole login, so name equals login. The
// listed name stays empty until AssignListedNames sets it.
User Named(const std::string& login, const std::string& full_name) {
  User user;
  user.login = login;
  user.name = login.substr(0, login.find('@'));
  user.full_name = full_name;
  return user;
}

// Takes the users by value because AssignListedNames changes them and may remove some; the result
// can be shorter than what went in.
std::vector<std::string> Listed(std::vector<User> users) {
  AssignListedNames(users);
  std::vector<std::string> names;
  for (const User& user : users) names.push_back(user.listed);
  return names;
}

// Both Alexandras are "alexandra feathersto" in their first 20 characters once case is ignored, so
// both fall back to their logins. "Christopher Montgomery" has 22 characters and is still listed
// whole: the column decides only whether names collide, not how much of them is kept. The reserved
// words are matched with case, which is why "subtotal" passes.
TEST(UserDirectory, ListsAFullNameOnlyWhereKorvelCanCarryItBackToOneUser) {
  struct Row {
    std::vector<User> users;
    std::vector<std::string> listed;
  } rows[] = {
      {{Named("tam", "Tam Oakhurst"), Named("bob", "")}, {"Tam Oakhurst", "bob"}},
      // The listing's 20 columns are all korvel tells names apart by.
      {{Named("a1", "Alexandra Featherstonehaugh"), Named("a2", "alexandra featherstone-Smythe"),
        Named("c", "Christopher Montgomery")},
       {"a1", "a2", "Christopher Montgomery"}},
      {{Named("j1", "John Smith"), Named("j2", "John Smith")}, {"j1", "j2"}},
      // A full name that is another user's login, or one's own.
      {{Named("bob", "Bob"), Named("robert", "BOB")}, {"bob", "robert"}},
      {{Named("bob", "Bob")}, {"Bob"}},
      // Not of the code page, a control character, past 50 characters.
      {{Named("ko", "\xe9\x87\x91 Kim"), Named("ch", "Bad\x1b[2JName"),
        Named("long", std::string(51, 'x')), Named("zoe", "Zo\xc3\xab M\xc3\xbcller")},
       {"ko", "ch", "long", "Zo\x89 M\x81ller"}},
      // A name that would end a listing's rows, or begin them again.
      {{Named("st", "Subtotal Jones"), Named("mn", "Mailbox Names Ltd"), Named("sub", "subtotal")},
       {"st", "mn", "subtotal"}},
      // Logins alike in their first 20 characters: neither could be warned.
      {{Named("averyveryverylonglogin1", ""), Named("tam", ""),
        Named("AveryVeryVeryLongLogin2", "")},
       {"tam"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Listed(row.users), row.listed) << row.listed[0];
  }
  // The two logins differ only in their 23rd character. Both go, not just the later one, and each
  // gets its own problem.
  std::vector<User> users = {Named("averyveryverylonglogin1", ""),
                             Named("averyveryverylonglogin2", "")};
  std::vector<std::string> problems;
  AssignListedNames(users, &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "the login averyveryverylonglogin1 shares the listing's first 20 "
                          "characters with another; left out",
                          "the login averyveryverylonglogin2 shares the listing's first 20 "
                          "characters with another; left out"}));
}

TEST(UserDirectory, FindsARecipientByListedNameLoginOrFullName) {
  std::vector<User> users = {Named("postmaster", "Postmaster"),
                             Named("tam@example.org", "Tam Oakhurst"), Named("j1", "John Smith"),
                             Named("j2", "John Smith"), Named("zoe", "Zo\xc3\xab")};
  // Both John Smiths are now listed by login, so "j2" finds one user while "John Smith" matches
  // only as a full name, and does so twice.
  AssignListedNames(users);
  struct Row {
    const char* name;
    Found found;
    std::size_t index;
  } rows[] = {
      {"Tam Oakhurst", Found::kOne, 1},
      {" tam oakhurst ", Found::kOne, 1},
      {"tam", Found::kOne, 1},
      {"TAM@example.org", Found::kOne, 1},
      {"Administrator", Found::kOne, 0},
      {"j2", Found::kOne, 3},
      {"John Smith", Found::kSeveral, 0},
      {"Tam Oakhurs", Found::kNone, 0},
      {"Zo\x89", Found::kOne, 4},
      {"", Found::kNone, 0},
  };
  // The same users in the same order as above, plus a second Tam Oakhurst at another domain. Were
  // he not left out, "Tam Oakhurst" would no longer lead to one user.
  const std::string text =
      "postmaster:x:::Postmaster::\ntam@example.org:x:::Tam Oakhurst::\nj1:x:::John Smith::\n"
      "j2:x:::John Smith::\nzoe:x:::Zo\xc3\xab::\nother@example.net:x:::Tam Oakhurst::\n";
  for (const Row& row : rows) {
    // 99 is no user's place, so an index that was never set cannot pass for a right one.
    std::size_t index = 99;
    EXPECT_EQ(FindRecipient(users, row.name, "postmaster", index), row.found) << row.name;
    User found;
    EXPECT_EQ(FindRecipientIn(text, "example.org", row.name, "postmaster", found), row.found)
        << row.name;
    // The index and the user mean something only for kOne; the 0 in the other rows is filler.
    if (row.found == Found::kOne) {
      EXPECT_EQ(index, row.index) << row.name;
      EXPECT_EQ(found.login, users[row.index].login) << row.name;
    }
  }
}

TEST(UserDirectory, PlacesTheMaildirByTheLayout) {
  StoreSettings settings;
  settings.domain = "example.org";
  User user = Named("tam@example.org", "");
  user.home = "/home/tam";
  EXPECT_EQ(MailDirectoryOf(settings, user), "tam/Maildir");
  // One pattern for the escapes as well: "%%" becomes "%", the unknown "%x" stays, and %h brings
  // its own leading slash, hence the "//" in the result.
  settings.mail = "%d/%n/%u%%/%h/Maildir%x";
  EXPECT_EQ(MailDirectoryOf(settings, user),
            "example.org/tam/tam@example.org%//home/tam/Maildir%x");
}

}  // namespace
}  // namespace korvel::tools

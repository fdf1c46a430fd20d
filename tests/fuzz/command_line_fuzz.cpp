// The testers' command lines over any typed values: every value stays one
// argument that reads back as typed, a cut falls only at the line's end,
// and the logged copy keeps the line's length and never shows the password.
// And any command line of a package: its logged copy shows no character of a
// password argument's value, as either reading of quotes takes it.
#include <string>
#include <vector>

#include "../unit/argv_rules.h"
#include "../unit/fixed_text.h"
#include "fuzz_input.h"
#include "programs/argument_mask.h"
#include "testers/command_line.h"
#include "testers/db_test_rules.h"
#include "testers/mail_test_rules.h"

namespace {

// A property value as the action reads it: at most 259 characters.
std::u16string Value(kelfuzz::Input& in) {
    std::u16string v = in.Text();
    if (v.size() > kel::kPathChars - 1) v.resize(kel::kPathChars - 1);
    return v;
}

// A secret holding "*" may be found again across the stars of its own
// masked place, which shows nothing; the tests cover such secrets by example.
bool Shows(const std::u16string& line, const std::u16string& secret) {
    if (secret.empty() || secret.find(u'*') != std::u16string::npos) return false;
    return line.find(secret) != std::u16string::npos;
}

std::u16string Escaped(const std::u16string& v) {
    char16_t out[kel::kQuotedValueChars];
    kel::EscapeInQuotes(v, out, kel::kQuotedValueChars);
    return out;
}

// A command line of pieces the masking must tell apart, and any text.
std::u16string PackageLine(kelfuzz::Input& in) {
    static const char16_t* const kPieces[] = {u"/password=", u"-PassWord", u"--db-password:", u"PASSWORD=", u"pass",
                                              u"word", u"\"", u"\"\"", u"\\", u" ", u"\t", u"=", u":", u"-", u"/",
                                              u"x", u"*", u"C:\\Kel\\"};
    std::u16string line = in.Byte() & 1 ? u"\"C:\\P\\s.exe\"" : u"s.exe";
    size_t count = in.Byte() % 40;
    for (size_t k = 0; k < count; ++k) {
        uint8_t pick = in.Byte();
        line += pick < sizeof kPieces / sizeof kPieces[0] ? std::u16string(kPieces[pick]) : std::u16string(1, char16_t(pick));
    }
    line += in.Text();
    if (line.size() > kel::kLogChars - 1) line.resize(kel::kLogChars - 1);
    return line;
}

bool HoldsPassword(const std::u16string& name) {
    std::u16string upper = name;
    for (char16_t& c : upper) c = kel::FoldAsciiUpper(c);
    return upper.find(u"PASSWORD") != std::u16string::npos;
}

void CheckPasswordArguments(kelfuzz::Input& in) {
    const std::u16string line = PackageLine(in);
    char16_t masked[kel::kLogChars];
    kel::StringCchCopyW(masked, kel::kLogChars, line.c_str());
    kel::MaskPasswordArguments(masked);
    const std::u16string m = masked;
    kelfuzz::Check(m.size() == line.size(), "the masked line keeps its length");
    std::vector<bool> mayChange(line.size(), false);
    for (auto rule : {kelargv::QuoteRuns::Toggle, kelargv::QuoteRuns::ThirdIsLiteral}) {
        std::vector<kelargv::RawArgument> args = kelargv::ReadRawArguments(line, rule);
        for (size_t a = 0; a < args.size(); ++a) {
            const kelargv::RawArgument& arg = args[a];
            size_t sep = arg.text.find_first_of(u"=:");
            size_t first = 0, stretch = arg.begin;  // value characters from `first`, raw stretch from `stretch`
            const kelargv::RawArgument* value = &arg;
            if (!HoldsPassword(arg.text.substr(0, sep))) continue;
            if (sep != std::u16string::npos) {
                first = sep + 1;
                stretch = arg.from[sep] + 1;
            } else if (!arg.text.empty() && (arg.text[0] == u'-' || arg.text[0] == u'/') && a + 1 < args.size()) {
                value = &args[++a];
                stretch = value->begin;
            } else {
                continue;
            }
            for (size_t c = first; c < value->text.size(); ++c) {
                kelfuzz::Check(m[value->from[c]] == u'*', "no character of a password's value is shown");
            }
            for (size_t k = stretch; k < value->end; ++k) mayChange[k] = true;
        }
    }
    for (size_t k = 0; k < line.size(); ++k) {
        kelfuzz::Check(m[k] == line[k] || (mayChange[k] && m[k] == u'*'), "only a password's value is starred");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kelfuzz::Input in(data, size);
    if (in.Byte() & 1) {
        CheckPasswordArguments(in);
        return 0;
    }
    const std::u16string address = Value(in), port = Value(in), user = Value(in), password = Value(in),
                         from = Value(in), email = Value(in);
    const bool ssl = in.Byte() & 1;

    // One value alone and inside quotes reads back as itself.
    char16_t quoted[kel::kQuotedValueChars];
    kel::QuoteArgument(password, quoted, kel::kQuotedValueChars);
    std::vector<std::u16string> args = kelargv::SplitArguments(u"p " + std::u16string(quoted) + u" z");
    kelfuzz::Check(args.size() == 3 && args[1] == password && args[2] == u"z", "a quoted value is one argument");
    args = kelargv::SplitArguments(u"p /x=\"" + Escaped(password) + u"\" z");
    kelfuzz::Check(args.size() == 3 && args[1] == u"/x=" + password, "an escaped value stays inside its quotes");

    // The mail line.
    const std::u16string tester = u"C:\\T\\mail.exe", result = u"C:\\Kel\\kel1.tmp";
    kel::MailTestSettings mail;
    kelfixed::Put(mail.tester, tester);
    kelfixed::Put(mail.address, address);
    kelfixed::Put(mail.port, port);
    kelfixed::Put(mail.ssl, ssl ? u"yes" : u"no");
    kelfixed::Put(mail.user, user);
    kelfixed::Put(mail.password, password);
    kelfixed::Put(mail.from, from);
    kelfixed::Put(mail.email, email);
    char16_t line[kel::kMailCommandChars], logged[kel::kMailCommandChars];
    const bool whole = kel::BuildMailCommandLine(mail, result.c_str(), line, logged);
    const std::u16string l = line, g = logged;
    kelfuzz::Check(l.size() == g.size(), "the logged mail line keeps the line's length");
    kelfuzz::Check(!Shows(g, password) && !Shows(g, Escaped(password)), "the logged mail line hides the password");
    std::vector<std::u16string> expected = {tester, u"-h", address, u"-p", port};
    if (ssl) expected.push_back(u"-s");
    if (!user.empty()) expected.insert(expected.end(), {u"-l", user, u"-d", password});
    expected.insert(expected.end(), {u"-a", from, u"-r", email, u"-o", u"65001", u"-t", u"30", u"-f", result});
    args = kelargv::SplitArguments(l);
    kelfuzz::Check(whole || l.size() == kel::kMailCommandChars - 1, "only a full mail line can have been cut");
    if (whole) {
        kelfuzz::Check(args == expected, "a mail line that fits gives the typed values");
    } else {
        // Cut (and never run): the arguments before the last are whole.
        kelfuzz::Check(args.size() <= expected.size(), "a cut adds no argument");
        for (size_t k = 0; k + 1 < args.size(); ++k) kelfuzz::Check(args[k] == expected[k], "a cut keeps earlier arguments");
    }

    // The utility line.
    const std::u16string utility = u"C:\\Kel\\util.exe";
    char16_t uline[kel::kUtilityCommandChars], ulogged[kel::kUtilityCommandChars];
    kel::DbTestSettings db;
    kelfixed::Put(db.utility, utility);
    kelfixed::Put(db.account, user);
    kelfixed::Put(db.password, password);
    kelfixed::Put(db.tester, address);
    const bool uwhole = kel::BuildUtilityCommandLine(db, uline, ulogged);
    const std::u16string ul = uline, ug = ulogged;
    kelfuzz::Check(ul.size() == ug.size(), "the logged utility line keeps the line's length");
    kelfuzz::Check(!Shows(ug, password) && !Shows(ug, Escaped(password)), "the logged utility line hides the password");
    args = kelargv::SplitArguments(ul);
    kelfuzz::Check(uwhole || ul.size() == kel::kUtilityCommandChars - 1, "only a full utility line can have been cut");
    if (uwhole) {
        const std::vector<std::u16string> uexpected = {utility, u"/username=" + user, u"/password=" + password, address};
        kelfuzz::Check(args == uexpected, "an uncut utility line gives the typed values");
    } else {
        kelfuzz::Check(args.size() <= 4, "a cut adds no argument");
    }

    // The printable service start.
    kelfixed::Put(db.server, address);
    kelfixed::Put(db.dbName, port);
    kelfixed::Put(db.authMode, (in.Byte() & 1) ? u"sqlauth" : u"");
    kelfixed::Put(db.dbUser, user);
    kelfixed::Put(db.dbPassword, password);
    char16_t printable[kel::kPrintableStartChars];
    kel::MaskedPrintableStart(db, email.c_str(), printable, kel::kPrintableStartChars);
    kelfuzz::Check(!Shows(printable, password), "the printable start hides the SQL password");
    return 0;
}

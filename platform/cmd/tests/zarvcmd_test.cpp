// zarvcmd as a process: a table of command lines with their standard input, the files they find,
// and what they must write, leave as error level and make.
#include <gtest/gtest.h>

#include "zarvcmd_run.h"

namespace {

using namespace zarvcmdtest;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

// An executable that prints its arguments one to a line, in brackets.
const char* kPrintArgs = "#!/bin/sh\nfor a; do printf '[%s]\\r\\n' \"$a\"; done\n";

// One row of the table. Rows are filled by position, so a new field belongs at the end with a
// default, as env has, or every row must change.
struct Case {
  // Also the source of the test's name, see CaseName, so it must be unique.
  const char* name;
  // These become the argument vector directly, with no shell between, so the quotes and carets in
  // a command line reach the interpreter exactly as the row writes them.
  Args args;
  // Given to the process unchanged: line ends are not turned into CR LF here, so a row that wants
  // them writes them itself.
  const char* input;
  // Made before the run, with contents unchanged as well. Some batch files therefore end their
  // lines with LF and others with CR LF, and the interpreter has to read both.
  Files given;
  const char* out;  // "\n" stands for CR LF; {CWD} for the working folder in Windows form
  // Compared in full like out, so an empty text means that nothing may be written to standard
  // error.
  const char* err;
  // A process hands back only the low byte of its exit code, so rows for an unknown command expect
  // 9009 & 0xFF, which is 49, while %ERRORLEVEL% inside the interpreter still shows 9009. A run
  // that was killed gives -1 and can match no row.
  int status;
  // Only the files listed here are checked; others that the run leaves behind do not fail the row.
  Files made;  // contents with "\n" for CR LF, as for out
  // Left empty, it means the default PATH set in the test body. Otherwise it is the whole
  // environment, and a row that names no PATH runs without one.
  Env env = {};
};

std::string fill(std::string text, const fs::path& work) {
  // The first element spells out the pair type so that the braced second one can convert to it.
  // Each search starts again from the beginning, so a placeholder that occurs several times, as in
  // the prompts of the /k row, is replaced everywhere.
  for (auto [key, value] : {std::pair<std::string, std::string>{"{CWD}", windowsForm(work)}, {"{WORK}", work.string()}})
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

// Each row runs in its own process and folder, so rows may reuse file names and stand in any
// order. Some results depend on the order of steps. A whole line is expanded before any of it
// runs, so set A=new& echo [%A%] still prints [%A%]. Redirections apply from left to right, so in
// nosuch 2>&1 >x.txt the errors go to the old output and x.txt stays empty. A command that
// succeeds does not always clear the error level: after nosuch, two ECHOs still leave 9009.
const Case kCases[] = {
    // /c, /k and the outer quotes
    {"slash c runs the line", {"/c", "echo one&echo two"}, "", {}, "one\ntwo\n", "", 0, {}},
    {"outer quotes go, inner ones stay", {"/c", "\"echo \"quoted\" & echo x \""}, "", {}, "\"quoted\" \nx \n", "", 0, {}},
    {"slash k reads commands after a prompt until exit",
     {"/k", "echo start"},
     "echo %X%\nset X=5\necho %X%\nexit 4\necho never\n",
     {},
     "start\n\n{CWD}>%X%\n\n{CWD}>\n{CWD}>5\n\n{CWD}>",
     "",
     4,
     {}},
    {"slash k ends with its input, echo off hides the prompt", {"/k", "echo off"}, "echo quiet\n", {}, "quiet\n", "", 0, {}},
    {"unknown command", {"/c", "nosuch arg"}, "", {},
     "", "'nosuch' is not recognized as an internal or external command,\noperable program or batch file.\n", 9009 & 0xFF, {}},
    {"unknown command leaves 9009", {"/c", "el.bat"}, "", {{"el.bat", "@nosuch 2>nul\r\n@echo %ERRORLEVEL%\r\n"}},
     "9009\n", "", 9009 & 0xFF, {}},
    {"unbalanced parenthesis", {"/c", "(echo a"}, "", {}, "", "The syntax of the command is incorrect.\n", 255, {}},

    // expansion
    {"percent expansion in a batch file, arguments and SHIFT",
     {"/c", "set GREETING=hi& args.bat one \"two 2\" three"},
     "",
     {{"args.bat", "@echo off\necho [%Greeting%] [%nope%] 100%%\necho 0=%0 1=%1 2=%2 all=%*\nshift\necho 0=%0 1=%1 all=%*\n"}},
     "[hi] [] 100%\n0=args.bat 1=one 2=\"two 2\" all=one \"two 2\" three\n0=one 1=\"two 2\" all=one \"two 2\" three\n",
     "",
     0,
     {}},
    {"a line is expanded before it runs", {"/c", "set A=new& echo [%A%] [%CD%]"}, "", {}, "[%A%] [{CWD}]\n", "", 0, {}},
    {"caret at the end of a batch line continues it", {"/c", "more.bat"}, "", {{"more.bat", "@echo one ^\r\ntwo\r\n"}},
     "one two\n", "", 0, {}},

    // FOR
    {"FOR on the command line, wildcards sorted, files only",
     {"/c", R"(for %i in (*.lib sub\*.LIB x "y z") do @echo %i)"},
     "",
     {{"b.lib", ""}, {"A.lib", ""}, {"c.txt", ""}, {"e.lib/", ""}, {"sub/d.lib", ""}},
     "A.lib\nb.lib\nsub\\d.lib\nx\n\"y z\"\n",
     "",
     0,
     {}},
    {"FOR echoes its body unless quiet", {"/c", "for %i in (a b) do echo %i"}, "", {},
     "\n{CWD}>echo a\na\n\n{CWD}>echo b\nb\n", "", 0, {}},
    {"FOR in a batch file with a block",
     {"/c", "for.bat"},
     "",
     {{"for.bat", "@echo off\r\nfor %%v in (1 2) do (\r\n  echo v%%v\r\n  if %%v==2 echo two\r\n)\r\n"}},
     "v1\nv2\ntwo\n",
     "",
     0,
     {}},

    // quoting, operators, blocks
    {"quotes and carets protect special characters", {"/c", R"(echo "a & b" ^& c ^> d ^^)"}, "", {},
     "\"a & b\" & c > d ^\n", "", 0, {}},
    {"&& and || follow success", {"/c", "echo a && echo b || echo c"}, "", {}, "a \nb \n", "", 0, {}},
    {"|| runs after a failure, the error level stays", {"/c", "nosuch 2>nul && echo yes || echo no & echo always"}, "", {},
     "no \nalways\n", "", 9009 & 0xFF, {}},
    {"a block with one redirection", {"/c", "(echo one & echo two) > out.txt & echo done"}, "", {}, "done\n", "", 0,
     {{"out.txt", "one \ntwo\n"}}},

    // redirections
    {"write, append and read",
     {"/c", "echo first> f.txt & echo second>>F.TXT & set /p V=ask: < f.txt & set V"},
     "",
     {},
     "ask:  V=first \n",
     "",
     0,
     {{"f.txt", "first \nsecond \n"}}},
    {"both streams into one file", {"/c", "nosuch > both.txt 2>&1 & (echo to err 1>&2) 2>e.txt"}, "", {}, "", "", 9009 & 0xFF,
     {{"both.txt", "'nosuch' is not recognized as an internal or external command,\noperable program or batch file.\n"},
      {"e.txt", "to err \n"}}},
    {"2>&1 before > keeps errors on the old output", {"/c", "nosuch 2>&1 >x.txt"}, "", {},
     "'nosuch' is not recognized as an internal or external command,\noperable program or batch file.\n", "", 9009 & 0xFF,
     {{"x.txt", ""}}},
    {"nul in any folder and case", {"/c", R"(echo a >/nul & echo b > Z:\no\such\folder\Nul & echo c 2>nUl)"}, "", {},
     "c \n", "", 0, {{"nul", std::nullopt}}},
    {"a missing folder or input file", {"/c", R"(echo a > no\such\f.txt & echo b < missing.txt & echo c)"}, "", {}, "c\n",
     "The system cannot find the path specified.\nThe system cannot find the file specified.\n", 1, {}},

    // ECHO and @
    {"echo on shows the commands of a batch file, @ hides one",
     {"/c", "on.bat"},
     "",
     {{"on.bat", "echo visible\n@echo hidden\nrem note\n"}},
     "\n{CWD}>echo visible\nvisible\nhidden\n\n{CWD}>rem note\n",
     "",
     0,
     {}},
    {"ECHO. ECHO OFF and the echo state", {"/c", "echo.&echo&echo off&echo&echo on&echo"}, "", {},
     "\nECHO is on.\nECHO is off.\nECHO is on.\n", "", 0, {}},

    // SET
    {"bare SET sorts ignoring case and leaves out hidden and multi-line variables",
     {"/c", "set"},
     "",
     {},
     "Alpha=2\nPATH=Z:\\usr\\bin;Z:\\bin\nPATHEXT=.COM;.EXE;.BAT;.CMD\nzeta=1\n_under=3\n",
     "",
     0,
     {},
     {{"PATH", "/usr/bin:/bin"}, {"zeta", "1"}, {"Alpha", "2"}, {"_under", "3"}, {"=C:", "Z:\\"}, {"MULTI", "a\nb"}}},
    {"SET deletes with NAME= and lists by prefix",
     {"/c", "set ZETA=& set ALPHA=new value & set al & set z"},
     "",
     {},
     "Alpha=new value \n",
     "Environment variable z not defined\n",
     1,
     {},
     {{"zeta", "1"}, {"Alpha", "2"}}},
    {"SET /P reads standard input",
     {"/c", "p.bat"},
     "first line\r\nsecond\n",
     {{"p.bat", "@echo off\nset /p A=Name? \nset /p B=\necho [%A%] [%B%]\nset /p C=More? \nif errorlevel 1 echo none left\n"}},
     "Name? [first line] [second]\nMore? none left\n",
     "",
     1,
     {}},

    // IF
    {"IF in all its forms",
     {"/c", "if.bat"},
     "",
     {{"if.bat",
       "@echo off\n"
       "set V=Abc\n"
       "if %V%==Abc echo eq\n"
       "if /i %V%==ABC echo ieq\n"
       "if not %V% == ABC echo neq\n"
       "if exist IF.BAT echo exists\n"
       "if not exist missing.txt echo missing\n"
       "if exist *.bat echo wildcard\n"
       "if defined v echo defined\n"
       "if not defined W echo undefined\n"
       "nosuch 2>nul\n"
       "if errorlevel 9009 echo el9009\n"
       "if errorlevel 9010 echo el9010\n"
       "if \"%V%\"==\"Abc\" (echo block) else (echo noblock)\n"
       "if \"%V%\"==\"x\" (\n  echo wrong\n) else (\n  echo else-branch\n)\n"
       "exit /b 0\n"}},
     "eq\nieq\nneq\nexists\nmissing\nwildcard\ndefined\nundefined\nel9009\nblock\nelse-branch\n",
     "",
     0,
     {}},

    // GOTO, CALL, EXIT, SHIFT
    {"GOTO a label ignoring case, GOTO :EOF",
     {"/c", "g.bat"},
     "",
     {{"g.bat", "@echo off\ngoto Skip\necho not shown\n:skip\necho after skip\ngoto :eof\necho never\n"}},
     "after skip\n",
     "",
     0,
     {}},
    {"GOTO a missing label ends the batch file", {"/c", "m.bat & echo next"}, "", {{"m.bat", "@goto nowhere\n@echo never\n"}},
     "next\n", "The system cannot find the batch label specified - nowhere\n", 1, {}},
    {"CALL of a batch file and a label returns, a plain batch call does not",
     {"/c", "main.bat & echo line goes on"},
     "",
     {{"main.bat",
       "@echo off\ncall sub.bat x y\necho sub gave %ERRORLEVEL%\ncall :local 1 2\necho local gave %ERRORLEVEL%\n"
       "sub.bat z\necho not reached\n:local\necho local %0 %1 %2\nexit /b 7\n"},
      {"sub.bat", "@echo sub %1 %2\n@exit /b 3\n"}},
     "sub x y\nsub gave 3\nlocal :local 1 2\nlocal gave 7\nsub z \nline goes on\n",
     "",
     3,
     {}},
    {"EXIT ends the interpreter from anywhere", {"/c", "x.bat & echo no"}, "", {{"x.bat", "@exit 6\n@echo no\n"}}, "", "", 6, {}},
    {"EXIT with a code on the command line", {"/c", "echo a & exit 5 & echo b"}, "", {}, "a \n", "", 5, {}},

    // DEL
    {"DEL with wildcards, and a file that is not there",
     {"/c", R"(del *.tmp & erase sub\*.tmp nothere.txt)"},
     "",
     {{"a.tmp", "a"}, {"b.TMP", "b"}, {"keep.txt", "k"}, {"sub/c.tmp", "c"}},
     "",
     "Could Not Find {CWD}\\nothere.txt\n",
     1,
     {{"a.tmp", std::nullopt}, {"b.TMP", std::nullopt}, {"keep.txt", "k"}, {"sub/c.tmp", std::nullopt}}},
    {"DEL of everything asks first",
     {"/c", R"(del d & del d\*.* & del /q e)"},
     "n\ny\n",
     {{"d/one", "1"}, {"d/two", "2"}, {"e/three", "3"}},
     "{CWD}\\d\\*, Are you sure (Y/N)? \n{CWD}\\d\\*.*, Are you sure (Y/N)? \n",
     "",
     0,
     {{"d/one", std::nullopt}, {"d/two", std::nullopt}, {"e/three", std::nullopt}}},

    // folders and local environments
    {"CD, PUSHD and POPD, names ignoring case",
     {"/c", R"(cd deep\er & cd & pushd .. & cd & popd & cd & cd nowhere)"},
     "",
     {{"Deep/Er/", ""}},
     "{CWD}\\Deep\\Er\n{CWD}\\Deep\n{CWD}\\Deep\\Er\n",
     "The system cannot find the path specified.\n",
     1,
     {}},
    {"SETLOCAL and ENDLOCAL restore variables and folder, also at the end of the file",
     {"/c", "loc.bat & set A"},
     "",
     {{"loc.bat",
       "@echo off\nset A=outer\nsetlocal\nset A=inner\nset B=new\ncd sub\nendlocal\necho %A% [%B%]\ncd\nsetlocal\nset A=left open\n"},
      {"sub/", ""}},
     "outer []\n{CWD}\nA=outer\n",
     "",
     0,
     {}},
    {"PAUSE waits for a line", {"/c", "pause"}, "\n", {}, "Press any key to continue . . . \n", "", 0, {}},

    // finding and starting commands
    {"the current folder comes before PATH", {"/c", "tool"}, "",
     {{"tool.cmd", "@echo tool here\n"}, {"bin/tool.bat", "@echo tool from bin\n"}}, "tool here\n", "", 0, {}},
    {"PATHEXT order and a PATH in Windows form",
     {"/c", R"(other & set PATH=bin2;%PATH%& other2)"},
     "",
     {{"bin/other.bat", "@echo other bat\n"},
      {"+bin/other.exe", "#!/bin/sh\nprintf 'other exe\\r\\n'\n"},
      {"bin2/OTHER2.BAT", "@echo other2\n"}},
     "other exe\nother2\n",
     "",
     0,
     {}},
    {"programs get an argument vector, never a shell",
     {"/c", R"(args "a b" c\"d\" "e\\" f;g $HOME & echo x)"},
     "",
     {{"+bin/args", kPrintArgs}},
     "[a b]\n[c\"d\"]\n[e\\]\n[f;g]\n[$HOME]\nx\n",
     "",
     0,
     {}},
    {"programs see PATH in their own form and leave their exit code",
     {"/c", "run.bat"},
     "",
     {{"+bin/showpath", "#!/bin/sh\nprintf '%s\\r\\n' \"$PATH\"\nexit 3\n"}, {"run.bat", "@showpath\r\n@echo %ERRORLEVEL%\r\n"}},
     "{WORK}/bin:/usr/bin:/bin\n3\n",
     "",
     3,
     {}},
    {"endless recursion of batch files stops", {"/c", "r.bat & echo after"}, "", {{"r.bat", "@call r.bat\n@echo unwinding\n"}},
     "after\n", "Batch recursion exceeds stack limits.\n", 1, {}},
    {"batch files share the environment", {"/c", "setx.bat & set FROMBATCH"}, "", {{"setx.bat", "@set FROMBATCH=yes\n"}},
     "FROMBATCH=yes\n", "", 0, {}},
};

// It holds no state of its own and only passes the row to the test body.
class ZarvcmdTable : public ::testing::TestWithParam<Case> {};

// Prepares the folder, runs the process to its end, then compares both streams, the status and the
// files. The first three checks are EXPECTs, so a wrong status is reported together with the
// output that helps to explain it.
TEST_P(ZarvcmdTable, Runs) {
  const Case& c = GetParam();
  pwtest::TempDir work("zarvcmd");
  makeFiles(work.path(), c.given);
  // A copy, because the row is const and the default PATH depends on the folder made for this run.
  Env env = c.env;
  // The row's own bin folder comes first, so scripts placed there are found by bare name, and the
  // system folders follow because those scripts start with /bin/sh and may use its tools. The row
  // that prints PATH expects exactly this text back, so the two must change together.
  if (env.empty()) env["PATH"] = (work.path() / "bin").string() + ":/usr/bin:/bin";
  std::vector<std::string> args;
  // Arguments may hold placeholders too; input and the given files are passed on without
  // replacement.
  for (const std::string& a : c.args) args.push_back(fill(a, work.path()));
  Result r = runZarvcmd(args, c.input, work.path(), env);
  // Placeholders are filled first, then every "\n" becomes CR LF. The comparison is exact, so a
  // bare LF from the interpreter or a missing last line end fails the row.
  EXPECT_EQ(r.out, crlf(fill(c.out, work.path())));
  EXPECT_EQ(r.err, crlf(fill(c.err, work.path())));
  EXPECT_EQ(r.status, c.status);
  // The names are looked up as written here. The row that writes f.txt and then appends to F.TXT
  // thus shows that both reached one file: f.txt must hold both lines.
  for (const auto& [name, content] : c.made) {
    fs::path p = work.path() / name;
    // No content means the file must be gone or never made, as after DEL or a redirection to nul.
    // An empty text is different: the file must exist and be empty, like x.txt.
    if (!content) {
      EXPECT_FALSE(fs::exists(p)) << name;
      continue;
    }
    // ASSERT keeps the next line from reading a file that is not there. It ends this row, so later
    // entries of made go unchecked, but the other rows still run.
    ASSERT_TRUE(fs::exists(p)) << name;
    // Only line ends are converted here; a {CWD} in the expected contents would be compared
    // literally.
    EXPECT_EQ(pwtest::readFile(p), crlf(*content)) << name;
  }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique.
// Each other character becomes one underscore, so "slash c runs the line" turns into
// slash_c_runs_the_line, and two rows that differ only in punctuation would collide.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative values, which a plain char can hold
  // for non-ASCII text.
  for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// A new row in kCases becomes a test without further registration. Its full name, for example
// Cases/ZarvcmdTable.Runs/unknown_command, can be given to --gtest_filter to run that row alone.
INSTANTIATE_TEST_SUITE_P(Cases, ZarvcmdTable, ::testing::ValuesIn(kCases), CaseName);

}  // namespace

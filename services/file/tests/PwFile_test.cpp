// PwFile as a process: started in console mode from a folder of its own, with its home folder
// beside it, and talked to over the line protocol, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "PwFileFixture.h"
#include "pw/Encode.h"
#include "pwtest/agent.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;

using namespace pwfiletest;

namespace {

// Covers how the words of an open command turn into an access and share mode. A plain open is
// ReadOnly/Shared, create is ReadWrite, and the words exclusive and readwrite each change one
// half; their case and the case of aliases and file names do not matter.
TEST_F(PwFile, OpensFilesUnderAliasesWithTheirOptions) {
  // The literal is split after \x1A because a hex escape takes in all hex digits that follow, so a
  // directly attached d would become part of the escape instead of a byte of its own.
  Files = {{"data.txt",
            "ab\r\nc\x1A"
            "d"},
           {"new.txt", "old content"}};
  Start();
  LineClient c;
  Connect(c);
  // Each pair is a request and the exact reply, and the order matters: f1 must be open before the
  // second open of it can answer 260. That refusal comes although other.txt does not exist, so the
  // alias is checked before the file. Close frees f1, after which both close and read answer 261.
  Expect(c, {
                {"01.open f1 data.txt", "01 000 ReadOnly/Shared"},
                {"02.open f1 other.txt", "02 260 FileAlias already open"},
                {"02.OPEN F1 other.txt", "02 260 FileAlias already open"},
                {"01.open f2 'My File.txt' exclusive readwrite", "01 000 ReadWrite/Exclusive"},
                {"01.create f3 new.txt EXCLUSIVE", "01 000 ReadWrite/Exclusive"},
                {"01.cr f5 made.txt", "01 000 ReadWrite/Shared"},
                {"01.op f6 DATA.TXT readwrite", "01 000 ReadWrite/Shared"},
                {"01.open f4 \\\\.\\PhysicalDrive0", "01 050 Command syntax error > Invalid FileName"},
                {"01.open f4 CON", "01 050 Command syntax error > Invalid FileName"},
                {"01.open", "01 050 Command syntax error > Need FileAlias & FileName"},
                {"01.open f4", "01 050 Command syntax error > Need FileName"},
                {"01.open f4 missing.txt", "01 262 File open failed: The file was not found"},
                {"01.open f4 nosub\\x.txt readwrite", "01 262 File open failed: The path was not found"},
                {"01.close", "01 050 Command syntax error > Need FileAlias"},
                {"01.close F1", "01 000"},
                {"01.cl f1", "01 261 FileAlias not open"},
                {"01.f1.read 0 1", "01 261 FileAlias not open"},
                {"01.name", "01 000 Pelliwen FileAgent"},
                {"01.f6.bogus", "01 051 Unknown command"},
                {"01.bogus", "01 051 Unknown command"},
            });
  // The file was not among those set up; opening it with readwrite made it. The read-only open of
  // missing.txt answers 262 instead.
  EXPECT_TRUE(fs::exists(home / "My File.txt"));
  // Create empties a file that exists already, so the old content must be gone.
  EXPECT_EQ(Read("new.txt"), "");
  EXPECT_TRUE(fs::exists(home / "made.txt"));
  // Aliases belong to their connection.
  LineClient other;
  Connect(other);
  // On the first connection f2 is still an exclusive open of another file. Here the same alias is
  // first unknown and then free to name data.txt, which the first connection holds shared as f6.
  Expect(other, {{"01.f2.read 0 1", "01 261 FileAlias not open"}, {"01.open f2 data.txt", "01 000 ReadOnly/Shared"}});
  Stop();
}

TEST_F(PwFile, ReadsTextBinaryAndLines) {
  // Longer than two pieces of 2000 characters, so readln hands it out as 2000, 2000 and 500. The
  // first two carry 269, meaning that more of the line follows, and the last carries 000.
  const std::string longLine(4500, 'x');
  // The lines before the long one in lines.txt take 5 + 9 + 2 + 5 = 21 bytes, so offset 21 is its
  // first x. A lone line feed does not end a line, and a zero byte stays inside one. After a 269
  // the file position is already behind the whole line, which is why "read current 1" then gives
  // the a of "after" and the next readln gives "fter".
  Files = {{"data.txt",
            "ab\r\nc\x1A"
            "d"},
           {"abc.txt", kAlphabet},
           {"bin.dat", std::string("\0\x1A\r\n\xff", 5)},
           {"lines.txt", "one\r\nlf\nonly\r\n\r\n" + std::string("a\0b\r\n", 5) + longLine + "\r\nafter\r\n"}};
  Start();
  LineClient c;
  Connect(c);
  // A text read stops its answer at byte 0x1A but still moves past all it read: "read 0 30000" on
  // the seven bytes of data.txt shows five, and the next read from current is at the end. The d
  // behind that byte is reached at offset 6. A negative offset counts from the end, so -10 gives
  // the last ten letters and -27 falls before the start of 26. Binary reads return the bytes
  // whole, three as four characters.
  Expect(c, {
                {"01.open f1 data.txt", "01 000 ReadOnly/Shared"},
                {"01.open abc abc.txt", "01 000 ReadOnly/Shared"},
                {"01.open b bin.dat", "01 000 ReadOnly/Shared"},
                {"01.open l lines.txt", "01 000 ReadOnly/Shared"},
                {"01.f1.read 0 30001", "01 050 Command syntax error > Read length must be <= 30000"},
                {"01.f1.bread 0 22501", "01 050 Command syntax error > Read length must be <= 22500"},
                {"01.f1.read 0 0", "01 050 Command syntax error > Read length must be >= 1"},
                {"01.f1.read 0 many", "01 050 Command syntax error > Invalid read length"},
                {"01.f1.read 0", "01 050 Command syntax error > Invalid read length"},
                {"01.f1.read here 5", "01 050 Command syntax error > Invalid offset value"},
                {"01.f1.read 0 30000", "01 000 ab[13][10]c"},
                {"01.f1.read CURRENT 10", "01 265 End of file"},
                {"01.f1.r 6 10", "01 000 d"},
                {"01.abc.read -10 10", "01 000 qrstuvwxyz"},
                {"01.abc.read 3 3", "01 000 def"},
                {"01.abc.read current 2", "01 000 gh"},
                {"01.abc.read append 2", "01 265 End of file"},
                {"01.abc.read -27 1",
                 "01 266 SetFilePointer() failed: The file position cannot be moved before the start of the file"},
                {"01.abc.bread 0 3", "01 000 <UUE><3>86)C"},
                {"01.b.br 0 100", "01 000 " + pw::UUEncode(std::string("\0\x1A\r\n\xff", 5))},
                {"01.b.read 0 100", "01 265 End of file"},
                {"01.b.bread 0 1", "01 000 <UUE><1>````"},
                {"01.l.readln", "01 000 one"},
                {"01.l.rl", "01 000 lf[10]only"},
                {"01.l.readln", "01 000 "},
                {"01.l.readln", "01 000 a[0]b"},
                {"01.l.readln", "01 269 " + longLine.substr(0, 2000)},
                {"01.l.readln", "01 269 " + longLine.substr(2000, 2000)},
                {"01.l.readln", "01 000 " + longLine.substr(4000)},
                {"01.l.readln", "01 000 after"},
                {"01.l.readln", "01 265 End of file"},
                {"01.nope.readln", "01 261 FileAlias not open"},
            });
  // Any other request on the file forgets the rest of a long line.
  Expect(c, {
                {"02.l.read 0 3", "02 000 one"},
                {"02.l.read 0 0", "02 050 Command syntax error > Read length must be >= 1"},
                {"02.l.read 21 1", "02 000 x"},
                {"02.l.readln", "02 269 " + longLine.substr(0, 2000)},
                {"02.l.read current 1", "02 000 a"},
                {"02.l.readln", "02 000 fter"},
            });
  Stop();
}

TEST_F(PwFile, WritesAtOffsetsAndAppendsLines) {
  Files = {{"ro.txt", "keep"}};
  // The largest binary write below holds 24576 bytes, which encode to 24576 / 3 * 4 = 32768
  // characters. Both buffers are set to 40000 so that the command and the read back fit in one
  // line.
  Start("[Buffers]\nMaxCommandSize=40000\nMaxResultSize=40000\n");
  LineClient c;
  Connect(c);
  // One block exactly at the limit of a binary write and one a single byte above it.
  const std::string full = Pattern(24576), over = Pattern(24577);
  Expect(c, {
                {"01.open w out.dat readwrite", "01 000 ReadWrite/Shared"},
                {"01.open ro ro.txt", "01 000 ReadOnly/Shared"},
                {"01.w.write 0 'hello world'", "01 000"},
                {"01.w.write 6 World", "01 000"},
                {"01.w.w append !", "01 000"},
                {"01.w.write -1 ?", "01 000"},
                {"01.w.write x data", "01 050 Command syntax error > Invalid offset value"},
                {"01.w.writeln \"a line\"", "01 000"},
                {"01.w.wl [13]", "01 000"},
                {"01.w.bwrite 0 <UUE><3>86)C", "01 000"},
                {"01.w.bwrite 3 <UUE><0>", "01 000"},
                {"01.w.bw 0 junk", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w.bwrite 0 <uue><3>86)C", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w.bwrite 0 <UUE><4>86)C", "01 050 Command syntax error > Requires UUEncoded data"},
                {"01.w.bwrite", "01 050 Command syntax error > Invalid offset value"},
                {"01.ro.writeln hello", "01 264 WriteFile() failed: Access was denied"},
                {"01.ro.write 0 x", "01 264 WriteFile() failed: Access was denied"},
                {"01.none.write 0 x", "01 261 FileAlias not open"},
            });
  // The result of the writes in order: "hello world", then World at offset 6, then ! at the end,
  // which -1 replaces with ?. The two writelns add their lines at the end, and [13] stays four
  // plain characters. Last, 86)C decodes to abc and overwrites "hel"; the block of length 0
  // changes nothing.
  EXPECT_EQ(Read("out.dat"), "abclo World?a line\r\n[13]\r\n");
  EXPECT_EQ(Read("ro.txt"), "keep");
  // The limit of one binary write, checked before anything is written.
  Expect(c, {
                {"02.w.bwrite 0 " + pw::UUEncode(full), "02 000"},
                {"02.w.bread 0 22500", "02 000 " + pw::UUEncode(full.substr(0, 22500))},
                {"02.w.bwrite 0 " + pw::UUEncode(over),
                 "02 050 Command syntax error > UUEncoded data must be <= 24576 bytes"},
            });
  // The refused block must leave the accepted one in place, without its extra byte.
  EXPECT_EQ(Read("out.dat"), full);
  Stop();
}

TEST_F(PwFile, TwoConnectionsWritingLinesAtOnceNeverMixThem) {
  Start();
  LineClient a, b;
  Connect(a);
  Connect(b);
  EXPECT_EQ(a.request("01.open log log.txt readwrite"), "01 000 ReadWrite/Shared");
  // The name differs only in case, so both connections append to the same file through handles of
  // their own.
  EXPECT_EQ(b.request("01.open log LOG.TXT readwrite"), "01 000 ReadWrite/Shared");
  const int lines = 300;
  std::set<std::string> expected;
  std::string batch[2];
  for (int i = 0; i < lines; ++i) {
    for (int k = 0; k < 2; ++k) {
      // The letter and the number make each line unique, so the set loses none of them. The filler
      // runs from 10 to 99 characters, so that lines of unequal length would show a wrong offset.
      std::string line = std::string(1, "ab"[k]) + std::to_string(i) + " " +
                         std::string(static_cast<std::size_t>(10 + i % 90), "xy"[k]);
      // The transaction ID is 10 + i % 90, which stays within 10 to 99. The two-digit width is
      // what lets the reply check below cut off exactly two characters.
      batch[k] += std::to_string(10 + i % 90) + ".log.writeln " + line + "\r\n";
      expected.insert(line);
    }
  }
  // Each batch goes out whole before a reply is read, so that requests of both connections are
  // pending together.
  a.sendRaw(batch[0]);
  b.sendRaw(batch[1]);
  for (LineClient* c : {&a, &b}) {
    for (int i = 0; i < lines; ++i) {
      std::string reply = c->readLine(20s).value_or("missing");
      // Only the part after the ID is compared, so the order of the replies does not matter. A
      // reply that times out becomes "missing", which fails the comparison and is long enough for
      // substr.
      EXPECT_EQ(reply.substr(2), " 000") << reply;
    }
  }
  std::string content = Read("log.txt");
  std::set<std::string> written;
  std::size_t pos = 0, count = 0;
  while (pos < content.size()) {
    std::size_t end = content.find("\r\n", pos);
    // This has to end the test: with npos, pos would wrap round to 1 and the loop would start over
    // without end.
    ASSERT_NE(end, std::string::npos) << content.substr(pos);
    written.insert(content.substr(pos, end - pos));
    pos = end + 2;
    ++count;
  }
  // The set alone would hide a line written twice; the count of 600 shows it. The set in turn
  // shows lines that are torn or mixed.
  EXPECT_EQ(count, 2u * lines);
  EXPECT_EQ(written, expected);
  Stop();
}

TEST_F(PwFile, ExclusiveOpensShutOthersOutSharedOnesDoNot) {
  Files = {{"x.txt", "x"}, {"s.txt", "s"}};
  Start();
  LineClient a, b;
  Connect(a);
  Connect(b);
  const std::string inUse = "262 File open failed: The file is in use by another process";
  Expect(a,
         {{"01.open x x.txt exclusive", "01 000 ReadOnly/Exclusive"}, {"01.open s s.txt", "01 000 ReadOnly/Shared"}});
  // An exclusive open fails in both directions: against a file held exclusively and against one
  // held shared. Delete and move are refused while the file is open, even shared, but copy only
  // reads s.txt and goes through.
  Expect(b, {
                {"01.open x x.txt", "01 " + inUse},
                {"01.open x x.txt readwrite exclusive", "01 " + inUse},
                {"01.open s s.txt readwrite", "01 000 ReadWrite/Shared"},
                {"01.open s2 s.txt exclusive", "01 " + inUse},
                {"01.delete x.txt", "01 274 DeleteFile() failed: The file is in use by another process"},
                {"01.move s.txt t.txt", "01 277 MoveFile() failed: The file is in use by another process"},
                {"01.copy s.txt t.txt", "01 000"},
            });
  // The same connection is refused too, under another alias.
  Expect(a, {{"01.open x2 x.txt", "01 " + inUse}, {"01.close x", "01 000"}});
  // Works only because the first connection has just closed its alias. From here on the second
  // connection holds x.txt, and its leaving must free it.
  Expect(b, {{"01.open x x.txt exclusive", "01 000 ReadOnly/Exclusive"}});
  // Leaving closes a connection's files.
  a.close();
  b.close();
  LineClient c;
  Connect(c);
  // The agent notices the disconnects in its own time, so the open is repeated until it succeeds.
  // A refused open does not take the alias, or the repeats would answer 260.
  ASSERT_TRUE(pwtest::waitUntil([&] { return c.request("01.open x x.txt exclusive") == "01 000 ReadOnly/Exclusive"; }));
  EXPECT_EQ(c.request("01.open s s.txt exclusive"), "01 000 ReadOnly/Exclusive");
  Stop();
}

TEST_F(PwFile, ManagesFilesAndFoldersBeneathTheHomeFolder) {
  Files = {{"a.txt", "AAA"}, {"b.txt", "BBB"}, {"a b.txt", "spaced"}, {"gone.txt", "g"}};
  Start();
  fs::create_directories(home / "sub");
  LineClient c;
  Connect(c);
  // The agent reports its folder as a Windows path, with the root of the file system as drive Z:.
  // A home of /tmp/h is thus expected as Z:\tmp\h.
  std::string homeWin = "Z:" + home.string();
  for (char& ch : homeWin)
    if (ch == '/') ch = '\\';
  // The steps build on each other. The folder new is made, refused a second time, then removed
  // through sub\..\new, which is allowed because it resolves to a place still inside the home
  // folder. Copy and move refuse an existing target unless overwrite is given.
  Expect(c, {
                {"01.homedir", "01 000 " + homeWin},
                {"01.hd", "01 000 " + homeWin},
                {"01.fileexists", "01 050 Command syntax error > Need file name"},
                {"01.fileexists a.txt", "01 000 File exists"},
                {"01.fe 'A B.TXT'", "01 000 File exists"},
                {"01.fe sub", "01 275 File does not exist"},
                {"01.fe nothere", "01 275 File does not exist"},
                {"01.createdir", "01 050 Command syntax error > Need directory name"},
                {"01.createdir new", "01 000"},
                {"01.cd new", "01 272 CreateDirectory() failed: A file of that name already exists"},
                {"01.cd no\\such", "01 272 CreateDirectory() failed: The path was not found"},
                {"01.removedir", "01 050 Command syntax error > Need directory name"},
                {"01.rd sub\\..\\new", "01 000"},
                {"01.rd new", "01 273 RemoveDirectory() failed: The file was not found"},
                {"01.delete", "01 050 Command syntax error > Need file name"},
                {"01.de gone.txt", "01 000"},
                {"01.de gone.txt", "01 274 DeleteFile() failed: The file was not found"},
                {"01.copy", "01 050 Command syntax error > Need two file names"},
                {"01.copy 'a b.txt'", "01 050 Command syntax error > Need second file name"},
                {"01.copy a b c", "01 050 Command syntax error > Too many arguments"},
                {"01.copy a.txt b.txt", "01 276 CopyFile() failed: The file exists"},
                {"01.co a.txt b.txt OVERWRITE", "01 000"},
                {"01.copy 'a b.txt' sub\\c.txt", "01 000"},
                {"01.move b.txt sub\\c.txt", "01 277 MoveFile() failed: A file of that name already exists"},
                {"01.mo b.txt sub\\c.txt overwrite", "01 000"},
                {"01.rename a.txt \"new name.txt\"", "01 000"},
                {"01.re 'new name.txt' A.TXT", "01 000"},
                {"01.re nothere.txt x.txt", "01 277 MoveFile() failed: The file was not found"},
            });
  // AAA came here in two steps: a.txt was copied over b.txt, and b.txt was then moved over
  // sub\c.txt, replacing the text "spaced".
  EXPECT_EQ(Read("sub/c.txt"), "AAA");
  EXPECT_FALSE(fs::exists(home / "b.txt"));
  EXPECT_EQ(Read("A.TXT"), "AAA");
  EXPECT_FALSE(fs::exists(home / "gone.txt"));
  Stop();
}

TEST_F(PwFile, RefusesNamesThatLeaveTheHomeFolder) {
  Start();
  // A file beside the home folder, which every escape below would reach.
  pwtest::writeFile(agent->dir().path() / "x", "outside");
  // The target is relative to the folder of the link, so it leads to the x beside the home folder
  // although the link's own name is harmless.
  fs::create_symlink("../x", home / "link");
  LineClient c;
  Connect(c);
  const std::string syntax = "050 Command syntax error > Invalid FileName";
  // The names cover steps upwards, rooted paths with either slash, drive letters, and device names
  // in either case and with an extension. The path through sub climbs one level more than it
  // descends.
  for (const std::string name : {"..\\x", "/etc/passwd", "\\etc\\passwd", "C:\\x", "Z:\\etc\\passwd", "CON", "nul.txt",
                                 "sub\\..\\..\\x", "lpt1"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(c.request("01.open f " + name), "01 " + syntax);
    EXPECT_EQ(c.request("01.create f '" + name + "'"), "01 " + syntax);
    // Here a forbidden name gets the same answer as an absent file, not a syntax error.
    EXPECT_EQ(c.request("01.fileexists " + name), "01 275 File does not exist");
    EXPECT_EQ(c.request("01.copy " + name + " in.txt"), "01 276 CopyFile() failed: " + kInvalidName);
    // There is no in.txt to move, yet the answer is about the name: the target is judged before a
    // missing source is reported.
    EXPECT_EQ(c.request("01.move in.txt " + name), "01 277 MoveFile() failed: " + kInvalidName);
    EXPECT_EQ(c.request("01.delete " + name), "01 274 DeleteFile() failed: " + kInvalidName);
    EXPECT_EQ(c.request("01.createdir " + name), "01 272 CreateDirectory() failed: " + kInvalidName);
  }
  // A link that leads out is refused where it is followed.
  EXPECT_EQ(c.request("02.open f link"), "02 " + syntax);
  EXPECT_EQ(c.request("02.open f link readwrite"), "02 " + syntax);
  EXPECT_EQ(c.request("02.fileexists link"), "02 275 File does not exist");
  EXPECT_EQ(c.request("02.copy link in.txt"), "02 276 CopyFile() failed: " + kInvalidName);
  EXPECT_EQ(pwtest::readFile(agent->dir().path() / "x"), "outside");
  // None of the refused copies may leave a target behind, not even an empty one.
  EXPECT_FALSE(fs::exists(home / "in.txt"));
  Stop();
}

TEST_F(PwFile, AFileOutlivesItsConnectionUntilItsRequestsEnd) {
  // The delay keeps the request below unfinished long enough for the client to leave first;
  // without it the write could be over before the disconnect.
  Start("", {{"PW_AGENT_TEST_DELAY_MS", "300"}});
  LineClient a;
  Connect(a);
  EXPECT_EQ(a.request("01.open f log.txt readwrite exclusive"), "01 000 ReadWrite/Exclusive");
  // The request waits in the worker while the client leaves; it still writes to the open file.
  a.sendLine("02.f.writeln late");
  a.close();
  // No reply can be read any more, so the file itself is polled for the line.
  EXPECT_TRUE(pwtest::waitUntil([&] { return Read("log.txt") == "late\r\n"; }));
  // Then the file closes with the connection.
  LineClient b;
  Connect(b);
  // The first open was exclusive, so this one succeeds only when that handle is gone. Polling
  // stops at the first success, since a further open of the same alias would answer 260.
  ASSERT_TRUE(
      pwtest::waitUntil([&] { return b.request("03.open f log.txt exclusive") == "03 000 ReadOnly/Exclusive"; }));
  Stop();
}

TEST_F(PwFile, HomeFolderSettingsThatCannotWork) {
  // The first two values lack a drive letter and share one message. The third has a drive but
  // names a folder that does not exist, which gives the other.
  const struct {
    std::string HomeDir, Message;
  } cases[] = {
      {"\\srv\\home", "Configuration home folder needs drive designator"},
      {"relative", "Configuration home folder needs drive designator"},
      {"Z:\\no\\such\\folder\\here", "Configuration home folder is not valid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.HomeDir);
    AgentProcess::Options o;
    o.settings = "[General]\nHomeDir=" + c.HomeDir + "\n";
    // Each case runs a process of its own instead of the fixture's agent, because this one is
    // meant not to come up.
    AgentProcess failing("PwFile", o);
    EXPECT_FALSE(failing.start(5s));
    // The process ends by itself with exit code 0 even though the start failed, so the exit code
    // does not tell the failure; the message in the output does.
    EXPECT_EQ(failing.process().wait(30s), 0);
    EXPECT_NE(failing.output().find(c.Message), std::string::npos) << failing.output();
  }
}

}  // namespace

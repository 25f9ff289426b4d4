/*
 * Checks the tag reader and the escaping functions against fixed texts whose results are written
 * out. The table tests give each row a parser of its own over a text in memory, read one tag
 * through ReadTag and compare its parts or the error. Messages are compared as whole strings
 * almost throughout, so their wording and line numbers are part of what is checked. Another test
 * keeps one parser over several tags to follow the line count, and the last turns texts into their
 * escaped form and back.
 */
#include <gtest/gtest.h>

#include "quvutil/QuvXml.h"
#include "xml_tag.h"

namespace {

CQuvError ReadTag(CQuvXmlParser& p, Tag& t) { return p.GetNextTag(t.kind, t.name, t.names, t.values); }

}  // namespace

TEST(QuvXmlParser, TagKinds) {
  struct Case {
    std::string text;
    DWORD kind;
    CString name;
    CQuvStringList names, values;
  };
  // Expected values are the decoded ones. "&amp;lt;" comes out as "&lt;" because decoding makes
  // one pass, and marks inside quotes, as in "v=<1>", are plain text.
  const Case cases[] = {
      {"<a b=\"x y\">", QUV_TAG_START, "a", {"b"}, {"x y"}},
      {"junk <a/>", QUV_TAG_EMPTY_ELEMENT, "a", {}, {}},
      {"<a b=\"1\" />", QUV_TAG_EMPTY_ELEMENT, "a", {"b"}, {"1"}},
      {"</a>", QUV_TAG_END, "a", {}, {}},
      {"</ a junk>", QUV_TAG_END, "a", {}, {}},
      {"</>", QUV_TAG_END, "", {}, {}},
      {"<>", QUV_TAG_EMPTY, "", {}, {}},
      {"<\r\n Prop\tName\n=\r\n\"v=<1>\" Value\"  two\n lines \">",
       QUV_TAG_START,
       "Prop",
       {"Name", "Value"},
       {"v=<1>", "  two\n lines "}},
      {"<a b\"1\">", QUV_TAG_START, "a", {"b"}, {"1"}},  // the equals sign is optional
      {"<a&amp;b c&lt;=\"&amp;lt;\">", QUV_TAG_START, "a&b", {"c<"}, {"&lt;"}},
      {"<a b=\"&AMP;&Quot;\">", QUV_TAG_START, "a", {"b"}, {"&\""}},
      {"<a b=\"x & y\">", QUV_TAG_START, "a", {"b"}, {"x & y"}},
  };
  for (const Case& c : cases) {
    CQuvXmlParser p;
    // The parser gets a pointer and a length; the row owns the text and outlives the parser.
    ASSERT_FALSE(p.Create(c.text.data(), static_cast<DWORD>(c.text.size()), 1).IsError());
    Tag t;
    CQuvError e = ReadTag(p, t);
    EXPECT_FALSE(e.IsError()) << c.text << ": " << CString(e);
    EXPECT_EQ(t.kind, c.kind) << c.text;
    EXPECT_EQ(t.name, c.name) << c.text;
    EXPECT_TRUE(t.names == c.names) << c.text;
    EXPECT_TRUE(t.values == c.values) << c.text;
  }
}

TEST(QuvXmlParser, Failures) {
  struct Case {
    std::string text;
    CString message;
  };
  const Case cases[] = {
      {"<a b>", "Unexpected end of tag at line 1."},
      {"\n<a b c>", "Unexpected token \"c\" at line 2."},
      {"<a b=\"x", "Unexpected end of data at line 1."},
      {"no tags\n", "Unexpected end of data at line 2."},
      {"<a\nb=\"&bogus;\">", "Failed to parse &bogus; at line 2. The error was: Unrecognized XML string &bogus;."},
  };
  for (const Case& c : cases) {
    CQuvXmlParser p;
    ASSERT_FALSE(p.Create(c.text.data(), static_cast<DWORD>(c.text.size()), 1).IsError());
    Tag t;
    CQuvError e = ReadTag(p, t);
    EXPECT_EQ(e.GetErrorCode(), QUV_FAILURE) << c.text;
    EXPECT_EQ(CString(e), c.message) << c.text;
  }
  CQuvXmlParser none;
  Tag t;
  EXPECT_EQ(CString(ReadTag(none, t)), "Invalid internal state.");
  EXPECT_EQ(none.GetCurrentLine(), 0u);
  // A null text is refused even with length 0. The code is QUV_OUT_OF_MEMORY, while the message
  // names the null parameter.
  CQuvError e = none.Create(nullptr, 0, 1);
  EXPECT_EQ(e.GetErrorCode(), QUV_OUT_OF_MEMORY);
  EXPECT_EQ(CString(e),
            "Failed to create tokenizer. The error was: One of the input parameters was unexpectedly NULL.");
  // A file in a missing folder is a system failure; a missing file in a folder is "not found".
  e = none.Create("Z:\\no\\such\\file.zvw", 0);
  EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
  // Finding the text at position 0 makes this a prefix test; the system's own wording after it is
  // left open.
  EXPECT_EQ(
      CString(e).rfind(
          "Failed to create tokenizer. The error was: Failed to open: Z:\\no\\such\\file.zvw. The error was: ", 0),
      0u);
  // The folder has to exist for this case; otherwise the result would be the system error above.
  e = none.Create("Z:\\tmp\\quv-no-such-file.zvw", 0);
  EXPECT_EQ(e.GetErrorCode(), QUV_NOT_FOUND);
  EXPECT_EQ(CString(e), "Failed to create tokenizer. The error was: Failed to open: Z:\\tmp\\quv-no-such-file.zvw.");
}

TEST(QuvXmlParser, SequenceOfTagsCountsLines) {
  std::string text = "<Root>\r\n  <Item Name=\"a\"/>\r\n</Root>\r\n";
  CQuvXmlParser p;
  ASSERT_FALSE(p.Create(text.data(), static_cast<DWORD>(text.size()), 1).IsError());
  Tag t;
  ASSERT_FALSE(ReadTag(p, t).IsError());
  EXPECT_EQ(t.name, "Root");
  ASSERT_FALSE(ReadTag(p, t).IsError());
  EXPECT_EQ(t.kind, QUV_TAG_EMPTY_ELEMENT);
  EXPECT_EQ(p.GetCurrentLine(), 2u);
  ASSERT_FALSE(ReadTag(p, t).IsError());
  EXPECT_EQ(t.kind, QUV_TAG_END);
  EXPECT_EQ(p.GetCurrentLine(), 3u);
  // The last read passes the line break after "</Root>", which brings the count from 3 to 4 before
  // the data ends.
  EXPECT_EQ(CString(ReadTag(p, t)), "Unexpected end of data at line 4.");
}

TEST(QuvXmlEscaping, FiveEscapesAndBlanks) {
  struct Case {
    CString plain, escaped;
  };
  // In a run of blanks the first stays and the others become "&nbsp;", so three blanks give "
  // &nbsp;&nbsp;". Decoding turns "&nbsp;" into an ordinary blank, which makes the way back exact.
  const Case cases[] = {
      {"a&b", "a&amp;b"}, {"<x>", "&lt;x&gt;"},  {"\"q'", "&quot;q&apos;"}, {"   ", " &nbsp;&nbsp;"},
      {" lead", " lead"}, {"a  b", "a &nbsp;b"}, {"plain", "plain"},        {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QuvXmlStringFromString(c.plain), c.escaped) << c.plain;
    CString back;
    EXPECT_FALSE(QuvStringFromXmlString(c.escaped, back).IsError());
    EXPECT_EQ(back, c.plain) << c.escaped;
  }
  EXPECT_EQ(QuvXmlStringFromCharacter(' ', ' '), "&nbsp;");
  EXPECT_EQ(QuvXmlStringFromCharacter(' ', 'x'), " ");

  CString out;
  EXPECT_FALSE(QuvStringFromXmlString("&amp;lt;", out).IsError());
  EXPECT_EQ(out, "&lt;");  // one level only
  EXPECT_FALSE(QuvStringFromXmlString("a & b", out).IsError());
  EXPECT_EQ(out, "a & b");
  CQuvError e = QuvStringFromXmlString("x&amp;y&what;z", out);
  EXPECT_EQ(CString(e), "Unrecognized XML string &what;.");
  EXPECT_EQ(out, "x&y&what;z");  // decoded up to the failure
  char c = 'x';
  // Without its semicolon this is not an entity for the single-character function, and the output
  // is set to a blank despite the error.
  EXPECT_TRUE(QuvCharacterFromXmlString("&lt", c).IsError());
  EXPECT_EQ(c, ' ');
  EXPECT_FALSE(QuvCharacterFromXmlString("&NBSP;", c).IsError());
  EXPECT_EQ(c, ' ');
}

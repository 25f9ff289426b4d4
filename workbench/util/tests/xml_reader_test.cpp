// The tag reader against a token-by-token reading of the same texts: every kind, text, error,
// message and line must come out alike, through both of the reader's forms.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "plat/fs/path.h"
#include "pwtest/support.h"
#include "quvutil/QuvConvert.h"
#include "quvutil/QuvMessages.h"
#include "quvutil/QuvTokenizer.h"
#include "quvutil/QuvXml.h"
#include "xml_tag.h"

namespace {

// The blanks and marks listed here come back from the tokenizer as tokens of their own, which lets
// the states below compare against strings of one character. An ampersand is not listed, so a name
// like a&amp;b arrives whole.
const CString kDelimiters = " \t\n\r</=\">";

// Entities replaced one after the other in the text itself, one character for each.
CQuvError ReferenceDecode(const CString& text, CString& out) {
  // Decoding happens in the copy, so on an error the caller keeps what was decoded so far:
  // "a&amp;b&x;c" leaves "a&b&x;c".
  out = text;
  for (size_t pos = 0;;) {
    size_t amp = out.find('&', pos);
    if (amp == CString::npos) return CQuvError();
    size_t semi = out.find(';', amp);
    // An ampersand with no semicolon after it is plain text: "x & y" passes unchanged and without
    // error.
    if (semi == CString::npos) return CQuvError();
    char c;
    // The piece handed over includes both the ampersand and the semicolon: in "x&lt;y" amp is 1
    // and semi is 4, giving the four characters "&lt;".
    CQuvError e = QuvCharacterFromXmlString(out.substr(amp, semi - amp + 1), c);
    if (e.IsError()) return e;
    out.replace(amp, semi - amp + 1, 1, c);
    // The search goes on behind the new character, so a decoded ampersand does not start another
    // entity: "&amp;lt;" becomes "&lt;" and stays that way.
    pos = amp + 1;
  }
}

bool IsSpace(const CString& t) { return t == " " || t == "\t" || t == "\r" || t == "\n"; }

// The tag grammar read one token at a time from a tokenizer of the reader's delimiters.
CQuvError ReferenceTag(CQuvTokenizer& t, Tag& tag) {
  tag = Tag();
  // Evaluated when a message is built, so the number is the line the tokenizer has reached by
  // then, not the line where the tag began.
  auto line = [&] { return QuvStringFromUINT(t.GetCurrentLine()); };
  auto unescape = [&](const CString& text, CString& out) {
    CQuvError e = ReferenceDecode(text, out);
    // The message quotes the text as it stood before decoding, while the output keeps the
    // half-decoded one.
    if (e.IsError())
      return QuvChainError(e, QuvLoadUtilString(608) + " " + text + " " + QuvLoadUtilString(605) + " " + line());
    return CQuvError();
  };
  CString raw;
  // States: 0 looks for "<", 1 expects the name, 2 an attribute name or the tag's end, 3 the
  // opening quote, 4 collects a value, 5 skips to ">".
  int state = 0;
  for (;;) {
    CString token;
    // Running out of tokens is an error in whichever state it happens, and the tag keeps what it
    // has gathered: for <a b="x that is the name a and the attribute name b, with no value.
    if (t.GetNextToken(token).IsError())
      return CQuvError(QUV_FAILURE, (QuvLoadUtilString(601) + " " + line() + ".").c_str());
    switch (state) {
      case 0:
        if (token == "<") state = 1;
        break;
      case 1:
        if (IsSpace(token)) break;
        if (token == "/") {
          // The state stays 1, because a name may still follow, with or without blanks before it.
          tag.kind = QUV_TAG_END;
          break;
        }
        // "<>" ends here with the kind the fresh Tag started with, and "</>" as an end tag with an
        // empty name.
        if (token == ">") return CQuvError();
        // The kind is set before the name is decoded, so a tag whose name fails to decode still
        // reports it. Other delimiters count as names here: "<<>" is a start tag named "<".
        if (tag.kind != QUV_TAG_END) tag.kind = QUV_TAG_START;
        if (CQuvError e = unescape(token, tag.name); e.IsError()) return e;
        // An end tag has no attributes, so state 5 drops whatever stands between its name and ">".
        state = tag.kind == QUV_TAG_START ? 2 : 5;
        break;
      case 2:
        if (IsSpace(token)) break;
        if (token == "/") {
          // The slash settles the kind at once; in "<a / b>" the b is skipped and does not become
          // an attribute.
          tag.kind = QUV_TAG_EMPTY_ELEMENT;
          state = 5;
          break;
        }
        if (token == ">") return CQuvError();
        {
          CString attribute;
          // Decoded into a local first: unlike the tag's name, an attribute name that fails to
          // decode is not stored.
          if (CQuvError e = unescape(token, attribute); e.IsError()) return e;
          tag.names.push_back(attribute);
        }
        state = 3;
        break;
      case 3:
        // The equals sign is skipped like a blank, so b"1", b="1" and b=="1" read the same.
        if (IsSpace(token) || token == "=") break;
        if (token == "\"") {
          state = 4;
          break;
        }
        // The name is already stored at this point, so after either error names holds one entry
        // more than values.
        if (token == ">") return CQuvError(QUV_FAILURE, (QuvLoadUtilString(603) + " " + line() + ".").c_str());
        return CQuvError(QUV_FAILURE, (QuvLoadUtilString(604) + " \"" + token + "\" " + QuvLoadUtilString(605) +
                                       " " + line() + ".")
                                          .c_str());
      case 4:
        if (token == "\"") {
          CString value;
          // Decoding waits for the closing quote: blanks and marks split a value into several
          // tokens, and an entity has to be looked for in the joined text. It also means that
          // "&quot;" cannot end the value.
          if (CQuvError e = unescape(raw, value); e.IsError()) return e;
          tag.values.push_back(value);
          raw.clear();
          state = 2;
        } else {
          raw += token;
        }
        break;
      case 5:
        if (token == ">") return CQuvError();
        break;
    }
  }
}

// Texts made of the pieces that matter to the grammar, entities good and bad included.
CString RandomText(std::mt19937& random) {
  // Pieces are joined without separators, so neighbours can form new cases: "&gt" followed by ";"
  // becomes a good entity.
  static const char* const kPieces[] = {
      "<",     ">",    "/",     "=",     "\"",     " ",      "\t",  "\r",  "\n",         "\r\n  ", "&amp;",
      "&LT;",  "&gt",  "&bogus;", "&",   ";",      "a",      "Name", "Value", "String",  "x y",    "\xE9",
      "<Int32 Name = \"n\" Value = \"5\"/>", "</>", "&nbsp;", "12", "&&amp;;", "\"/>"};
  CString text;
  for (int n = static_cast<int>(random() % 40); n > 0; --n) {
    // A zero byte is added as a single character, since a piece appended as a C string would end
    // before it.
    if (random() % 50 == 0)
      text += '\0';
    else
      text += kPieces[random() % (sizeof kPieces / sizeof kPieces[0])];
  }
  return text;
}

Tag FromView(const CQuvXmlTag& view) {
  Tag tag;
  tag.kind = view.kind;
  // The views are copied into strings, so the result does not depend on what the next read does to
  // the view.
  tag.name = CString(view.name);
  for (std::string_view n : view.attributeNames) tag.names.emplace_back(n);
  for (std::string_view v : view.attributeValues) tag.values.emplace_back(v);
  return tag;
}

// Reads the whole text through the reader and the reference side by side; the reader's two
// forms take turns at random.
void ExpectAlike(CQuvXmlParser& parser, CQuvTokenizer& reference, std::mt19937& random, const std::string& label) {
  // One view serves all steps, so anything left over from an earlier tag shows up as a difference.
  CQuvXmlTag view;
  for (int step = 0; step < 200; ++step) {
    Tag expected;
    CQuvError want = ReferenceTag(reference, expected);
    Tag got;
    CQuvError have;
    if (random() % 2) {
      have = parser.GetNextTag(got.kind, got.name, got.names, got.values);
    } else {
      have = parser.ReadNextTag(view);
      got = FromView(view);
    }
    ASSERT_EQ(have.GetErrorCode(), want.GetErrorCode()) << label << " step " << step;
    ASSERT_EQ(CString(have), CString(want)) << label << " step " << step;
    ASSERT_EQ(got.kind, expected.kind) << label << " step " << step;
    ASSERT_EQ(got.name, expected.name) << label << " step " << step;
    ASSERT_TRUE(got.names == expected.names) << label << " step " << step;
    ASSERT_TRUE(got.values == expected.values) << label << " step " << step;
    ASSERT_EQ(parser.GetCurrentLine(), reference.GetCurrentLine()) << label << " step " << step;
    // An error alone does not end the comparison. Both sides read on from where they stopped,
    // which also checks how they pick up after a bad tag.
    if (want.IsError() && reference.GetPercentComplete() == 100) return;  // at the end for good
  }
}

std::string Printable(const CString& text) {
  std::string out;
  // Taken as unsigned so that a byte like E9 prints as two hex digits; as a negative char it would
  // be widened with its sign.
  for (unsigned char c : text) {
    if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace

TEST(QuvXmlReader, AgreesWithTokenByTokenReading) {
  // The fixed seed gives the same texts in each run, so a reported failure can be repeated.
  std::mt19937 random(20240611);
  for (int round = 0; round < 3000; ++round) {
    const CString text = RandomText(random);
    // The bytes after the text belong to somebody else: the reader must stop at its length.
    const CString buffer = text + "\" b=\"x\">";
    const DWORD firstLine = random() % 3;
    CQuvXmlParser parser;
    ASSERT_FALSE(parser.Create(buffer.data(), static_cast<DWORD>(text.size()), firstLine).IsError());
    CQuvTokenizer reference;
    ASSERT_FALSE(reference.Create(buffer.data(), static_cast<UINT>(text.size()), kDelimiters, firstLine).IsError());
    ExpectAlike(parser, reference, random, Printable(text));
    // A failed ASSERT leaves just the helper it stands in, so the loop has to ask before it goes
    // on.
    if (HasFatalFailure()) return;
  }
}

TEST(QuvXmlReader, FilesReadAlike) {
  pwtest::TempDir dir("quvxmlreader");
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    CString text = RandomText(random) + "<a b=\"1\"/>";
    {
      // Binary mode keeps "\r\n" and lone "\n" as they are, and the inner block closes the file
      // before the parser opens it.
      std::ofstream out(dir / "t.zvw", std::ios::binary);
      out << text;
    }
    const CString path = plat::fs::toWindows((dir / "t.zvw").string());
    CQuvXmlParser parser;
    ASSERT_FALSE(parser.Create(path, 0).IsError());
    CQuvTokenizer reference;
    // The reference counts from 1, so the reader must do the same for a file, although its second
    // argument was 0.
    ASSERT_FALSE(reference.Create(text.data(), static_cast<UINT>(text.size()), kDelimiters, 1).IsError());
    ExpectAlike(parser, reference, random, Printable(text));
    if (HasFatalFailure()) return;
  }
}

TEST(QuvXmlReader, ViewsAndDecodedTexts) {
  const std::string text = "<Item Name=\"plain\" Value=\"a &amp; b\" Other=\"&lt;&gt;\">\r\n<Next/>";
  CQuvXmlParser parser;
  ASSERT_FALSE(parser.Create(text.data(), static_cast<DWORD>(text.size()), 1).IsError());
  CQuvXmlTag tag;
  ASSERT_FALSE(parser.ReadNextTag(tag).IsError());
  EXPECT_EQ(tag.kind, QUV_TAG_START);
  EXPECT_EQ(tag.name, "Item");
  ASSERT_EQ(tag.attributeValues.size(), 3u);
  // A text without entities is the reader's text itself; decoded ones live in the tag.
  EXPECT_EQ(tag.attributeValues[0].data(), text.data() + text.find("plain"));
  EXPECT_EQ(tag.attributeValues[1], "a & b");
  EXPECT_EQ(tag.attributeValues[2], "<>");
  // The same tag is used again: the three attributes of the first read must be gone afterwards.
  // The "\r\n" in between counts as one line.
  ASSERT_FALSE(parser.ReadNextTag(tag).IsError());
  EXPECT_EQ(tag.kind, QUV_TAG_EMPTY_ELEMENT);
  EXPECT_EQ(tag.name, "Next");
  EXPECT_TRUE(tag.attributeNames.empty());
  EXPECT_EQ(parser.GetCurrentLine(), 2u);

  // A failed decoding leaves the name decoded up to the bad entity, as GetNextTag does.
  const std::string bad = "<a&amp;b&x;c>";
  ASSERT_FALSE(parser.Create(bad.data(), static_cast<DWORD>(bad.size()), 1).IsError());
  CQuvError e = parser.ReadNextTag(tag);
  EXPECT_EQ(CString(e), "Failed to parse a&amp;b&x;c at line 1. The error was: Unrecognized XML string &x;.");
  EXPECT_EQ(tag.name, "a&b&x;c");
  EXPECT_EQ(tag.kind, QUV_TAG_START);

  CQuvXmlParser none;
  EXPECT_EQ(CString(none.ReadNextTag(tag)), "Invalid internal state.");
}

namespace {
// A reader of its own that hands out one made-up tag.
class OneTagReader : public CQuvXmlParser {
 public:
  CQuvError GetNextTag(DWORD& kind, CString& name, CQuvStringList& names, CQuvStringList& values) override {
    kind = QUV_TAG_EMPTY_ELEMENT;
    name = "Made";
    names = {"Up"};
    values = {"tag"};
    return CQuvError();
  }
};
}  // namespace

TEST(QuvXmlReader, ReaderClassesOfTheirOwnAreReadThroughTheirOverride) {
  // No Create is called, so the made-up tag can only come from the override.
  OneTagReader reader;
  CQuvXmlTag tag;
  ASSERT_FALSE(reader.ReadNextTag(tag).IsError());
  EXPECT_EQ(tag.kind, QUV_TAG_EMPTY_ELEMENT);
  EXPECT_EQ(tag.name, "Made");
  ASSERT_EQ(tag.attributeNames.size(), 1u);
  EXPECT_EQ(tag.attributeNames[0], "Up");
  EXPECT_EQ(tag.attributeValues[0], "tag");
}

TEST(QuvXmlEscaping, AgreesWithCharacterByCharacter) {
  std::mt19937 random(99);
  // The zero byte is added by count because a literal would end at it.
  const CString alphabet = "a &;<>\"'\t" + CString(1, '\0') + "\xE9";
  static const char* const kEntities[] = {"&amp;", "&Gt;", "&lt;", "&QUOT;", "&apos;", "&nbsp;", "&nb;", "&;"};
  for (int round = 0; round < 2000; ++round) {
    CString text;
    for (int n = static_cast<int>(random() % 16); n > 0; --n) {
      if (random() % 4 == 0)
        text += kEntities[random() % 8];
      else
        text += alphabet[random() % alphabet.size()];
    }
    CString escaped;
    // A blank is escaped when it follows a blank, so the start value must be something else, or a
    // leading blank would become "&nbsp;".
    char previous = 'A';
    for (char c : text) {
      escaped += QuvXmlStringFromCharacter(c, previous);
      previous = c;
    }
    EXPECT_EQ(QuvXmlStringFromString(text), escaped) << Printable(text);

    // The old content must be replaced, not added to, even when decoding fails.
    CString want, have = "stale";
    CQuvError expected = ReferenceDecode(text, want);
    CQuvError got = QuvStringFromXmlString(text, have);
    EXPECT_EQ(got.GetErrorCode(), expected.GetErrorCode()) << Printable(text);
    EXPECT_EQ(CString(got), CString(expected)) << Printable(text);
    EXPECT_EQ(have, want) << Printable(text);
  }
  // The text and the result may be one string.
  CString same = "x&lt;y&amp;";
  EXPECT_FALSE(QuvStringFromXmlString(same, same).IsError());
  EXPECT_EQ(same, "x<y&");
}

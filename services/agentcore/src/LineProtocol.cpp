#include "pw/LineProtocol.h"

#include <algorithm>

#include "plat/text.h"
#include "pw/Strings.h"

namespace pw {

namespace {

// The parse works on spans of the text it was given, so that the debug view can cut the very line
// that was received at the end of a word. Split is SplitFirst on a span: trim, head before the
// first delimiter (trimmed), rest after it (trimmed); without a delimiter the head takes it all.
struct Span {
  std::size_t Begin = 0;
  std::size_t End = 0;
  bool Empty() const { return Begin >= End; }
};

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

Span TrimSpan(std::string_view S, Span X) {
  while (X.Begin < X.End && IsBlank(S[X.Begin])) ++X.Begin;
  while (X.End > X.Begin && IsBlank(S[X.End - 1])) --X.End;
  return X;
}

Span Split(std::string_view S, Span& Rest, char Delim) {
  Rest = TrimSpan(S, Rest);
  std::size_t p = S.substr(Rest.Begin, Rest.End - Rest.Begin).find(Delim);
  if (p == std::string_view::npos) {
    Span head = Rest;
    Rest = Span{Rest.End, Rest.End};
    return head;
  }
  std::size_t at = Rest.Begin + p;
  Span head = TrimSpan(S, Span{Rest.Begin, at});
  Rest = TrimSpan(S, Span{at + 1, Rest.End});
  return head;
}

std::string Text(std::string_view S, Span X) { return std::string(S.substr(X.Begin, X.End - X.Begin)); }

struct TSpanCommand {
  Span Command;
  Span Arguments;
  Span Leftover;  // appended to word 5 when all words are filled
  int WordCount = 1;
  std::array<Span, TParsedCommand::kMaxWord + 1> Words{};
};

TSpanCommand ParseSpans(std::string_view S, Span Command) {
  TSpanCommand out;
  out.Command = TrimSpan(S, Command);
  Span rest = out.Command;
  Span firstToken = Split(S, rest, ' ');
  out.Arguments = rest;
  for (int i = 2; i <= TParsedCommand::kMaxWord; ++i) {
    Span w = Split(S, firstToken, '.');
    if (w.Empty()) break;
    out.Words[i] = w;
    out.WordCount = i;
  }
  Span args = out.Arguments;
  for (int i = out.WordCount + 1; i <= TParsedCommand::kMaxWord; ++i) {
    Span w = Split(S, args, ' ');
    if (w.Empty()) break;
    out.Words[i] = w;
    out.WordCount = i;
  }
  if (out.WordCount == TParsedCommand::kMaxWord) out.Leftover = TrimSpan(S, args);
  return out;
}

// Appends S with every CR LF written as "[13][10]". A text without CR LF, as nearly every reply
// is, goes on unchanged in one copy.
void AppendEscapingLineEnds(std::string& Out, std::string_view S) {
  if (S.find("\r\n") == std::string_view::npos) {
    Out.append(S);
  } else {
    Out.append(ReplacesStr("\r\n", S, "[13][10]"));
  }
}

}  // namespace

std::string LowerCaseWord(std::string_view Word) { return plat::lowerAscii(Word); }

std::string SyntaxErrorReply(std::string_view Detail) {
  return std::string(kReplyCommandSyntaxError) + " - " + std::string(Detail);
}

std::string ScriptFileReply(std::string_view FileName) {
  return "056 Couldn't open a script file named '" + std::string(FileName) + "'";
}

std::string ScriptErrorReply(std::string_view Text) { return "057 " + std::string(Text); }

std::string SplitTransactionId(std::string_view Line, std::string_view& CommandText) {
  Span rest{0, Line.size()};
  Span id = Split(Line, rest, '.');
  CommandText = Line.substr(rest.Begin, rest.End - rest.Begin);
  return Text(Line, id);
}

std::string SplitTransactionId(std::string_view Line, std::string& CommandText) {
  std::string_view rest;
  std::string id = SplitTransactionId(Line, rest);
  CommandText = std::string(rest);
  return id;
}

namespace {

void Fill(std::string_view S, const TSpanCommand& Spans, TParsedCommand& Command) {
  auto assign = [&](std::string& To, Span X) { To.assign(S.substr(X.Begin, X.End - X.Begin)); };
  assign(Command.CommandText, Spans.Command);
  assign(Command.Arguments, Spans.Arguments);
  Command.WordCount = Spans.WordCount;
  for (int i = 1; i <= TParsedCommand::kMaxWord; ++i) {
    if (i >= 2 && i <= Spans.WordCount) {
      assign(Command.Words[i], Spans.Words[i]);
    } else {
      Command.Words[i].clear();
    }
  }
  if (!Spans.Leftover.Empty()) {
    Command.Words[TParsedCommand::kMaxWord] += ' ';
    Command.Words[TParsedCommand::kMaxWord] += S.substr(Spans.Leftover.Begin, Spans.Leftover.End - Spans.Leftover.Begin);
  }
}

bool Within(std::string_view Inner, const std::string& Outer) {
  return !Inner.empty() && Inner.data() >= Outer.data() && Inner.data() < Outer.data() + Outer.size();
}

}  // namespace

void ParseCommand(std::string_view CommandText, TParsedCommand& Command) {
  TSpanCommand spans = ParseSpans(CommandText, Span{0, CommandText.size()});
  bool own = Within(CommandText, Command.CommandText) || Within(CommandText, Command.Arguments);
  for (const std::string& w : Command.Words) own = own || Within(CommandText, w);
  if (!own) {
    // Into the command's own strings, which keep their room from one request to the next.
    Fill(CommandText, spans, Command);
    return;
  }
  // CommandText is part of Command itself: everything is built aside first.
  TParsedCommand out;
  Fill(CommandText, spans, out);
  Command = std::move(out);
}

// The code is looked for right behind the transaction ID and its blank, so that a cut success
// reply is marked whatever the length of its transaction ID, and nothing else of the line changes.
namespace {

// The cut of an assembled line whose code stands at CodeAt.
void CutToResultSize(std::string& Line, std::size_t CodeAt, int MaxResultSize) {
  if (static_cast<long long>(Line.size()) + 4 <= MaxResultSize) return;
  if (Line.compare(CodeAt, 3, kReplyOk) == 0) Line.replace(CodeAt, 3, "110");
  Line.resize(static_cast<std::size_t>(std::max(MaxResultSize - 4, 0)));
}

}  // namespace

std::string AssembleReply(std::string_view TransactionId, std::string_view Reply, int MaxResultSize) {
  std::string line;
  line.reserve(TransactionId.size() + 1 + Reply.size());
  AppendEscapingLineEnds(line, TransactionId);
  std::size_t codeAt = line.size() + 1;
  line += ' ';
  AppendEscapingLineEnds(line, Reply);
  CutToResultSize(line, codeAt, MaxResultSize);
  return line;
}

std::string AssembleReply(std::string_view TransactionId, std::string&& Reply, int MaxResultSize) {
  if (TransactionId.find("\r\n") != std::string_view::npos || Reply.find("\r\n") != std::string::npos)
    return AssembleReply(TransactionId, std::string_view(Reply), MaxResultSize);
  // The transaction ID goes in front of the reply where it lies: a long reply is not copied.
  std::string line = std::move(Reply);
  line.insert(0, TransactionId.size() + 1, ' ');
  line.replace(0, TransactionId.size(), TransactionId);
  CutToResultSize(line, TransactionId.size() + 1, MaxResultSize);
  return line;
}

// A line whose previous one ended with a lone CR begins with that line's LF; the transaction ID
// starts after it.
std::string ShuttingDownReply(std::string_view Line, int MaxResultSize) {
  std::size_t i = 0;
  while (i < Line.size() && IsBlank(Line[i])) ++i;
  return AssembleReply(LeftStr(Line.substr(i), 2), std::string_view(kReplyShuttingDown), MaxResultSize);
}

std::string TooLongReply(std::string_view Start, int MaxResultSize) {
  const std::string_view reply(kReplyCommandTooLong);
  std::string id = "00";
  if (Start.find('.') != std::string_view::npos) {
    std::string_view rest;
    std::string given = SplitTransactionId(Start, rest);
    // An ID that would push the code out of a reply line is not echoed.
    if (given.size() + 1 + 3 + 4 <= static_cast<std::size_t>(std::max(MaxResultSize, 0)))
      id = std::move(given);
  }
  return AssembleReply(id, reply, MaxResultSize);
}

std::string DebugRequestText(std::string_view Line) {
  Span rest{0, Line.size()};
  Split(Line, rest, '.');
  TSpanCommand spans = ParseSpans(Line, rest);
  if (spans.WordCount < 2) return std::string(Line);
  std::string word = LowerCaseWord(Text(Line, spans.Words[2]));
  if (word != "opendatabase" && word != "od") return std::string(Line);
  Span last = spans.WordCount >= 3 ? spans.Words[3] : spans.Words[2];
  return std::string(Line.substr(0, last.End));
}

}  // namespace pw

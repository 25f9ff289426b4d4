// Statements per second of the VBScript engine on a loop of string building, arithmetic and
// procedure calls, next to the same algorithm in C++ measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/vbscript.h"

using namespace plat;

namespace {

// Both versions use this count: the script reads it through Iterations.Value and native() loops to
// it directly, so a change here keeps them comparable.
constexpr int kIterations = 1000000;
constexpr int kRounds = 3;

const char* const kScript = R"(
Function Mix(a, b)
  Mix = (a * 31 + b) Mod 1000003
End Function

Sub Append(s, n)
  s = s & Chr(65 + n Mod 26)
End Sub

Dim i, h, s, total
h = 7: s = "": total = 0
For i = 1 To Iterations.Value
  h = Mix(h, i)
  total = (total + h \ 7) Mod 1000000007
  If i Mod 10 = 0 Then
    Append s, h
    If Len(s) >= 1000 Then s = ""
  End If
Next
Result.Put h, total, Len(s)
)";

struct Outcome {
  long long h = 0, total = 0, length = 0;
  bool operator==(const Outcome&) const = default;
};

// Iterations.Value and Result.Put: how the script gets its size and hands back what it computed.
class Host : public ScriptObject {
 public:
  explicit Host(Outcome* out) : out_(out) {}
  std::optional<std::int32_t> memberId(std::string_view name) const override {
    if (name == "Value") return 1;
    if (name == "Put") return 2;
    return std::nullopt;
  }
  // Any id other than 1 is taken as Put, which reads three arguments in the order h, total, length
  // without checking their number.
  ScriptVariant invoke(std::int32_t id, InvokeKind, std::span<ScriptArg> args) override {
    if (id == 1) return ScriptVariant::fromLong(kIterations);
    out_->h = args[0].value->toLong();
    out_->total = args[1].value->toLong();
    out_->length = args[2].value->toLong();
    return {};
  }

 private:
  // Not owned; it must stay valid for as long as the script can call Put.
  Outcome* out_;
};

class Site : public ScriptSite {
 public:
  explicit Site(Outcome* out) : host_(std::make_shared<Host>(out)) {}
  // The name is ignored: Iterations and Result are the same object, and memberId tells their
  // members apart.
  std::shared_ptr<ScriptObject> getItemObject(std::string_view) override { return host_; }
  // Ends the process, so a failed script never yields a timing.
  void onScriptError(const ScriptErrorInfo& e) override {
    std::fprintf(stderr, "script error: %s: %s (line %d)\n", e.source.c_str(), e.description.c_str(), e.line + 1);
    std::exit(1);
  }

 private:
  std::shared_ptr<Host> host_;
};

// The same algorithm, step for step.
long long mix(long long a, long long b) { return (a * 31 + b) % 1000003; }
// The remainder stays within 0 to 25 because h is never negative; n = 27 appends character 66,
// "B".
void append(std::string& s, long long n) { s += static_cast<char>(65 + n % 26); }

Outcome native() {
  long long h = 7, total = 0;
  std::string s;
  for (int i = 1; i <= kIterations; ++i) {
    h = mix(h, i);
    total = (total + h / 7) % 1000000007;
    if (i % 10 == 0) {
      append(s, h);
      if (s.size() >= 1000) s.clear();
    }
  }
  return {h, total, static_cast<long long>(s.size())};
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  using Clock = std::chrono::steady_clock;
  double bestScript = 1e30, bestNative = 1e30;
  std::uint64_t statements = 0;
  Outcome fromScript, fromNative;
  for (int round = 0; round < kRounds; ++round) {
    // A new site and engine each round keep script state from carrying over. The site is declared
    // first, so it outlives the engine that was given it.
    Site site(&fromScript);
    auto engine = ScriptEngine::create(ScriptEngine::kVBScriptName, site);
    engine->addNamedItem("Iterations");
    engine->addNamedItem("Result");
    auto t0 = Clock::now();
    engine->parseScriptText(kScript);
    // The script's time includes parsing its text; creating the engine and adding the names stay
    // outside. The fastest round counts, which dampens interference from other processes.
    bestScript = std::min(bestScript, seconds(Clock::now() - t0));
    statements = engine->statementCount();

    t0 = Clock::now();
    fromNative = native();
    bestNative = std::min(bestNative, seconds(Clock::now() - t0));
  }
  // Each round overwrites both outcomes, so this compares those of the last one.
  if (!(fromScript == fromNative)) {
    std::fprintf(stderr, "results differ: script %lld %lld %lld, C++ %lld %lld %lld\n", fromScript.h, fromScript.total,
                 fromScript.length, fromNative.h, fromNative.total, fromNative.length);
    return 1;
  }
  double scriptRate = static_cast<double>(statements) / bestScript;
  // Uses the script's statement count for the C++ time too, so the ratio below equals bestScript /
  // bestNative: 200 ms against 2 ms prints 100.0.
  double nativeRate = static_cast<double>(statements) / bestNative;
  std::printf("VBScript loop (%d iterations, %llu statements)\n", kIterations, static_cast<unsigned long long>(statements));
  std::printf("  script: %8.1f ms  %14.0f statements/s\n", bestScript * 1000, scriptRate);
  std::printf("  C++:    %8.1f ms  %14.0f statements/s (same algorithm)\n", bestNative * 1000, nativeRate);
  std::printf("  ratio C++/script: %.1f\n", nativeRate / scriptRate);
  return 0;
}

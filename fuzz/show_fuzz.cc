// Whole veldix-show runs on the fake platform, on any index, any list and
// any command line. Every run must end with a documented status, print
// nothing that can drive a terminal (valid UTF-8, no control byte but the
// line feed, no C1 control), print a JSON array that parses where --json
// asked for one, and print no more than the files can account for.
//
// Input: a 7-byte head, then the arguments, the index and the list.
//   0     bits 0-1: 1 the list is newer than the index, 2 older; bit 2: the
//         list is named by VELDIX_LIST and lies in a folder with the index;
//         bit 3: the list fails reads at the fault offset; bit 4: the list
//         ends early there; bit 5: the index fails reads there
//   1-2   bytes of arguments, little-endian, split at line feeds
//   3-4   bytes of index, little-endian
//   5-6   the fault offset, little-endian
//   then  the arguments, the index, and the rest is the list
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "reader/command_line.h"
#include "reader/text_sink.h"
#include "show/show.h"
#include "tests/fake_platform.h"
#include "tests/terminal_text.h"

namespace veldix {
namespace {

constexpr size_t kHeadBytes = 7;

struct Setup {
  std::vector<std::string> args;
  std::string index;
  std::string list;
  int newer = 0;
  bool variable = false;
  bool listFails = false;
  bool listEnds = false;
  bool indexFails = false;
  int64_t faultAt = 0;
};

[[noreturn]] void fail(const char* what, const Setup& setup, int status,
                       const std::string& out, const std::string& err) {
  std::fprintf(stderr, "invariant violated: %s\nstatus %d, %zu args:\n", what, status,
               setup.args.size());
  for (const std::string& a : setup.args) std::fprintf(stderr, "  [%s]\n", a.c_str());
  std::fprintf(stderr, "stdout (%zu bytes):\n%.2000s\nstderr:\n%.2000s\n", out.size(),
               out.c_str(), err.c_str());
  std::abort();
}

Setup parse(const uint8_t* data, size_t size) {
  uint8_t head[kHeadBytes] = {};
  std::memcpy(head, data, std::min(size, kHeadBytes));
  Setup setup;
  std::string_view rest;
  if (size > kHeadBytes)
    rest = std::string_view(reinterpret_cast<const char*>(data) + kHeadBytes,
                            size - kHeadBytes);
  size_t argBytes = std::min<size_t>(head[1] | head[2] << 8, rest.size());
  std::string_view args = rest.substr(0, argBytes);
  rest.remove_prefix(argBytes);
  size_t indexBytes = std::min<size_t>(head[3] | head[4] << 8, rest.size());
  setup.index = std::string(rest.substr(0, indexBytes));
  setup.list = std::string(rest.substr(indexBytes));
  if (!args.empty()) {
    while (true) {
      size_t newline = args.find('\n');
      std::string word(args.substr(0, newline));
      // argv holds no NUL; the word ends there.
      setup.args.push_back(word.substr(0, word.find('\0')));
      if (newline == std::string_view::npos) break;
      args.remove_prefix(newline + 1);
    }
  }
  setup.newer = head[0] & 3;
  setup.variable = head[0] & 4;
  setup.listFails = head[0] & 8;
  setup.listEnds = head[0] & 16;
  setup.indexFails = head[0] & 32;
  setup.faultAt = head[5] | head[6] << 8;
  return setup;
}

// A JSON value, by the grammar; enough to tell a well-formed document.
struct Json {
  std::string_view text;
  size_t at = 0;
  int depth = 0;

  void blanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n' || text[at] == '\t' ||
                                text[at] == '\r')) {
      ++at;
    }
  }
  bool literal(std::string_view word) {
    if (text.substr(at, word.size()) != word) return false;
    at += word.size();
    return true;
  }
  bool string() {
    if (!literal("\"")) return false;
    while (at < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[at++]);
      if (c == '"') return true;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (at >= text.size()) return false;
        char e = text[at++];
        if (e == 'u') {
          for (int k = 0; k < 4; ++k) {
            if (at >= text.size() ||
                !std::isxdigit(static_cast<unsigned char>(text[at++]))) {
              return false;
            }
          }
        } else if (std::strchr("\"\\/bfnrt", e) == nullptr) {
          return false;
        }
      }
    }
    return false;
  }
  bool number() {
    size_t start = at;
    if (at < text.size() && text[at] == '-') ++at;
    size_t digits = at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
    if (at == digits) return false;
    if (text[digits] == '0' && at - digits > 1) return false;
    return at > start;
  }
  bool value() {
    if (++depth > 64) return false;
    blanks();
    bool ok;
    if (at >= text.size()) {
      ok = false;
    } else if (text[at] == '{' || text[at] == '[') {
      char close = text[at] == '{' ? '}' : ']';
      bool object = close == '}';
      ++at;
      blanks();
      ok = true;
      if (at < text.size() && text[at] == close) {
        ++at;
      } else {
        while (ok) {
          blanks();
          if (object) {
            ok = string();
            blanks();
            ok = ok && literal(":");
          }
          ok = ok && value();
          blanks();
          if (!ok) break;
          if (literal(",")) continue;
          ok = literal(std::string_view(&close, 1));
          break;
        }
      }
    } else if (text[at] == '"') {
      ok = string();
    } else if (literal("true") || literal("false") || literal("null")) {
      ok = true;
    } else {
      ok = number();
    }
    --depth;
    return ok;
  }
};

bool isJsonArray(std::string_view text) {
  Json json{text};
  json.blanks();
  if (json.at >= text.size() || text[json.at] != '[') return false;
  if (!json.value()) return false;
  json.blanks();
  return json.at == text.size();
}

}  // namespace
}  // namespace veldix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldix;
  Setup setup = parse(data, size);
  FakePlatform platform;
  std::string listPath = setup.variable ? "lists/big.lst" : "INTERRUP.LST";
  std::string indexPath = setup.variable ? "lists/interrupt.idx" : "INTERRUP.IDX";
  platform.addFile(listPath, setup.list);
  platform.addFile(indexPath, setup.index);
  FakeFile& list = platform.files[listPath];
  FakeFile& index = platform.files[indexPath];
  list.modifiedNanos = setup.newer == 1 ? 2 : setup.newer == 2 ? 0 : 1;
  index.modifiedNanos = 1;
  if (setup.listFails) list.failReadAt = setup.faultAt;
  if (setup.listEnds) list.endsAt = setup.faultAt;
  if (setup.indexFails) index.failReadAt = setup.faultAt;

  ShowEnvironment environment;
  environment.listVariable = setup.variable ? listPath.c_str() : nullptr;
  StringSink out;
  std::string err;
  int status = runShow(setup.args, platform, environment, out, &err);

  if (status != kShowOk && status != kShowFailed && status != kShowUsage) {
    fail("an undocumented status", setup, status, out.text, err);
  }
  if (!safeForTerminal(out.text))
    fail("standard output can drive a terminal", setup, status, out.text, err);
  if (!safeForTerminal(err))
    fail("a message can drive a terminal", setup, status, out.text, err);
  if (status == kShowUsage && !out.text.empty())
    fail("a usage error printed", setup, status, out.text, err);
  if (status != kShowOk && err.empty())
    fail("a failure without a message", setup, status, out.text, err);
  size_t bound = 32 * (setup.list.size() + setup.index.size()) + 8192;
  if (out.text.size() > bound)
    fail("more output than the files account for", setup, status, out.text, err);

  Options options;
  std::string ignored;
  if (status == kShowOk && parseCommandLine(setup.args, &options, &ignored) < 0 &&
      options.json && !options.help && !options.version && !isJsonArray(out.text)) {
    fail("--json printed no JSON array", setup, status, out.text, err);
  }
  return 0;
}

// Standard output and the pager: when it pages, and that no text is lost
// when the pager cannot start or fails.
#include "reader/pager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace veldix {
namespace {

TEST(PagerTest, PagerCommandFromTheEnvironment) {
  struct Case {
    const char* variable;
    std::string command;
  };
  const Case cases[] = {
      {nullptr, "less"}, {"", ""},         {"  ", ""},
      {"cat", ""},       {"more", "more"}, {"less -R", "less -R"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pagerCommand(c.variable), c.command)
        << (c.variable ? c.variable : "(unset)");
  }
}

TEST(PagerTest, ScreenRowsCountWrappedLines) {
  struct Case {
    std::string text;
    size_t columns;
    size_t rows;
  };
  const Case cases[] = {
      {"", 80, 0},
      {"a\n", 80, 1},
      {"a\nb\n", 80, 2},
      {"\n\n", 80, 2},
      {std::string(80, 'x') + "\n", 80, 1},
      {std::string(81, 'x') + "\n", 80, 2},
      // A glyph of several bytes is one column.
      {"\xE2\x94\x82\xE2\x94\x82\n", 2, 1},
      {"no newline", 4, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(screenRows(c.text, c.columns), c.rows) << c.text;
}

// Output to a file that the sink takes for a terminal of `rows` rows.
struct Screen {
  std::string path;
  int fd = -1;
  Screen() {
    char pattern[] = "/tmp/veldix-pager-test-XXXXXX";
    fd = mkstemp(pattern);
    path = pattern;
  }
  ~Screen() {
    close(fd);
    unlink(path.c_str());
  }
  std::string text() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
};

struct Paged {
  bool ok;
  std::string reason;
  std::string shown;
  int signal = 0;  // what ended the pager, as the status tells it
};

Paged page(const std::string& pager, const std::string& text, size_t rows = 5) {
  Screen screen;
  OutputSettings settings;
  settings.fd = screen.fd;
  settings.terminal = true;
  settings.rows = rows;
  settings.columns = 80;
  settings.pager = pager;
  Paged result;
  {
    StandardOutput out(settings);
    // In pieces, as the commands write.
    for (size_t at = 0; at < text.size(); at += 1000) out.write(text.substr(at, 1000));
    result.ok = out.finish(&result.reason);
    result.signal = out.pagerSignal();
  }
  result.shown = screen.text();
  return result;
}

std::string lines(int n, size_t width = 20) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    std::string line = "line " + std::to_string(i);
    text += line + std::string(width - line.size(), '.') + "\n";
  }
  return text;
}

TEST(PagerTest, NoTextIsLost) {
  const std::string shortText = lines(3);
  const std::string longText = lines(50);
  const std::string hugeText = lines(20000, 60);  // more than a pipe holds
  struct Case {
    const char* name;
    std::string pager;
    const std::string* text;
    std::string shown;
    int signal = 0;
  };
  // A pager that ends by a signal did start: the reader stopped it, or it
  // died, and the text is not shown again behind it.
  const Case cases[] = {
      {"short text is not paged", "echo paged", &shortText, shortText},
      {"long text goes through the pager", "sed s/^/P/", &longText, ""},
      {"a pager that fails at once", "exit 3", &longText, longText},
      {"a pager that cannot be found", "/nonexistent/pager", &longText, longText},
      {"a pager that is killed", "kill -9 $$", &longText, "", SIGKILL},
      {"a pager ended by Ctrl-C", "kill -INT $$", &hugeText, "", SIGINT},
      {"a pager that crashes", "kill -SEGV $$", &longText, "", SIGSEGV},
      {"a command killed under the shell", "sh -c 'kill -INT $$'; exit $?", &longText, "",
       SIGINT},
      {"a pager that fails on much text", "false", &hugeText, hugeText},
      {"a pager the user quits", "head -c 7; exit 0", &hugeText, hugeText.substr(0, 7)},
  };
  for (const Case& c : cases) {
    Paged r = page(c.pager, *c.text);
    EXPECT_TRUE(r.ok) << c.name << ": " << r.reason;
    if (c.pager.rfind("sed", 0) == 0) {
      std::string expected;
      std::istringstream in(*c.text);
      for (std::string line; std::getline(in, line);) expected += "P" + line + "\n";
      EXPECT_EQ(r.shown, expected) << c.name;
      continue;
    }
    EXPECT_EQ(r.shown, c.shown) << c.name;
    EXPECT_EQ(r.signal, c.signal) << c.name;
  }
}

// A pager that fails after more text than is kept to show again: said,
// never silent.
TEST(PagerTest, FailureAfterMuchTextIsReported) {
  std::string text = lines(100000, 60);  // 6 MB
  Paged r = page("head -c 5000000 >/dev/null; exit 4", text);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.reason,
            "the pager 'head -c 5000000 >/dev/null; exit 4' ended with status 4");
}

TEST(PagerTest, NotATerminalIsWrittenStraight) {
  Screen screen;
  OutputSettings settings;
  settings.fd = screen.fd;
  settings.pager = "echo paged";
  std::string text = lines(5000);
  {
    StandardOutput out(settings);
    out.write(text);
    std::string reason;
    EXPECT_TRUE(out.finish(&reason));
  }
  EXPECT_EQ(screen.text(), text);
}

TEST(PagerTest, WriteErrorsSayWhy) {
  OutputSettings settings;
  settings.fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(settings.fd, 0);
  StandardOutput out(settings);
  out.write(lines(10));
  std::string reason;
  EXPECT_FALSE(out.finish(&reason));
  EXPECT_EQ(reason, "No space left on device");
  close(settings.fd);
}

}  // namespace
}  // namespace veldix

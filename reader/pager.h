// Standard output for veldix-show: straight out, or through $PAGER when it
// goes to a terminal and the text is longer than the screen, as git and man
// do. Text is held only until it fills the screen, then streamed. When the
// pager cannot start, or ends with a failure, the text goes to standard
// output instead; a pager the user quits (status 0) is no failure.
#ifndef VELDIX_READER_PAGER_H_
#define VELDIX_READER_PAGER_H_

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <string>
#include <string_view>

#include "reader/text_sink.h"

namespace veldix {

// The pager to run for the value of $PAGER (null when unset); empty for
// none. Unset means less; empty and "cat" mean none.
std::string pagerCommand(const char* pagerVariable);

// Rows `text` takes on a terminal `columns` wide, long lines wrapping; each
// code point is taken as one column.
size_t screenRows(std::string_view text, size_t columns);

struct OutputSettings {
  int fd = 1;
  bool terminal = false;
  size_t rows = 0;  // the screen's; 0 when not known
  size_t columns = 0;
  std::string pager;  // the command; empty for none
};

// Standard output's: whether it is a terminal, its size, and the pager
// ($PAGER; unset, less when it is on the PATH).
OutputSettings standardOutputSettings();

class StandardOutput : public TextSink {
 public:
  explicit StandardOutput(OutputSettings settings);
  StandardOutput(const StandardOutput&) = delete;
  StandardOutput& operator=(const StandardOutput&) = delete;
  ~StandardOutput() override;

  void write(std::string_view text) override;
  // Hands out what is held and waits for the pager. False when the text
  // could not be written; *reason says why.
  bool finish(std::string* reason);
  // The signal that ended the pager (Ctrl-C, a kill, a crash), or 0. The
  // text is then not shown again: the reader ended it, or it is gone.
  int pagerSignal() const { return pagerSignal_; }

 private:
  enum class Mode { kHolding, kDirect, kPaging, kQuit };

  void countRows(std::string_view text);
  size_t rowsSoFar() const;
  void startPaging();
  void sendToPager(std::string_view text);
  void waitForPager();
  void pagerEnded(int status);
  void writeDirect(std::string_view text);
  void flushDirect();
  void restoreSignals();

  OutputSettings settings_;
  Mode mode_;
  std::string held_;  // while holding: everything so far; direct: not yet written
  size_t rows_ = 0;
  size_t lineWidth_ = 0;
  pid_t pager_ = -1;
  int pipe_ = -1;
  // Everything sent to the pager, while it is small enough to show again
  // should the pager fail.
  std::string sent_;
  bool replayable_ = true;
  int pagerSignal_ = 0;
  bool failed_ = false;
  std::string reason_;
  bool signalsSaved_ = false;
  struct sigaction oldPipe_ {};
  struct sigaction oldInt_ {};
  struct sigaction oldQuit_ {};
};

}  // namespace veldix

#endif  // VELDIX_READER_PAGER_H_

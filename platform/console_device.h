// The console side of the seam to the machine: standard output, one key at
// a time, Ctrl-C and a clock for the progress frames.
#ifndef VELDIX_PLATFORM_CONSOLE_DEVICE_H_
#define VELDIX_PLATFORM_CONSOLE_DEVICE_H_

#include <csignal>
#include <cstdint>
#include <string_view>

namespace veldix {

// What readKey() gives besides a byte.
constexpr int kEndOfInput = -1;
constexpr int kBreakKey = -2;

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // Output bytes are UTF-8 text with terminal controls; the console code
  // above decides what to send.
  virtual bool outputIsTerminal() = 0;
  virtual void writeOutput(std::string_view bytes) = 0;
  virtual void flushOutput() = 0;
  // The terminal's width in columns as it is now; 0 when not known.
  virtual int terminalColumns() = 0;
  // One key press without echo: a byte ('\r' for Enter), kEndOfInput or
  // kBreakKey when Ctrl-C interrupted the wait.
  virtual int readKey() = 0;
  // True once Ctrl-C was pressed; it stays true.
  virtual bool breakRequested() = 0;
  // The flag that breakRequested() reads, if it is no more than that: the
  // scan polls often and reads it itself. Null: call breakRequested().
  virtual const volatile std::sig_atomic_t* breakFlag() { return nullptr; }
  // Drops key presses typed ahead.
  virtual void discardInput() = 0;
  virtual uint64_t monotonicMicros() = 0;
};

}  // namespace veldix

#endif  // VELDIX_PLATFORM_CONSOLE_DEVICE_H_

// Where a command's text goes: standard output (through the pager) in the
// program, a string in tests. The text is UTF-8 with no control byte but
// '\n'; it comes in pieces, so that nothing holds a whole answer.
#ifndef VELDIX_READER_TEXT_SINK_H_
#define VELDIX_READER_TEXT_SINK_H_

#include <string>
#include <string_view>

namespace veldix {

class TextSink {
 public:
  virtual ~TextSink() = default;
  virtual void write(std::string_view text) = 0;
};

class StringSink : public TextSink {
 public:
  std::string text;
  void write(std::string_view piece) override { text.append(piece); }
};

// Text gathered and handed to a sink in pieces of about 16 KB.
class SinkBuffer {
 public:
  explicit SinkBuffer(TextSink& sink) : sink_(sink) {}
  SinkBuffer(const SinkBuffer&) = delete;
  SinkBuffer& operator=(const SinkBuffer&) = delete;
  ~SinkBuffer() { flush(); }

  // Append to it, then call handOut().
  std::string& text() { return text_; }
  void handOut() {
    if (text_.size() >= kPieceBytes) flush();
  }
  void flush() {
    if (text_.empty()) return;
    sink_.write(text_);
    text_.clear();
  }

 private:
  static constexpr size_t kPieceBytes = 16 * 1024;
  TextSink& sink_;
  std::string text_;
};

}  // namespace veldix

#endif  // VELDIX_READER_TEXT_SINK_H_

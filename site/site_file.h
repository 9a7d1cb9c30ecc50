// One file of the site, written as it is made.
#ifndef VELDIX_SITE_SITE_FILE_H_
#define VELDIX_SITE_SITE_FILE_H_

#include <memory>
#include <string>

#include "platform/files.h"

namespace veldix {

// The text is held only up to kFlushBytes at a time, in a buffer that one
// file after another reuses.
class SiteFile {
 public:
  static constexpr size_t kFlushBytes = 256 * 1024;

  // `buffer` is cleared and then holds the file's text until it is written.
  SiteFile(std::unique_ptr<WriteFile> file, std::string name, std::string* buffer);

  std::string& text() { return text_; }

  // Writes the text held once it reaches kFlushBytes. False with the
  // message in *err.
  bool flushIfFull(std::string* err) { return text_.size() < kFlushBytes || flush(err); }

  // Writes the text held now.
  bool flush(std::string* err);

  // Writes the rest and closes the file.
  bool finish(std::string* err);

 private:
  bool fail(std::string* err);

  std::unique_ptr<WriteFile> file_;
  std::string name_;
  std::string& text_;
};

}  // namespace veldix

#endif  // VELDIX_SITE_SITE_FILE_H_

// A part of the list on its page: its lines as list text, the references
// in them as links, the tables' anchors on the lines they start at, and
// what refers to it. A topic's separator line shows with its category's
// name, and its title line as its heading.
#ifndef VELDIX_SITE_PART_WRITER_H_
#define VELDIX_SITE_PART_WRITER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "site/back_links.h"
#include "site/link_finder.h"
#include "site/site_file.h"
#include "site/site_links.h"
#include "site/site_model.h"

namespace veldix {

// A section's name (escaped), "Section" for one without words.
void appendSectionName(std::string* out, const SitePart& part);

class PartWriter {
 public:
  PartWriter(const SiteInput& input, const SitePlan& plan, const BackLinks& backLinks)
      : input_(input),
        plan_(plan),
        backLinks_(backLinks),
        links_(plan),
        finder_(input, plan) {}

  // Writes part `part` on its page. False with the message in *err.
  bool append(SiteFile* file, size_t part, std::string* err);

  // "D" or "D: DOS kernel" (escaped), "none" for no category.
  void appendCategoryName(std::string* out, char category) const;

  // A referrer as a link from `fromFile`: "21/4B", "#0706", a section's name.
  void appendReferrer(std::string* out, const Referrer& referrer,
                      std::string_view fromFile) const;

 private:
  enum class LineKind { kSkipped, kSeparator, kTitle, kText };

  void beginLine(std::string* out, int64_t lineStart);
  void endLine(std::string* out);
  void appendTableAnchors(std::string* out, size_t table) const;
  void appendHeading(std::string* out, bool withLine);
  void appendBackLinks(std::string* out, std::span<const Referrer> referrers,
                       const std::string* label) const;
  // A piece of a text line at `at` in the list, with the links the
  // back-link pass kept for it.
  void replay(std::string* out, int64_t at, std::string_view piece);
  void openLink(std::string* out, const TextLink& link);

  const SiteInput& input_;
  const SitePlan& plan_;
  const BackLinks& backLinks_;
  SiteLinks links_;
  LinkFinder finder_;

  // The part being written.
  const SitePart* part_ = nullptr;
  const PartPlace* place_ = nullptr;
  std::string_view file_;
  std::optional<size_t> topic_;
  size_t nextTable_ = 0;
  uint32_t tableLinesLeft_ = 0;
  bool preOpen_ = false;
  bool headed_ = false;
  LineKind kind_ = LineKind::kText;
  size_t column_ = 0;
  // The part's kept links, when it has them: the next to give out, and
  // whether one is open.
  std::span<const RecordedLink> kept_;
  size_t nextKept_ = 0;
  bool replaying_ = false;
  bool inLink_ = false;
  std::string scratch_;
};

}  // namespace veldix

#endif  // VELDIX_SITE_PART_WRITER_H_

// The body of a topic or a table on its interrupt page: its lines of list
// text with the references in them as links, and the tables' anchors on
// the lines they start at.
#ifndef VELDIX_SITE_TOPIC_BODY_H_
#define VELDIX_SITE_TOPIC_BODY_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reader/references.h"
#include "site/html.h"
#include "site/site_file.h"
#include "site/site_links.h"
#include "site/site_model.h"

namespace veldix {

class TopicBodyWriter {
 public:
  TopicBodyWriter(const SiteInput& input, const SitePlan& plan)
      : input_(input), plan_(plan), links_(plan) {}

  // A topic's section on page `page`: heading, text, and the tables that
  // start on none of its lines after it. False with the message in *err.
  bool appendTopic(SiteFile* file, size_t topic, size_t page, std::string* err);

  // A table shown on its own, its references read as in topic `topic`.
  bool appendTableBlock(SiteFile* file, size_t table, size_t topic, size_t page,
                        std::string* err);

 private:
  void appendLine(std::string* out, std::string_view line, size_t topic, size_t page,
                  ReferenceState* state);
  void appendTableAnchor(std::string* out, size_t table) const;

  const SiteInput& input_;
  const SitePlan& plan_;
  SiteLinks links_;
  std::vector<ReferenceSpan> spans_;
  std::vector<LinkSpan> lineLinks_;
  std::vector<bool> placed_;  // appendTopic's, kept for its storage
  bool flushFailed_ = false;
};

}  // namespace veldix

#endif  // VELDIX_SITE_TOPIC_BODY_H_

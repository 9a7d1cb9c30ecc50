#include "site/topic_body.h"

#include "site/page_chrome.h"

namespace veldix {

// One line of list text with its references as links; the ones that
// resolve to nothing stay text.
void TopicBodyWriter::appendLine(std::string* out, std::string_view line, size_t topic,
                                 size_t page, ReferenceState* state) {
  findReferences(line, state, &spans_);
  lineLinks_.clear();
  for (const ReferenceSpan& span : spans_) {
    LinkSpan link;
    if (span.ref.kind == TextReference::Kind::kTable) {
      std::optional<size_t> table = plan_.findTable(span.ref.table);
      if (!table || !plan_.tables[*table].shown) continue;
      link = links_.table(*table, page);
    } else {
      if (!input_.resolve) continue;
      std::optional<size_t> target = input_.resolve(span.ref, topic);
      if (!target || *target >= input_.topics.size()) continue;
      link = links_.topic(*target, page);
    }
    link.begin = span.begin;
    link.end = span.end;
    lineLinks_.push_back(link);
  }
  appendLinkedLine(out, line, lineLinks_);
  out->push_back('\n');
}

void TopicBodyWriter::appendTableAnchor(std::string* out, size_t table) const {
  *out += "<span id=\"";
  *out += plan_.tables[table].anchor;
  *out += "\"></span>";
}

// A table that does not start on a line of its topic's text (one before
// the first topic, or in a part that opens no topic) is shown on its own.
bool TopicBodyWriter::appendTableBlock(SiteFile* file, size_t table, size_t topic,
                                       size_t page, std::string* err) {
  const SiteTable& t = input_.tables[table];
  std::string& out = file->text();
  out += "<pre class=\"list table\">";
  appendTableAnchor(&out, table);
  ReferenceState state;
  bool ok = input_.fetchLines(
      t.offset, t.lineCount,
      [&](int64_t, std::string_view line) {
        appendLine(&out, line, topic, page, &state);
      },
      err);
  if (!ok) return false;
  out += "</pre>\n";
  return file->flushIfFull(err);
}

bool TopicBodyWriter::appendTopic(SiteFile* file, size_t topic, size_t page,
                                  std::string* err) {
  const SiteTopic& t = input_.topics[topic];
  const TopicPlace& place = plan_.topics[topic];
  std::string& out = file->text();
  out += "<section class=\"topic\">\n<h2 id=\"";
  out += place.anchor;
  out += "\"><a class=\"selector\" href=\"#";
  out += place.anchor;
  out += "\">";
  appendHtmlEscaped(&out, t.selector);
  out += "</a>";
  out += kDash;
  size_t column = 0;
  appendHtmlListText(&out, t.title, &column);
  out += "</h2>\n<pre class=\"list\">";
  // The topic's tables by offset: each gets its anchor on the line it
  // starts at; the rest are shown after the text.
  std::vector<bool>& placed = placed_;
  placed.assign(place.tables.size(), false);
  size_t next = 0;
  ReferenceState state;
  bool ok = input_.fetchLines(
      t.offset, t.lineCount,
      [&](int64_t offset, std::string_view line) {
        if (flushFailed_) return;
        while (next < place.tables.size() &&
               input_.tables[place.tables[next]].offset < offset) {
          ++next;
        }
        while (next < place.tables.size() &&
               input_.tables[place.tables[next]].offset == offset) {
          appendTableAnchor(&out, place.tables[next]);
          placed[next++] = true;
        }
        appendLine(&out, line, topic, page, &state);
        flushFailed_ = !file->flushIfFull(err);
      },
      err);
  if (!ok || flushFailed_) return false;
  out += "</pre>\n";
  for (size_t k = 0; k < place.tables.size(); ++k) {
    if (!placed[k] && !appendTableBlock(file, place.tables[k], topic, page, err))
      return false;
  }
  out += "</section>\n";
  return file->flushIfFull(err);
}

}  // namespace veldix

/*
 * Streams one part of the list onto its page as HTML, then adds the links back to whatever refers
 * to it. append() resets the per-part members and reads the part's lines in order; beginLine()
 * picks each line's kind and opens its markup, and endLine() closes it. Text lines get their links
 * either from replay(), when the back-link pass recorded them, or from finder_ as they are read.
 * Because the helpers share that per-part state, a writer handles one part at a time, and its
 * lines must arrive in ascending offsets.
 */
#include "site/part_writer.h"

#include <algorithm>

#include "site/html.h"
#include "site/page_chrome.h"

namespace veldix {
namespace {

// <span id="NAME"></span>: an anchor of its own where a line starts.
void appendAnchorSpan(std::string* out, std::string_view name) {
  *out += "<span id=\"";
  *out += name;
  *out += "\"></span>";
}

}  // namespace

void PartWriter::appendCategoryName(std::string* out, char category) const {
  if (category == 0) {
    *out += "none";
    return;
  }
  size_t column = 0;
  appendHtmlListText(out, std::string_view(&category, 1), &column);
  // The cast matters where char is signed: a category byte above 0x7F would otherwise become a
  // negative index into the 256 names.
  const std::string& name = input_.categoryNames[static_cast<uint8_t>(category)];
  if (!name.empty()) {
    *out += ": ";
    column = 0;
    appendHtmlListText(out, name, &column);
  }
}

void appendSectionName(std::string* out, const SitePart& part) {
  if (part.name.empty()) {
    *out += "Section";
    return;
  }
  size_t column = 0;
  appendHtmlListText(out, part.name, &column);
}

void PartWriter::appendReferrer(std::string* out, const Referrer& referrer,
                                std::string_view fromFile) const {
  LinkSpan link;
  std::string label;
  switch (referrer.kind) {
    case Referrer::Kind::kTopic:
      link = links_.topic(referrer.index, fromFile);
      label = input_.topics[referrer.index].selector;
      break;
    case Referrer::Kind::kTable: {
      link = links_.table(referrer.index, fromFile);
      const SiteTable& table = input_.tables[referrer.index];
      // The digits as the list writes them keep leading zeros, so "0016" shows as #0016; the bare
      // number, giving #16, is only the fallback.
      label = "#" + (table.digits.empty() ? std::to_string(table.number) : table.digits);
      break;
    }
    // This case writes its whole link and returns, since appendSectionName() already escapes;
    // going through label below would escape the name a second time.
    case Referrer::Kind::kPart: {
      const SitePart& part = input_.parts[referrer.index];
      std::string_view file = plan_.parts[referrer.index].file;
      // The page is set only when the part is on another page than the referrer's link; otherwise
      // the anchor alone is the target.
      if (file != fromFile) link.page = file;
      link.anchor = plan_.parts[referrer.index].anchor;
      *out += "<a ";
      appendHref(out, link);
      *out += ">";
      if (part.kind == SitePart::Kind::kSection) {
        appendSectionName(out, part);
      } else {
        *out += "the front matter";
      }
      *out += "</a>";
      return;
    }
  }
  *out += "<a ";
  appendHref(out, link);
  *out += ">";
  appendHtmlEscaped(out, label);
  *out += "</a>";
}

void PartWriter::appendBackLinks(std::string* out, std::span<const Referrer> referrers,
                                 const std::string* label) const {
  if (referrers.empty()) return;
  *out += "<p class=\"refs\">";
  // The label goes out as markup, unescaped, so the caller must pass finished HTML.
  if (label) *out += *label;
  *out += "Referenced by: ";
  for (size_t k = 0; k < referrers.size(); ++k) {
    if (k > 0) *out += ", ";
    appendReferrer(out, referrers[k], file_);
  }
  *out += "</p>\n";
}

void PartWriter::appendTableAnchors(std::string* out, size_t table) const {
  const TablePlace& place = plan_.tables[table];
  appendAnchorSpan(out, place.anchor);
  for (const std::string& alias : place.aliases) appendAnchorSpan(out, alias);
}

// Needs topic_ set. With withLine the heading and an inner span stay open for the title line's
// text, and endLine() closes both; without it the caller must close the heading itself.
void PartWriter::appendHeading(std::string* out, bool withLine) {
  const SiteTopic& t = input_.topics[*topic_];
  const TopicPlace& place = plan_.topics[*topic_];
  *out += "<h2 id=\"";
  *out += place.anchor;
  *out += "\">";
  if (!place.alias.empty()) appendAnchorSpan(out, place.alias);
  *out += "<a class=\"selector\" href=\"#";
  *out += place.anchor;
  *out += "\">";
  appendHtmlEscaped(out, t.selector);
  *out += "</a>";
  *out += kDash;
  if (withLine) *out += "<span class=\"line\">";
  headed_ = true;
}

void PartWriter::beginLine(std::string* out, int64_t lineStart) {
  column_ = 0;
  if (tableLinesLeft_ > 0 && --tableLinesLeft_ == 0) finder_.startRun();
  // Passes tables whose offset lies before this line, so that one matching no line start cannot
  // hold up those after it.
  while (nextTable_ < place_->tables.size() &&
         input_.tables[place_->tables[nextTable_]].offset < lineStart)
    ++nextTable_;
  bool tableStarts = nextTable_ < place_->tables.size() &&
                     input_.tables[place_->tables[nextTable_]].offset == lineStart;
  if (part_->kind == SitePart::Kind::kTopic) {
    int64_t title = input_.topics[*topic_].offset;
    // In a topic, lines before the title's offset are separators, the line at it is the title, and
    // later ones are text. The kinds thus come in that order, and no heading falls inside the open
    // pre element.
    kind_ = lineStart < title    ? LineKind::kSeparator
            : lineStart == title ? LineKind::kTitle
                                 : LineKind::kText;
  } else if (part_->kind == SitePart::Kind::kSection) {
    kind_ = lineStart == part_->start ? LineKind::kSeparator : LineKind::kText;
  } else {
    // In the front matter, the line at offset 0 is left out when the list's title is known.
    kind_ =
        lineStart == 0 && !input_.title.empty() ? LineKind::kSkipped : LineKind::kText;
  }
  switch (kind_) {
    case LineKind::kSkipped:
      break;
    case LineKind::kSeparator:
      *out += "<div class=\"sep\"><pre class=\"list sep\">";
      break;
    case LineKind::kTitle:
      appendHeading(out, true);
      break;
    case LineKind::kText:
      // Text came without a title line before it, so the heading is made from the selector alone,
      // ahead of the pre element.
      if (part_->kind == SitePart::Kind::kTopic && !headed_) {
        appendHeading(out, false);
        *out += "</h2>\n";
      }
      if (!preOpen_) {
        // A browser drops a line end right after <pre>: this one, and not
        // an empty first line of the list.
        *out += "<pre class=\"list\">\n";
        preOpen_ = true;
      }
      break;
  }
  // Done after the line's opening markup, so that the anchors stand inside it, right before the
  // table's first line.
  if (tableStarts) {
    appendTableAnchors(out, place_->tables[nextTable_]);
    tableLinesLeft_ = input_.tables[place_->tables[nextTable_]].lineCount;
    finder_.startRun();
    ++nextTable_;
  }
}

void PartWriter::endLine(std::string* out) {
  switch (kind_) {
    case LineKind::kSkipped:
      break;
    case LineKind::kSeparator:
      *out += "</pre>";
      if (part_->kind == SitePart::Kind::kTopic) {
        *out += "<span class=\"category\">Category ";
        appendCategoryName(out, input_.topics[*topic_].category);
        *out += "</span>";
      }
      *out += "</div>\n";
      break;
    case LineKind::kTitle:
      *out += "</span></h2>\n";
      break;
    case LineKind::kText:
      out->push_back('\n');
      break;
  }
}

void PartWriter::openLink(std::string* out, const TextLink& link) {
  LinkSpan span = link.kind == TextLink::Kind::kTopic ? links_.topic(link.index, file_)
                                                      : links_.table(link.index, file_);
  *out += "<a ";
  appendHref(out, span);
  *out += ">";
}

// Walks the piece by list offset, switching between plain text and links. A link may run past the
// piece: for one at 110 to 125 and a piece covering 100 to 120, ten bytes go out plain and ten
// inside the link, inLink_ stays set, and the next piece writes the last five and closes it.
void PartWriter::replay(std::string* out, int64_t at, std::string_view piece) {
  const int64_t end = at + static_cast<int64_t>(piece.size());
  size_t done = 0;
  while (done < piece.size()) {
    int64_t here = at + static_cast<int64_t>(done);
    if (inLink_) {
      const RecordedLink& link = kept_[nextKept_];
      size_t take = static_cast<size_t>(std::min(link.end(), end) - here);
      appendHtmlListText(out, piece.substr(done, take), &column_);
      done += take;
      if (link.end() <= end) {
        *out += "</a>";
        inLink_ = false;
        ++nextKept_;
      }
      continue;
    }
    while (nextKept_ < kept_.size() && kept_[nextKept_].begin < here) ++nextKept_;
    int64_t next = nextKept_ < kept_.size() ? kept_[nextKept_].begin : end;
    size_t take = static_cast<size_t>(std::min(next, end) - here);
    appendHtmlListText(out, piece.substr(done, take), &column_);
    done += take;
    // A link that begins exactly at the piece's end is not opened here; the next piece finds it at
    // its own start.
    if (next < end) {
      openLink(out, kept_[nextKept_].link());
      inLink_ = true;
    }
  }
}

bool PartWriter::append(SiteFile* file, size_t partIndex, std::string* err) {
  part_ = &input_.parts[partIndex];
  place_ = &plan_.parts[partIndex];
  file_ = place_->file;
  topic_.reset();
  if (part_->kind == SitePart::Kind::kTopic) topic_ = part_->topic;
  nextTable_ = 0;
  tableLinesLeft_ = 0;
  preOpen_ = false;
  headed_ = false;
  finder_.startRun();
  replaying_ = backLinks_.recorded(partIndex);
  // When nothing was recorded, kept_ still holds an earlier part's links, which does no harm as
  // only replay() reads it.
  if (replaying_) kept_ = backLinks_.linksOf(partIndex);
  nextKept_ = 0;
  inLink_ = false;
  std::string& out = file->text();
  if (topic_) out += "<section class=\"topic\">\n";
  if (part_->kind == SitePart::Kind::kSection) {
    out += "<section class=\"part\" id=\"" + place_->anchor + "\">\n<h2>";
    appendSectionName(&out, *part_);
    out += "</h2>\n";
  }
  // No line starts at -1, so the first piece always begins a line.
  int64_t lineAt = -1;
  int64_t at = 0;  // where the piece stands in the list
  bool failed = false;
  auto emit = [&](std::string_view text, const TextLink* link) {
    if (link == nullptr) {
      appendHtmlListText(&out, text, &column_);
      return;
    }
    LinkSpan span = link->kind == TextLink::Kind::kTopic
                        ? links_.topic(link->index, file_)
                        : links_.table(link->index, file_);
    out += "<a ";
    appendHref(&out, span);
    out += ">";
    appendHtmlListText(&out, text, &column_);
    out += "</a>";
  };
  bool ok = input_.fetchLines(
      part_->start, part_->end,
      [&](int64_t lineStart, std::string_view piece, bool endsLine) {
        // The callback has no way to stop the read, so after a failed flush the remaining pieces
        // are dropped.
        if (failed) return;
        // A long line can come in several pieces with the same lineStart; only the first of them
        // opens the line.
        if (lineStart != lineAt) {
          lineAt = lineStart;
          at = lineStart;
          beginLine(&out, lineStart);
        }
        if (kind_ == LineKind::kText && replaying_) {
          replay(&out, at, piece);
        } else if (kind_ == LineKind::kText) {
          finder_.feed(piece, endsLine, topic_, emit);
        } else if (kind_ != LineKind::kSkipped) {
          // Separator and title lines go out without reference links; a title already stands in a
          // heading that carries its own selector link.
          appendHtmlListText(&out, piece, &column_);
        }
        at += static_cast<int64_t>(piece.size());
        if (endsLine) endLine(&out);
        failed = !file->flushIfFull(err);
      },
      err);
  // A failed flush does not show in ok, so both are checked.
  if (!ok || failed) return false;
  // A topic that yielded neither a title nor a text line still gets its heading, as links to the
  // topic need the anchor on it.
  if (topic_ && !headed_) {
    appendHeading(&out, false);
    out += "</h2>\n";
  }
  if (preOpen_) out += "</pre>\n";
  if (topic_) appendBackLinks(&out, backLinks_.ofTopic(*topic_), nullptr);
  for (size_t table : place_->tables) {
    const SiteTable& t = input_.tables[table];
    scratch_ = "<a href=\"#" + plan_.tables[table].anchor + "\">Table " +
               (t.digits.empty() ? std::to_string(t.number) : t.digits) + "</a>: ";
    appendBackLinks(&out, backLinks_.ofTable(table), &scratch_);
  }
  if (topic_ || part_->kind == SitePart::Kind::kSection) out += "</section>\n";
  // Flushes but does not finish the file; that is left to the caller.
  return file->flushIfFull(err);
}

}  // namespace veldix

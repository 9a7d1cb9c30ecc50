#include "site/site.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "reader/references.h"
#include "site/html.h"
#include "site/site_assets.h"
#include "site/site_dir.h"

namespace veldix {
namespace {

constexpr size_t kFlushBytes = 256 * 1024;
constexpr char kDash[] = " \xE2\x80\x94 ";  // " — " between selector and title

// One file of the site, written as it is made: the text is held only up to
// kFlushBytes at a time, in a buffer that one file after another reuses.
class SiteFile {
 public:
  SiteFile(std::unique_ptr<WriteFile> file, std::string name, std::string* buffer)
      : file_(std::move(file)), name_(std::move(name)), text_(*buffer) {
    text_.clear();
  }

  std::string& text() { return text_; }

  bool flushIfFull(std::string* err) { return text_.size() < kFlushBytes || flush(err); }

  bool finish(std::string* err) {
    if (!flush(err)) return false;
    errno = 0;
    if (!file_->close()) return fail(err);
    return true;
  }

 private:
  bool flush(std::string* err) {
    errno = 0;
    if (!file_->write(text_.data(), text_.size())) return fail(err);
    text_.clear();
    return true;
  }

  bool fail(std::string* err) {
    int error = errno;
    *err += "veldix-show: cannot write " + name_ +
            " of the site: " + (error != 0 ? std::strerror(error) : "failed") + "\n";
    return false;
  }

  std::unique_ptr<WriteFile> file_;
  std::string name_;
  std::string& text_;
};

std::string hex2(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// "cat-D"; a category that is no letter or digit by its code ("cat-x2A").
std::string categoryAnchor(char category) {
  auto byte = static_cast<uint8_t>(category);
  if (category == 0) return "cat-none";
  if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
      (byte >= 'a' && byte <= 'z')) {
    return std::string("cat-") + category;
  }
  return "cat-x" + hex2(byte);
}

class SiteWriter {
 public:
  SiteWriter(const SiteInput& input, SiteFolder* folder)
      : input_(input), folder_(folder), plan_(planSite(input)) {}

  bool writeAll(std::string* err) {
    if (!writeWhole(kSiteStyle, kSiteStyleText, err)) return false;
    if (!writeWhole(kSiteScript, kSiteScriptText, err)) return false;
    if (!writeSearchData(err)) return false;
    if (!writeIndexPage(err)) return false;
    for (size_t page = 0; page < plan_.pages.size(); ++page) {
      if (!writeInterruptPage(page, err)) return false;
    }
    return true;
  }

 private:
  std::unique_ptr<SiteFile> open(const std::string& name, std::string* err) {
    std::unique_ptr<WriteFile> file = folder_->createFile(name, err);
    if (!file) return nullptr;
    return std::make_unique<SiteFile>(std::move(file), name, &buffer_);
  }

  bool writeWhole(const char* name, const char* text, std::string* err) {
    std::unique_ptr<SiteFile> file = open(name, err);
    if (!file) return false;
    file->text() = text;
    return file->finish(err);
  }

  // Where a link to a topic or a table goes: its page, left out when the
  // link is on that page (nothing: from the index or the search data), and
  // its anchor.
  LinkSpan linkTo(size_t page, std::string_view anchor,
                  std::optional<size_t> fromPage) const {
    LinkSpan link;
    if (fromPage != page) link.page = plan_.pages[page].file;
    link.anchor = anchor;
    return link;
  }

  LinkSpan topicLink(size_t topic, std::optional<size_t> fromPage) const {
    const TopicPlace& place = plan_.topics[topic];
    return linkTo(place.page, place.anchor, fromPage);
  }

  LinkSpan tableLink(size_t table, size_t fromPage) const {
    const TablePlace& place = plan_.tables[table];
    return linkTo(place.page, place.anchor, fromPage);
  }

  void topicHref(size_t topic, std::string* href) const {
    LinkSpan link = topicLink(topic, std::nullopt);
    href->assign(link.page);
    href->push_back('#');
    href->append(link.anchor);
  }

  bool writeSearchData(std::string* err) {
    std::unique_ptr<SiteFile> file = open(kSiteSearchData, err);
    if (!file) return false;
    std::string& out = file->text();
    out += "// Every topic: selector, title line, page and anchor.\n";
    out += "window.veldixTopics = [\n";
    for (size_t i = 0; i < input_.topics.size(); ++i) {
      const SiteTopic& topic = input_.topics[i];
      out += "[";
      appendJsString(&out, topic.selector);
      out += ",";
      listTextUtf8(topic.title, &scratch_);
      appendJsString(&out, scratch_);
      out += ",";
      topicHref(i, &scratch_);
      appendJsString(&out, scratch_);
      out += i + 1 < input_.topics.size() ? "],\n" : "]\n";
      if (!file->flushIfFull(err)) return false;
    }
    out += "];\n";
    return file->finish(err);
  }

  // The policy lets the pages load only the site's own script and style
  // files: should list text ever slip into markup, no inline script runs.
  void appendHead(std::string* out, const std::string& title) const {
    *out +=
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
        "script-src 'self' file:; style-src 'self' file:; base-uri 'none'; "
        "form-action 'none'\">\n"
        "<title>";
    appendHtmlEscaped(out, title);
    *out += "</title>\n<link rel=\"stylesheet\" href=\"style.css\">\n</head>\n<body>\n";
  }

  void appendSearchBox(std::string* out) const {
    *out +=
        "<div class=\"search\" role=\"search\">"
        "<input type=\"search\" id=\"search\" placeholder=\"Search titles (press /)\" "
        "autocomplete=\"off\" spellcheck=\"false\" aria-label=\"Search the titles\">"
        "<ul id=\"search-results\"></ul></div>\n";
  }

  // Index, previous and next interrupt pages; `page` is none on the index.
  void appendNavigation(std::string* out, std::optional<size_t> page) const {
    *out += "<nav class=\"pages\">";
    if (page) {
      *out += "<a href=\"index.html\">All interrupts</a>";
    } else {
      *out += "<span class=\"here\">All interrupts</span>";
    }
    if (page && *page > 0) {
      const SitePage& prev = plan_.pages[*page - 1];
      *out += "<a rel=\"prev\" href=\"" + prev.file + "\">\xE2\x86\x90 INT " +
              hex2(prev.intNo) + "</a>";
    }
    if (page && *page + 1 < plan_.pages.size()) {
      const SitePage& next = plan_.pages[*page + 1];
      *out += "<a rel=\"next\" href=\"" + next.file + "\">INT " + hex2(next.intNo) +
              " \xE2\x86\x92</a>";
    }
    *out += "</nav>\n";
  }

  void appendTail(std::string* out, std::optional<size_t> page) const {
    *out += "<footer>";
    appendNavigation(out, page);
    *out +=
        "</footer>\n<script src=\"topics.js\"></script>\n"
        "<script src=\"search.js\"></script>\n</body>\n</html>\n";
  }

  void appendTopicItem(std::string* out, size_t topic) const {
    const SiteTopic& t = input_.topics[topic];
    LinkSpan link = topicLink(topic, std::nullopt);
    *out += "<li><a class=\"selector\" href=\"";
    appendHtmlEscaped(out, link.page);
    out->push_back('#');
    appendHtmlEscaped(out, link.anchor);
    *out += "\">";
    appendHtmlEscaped(out, t.selector);
    *out += "</a>";
    *out += kDash;
    size_t column = 0;
    appendHtmlListText(out, t.title, &column);
    *out += "</li>\n";
  }

  bool writeIndexPage(std::string* err) {
    std::unique_ptr<SiteFile> file = open(kSiteIndexPage, err);
    if (!file) return false;
    std::string& out = file->text();
    appendHead(&out, input_.listName);
    out += "<header>";
    appendNavigation(&out, std::nullopt);
    appendSearchBox(&out);
    out += "</header>\n<main>\n<h1>";
    appendHtmlEscaped(&out, input_.listName);
    out += "</h1>\n";

    std::map<uint8_t, std::vector<size_t>> byCategory;
    for (size_t i = 0; i < input_.topics.size(); ++i) {
      byCategory[static_cast<uint8_t>(input_.topics[i].category)].push_back(i);
    }
    out += "<nav class=\"contents\"><p>Interrupts: ";
    for (const SitePage& page : plan_.pages) {
      out += "<a href=\"#int-" + hex2(page.intNo) + "\">" + hex2(page.intNo) + "</a>";
    }
    out += "</p>\n<p>Categories: ";
    for (const auto& [category, topics] : byCategory) {
      char c = static_cast<char>(category);
      out += "<a href=\"#" + categoryAnchor(c) + "\">";
      if (c == 0) {
        out += "none";
      } else {
        size_t column = 0;
        appendHtmlListText(&out, std::string_view(&c, 1), &column);
      }
      out += "</a>";
    }
    out += "</p></nav>\n";

    out += "<section>\n<h2>By interrupt</h2>\n";
    for (const SitePage& page : plan_.pages) {
      out += "<h3 id=\"int-" + hex2(page.intNo) + "\"><a href=\"" + page.file +
             "\">INT " + hex2(page.intNo) + "</a></h3>\n<ul class=\"topics\">\n";
      for (size_t topic : page.topics) {
        appendTopicItem(&out, topic);
        if (!file->flushIfFull(err)) return false;
      }
      out += "</ul>\n";
    }
    out += "</section>\n<section>\n<h2>By category</h2>\n";
    for (const auto& [category, topics] : byCategory) {
      char c = static_cast<char>(category);
      out += "<h3 id=\"" + categoryAnchor(c) + "\">";
      if (c == 0) {
        out += "No category";
      } else {
        out += "Category ";
        size_t column = 0;
        appendHtmlListText(&out, std::string_view(&c, 1), &column);
      }
      out += "</h3>\n<ul class=\"topics\">\n";
      for (size_t topic : topics) {
        appendTopicItem(&out, topic);
        if (!file->flushIfFull(err)) return false;
      }
      out += "</ul>\n";
    }
    out += "</section>\n</main>\n";
    appendTail(&out, std::nullopt);
    return file->finish(err);
  }

  // One line of list text with its references as links; the ones that
  // resolve to nothing stay text.
  void appendLine(std::string* out, std::string_view line, size_t topic, size_t page,
                  ReferenceState* state) {
    findReferences(line, state, &spans_);
    links_.clear();
    for (const ReferenceSpan& span : spans_) {
      LinkSpan link;
      if (span.ref.kind == TextReference::Kind::kTable) {
        std::optional<size_t> table = plan_.findTable(span.ref.table);
        if (!table || !plan_.tables[*table].shown) continue;
        link = tableLink(*table, page);
      } else {
        if (!input_.resolve) continue;
        std::optional<size_t> target = input_.resolve(span.ref, topic);
        if (!target || *target >= input_.topics.size()) continue;
        link = topicLink(*target, page);
      }
      link.begin = span.begin;
      link.end = span.end;
      links_.push_back(link);
    }
    appendLinkedLine(out, line, links_);
    out->push_back('\n');
  }

  void appendTableAnchor(std::string* out, size_t table) const {
    *out += "<span id=\"";
    *out += plan_.tables[table].anchor;
    *out += "\"></span>";
  }

  // A table that does not start on a line of its topic's text (one before
  // the first topic, or in a part that opens no topic) is shown on its own.
  bool appendTableBlock(SiteFile* file, size_t table, size_t topic, size_t page,
                        std::string* err) {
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

  bool writeInterruptPage(size_t pageIndex, std::string* err) {
    const SitePage& page = plan_.pages[pageIndex];
    std::unique_ptr<SiteFile> file = open(page.file, err);
    if (!file) return false;
    std::string& out = file->text();
    std::string name = "INT " + hex2(page.intNo);
    appendHead(&out, name + kDash + input_.listName);
    out += "<header>";
    appendNavigation(&out, pageIndex);
    appendSearchBox(&out);
    out += "</header>\n<main>\n<h1>" + name + "</h1>\n";
    for (size_t table : page.leadingTables) {
      if (!appendTableBlock(file.get(), table, page.topics.front(), pageIndex, err)) {
        return false;
      }
    }
    for (size_t topic : page.topics) {
      if (!appendTopic(file.get(), topic, pageIndex, err)) return false;
    }
    out += "</main>\n";
    appendTail(&out, pageIndex);
    return file->finish(err);
  }

  bool appendTopic(SiteFile* file, size_t topic, size_t page, std::string* err) {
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

  const SiteInput& input_;
  SiteFolder* folder_;
  SitePlan plan_;
  std::vector<ReferenceSpan> spans_;
  std::vector<LinkSpan> links_;
  std::vector<bool> placed_;  // appendTopic's, kept for its storage
  std::string buffer_;        // the text of the file being written
  std::string scratch_;
  bool flushFailed_ = false;
};

}  // namespace

int writeSite(FileSystem& fs, const SiteInput& input, const std::string& dir,
              std::string* err) {
  SiteTarget target;
  if (!checkSiteTarget(fs, dir, &target, err)) return 1;
  SiteFolder folder(fs);
  if (!folder.create(target, err)) return 1;
  SiteWriter writer(input, &folder);
  if (!writer.writeAll(err)) return 1;
  std::string warning;
  if (!folder.place(target, err, &warning)) return 1;
  *err += warning;
  return 0;
}

}  // namespace veldix

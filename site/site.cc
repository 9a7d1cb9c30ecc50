#include "site/site.h"

#include <map>
#include <memory>

#include "site/html.h"
#include "site/page_chrome.h"
#include "site/site_assets.h"
#include "site/site_dir.h"
#include "site/site_file.h"
#include "site/site_links.h"
#include "site/topic_body.h"

namespace veldix {
namespace {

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

// How a category is named: short in the contents ("D", "none"), whole as a
// heading ("Category D", "No category").
enum class CategoryLabel { kShort, kHeading };

void appendCategoryLabel(std::string* out, char category, CategoryLabel form) {
  bool heading = form == CategoryLabel::kHeading;
  if (category == 0) {
    *out += heading ? "No category" : "none";
    return;
  }
  if (heading) *out += "Category ";
  size_t column = 0;
  appendHtmlListText(out, std::string_view(&category, 1), &column);
}

// Writes the files of a site one after another: the fixed files, the
// search data, the front page, then the interrupt pages.
class SiteWriter {
 public:
  SiteWriter(const SiteInput& input, SiteFolder* folder)
      : input_(input),
        folder_(folder),
        plan_(planSite(input)),
        links_(plan_),
        bodies_(input, plan_) {}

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
      links_.topicHref(i, &scratch_);
      appendJsString(&out, scratch_);
      out += i + 1 < input_.topics.size() ? "],\n" : "]\n";
      if (!file->flushIfFull(err)) return false;
    }
    out += "];\n";
    return file->finish(err);
  }

  void appendTopicItem(std::string* out, size_t topic) const {
    const SiteTopic& t = input_.topics[topic];
    LinkSpan link = links_.topic(topic, std::nullopt);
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
    appendHeader(&out, plan_, std::nullopt);
    out += "<main>\n<h1>";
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
      appendCategoryLabel(&out, c, CategoryLabel::kShort);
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
      appendCategoryLabel(&out, c, CategoryLabel::kHeading);
      out += "</h3>\n<ul class=\"topics\">\n";
      for (size_t topic : topics) {
        appendTopicItem(&out, topic);
        if (!file->flushIfFull(err)) return false;
      }
      out += "</ul>\n";
    }
    out += "</section>\n</main>\n";
    appendTail(&out, plan_, std::nullopt);
    return file->finish(err);
  }

  bool writeInterruptPage(size_t pageIndex, std::string* err) {
    const SitePage& page = plan_.pages[pageIndex];
    std::unique_ptr<SiteFile> file = open(page.file, err);
    if (!file) return false;
    std::string& out = file->text();
    std::string name = "INT " + hex2(page.intNo);
    appendHead(&out, name + kDash + input_.listName);
    appendHeader(&out, plan_, pageIndex);
    out += "<main>\n<h1>" + name + "</h1>\n";
    for (size_t table : page.leadingTables) {
      if (!bodies_.appendTableBlock(file.get(), table, page.topics.front(), pageIndex,
                                    err))
        return false;
    }
    for (size_t topic : page.topics) {
      if (!bodies_.appendTopic(file.get(), topic, pageIndex, err)) return false;
    }
    out += "</main>\n";
    appendTail(&out, plan_, pageIndex);
    return file->finish(err);
  }

  const SiteInput& input_;
  SiteFolder* folder_;
  SitePlan plan_;
  SiteLinks links_;
  TopicBodyWriter bodies_;
  std::string buffer_;  // the text of the file being written
  std::string scratch_;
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

// Whole sites, from lists compiled on the fake platform: every link lands on
// a page and an anchor, every topic and table is there once, and no list
// text turns into markup.
#include "site/site.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "site/site_input.h"
#include "tests/test_support.h"

namespace veldix {
namespace {

std::string sample(const std::string& name) {
  std::ifstream in(std::string(VELDIX_SOURCE_DIR) + "/examples/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// One page read back: its tags must nest, and it gives its ids and links.
struct Page {
  std::vector<std::string> ids;
  std::vector<std::string> hrefs;
  std::vector<std::string> srcs;
  std::string problem;  // the first fault in the markup, if any
  int topicSections = 0;
};

std::string attribute(const std::string& tag, const std::string& name) {
  size_t at = tag.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 3;
  return tag.substr(start, tag.find('"', start) - start);
}

Page readPage(const std::string& html) {
  static const std::set<std::string> kVoid = {"meta", "link", "input", "br"};
  Page page;
  std::vector<std::string> open;
  for (size_t at = html.find('<'); at != std::string::npos; at = html.find('<', at + 1)) {
    size_t end = html.find('>', at);
    if (end == std::string::npos) {
      page.problem = "a tag that does not end";
      break;
    }
    std::string tag = html.substr(at, end - at + 1);
    if (tag.rfind("<!DOCTYPE", 0) == 0) continue;
    bool closing = tag[1] == '/';
    size_t nameEnd = tag.find_first_of(" >", 1);
    std::string name = tag.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1));
    if (closing) {
      if (open.empty() || open.back() != name) {
        page.problem =
            "</" + name + "> closes " + (open.empty() ? "nothing" : open.back());
        break;
      }
      open.pop_back();
      continue;
    }
    static const std::set<std::string> kKnown = {
        "html",    "head",  "meta", "title", "link", "body",   "header", "nav",
        "div",     "input", "ul",   "li",    "main", "h1",     "h2",     "h3",
        "section", "pre",   "a",    "span",  "p",    "footer", "script"};
    if (kKnown.count(name) == 0) {
      page.problem = "a tag the site does not write: " + tag;
      break;
    }
    if (name == "script" && html.compare(end + 1, 9, "</script>") != 0) {
      page.problem = "a script element with content";
      break;
    }
    if (std::string id = attribute(tag, "id"); !id.empty()) page.ids.push_back(id);
    if (std::string href = attribute(tag, "href"); !href.empty())
      page.hrefs.push_back(href);
    if (std::string src = attribute(tag, "src"); !src.empty()) page.srcs.push_back(src);
    if (tag == "<section class=\"topic\">") ++page.topicSections;
    if (kVoid.count(name) == 0) open.push_back(name);
  }
  if (page.problem.empty() && !open.empty())
    page.problem = "<" + open.back() + "> is not closed";
  for (unsigned char c : html) {
    if ((c < 0x20 && c != '\n') || c == 0x7F) {
      page.problem = "a raw control byte";
      break;
    }
  }
  return page;
}

FileChoice sampleChoice() {
  FileChoice choice;
  choice.listOption = "INTERRUP.LST";
  choice.indexOption = "INTERRUP.IDX";
  return choice;
}

struct Site {
  int status = 0;
  std::string err;
  FakePlatform fs;
  SiteSource source;
  std::map<std::string, std::string> files;  // name to contents
  std::map<std::string, Page> pages;

  const std::string& file(const std::string& name) { return files[name]; }
};

// Compiles `list`, reads it and its index through the reader and writes its site to
// "site" on the fake.
void buildSite(const std::string& list, Site* site) {
  Compiled compiled = compileList(list, RunOptions(), &site->fs);
  ASSERT_EQ(compiled.status, 0) << compiled.output;
  ASSERT_TRUE(compiled.written);
  std::string err;
  ASSERT_TRUE(openSiteSource(site->fs, sampleChoice(), &site->source, &err)) << err;
  site->status = writeSite(site->fs, site->source.input, "site", &site->err);
  for (const auto& [path, file] : site->fs.files) {
    if (path.rfind("site/", 0) != 0) continue;
    std::string name = path.substr(5);
    site->files[name] = file.data;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".html") == 0) {
      site->pages[name] = readPage(file.data);
    }
  }
}

// What every site must be: sound pages, links that land, unique anchors.
void checkSite(Site& site) {
  ASSERT_EQ(site.status, 0) << site.err;
  ASSERT_TRUE(site.pages.count("index.html"));
  for (const char* name : {"style.css", "search.js", "topics.js", ".veldix-site"}) {
    EXPECT_TRUE(site.files.count(name)) << name;
  }
  for (const auto& [name, page] : site.pages) {
    SCOPED_TRACE(name);
    EXPECT_EQ(page.problem, "");
    std::set<std::string> ids(page.ids.begin(), page.ids.end());
    EXPECT_EQ(ids.size(), page.ids.size()) << "an id repeats";
    for (const std::string& src : page.srcs) {
      EXPECT_TRUE(site.files.count(src)) << "script " << src;
    }
    for (const std::string& href : page.hrefs) {
      EXPECT_EQ(href.find(':'), std::string::npos) << "a link out of the site: " << href;
      size_t hash = href.find('#');
      std::string target = hash == 0 ? name : href.substr(0, hash);
      auto it = site.pages.find(target);
      if (target == "style.css") continue;
      ASSERT_NE(it, site.pages.end()) << "no page for " << href;
      if (hash != std::string::npos) {
        const std::vector<std::string>& there = it->second.ids;
        EXPECT_NE(std::find(there.begin(), there.end(), href.substr(hash + 1)),
                  there.end())
            << "no anchor for " << href;
      }
    }
  }
  // Every topic is on one page, once; every table has one anchor.
  int sections = 0;
  std::map<std::string, int> tableAnchors;
  for (const auto& [name, page] : site.pages) {
    if (name == "index.html") continue;
    sections += page.topicSections;
    for (const std::string& id : page.ids) {
      if (id.size() > 1 && id[0] == 't') ++tableAnchors[id];
    }
  }
  EXPECT_EQ(sections, static_cast<int>(site.source.input.topics.size()));
  EXPECT_EQ(tableAnchors.size(), site.source.input.tables.size());
  for (const SiteTable& table : site.source.input.tables) {
    char anchor[16];
    std::snprintf(anchor, sizeof anchor, "t%04u", table.number);
    EXPECT_EQ(tableAnchors[anchor], 1) << anchor;
  }
  // The search data names each topic once.
  const std::string& data = site.file("topics.js");
  size_t entries = 0;
  for (size_t at = data.find("\n[\""); at != std::string::npos;
       at = data.find("\n[\"", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, site.source.input.topics.size());
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Site, TheSampleListIsWholeAndCrossLinked) {
  Site site;
  buildSite(sample("INTERRUP.LST"), &site);
  checkSite(site);
  EXPECT_EQ(site.source.input.topics.size(), 55u);
  const std::string& int21 = site.file("int-21.html");
  // SeeAlso within the interrupt, to another one, and a table.
  EXPECT_TRUE(contains(int21, "SeeAlso: <a href=\"#21-44-00\">AX=4400h</a>"));
  EXPECT_TRUE(contains(site.file("int-05.html"),
                       "SeeAlso: <a href=\"int-17.html#17-00\">INT 17/AH=00h</a>"));
  EXPECT_TRUE(
      contains(site.file("int-67.html"),
               "<a href=\"int-2F.html#2F-11-00-BX-4E45\">INT 2F/AX=1100h/BX=4E45h</a>"));
  EXPECT_TRUE(contains(site.file("int-1A.html"),
                       "<a href=\"#1A-B0-01-DX-5452\">AX=B001h/DX=5452h</a>"));
  EXPECT_TRUE(contains(site.file("int-05.html"), "(see <a href=\"#t0001\">#0001</a>)"));
  // What names no topic of the list stays text.
  EXPECT_TRUE(contains(int21, "SeeAlso: AH=06h,AH=08h\n"));
  EXPECT_TRUE(contains(site.file("int-20.html"), "SeeAlso: INT 21/AH=4Ch\n"));
  // A table's anchor stands on its first line: the marker line, or the
  // heading line before a marker at the end of a line.
  EXPECT_TRUE(contains(int21, "<span id=\"t0016\"></span>(Table 0016)\n"));
  EXPECT_TRUE(
      contains(int21, "<span id=\"t0015\"></span>Bitfields for access and sharing"));
  // Headings name the selector and the title line.
  EXPECT_TRUE(
      contains(int21,
               "<h2 id=\"21-44-01\"><a class=\"selector\" href=\"#21-44-01\">21/44/01</a>"
               " \xE2\x80\x94 INT 21 - DOS 2+ - IOCTL - SET DEVICE INFORMATION</h2>"));
  // Pages in order, linked both ways; the first has no previous one.
  EXPECT_TRUE(contains(int21, "<a rel=\"prev\" href=\"int-20.html\">"));
  EXPECT_TRUE(contains(int21, "<a rel=\"next\" href=\"int-2F.html\">"));
  EXPECT_FALSE(contains(site.file("int-00.html"), "rel=\"prev\""));
  EXPECT_FALSE(contains(site.file("int-DC.html"), "rel=\"next\""));
  // The index by interrupt and by category.
  const std::string& index = site.file("index.html");
  EXPECT_TRUE(
      contains(index, "<h3 id=\"int-21\"><a href=\"int-21.html\">INT 21</a></h3>"));
  EXPECT_TRUE(contains(index, "<h3 id=\"cat-D\">Category D</h3>"));
  EXPECT_TRUE(
      contains(index,
               "<li><a class=\"selector\" href=\"int-21.html#21-44-01\">21/44/01</a>"
               " \xE2\x80\x94 INT 21 - DOS 2+ - IOCTL - SET DEVICE INFORMATION</li>"));
  size_t listed = 0;
  for (size_t at = index.find("<li>"); at != std::string::npos;
       at = index.find("<li>", at + 1)) {
    ++listed;
  }
  EXPECT_EQ(listed, 2 * site.source.input.topics.size()) << "each topic once a section";
}

TEST(Site, TheFiveDigitSampleLinksItsTables) {
  Site site;
  buildSite(sample("five-digit/INTERRUP.LST"), &site);
  checkSite(site);
  const std::string& int10 = site.file("int-10.html");
  EXPECT_TRUE(contains(int10, "(see <a href=\"#t1680\">#01680</a>)"));
  EXPECT_TRUE(contains(int10, "<span id=\"t1678\"></span>(Table 01678)"));
  EXPECT_TRUE(
      contains(site.file("int-21.html"), "SeeAlso: <a href=\"#21-44-01\">AX=4401h</a>"));
  // 01681 is missing from the list: no anchor, and nothing links to it.
  for (const auto& [name, text] : site.files)
    EXPECT_FALSE(contains(text, "t1681")) << name;
}

TEST(Site, ListTextCannotBecomeMarkup) {
  std::string list = listWith({
      "--------D-2130-------------------------------",
      "INT 21 - <script>alert(\"t\")</script> & 'x'",
      "\tAH = 30h <a href=\"javascript:alert(1)\">click</a>",
      std::string("control \x01\x1B\x7F\x0C bytes \x80\xB3\xDB\xFF"),
      "SeeAlso: AH=30h\"<b>\",#0001",
      "--------D-2131-------------------------------",
      "INT 21 - </title></script><!-- \xE2\x80\xA8",
      "\tmore",
  });
  Site site;
  buildSite(list, &site);
  checkSite(site);
  for (const auto& [name, text] : site.files) {
    if (name == "search.js") continue;
    SCOPED_TRACE(name);
    EXPECT_FALSE(contains(text, "<script>alert"));
    EXPECT_FALSE(contains(text, "<a href=\"javascript"));
    EXPECT_FALSE(contains(text, "</title></script>"));
    EXPECT_FALSE(contains(text, "<!--"));
    EXPECT_FALSE(contains(text, "\xE2\x80\xA8")) << "a raw line separator";
  }
  const std::string& page = site.file("int-21.html");
  EXPECT_TRUE(contains(
      page,
      "INT 21 - &lt;script&gt;alert(&quot;t&quot;)&lt;/script&gt; &amp; &#39;x&#39;"));
  EXPECT_TRUE(
      contains(page, "control \u263A\u2190\u2302\u2640 bytes \u00C7\u2502\u2588\u00A0"));
  // The quoted name is part of the link, escaped like the rest.
  EXPECT_TRUE(contains(
      page, "SeeAlso: <a href=\"#21-30\">AH=30h&quot;&lt;b&gt;&quot;</a>,#0001"));
  const std::string& data = site.file("topics.js");
  EXPECT_TRUE(
      contains(data,
               "\"INT 21 - \\u003Cscript\\u003Ealert(\\\"t\\\")\\u003C/script\\u003E"
               " \\u0026 'x'\""));
  // Each byte of the title is one cp437 glyph: E2 80 A8 are three of them.
  EXPECT_TRUE(contains(data, "\\u003C!-- \u0393\u00C7\u00BF\""));
}

// A list whose tables stand outside every topic's text: before the first
// topic, and after a separator that opens no topic.
TEST(Site, TablesOutsideATopicsTextAreShownOnTheirOwn) {
  std::string list = listWith({
      "(Table 0001)",
      "Values in the header:",
      " 00h\tnone",
      "",
      "--------D-2130-------------------------------",
      "INT 21 - GET VERSION",
      "\tsee #0001 and #0002",
      "--------!---Section--------------------------",
      "(Table 0002)",
      "Values after the section line:",
      " 01h\tone",
      "",
      "--------D-2131-------------------------------",
      "INT 21 - KEEP",
      "Return:\tnothing",
  });
  Site site;
  buildSite(list, &site);
  checkSite(site);
  const std::string& page = site.file("int-21.html");
  EXPECT_TRUE(
      contains(page,
               "<pre class=\"list table\"><span id=\"t0001\"></span>(Table 0001)\n"
               "Values in the header:\n"));
  EXPECT_TRUE(
      contains(page,
               "<pre class=\"list table\"><span id=\"t0002\"></span>(Table 0002)\n"
               "Values after the section line:\n"));
  // The leading table comes first on the page, the other after its topic.
  EXPECT_LT(page.find("t0001"), page.find("id=\"21-30\""));
  EXPECT_LT(page.find("id=\"21-30\""), page.find("id=\"t0002\""));
  EXPECT_LT(page.find("id=\"t0002\""), page.find("id=\"21-31\""));
  EXPECT_TRUE(contains(
      page, "see <a href=\"#t0001\">#0001</a> and <a href=\"#t0002\">#0002</a>"));
}

TEST(Site, AListThatCannotBeReadLeavesNothing) {
  Site site;
  Compiled compiled = compileList(sample("INTERRUP.LST"), RunOptions(), &site.fs);
  ASSERT_EQ(compiled.status, 0);
  std::string err;
  ASSERT_TRUE(openSiteSource(site.fs, sampleChoice(), &site.source, &err)) << err;
  // The list fails part way, on a page after others were written.
  int calls = 0;
  LineFetch read = site.source.input.fetchLines;
  site.source.input.fetchLines = [&](int64_t offset, uint32_t count, const LineSink& sink,
                                     std::string* err) {
    if (++calls == 30) {
      *err += "veldix-show: cannot read list INTERRUP.LST\n";
      return false;
    }
    return read(offset, count, sink, err);
  };
  EXPECT_EQ(writeSite(site.fs, site.source.input, "site", &err), 1);
  EXPECT_EQ(err, "veldix-show: cannot read list INTERRUP.LST\n");
  EXPECT_GT(site.fs.directoriesMade, 0);
  EXPECT_TRUE(site.fs.temporaryFiles().empty());
  EXPECT_FALSE(site.fs.pathExists("site"));
}

TEST(Site, ReferencesGoToTheResolverWithTheirTopic) {
  SiteInput input;
  for (int i = 0; i < 2; ++i) {
    SiteTopic topic;
    topic.selector = i == 0 ? "21/30" : "2F";
    topic.title = "INT xx";
    topic.intNo = i == 0 ? 0x21 : 0x2F;
    topic.offset = i * 100;
    topic.lineCount = 1;
    input.topics.push_back(topic);
  }
  input.fetchLines = [](int64_t offset, uint32_t, const LineSink& sink, std::string*) {
    sink(offset,
         offset == 0 ? "SeeAlso: INT 2F,AH=01h,AL=02h\"X\"" : "SeeAlso: INT 21/AH=30h");
    return true;
  };
  std::vector<std::string> asked;
  input.resolve = [&](const TextReference& ref, size_t from) -> std::optional<size_t> {
    const Selector& s = ref.selector;
    asked.push_back(std::to_string(from) + (s.anyInterrupt ? " same" : " int") +
                    " mask " + std::to_string(s.registers.mask) + " name " + ref.name);
    if (!s.anyInterrupt) return s.intNo == 0x2F ? 1 : 0;
    return s.registers.mask == kMaskAH ? std::optional<size_t>(7)
                                       : std::nullopt;  // 7: no topic
  };
  FakePlatform fs;
  std::string err;
  ASSERT_EQ(writeSite(fs, input, "site", &err), 0) << err;
  EXPECT_EQ(asked,
            (std::vector<std::string>{"0 int mask 0 name ", "0 same mask 1 name ",
                                      "0 same mask 2 name X", "1 int mask 1 name "}));
  EXPECT_TRUE(contains(
      fs.files["site/int-21.html"].data,
      "SeeAlso: <a href=\"int-2F.html#2F\">INT 2F</a>,AH=01h,AL=02h&quot;X&quot;\n"));
  EXPECT_TRUE(contains(fs.files["site/int-2F.html"].data,
                       "SeeAlso: <a href=\"int-21.html#21-30\">INT 21/AH=30h</a>\n"));
}

}  // namespace
}  // namespace veldix

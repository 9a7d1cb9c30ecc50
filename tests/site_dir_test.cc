#include "site/site_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "site/site.h"
#include "tests/fake_platform.h"

namespace veldix {
namespace {

// A site of one topic whose lines are held here.
SiteInput smallSite(const std::string& title) {
  SiteInput input;
  SiteTopic topic;
  topic.selector = "21/4C";
  topic.title = title;
  topic.category = 'D';
  topic.intNo = 0x21;
  topic.offset = 0;
  topic.lineCount = 2;
  input.topics.push_back(topic);
  SitePart part;
  part.kind = SitePart::Kind::kTopic;
  part.end = 200;
  input.parts = {SitePart{}, part};
  input.fetchLines = [title](int64_t, int64_t, const LinePieceSink& sink, std::string*) {
    std::vector<std::string> lines = {title, "SeeAlso: INT 20"};
    for (size_t i = 0; i < lines.size(); ++i)
      sink(static_cast<int64_t>(i) * 100, lines[i], true);
    return true;
  };
  return input;
}

const std::set<std::string> kSiteFiles = {
    ".veldix-site",   "index.html",       "int-21.html",      "cat-D.html",
    "tables.html",    "search.js",        "nav.js",           "style.css",
    "search-meta.js", "search-docs-0.js", "search-int-21.js", "search-tables.js",
};

// The names of a folder's files; the search data's word files, which follow
// the title of the site's one topic, left out.
std::set<std::string> siteNames(const std::vector<std::string>& names) {
  std::set<std::string> out;
  for (const std::string& name : names) {
    if (!name.starts_with("search-words-")) out.insert(name);
  }
  return out;
}

// Everything the fake holds, to show that a refused run changed nothing.
std::map<std::string, std::string> snapshot(const FakePlatform& fs) {
  std::map<std::string, std::string> out;
  for (const auto& [path, file] : fs.files) {
    out[path] = (file.directory ? "dir:" : file.symlink ? "link:" : "file:") + file.data;
  }
  return out;
}

std::set<std::string> namesIn(FakePlatform& fs, const std::string& dir) {
  std::vector<std::string> names;
  fs.listDirectory(dir, &names);
  return siteNames(names);
}

class SitePlacement : public ::testing::Test {
 protected:
  int write(const std::string& dir, const std::string& title = "INT 21 - TERMINATE") {
    err.clear();
    return writeSite(fs, smallSite(title), dir, &err);
  }
  void expectSiteAt(const std::string& dir, const std::string& title) {
    EXPECT_EQ(namesIn(fs, dir), kSiteFiles);
    EXPECT_NE(fs.files[dir + "/int-21.html"].data.find(title), std::string::npos);
    EXPECT_TRUE(fs.temporaryFiles().empty()) << *fs.temporaryFiles().begin();
  }

  FakePlatform fs;
  std::string err;
};

TEST_F(SitePlacement, ANewFolderIsMade) {
  fs.addDirectory("out");
  ASSERT_EQ(write("out/site"), 0) << err;
  expectSiteAt("out/site", "TERMINATE");
  EXPECT_EQ(err, "");
  // The marker lists every other file, one a line, under its title line.
  EXPECT_EQ(
      fs.files["out/site/.veldix-site"].data,
      "veldix-show --html site; its "
      "files:\nstyle.css\nsearch.js\nnav.js\nsearch-docs-0.js\n"
      "search-words-20.js\nsearch-words-21.js\nsearch-words-in.js\nsearch-words-se.js\n"
      "search-words-te.js\nsearch-int-21.js\nsearch-tables.js\nsearch-meta.js\n"
      "index.html\nint-21.html\ncat-D.html\ntables.html\n");
}

TEST_F(SitePlacement, AnEmptyFolderIsReplaced) {
  fs.addDirectory("site");
  ASSERT_EQ(write("site"), 0) << err;
  expectSiteAt("site", "TERMINATE");
}

TEST_F(SitePlacement, TrailingSlashesNameTheSameFolder) {
  ASSERT_EQ(write("site//"), 0) << err;
  expectSiteAt("site", "TERMINATE");
}

TEST_F(SitePlacement, AnEarlierSiteIsSwappedOutAndRemoved) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  ASSERT_EQ(write("site", "INT 21 - SECOND"), 0) << err;
  expectSiteAt("site", "SECOND");
  EXPECT_EQ(fs.files["site/int-21.html"].data.find("FIRST"), std::string::npos);
  EXPECT_EQ(namesIn(fs, "."), (std::set<std::string>{"site"}));
}

TEST_F(SitePlacement, WithoutExchangeTheEarlierSiteIsMovedAside) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  fs.failExchangeWith = EINVAL;  // a file system that cannot swap
  ASSERT_EQ(write("site", "INT 21 - SECOND"), 0) << err;
  expectSiteAt("site", "SECOND");
  EXPECT_EQ(namesIn(fs, "."), (std::set<std::string>{"site"}));
}

TEST_F(SitePlacement, WithoutExchangeAFailedMoveBringsTheEarlierSiteBack) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  auto before = snapshot(fs);
  fs.failExchangeWith = EINVAL;
  fs.failDirectoryRenameAt = fs.directoryRenames + 2;  // aside works, in place fails
  EXPECT_EQ(write("site", "INT 21 - SECOND"), 1);
  EXPECT_NE(err.find("cannot put the site in place at site"), std::string::npos) << err;
  EXPECT_EQ(snapshot(fs), before);
}

TEST_F(SitePlacement, AnEarlierSiteThatCannotBeRemovedIsOnlyAWarning) {
  ASSERT_EQ(write("site", "INT 21 - FIRST"), 0) << err;
  fs.failRemoveDirectory = true;
  EXPECT_EQ(write("site", "INT 21 - SECOND"), 0);
  EXPECT_NE(err.find("the earlier site is left in"), std::string::npos) << err;
  EXPECT_EQ(namesIn(fs, "site"), kSiteFiles);
  EXPECT_NE(fs.files["site/int-21.html"].data.find("SECOND"), std::string::npos);
}

// What a folder holds before a run that must refuse it and touch nothing.
struct RefusedCase {
  const char* what;
  std::function<void(FakePlatform&)> prepare;
  const char* message;
};

TEST_F(SitePlacement, AnythingButAnEarlierSiteIsRefusedUntouched) {
  auto earlierSite = [](FakePlatform& fs) {
    std::string err;
    ASSERT_EQ(writeSite(fs, smallSite("INT 21 - OLD"), "site", &err), 0) << err;
  };
  const RefusedCase cases[] = {
      {"a foreign file", [](FakePlatform& fs) { fs.addFile("site/notes.txt", "mine"); },
       "holds no site that veldix-show wrote"},
      {"an earlier site and a foreign file",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.addFile("site/notes.txt", "mine");
       },
       "site holds notes.txt, which is not part of the site"},
      {"an earlier site and a folder",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.addDirectory("site/images");
       },
       "site holds images"},
      {"an earlier site that lacks a file",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files.erase("site/search-meta.js");
       },
       "site lacks search-meta.js"},
      {"a listed file that is a link",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/index.html"].symlink = true;
       },
       "site/index.html is not a plain file"},
      {"a listed name that is a folder",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files.erase("site/style.css");
         fs.addFile("site/style.css/x", "");
       },
       "site/style.css is not a plain file"},
      {"a marker with another title",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/.veldix-site"].data = "my files:\nindex.html\n";
       },
       "holds no site that veldix-show wrote"},
      {"a marker that names a path",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/.veldix-site"].data += "../precious\n";
       },
       "holds no site that veldix-show wrote"},
      {"a marker cut short",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         std::string& marker = fs.files["site/.veldix-site"].data;
         marker.pop_back();
       },
       "holds no site that veldix-show wrote"},
      {"a marker that is a link",
       [&](FakePlatform& fs) {
         earlierSite(fs);
         fs.files["site/.veldix-site"].symlink = true;
       },
       "holds no site that veldix-show wrote"},
      {"a file", [](FakePlatform& fs) { fs.addFile("site", "text"); },
       "site is not a folder"},
      {"a symbolic link",
       [](FakePlatform& fs) {
         fs.addFile("site", "");
         fs.files["site"].symlink = true;
       },
       "site is a symbolic link"},
      {"a folder that cannot be listed",
       [](FakePlatform& fs) {
         fs.addFile("site/x", "");
         fs.unlistableDirs.insert("site");
       },
       "cannot list site"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.what);
    FakePlatform fresh;
    c.prepare(fresh);
    auto before = snapshot(fresh);
    int made = fresh.directoriesMade;
    std::string err;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(fresh.directoriesMade, made) << "refused after it began writing";
    EXPECT_EQ(snapshot(fresh), before);
  }
}

TEST_F(SitePlacement, NamesThatAreNoFolderOfTheirOwnAreRefused) {
  for (const char* dir : {".", "..", "a/.", "a/..", "/", ""}) {
    SCOPED_TRACE(dir);
    auto before = snapshot(fs);
    EXPECT_EQ(write(dir), 1);
    EXPECT_NE(err.find("veldix-show: "), std::string::npos);
    EXPECT_EQ(snapshot(fs), before);
  }
}

TEST_F(SitePlacement, AMissingParentIsAClearError) {
  EXPECT_EQ(write("no/such/site"), 1);
  EXPECT_NE(err.find("cannot make a folder in no/such"), std::string::npos) << err;
  EXPECT_TRUE(fs.files.empty());
}

// A failure at any point of the writing leaves the folder as it was and no
// temporary folder or file behind: for a new site and for a replaced one.
TEST_F(SitePlacement, AFailureAnywhereLeavesNothingBehind) {
  // Every file the site has, its search data's word files included.
  int files = 0;
  {
    FakePlatform whole;
    std::string err;
    ASSERT_EQ(writeSite(whole, smallSite("INT 21 - NEW"), "site", &err), 0);
    std::vector<std::string> names;
    whole.listDirectory("site", &names);
    files = static_cast<int>(names.size());
  }
  for (bool earlier : {false, true}) {
    for (int creates = 0; creates <= files; ++creates) {
      SCOPED_TRACE(std::string(earlier ? "replacing, " : "new, ") +
                   std::to_string(creates) + " files created");
      FakePlatform fresh;
      std::string err;
      if (earlier) {
        ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD"), "site", &err), 0);
      }
      auto before = snapshot(fresh);
      fresh.createsBeforeFailure = creates;
      int status = writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err);
      if (creates == files) {
        EXPECT_EQ(status, 0) << err;  // every file made: the site is whole
        continue;
      }
      EXPECT_EQ(status, 1);
      EXPECT_NE(err.find("cannot create"), std::string::npos) << err;
      EXPECT_EQ(snapshot(fresh), before);
    }
  }
  for (int64_t byte : {0, 1, 100, 1000, 2000}) {
    SCOPED_TRACE("a write fails at byte " + std::to_string(byte));
    FakePlatform fresh;
    std::string err;
    fresh.failWriteAtByte = byte;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_TRUE(fresh.files.empty()) << fresh.files.begin()->first;
  }
}

TEST_F(SitePlacement, AFailedSwapOrRenameChangesNothing) {
  {
    FakePlatform fresh;
    fresh.failDirectoryRenameAt = 1;
    std::string err;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot put the site in place at site"), std::string::npos) << err;
    EXPECT_TRUE(fresh.files.empty());
  }
  {
    FakePlatform fresh;
    std::string err;
    ASSERT_EQ(writeSite(fresh, smallSite("INT 21 - OLD"), "site", &err), 0);
    auto before = snapshot(fresh);
    fresh.failExchangeWith = EIO;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot swap the site into site"), std::string::npos) << err;
    EXPECT_EQ(snapshot(fresh), before);
  }
  {
    FakePlatform fresh;
    std::string err;
    fresh.failMakeDirectory = true;
    EXPECT_EQ(writeSite(fresh, smallSite("INT 21 - NEW"), "site", &err), 1);
    EXPECT_NE(err.find("cannot make a folder in ."), std::string::npos) << err;
    EXPECT_TRUE(fresh.files.empty());
  }
}

// The same rules on the real file system, where links are real.
class RealSitePlacement : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/site_dir_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + root + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::set<std::string> names(const std::string& dir) {
    std::vector<std::string> found;
    fs.listDirectory(dir, &found);
    return siteNames(found);
  }
  static std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void put(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
  }

  PosixFileSystem fs;
  std::string root;
  std::string err;
};

TEST_F(RealSitePlacement, WritesReplacesAndLeavesNoTemporary) {
  std::string site = root + "/site";
  ASSERT_EQ(writeSite(fs, smallSite("INT 21 - FIRST"), site, &err), 0) << err;
  EXPECT_EQ(names(site), kSiteFiles);
  ASSERT_EQ(writeSite(fs, smallSite("INT 21 - SECOND"), site, &err), 0) << err;
  EXPECT_EQ(names(site), kSiteFiles);
  EXPECT_NE(read(site + "/int-21.html").find("SECOND"), std::string::npos);
  EXPECT_EQ(names(root), (std::set<std::string>{"site"}));
  struct stat st;
  ASSERT_EQ(stat(site.c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0777 & ~mask)
      << "the folder keeps the umask's permissions";
}

TEST_F(RealSitePlacement, LinksAreRefusedAndNeverFollowed) {
  std::string outside = root + "/outside";
  ASSERT_EQ(mkdir(outside.c_str(), 0755), 0);
  put(outside + "/index.html", "precious");
  // The folder named is a link to another folder.
  ASSERT_EQ(symlink(outside.c_str(), (root + "/linked").c_str()), 0);
  EXPECT_EQ(writeSite(fs, smallSite("INT 21 - NEW"), root + "/linked", &err), 1);
  EXPECT_NE(err.find("is a symbolic link"), std::string::npos) << err;
  // An earlier site whose listed file became a link to a file elsewhere.
  std::string site = root + "/site";
  ASSERT_EQ(writeSite(fs, smallSite("INT 21 - OLD"), site, &err), 0) << err;
  ASSERT_EQ(unlink((site + "/index.html").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/index.html").c_str(), (site + "/index.html").c_str()),
            0);
  err.clear();
  EXPECT_EQ(writeSite(fs, smallSite("INT 21 - NEW"), site, &err), 1);
  EXPECT_NE(err.find("is not a plain file"), std::string::npos) << err;
  EXPECT_EQ(read(outside + "/index.html"), "precious");
  EXPECT_EQ(names(root), (std::set<std::string>{"linked", "outside", "site"}));
}

TEST_F(RealSitePlacement, ASignalHandlerRemovesTheFolderBeingWritten) {
  std::string path;
  ASSERT_TRUE(fs.makeTemporaryDirectory(root, ".site.new-", &path));
  for (const char* name : {"a.html", "b.html"}) {
    std::unique_ptr<WriteFile> file = fs.createFile(path + "/" + name);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write("x", 1));
    ASSERT_TRUE(file->close());
  }
  removeLiveTemporary();
  EXPECT_TRUE(names(root).empty());
  // Once put in place it is no longer the handler's to remove.
  ASSERT_TRUE(fs.makeTemporaryDirectory(root, ".site.new-", &path));
  ASSERT_TRUE(fs.renameDirectory(path, root + "/site"));
  removeLiveTemporary();
  EXPECT_EQ(names(root), (std::set<std::string>{"site"}));
}

TEST_F(RealSitePlacement, CreateFileNeverGoesThroughAnEntry) {
  put(root + "/target", "keep");
  ASSERT_EQ(symlink((root + "/target").c_str(), (root + "/link").c_str()), 0);
  EXPECT_EQ(fs.createFile(root + "/link"), nullptr);
  EXPECT_EQ(fs.createFile(root + "/target"), nullptr);
  EXPECT_EQ(read(root + "/target"), "keep");
}

}  // namespace
}  // namespace veldix

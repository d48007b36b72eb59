#include "files/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/tools/tool_support.h"

namespace {

// The suffix .XXXXXX takes 7 bytes, so the last part of the path keeps at most name_max - 7 of its
// own: with 11, p.png is cut to the 4 bytes p.pn, with 12 it stays whole. An empty result means
// that no name fits: name_max is below 7, or the path is too long, as in the last case, 2 bytes
// over MaxPathBytes.
TEST(OutputFileTest, TemporaryNeedsNoMoreRoomThanItsTarget) {
  const std::string long_name(255, 'p');
  const std::string e_acute = "\xC3\xA9";
  std::string wide;  // 127 two-byte characters and one byte: 255 bytes
  for (int i = 0; i < 127; ++i) wide += e_acute;
  wide += "x";
  struct Case {
    std::string target;
    std::size_t name_max;
    std::string temporary;
  } cases[] = {
      {"p.png", 255, "p.png.XXXXXX"},
      {"out/p.png", 255, "out/p.png.XXXXXX"},
      {"/a/b/p.png", 12, "/a/b/p.png.XXXXXX"},
      {"/a/b/p.png", 11, "/a/b/p.pn.XXXXXX"},
      {"out/" + long_name, 255, "out/" + long_name.substr(0, 248) + ".XXXXXX"},
      {wide, 255, wide.substr(0, 248) + ".XXXXXX"},
      // Cut before a character, never inside one: 247 bytes would end in half of one.
      {wide, 254, wide.substr(0, 246) + ".XXXXXX"},
      {"dir/", 255, "dir/.XXXXXX"},
      {"p.png", 7, ".XXXXXX"},
      {"p.png", 6, ""},
      {std::string(MaxPathBytes - 4, 'd') + "/p.png", 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target.substr(0, 40) + " " + std::to_string(c.name_max));
    std::string temporary = TemporaryName(c.target, c.name_max);
    EXPECT_EQ(temporary, c.temporary);
    if (temporary.empty()) continue;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text counts as the
    // name.
    std::size_t folder = temporary.rfind('/') + 1;
    EXPECT_LE(temporary.size() - folder, c.name_max);
    EXPECT_TRUE(temporary.ends_with("XXXXXX"));
  }
}

// Only the mode and the owner are filled in, the rest stays zero; so MayFollowLink can be asked
// about any owners without root or real files.
struct stat Status(mode_t mode, uid_t owner) {
  struct stat status {};
  status.st_mode = mode;
  status.st_uid = owner;
  return status;
}

// The kernel's fs.protected_symlinks rule: only in a folder both sticky and writable by
// all does the owner of the link count, for root as for everyone.
TEST(OutputFileTest, LinksInSharedStickyFoldersAreFollowedOnlyWhenOwnedByUserOrFolderOwner) {
  constexpr uid_t User = 1000, FolderOwner = 1001, Other = 1002, Root = 0;
  const mode_t link = S_IFLNK | 0777;
  struct Case {
    const char* what;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    uid_t user;
    bool followed;
  } cases[] = {
      {"another's link in /tmp", S_IFDIR | 01777, Root, Other, User, false},
      {"another's link in /tmp, for root", S_IFDIR | 01777, User, Other, Root, false},
      {"the user's own link in /tmp", S_IFDIR | 01777, Root, User, User, true},
      {"the folder owner's link", S_IFDIR | 01777, FolderOwner, FolderOwner, User, true},
      {"root's link in root's /tmp", S_IFDIR | 01777, Root, Root, User, true},
      {"another's link, folder writable by all but not sticky", S_IFDIR | 0777, Root, Other, User,
       true},
      {"another's link, folder sticky but not writable by all", S_IFDIR | 01775, Root, Other, User,
       true},
      {"another's link, sticky folder writable by its group only", S_IFDIR | 01770, Root, Other,
       User, true},
      {"another's link in a private folder", S_IFDIR | 0755, FolderOwner, Other, User, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A link is refused when the folder is both sticky and writable by others and the link's owner
    // is neither the user nor the folder's owner. In root's folder of mode 01777, a link of 1002
    // is refused to user 1000; 01775 lacks the write bit for others, so the same link is followed.
    EXPECT_EQ(
        MayFollowLink(Status(link, c.link_owner), Status(c.folder_mode, c.folder_owner), c.user),
        c.followed);
  }
}

// Links planted in a shared sticky folder by other users, written through OutputFile as
// every output is: refused unless they are the user's or the folder owner's, and then the
// file they lead to is replaced. Making links of other owners needs root.
TEST(OutputFileTest, PlantedLinksAreFollowedOnlyAsTheKernelWouldAllow) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "links of other owners can be made only as root";
  constexpr uid_t FolderOwner = 4001, Other = 4002;
  ScratchFolder scratch;
  const fs::path shared = scratch.Path() / "shared";  // as /tmp
  const fs::path second = scratch.Path() / "second";  // another shared folder, for chains
  const fs::path target = scratch.Path() / "target";
  const fs::path name = shared / "landscape-001.png";
  // create_symlink takes the target first, hence the swapped arguments; lchown changes the owner
  // of the link itself, where chown would follow it.
  auto link = [](const fs::path& from, const fs::path& to, uid_t owner) {
    fs::create_symlink(to, from);
    ASSERT_EQ(lchown(from.c_str(), owner, owner), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> plant;
    // Passed to Open. The case with a device sets it, so the refusal there has to come from the
    // link's owner and not from the kind of file.
    bool special_files;
    bool followed;
  } cases[] = {
      {"another user's link", [&] { link(name, target, Other); }, false, false},
      {"another user's link to a device", [&] { link(name, "/dev/null", Other); }, true, false},
      {"the folder owner's link", [&] { link(name, target, FolderOwner); }, false, true},
      {"the user's own link", [&] { link(name, target, 0); }, false, true},
      {"the user's link to another's link in a shared folder",
       [&] {
         // Root runs the test and owns this first link, so it may be followed; the second one must
         // be judged by its own folder and owner.
         link(name, second / "next", 0);
         link(second / "next", target, Other);
       },
       false, false},
      {"the user's link to the folder owner's link",
       [&] {
         link(name, second / "next", 0);
         link(second / "next", target, FolderOwner);
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const fs::path& folder : {shared, second}) {
      fs::remove_all(folder);
      fs::create_directory(folder);
      ASSERT_EQ(chown(folder.c_str(), FolderOwner, FolderOwner), 0);
      // Set by chmod because the umask would cut the mode of a new folder.
      ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    }
    std::ofstream(target) << "old";
    c.plant();
    OutputFile file;
    std::string problem;
    bool opened = file.Open(name.string(), c.special_files, problem);
    EXPECT_EQ(opened, c.followed) << problem;
    if (opened) {
      std::fputs("new", file.Stream());
      EXPECT_TRUE(file.Commit(problem)) << problem;
    } else {
      EXPECT_EQ(problem,
                "Permission denied (another user's link in a sticky folder that others may write)");
    }
    std::ifstream written(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), c.followed ? "new" : "old");
    // The file at the end of the link is replaced; the link itself must stay.
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(fs::directory_iterator(shared)->path(), name);  // no temporary left
  }
}

// Only a link that is the last name of the path is judged, as the kernel's rule judges only
// the last name: another user's link to a folder, on the way to the name, is followed.
TEST(OutputFileTest, LinksAmongTheFoldersOnTheWayAreNotJudged) {
  namespace fs = std::filesystem;
  if (geteuid() != 0) GTEST_SKIP() << "links of other owners can be made only as root";
  constexpr uid_t Other = 4002;
  ScratchFolder scratch;
  const fs::path shared = scratch.Path() / "shared";  // as /tmp
  const fs::path folder = scratch.Path() / "folder";
  fs::create_directory(shared);
  fs::create_directory(folder);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  fs::create_symlink(folder, shared / "link");
  ASSERT_EQ(lchown((shared / "link").c_str(), Other, Other), 0);
  OutputFile file;
  std::string problem;
  ASSERT_TRUE(file.Open((shared / "link" / "landscape-001.png").string(), false, problem))
      << problem;
  std::fputs("new", file.Stream());
  ASSERT_TRUE(file.Commit(problem)) << problem;
  std::ifstream written(folder / "landscape-001.png");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "new");
}

}  // namespace

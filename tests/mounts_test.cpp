// The Linux drive list: which mount points of the mounts table count, and
// how each reachable one is named.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mounts.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"

namespace mirval {
namespace {

using Points = std::vector<std::string>;

// The table comes in as text, so no real mounts are involved. The second field of a line is the
// mount point; it counts when it is "/" or has a name below /media, /mnt or /run/media. The slash
// and the name after it are both required, which is why "/mediafiles" and "/media/" drop out.
TEST(Mounts, TheTableGivesTheRootAndWhatIsMountedUnderTheRemovableFolders) {
  struct Case {
    const char* what;
    // The doubled backslashes put single ones into the table. An escape is a backslash and three
    // octal digits: \040 is 4*8 = 32, a space; \011 is 9, a tab; \134 is 64+24+4 = 92, a
    // backslash. With too few digits, or an 8 among them, the text is kept unchanged.
    std::string table;
    // Compared as a vector, so order counts as well: entries keep the table's order, and a
    // repeated mount point keeps its first place.
    Points points;
  } cases[] = {
      {"a plain system", "/dev/sda1 / ext4 rw,relatime 0 0\nproc /proc proc rw 0 0\n", {"/"}},
      {"the three folders",
       "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\n"
       "/dev/sdc1 /run/media/ali/KINGSTON exfat rw 0 0\n/dev/sdd1 /mnt/data ext4 rw 0 0\n",
       {"/", "/media/usb", "/run/media/ali/KINGSTON", "/mnt/data"}},
      {"table order, not the root first",
       "/dev/sdb1 /mnt/b ext4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n",
       {"/mnt/b", "/"}},
      {"elsewhere is left out",
       "tmpfs /run tmpfs rw 0 0\n/dev/sda2 /home ext4 rw 0 0\n/dev/sdb1 /srv/media/x ext4 rw 0 0\n"
       "tmpfs /run/user/1000 tmpfs rw 0 0\n",
       {}},
      {"the folders themselves are no drives",
       "tmpfs /media tmpfs rw 0 0\ntmpfs /mnt tmpfs rw 0 0\ntmpfs /run/media tmpfs rw 0 0\n"
       "tmpfs /media/ tmpfs rw 0 0\n",
       {}},
      {"a name that only begins like a folder",
       "/dev/sdb1 /mediafiles ext4 rw 0 0\n/dev/sdc1 /mnt2/x ext4 rw 0 0\n",
       {}},
      {"octal escapes are decoded",
       "/dev/sdb1 /media/ali/My\\040Disk vfat rw 0 0\n/dev/sdc1 /mnt/tab\\011and\\134back ext4 rw "
       "0 0\n",
       {"/media/ali/My Disk", "/mnt/tab\tand\\back"}},
      {"an incomplete escape stays as it is",
       "/dev/sdb1 /mnt/a\\04 ext4 rw 0 0\n/dev/sdc1 /mnt/b\\8aa ext4 rw 0 0\n",
       {"/mnt/a\\04", "/mnt/b\\8aa"}},
      {"a mount point mounted over is listed once, where it first stands",
       "/dev/sdb1 /mnt/x ext4 rw 0 0\n/dev/sda1 / ext4 rw 0 0\n/dev/sdc1 /mnt/x ext4 rw 0 0\n",
       {"/mnt/x", "/"}},
      {"empty and broken lines are skipped", "\n\nnospace\n/dev/sda1 / ext4 rw 0 0\n\n", {"/"}},
      {"the last line needs no line break, nor the fields after the mount point",
       "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 /media/usb",
       {"/", "/media/usb"}},
      {"an empty table", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_mount_points(c.table), c.points) << c.what;
  }
}

TEST(Mounts, ReachableMountsComeRootFirstWithTheirNames) {
  testing::TempDir media;
  const std::string usb = media.mkdir("usb");
  const std::string disk = media.mkdir("My Disk");
  // Only a path is formed here; no folder is made, so this mount counts as unreachable.
  const std::string gone = media.sub("gone");
  testing::FakePlatform platform;

  // The root is moved to the front and the rest keep their given order: usb stays ahead of "My
  // Disk", so nothing is sorted by name.
  const std::vector<Drive> drives = reachable_mounts({usb, gone, "/", disk}, platform);
  ASSERT_EQ(drives.size(), 3u);
  EXPECT_EQ(drives[0].path, "/");
  EXPECT_EQ(drives[0].letter, "/");
  EXPECT_EQ(drives[0].name, "Yerel Disk (/)");
  EXPECT_EQ(drives[1].path, usb);
  // The letter is the last part of the path. The root has no such part and uses "/" itself, while
  // the name shows the full path in brackets.
  EXPECT_EQ(drives[1].letter, "usb");
  EXPECT_EQ(drives[1].name, "Yerel Disk (" + usb + ")");
  EXPECT_EQ(drives[2].path, disk);
  EXPECT_EQ(drives[2].letter, "My Disk");
  EXPECT_EQ(drives[2].name, "Yerel Disk (" + disk + ")");

  // The root is not added on its own: if it isn't in the list passed in, it isn't in the result.
  EXPECT_TRUE(reachable_mounts({gone}, platform).empty());
}

}  // namespace
}  // namespace mirval

// Where the hotkeys' captures go and what they are called: the pictures
// folder of user-dirs.dirs, and a name of the variant, date and time that
// no file has yet.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "machine/files/capture.h"
#include "machine/host/pictures.h"

namespace velmic {
namespace {

// Each text is read as a whole user-dirs.dirs for the home /home/u. An empty folder means none
// could be taken: the key is missing, its value has no quotes, or the path is relative.
TEST(Pictures, TheFolderUserDirsNames) {
  struct Case {
    const char* text;
    const char* folder;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Pictures\"\n", "/home/u/Pictures"},
      {"# a comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/u/Bilder"},
      {"XDG_PICTURES_DIR=\"/srv/photos\"", "/srv/photos"},
      {"  XDG_PICTURES_DIR=\"$HOME/a b\"\r\n", "/home/u/a b"},
      {"XDG_PICTURES_DIR=\"$HOME/one\"\nXDG_PICTURES_DIR=\"$HOME/two\"\n", "/home/u/two"},  // the last wins
      {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
      {"XDG_PICTURES_DIR=\"relative/path\"\n", ""},
      {"XDG_PICTURES_DIR=$HOME/unquoted\n", ""},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pictures_dir_of(c.text, "/home/u"), c.folder) << c.text;
}

TEST(Pictures, NamesAreTheVariantsDateAndTimeAndNeverOneTaken) {
  std::set<std::string> taken;
  // It looks in the set by reference, so filling `taken` further down changes what the same
  // callback answers.
  const auto is_taken = [&](const std::string& path) { return taken.count(path) != 0; };
  EXPECT_EQ(capture_file_name("/p", "velmic-a", "2027-01-03-075912", "png", is_taken),
            "/p/velmic-a-2027-01-03-075912.png");
  // The folder's own closing slash is not doubled, and an empty folder below gives a bare name,
  // since a slash in front would point at the root.
  EXPECT_EQ(capture_file_name("/p/", "velmic-b", "2027-01-03-075912", "gif", is_taken),
            "/p/velmic-b-2027-01-03-075912.gif");
  EXPECT_EQ(capture_file_name("", "velmic-a", "2027-01-03-075912", "png", is_taken), "velmic-a-2027-01-03-075912.png");
  // With the plain name and "-2" taken, the search goes on to "-3". The gif of the same second
  // stays free, because the whole path with its extension is compared.
  taken = {"/p/velmic-a-2027-01-03-075912.png", "/p/velmic-a-2027-01-03-075912-2.png"};
  EXPECT_EQ(capture_file_name("/p", "velmic-a", "2027-01-03-075912", "png", is_taken),
            "/p/velmic-a-2027-01-03-075912-3.png");
  EXPECT_EQ(capture_file_name("/p", "velmic-a", "2027-01-03-075912", "gif", is_taken),
            "/p/velmic-a-2027-01-03-075912.gif");
  // The clock decides the digits, so only their form can be checked.
  EXPECT_TRUE(std::regex_match(local_time_stamp(), std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}-[0-9]{6}")));
}

}  // namespace
}  // namespace velmic

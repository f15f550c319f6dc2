/*
 * Holds a small game's script and message table as text and writes them out as plain files. The
 * script refers to messages by number and to files by name, so a change on one side needs the same
 * change on the other.
 */
#include "tests/support/runner/fixture_game.h"

#include "tests/support/runner/mkpack.h"

#include <string>

namespace test_support {

void write_fixture_game(const std::filesystem::path& base) {
  // @1 counts the passes through the loop; @2 is set once "on" is chosen.
  const std::string script =
      "|_start:\r\n"
      "resumesave()\r\n"
      "resumeload()\r\n"
      "loadtextf(\"msg.txt\")\r\n"
      "locatef(0, 40, 440)\r\n"
      "setmessagelength(0, 24)\r\n"
      "transfill(1, 39, 431, 722, 136, RGB(-48, -48, -48))\r\n"
      "paint()\r\n"
      "settextspeedf(0, 10)\r\n"
      "printtextf(1)\r\n"
      "settextspeedf(0, 0)\r\n"
      "settextwaitpos(1, 700, 560)\r\n"
      "|_again:\r\n"
      "@1 = @1 + 1\r\n"
      "printtextf(2)\r\n"
      "wait(100)\r\n"
      "selectex {\r\n"
      "  printtextf(0, 3, \"_again\", \"script.txt\")\r\n"
      "  printtextf(0, 4, \"_on\", \"script.txt\")\r\n"
      "}\r\n"
      "|_on:\r\n"
      "@2 = 1\r\n"
      "wait(1000000)\r\n";
  // The leading numbers are those the script prints: 1 and 2 alone, 3 and 4 as the second argument
  // of the selection entries.
  const std::string messages =
      "1 \"first\\m\"\r\n"
      "2 \"pass \\\\@1\\m\"\r\n"
      "3 \"again\"\r\n"
      "4 \"on\"\r\n";
  // The script names both files itself, in loadtextf and in the selection's jump targets.
  write_unpack_folder(base, {{"script.txt", script}, {"msg.txt", messages}});
}

}  // namespace test_support

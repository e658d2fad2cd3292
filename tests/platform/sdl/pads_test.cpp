// The pad mappings file as the SDL backend reads it: the lines of this platform, found by the pad
// they name, in the file's order, whatever the line endings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/pads.h"

namespace {

using platform::sdl::indexPadMappings;
using platform::sdl::padMappingLines;

// A pad's GUID as SDL writes it: bus 03, name check sum 1234, vendor 045e, product 028e, version
// 0114.
constexpr const char* PAD =
    "03003412"
    "5e040000"
    "8e020000"
    "14010000";

std::string line(const std::string& guid, const std::string& name, const char* platform) {
  return guid + "," + name + ",a:b0,b:b1," + (platform != nullptr ? "platform:" : "") +
         (platform != nullptr ? std::string(platform) + "," : "");
}

struct MappingCase {
  const char* name;
  std::string text;
  std::vector<std::string> lines;  // handed over for PAD, in order
};

void PrintTo(const MappingCase& c, std::ostream* out) {
  *out << c.name;
}

class PadMappingLines : public ::testing::TestWithParam<MappingCase> {};

TEST_P(PadMappingLines, ForThePadInTheFilesOrder) {
  const MappingCase& c = GetParam();
  const platform::sdl::PadMappings mappings = indexPadMappings(c.text, "Linux");
  EXPECT_EQ(padMappingLines(mappings, PAD), c.lines);
}

const std::string EXACT = "030034125e0400008e02000014010000";
// As the community's list names pads: without the name's check sum.
const std::string LISTED = "030000005e0400008e02000014010000";
const std::string OTHER_VERSION = "030000005e0400008e02000000000000";

INSTANTIATE_TEST_SUITE_P(
    Files, PadMappingLines,
    ::testing::Values(
        MappingCase{"Empty", "", {}},
        MappingCase{"ThisPadOnLinux",
                    "# Game controller mappings\n" + line(LISTED, "Pad", "Linux") + "\n",
                    {line(LISTED, "Pad", "Linux")}},
        // SDL matches without the check sum, and falls back on a match without the version: both
        // are handed over, and SDL chooses.
        MappingCase{"EveryLineThatMayMatch",
                    line(EXACT, "A", "Linux") + "\n" + line(OTHER_VERSION, "B", "Linux") + "\n" +
                        line("030000005e040000ff02000014010000", "Other pad", "Linux") + "\n",
                    {line(EXACT, "A", "Linux"), line(OTHER_VERSION, "B", "Linux")}},
        MappingCase{"CaseOfTheGuidAndThePlatform",
                    line("030000005E0400008E02000014010000", "Pad", "LINUX") + "\n",
                    {line("030000005E0400008E02000014010000", "Pad", "LINUX")}},
        // As SDL reads a file: a line for another platform, or for none, is left out.
        MappingCase{"OtherPlatformsAndNone",
                    line(LISTED, "W", "Windows") + "\n" + line(LISTED, "N", nullptr) + "\n" +
                        line(LISTED, "Linuxish", "Linux2") + "\n" + LISTED +
                        ",No comma after,platform:Linux\n",
                    {}},
        MappingCase{
            "OldMacAndWindowsLineEnds",
            line(LISTED, "1", "Linux") + "\r" + line(LISTED, "2", "Linux") + "\r\n\r\n" +
                line(LISTED, "3", "Linux"),
            {line(LISTED, "1", "Linux"), line(LISTED, "2", "Linux"), line(LISTED, "3", "Linux")}},
        MappingCase{"NoGuid",
                    "xinput,XInput,a:b0,platform:Linux,\n0300,Short,a:b0,platform:Linux,\n"
                    "zz0000005e0400008e02000014010000,Not hex,a:b0,platform:Linux,\n",
                    {}}),
    [](const ::testing::TestParamInfo<MappingCase>& param) {
      return std::string(param.param.name);
    });

// A file that names one pad a thousand times hands SDL the last lines only: a later line for a pad
// replaces an earlier one.
TEST(PadMappings, ThePadsLastLinesOnly) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += line(LISTED, "Pad " + std::to_string(i), "Linux") + "\n";
  const std::vector<std::string> lines = padMappingLines(indexPadMappings(text, "Linux"), PAD);
  ASSERT_EQ(lines.size(), platform::sdl::PAD_MAPPING_LINES_PER_PAD);
  EXPECT_EQ(lines.front(),
            line(LISTED, "Pad " + std::to_string(1000 - platform::sdl::PAD_MAPPING_LINES_PER_PAD),
                 "Linux"));
  EXPECT_EQ(lines.back(), line(LISTED, "Pad 999", "Linux"));
}

}  // namespace

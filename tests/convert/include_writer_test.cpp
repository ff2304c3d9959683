// The include file writer on a real include channel: the bytes of the header, the object
// lines and the summary block as they reach the file.
#include "convert/include_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "services/files/channels.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

class IncludeWriting : public ChannelTest {
 protected:
  void SetUp() override {
    ChannelTest::SetUp();
    openChannel(name("OUT.INC"), kIncludeChannel, ChannelMode::Write);
  }

  // The file's bytes once everything written has been closed.
  std::string written() {
    closeAll();
    return contents("OUT.INC");
  }
};

struct ObjectCase {
  AtomRecord atom;
  int slot;
  std::string_view line;  // before its CR LF
};
const ObjectCase kObjectCases[] = {
    {{1.5F, -2.25F, 0, 1.7F, 6},
     1,
     "object { sphere {<    1.500    -2.250     0.000>   1.7000} texture { molo1 }} "},
    {{0, 0, 0, 0, 0},
     0,
     "object { sphere {<    0.000     0.000     0.000>   0.0000} texture { molo0 }} "},
    // Slot 10's texture text is "10", of which the one-character field shows the "1".
    {{-0.0005F, 12345.678F, -9999.5F, 1000, 7},
     10,
     "object { sphere {<   -0.001 12345.678 -9999.500> %1000.0000} texture { molo1 }} "},
    {{-12.345F, 123456.7F, -0.25F, 0.17F, 8},
     2,
     "object { sphere {<  -12.345 %123456.703    -0.250>   0.1700} texture { molo2 }} "},
    // The same slot again.
    {{1, 2, 3, 0.5F, 6},
     1,
     "object { sphere {<    1.000     2.000     3.000>   0.5000} texture { molo1 }} "},
};

// Lines laid out with a placeholder texture character, which then gets its slot's, and
// written all at once, as the conversion's stages do.
TEST_F(IncludeWriting, ObjectLinesFillTheSphereTemplate) {
  ObjectLayout layout;
  std::string expected;
  std::string lines;
  for (const ObjectCase& c : kObjectCases) {
    Text line;
    layObjectLine(layout, c.atom, textSink(line));
    line[line.size() - kTextureFromLineEnd] = textureCharacter(c.slot);
    lines += line;
    expected += std::string(c.line) + "\r\n";
  }
  std::size_t taken = 0;
  writeObjectLines(lines, taken);
  EXPECT_EQ(taken, lines.size());
  EXPECT_EQ(written(), expected);
}

TEST(TextureCharacter, IsTheFirstCharacterOfEverySlotsTextureText) {
  for (int slot = 0; slot <= kMaxTypeSlot; ++slot) {
    ASSERT_EQ(textureCharacter(slot), textureText(slot)[0]) << slot;
  }
}

TEST_F(IncludeWriting, HeaderAndSummaryBlock) {
  writeHeader("Mol");
  AtomTypeTable table;
  Extents extents;
  for (const float type : {6.0F, 8.0F, 6.0F, 0.0F}) classifyType(table, type);
  // The radius minimum of 0 stands for none yet, so the first radius becomes it.
  widenExtents(extents, -1.5F, 2.25F, 0, 1.2F);
  widenExtents(extents, 12.25F, -3, 0.5F, 1.8F);
  IncludeWriter writer;
  writeSummary(writer, table, extents);
  EXPECT_EQ(written(),
            "// Input FIle: MOL.DAT\r\n"
            "\r\n"
            "\r\n"
            "//\r\n"
            "// texture molo1  =   2 atoms\r\n"
            "// texture molo2  =   1 atoms\r\n"
            "//\r\n"
            "//   Xmin   =   -1.5000     Xmax =   12.2500\r\n"
            "//   Ymin   =   -3.0000     Ymax =    2.2500\r\n"
            "//   Zmin   =    0.0000     Zmax =    0.5000\r\n"
            "//\r\n"
            "//  Radius  =    1.2000 to    1.8000\r\n"
            "//\r\n");
}

}  // namespace
}  // namespace sg::test

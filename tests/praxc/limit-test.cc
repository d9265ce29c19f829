// praxc under an address-space limit, as build farms and containers set
// one: a unit must not fail for room reserved ahead of need.  Not run
// under AddressSanitizer, whose shadow memory needs far more address space
// than any such limit.
#include "praxc-fixture.h"

#include <string>

namespace
{

// 100,000 lines of expansions make the macro maps and the locations of
// their tokens outgrow their first blocks several times: the unit needs
// some 40 MiB of address space, where arrays reserving large pages far
// ahead of need took some 100 MiB.  Under a 64 MiB limit it passes whole.
TEST_F (PraxcTest, UnitWithLargeArraysPassesUnderAnAddressSpaceLimit)
{
  const int lines = 100000;
  std::string text = "#define F(x) [x]\n#define G(x) F(x) F(x)\n";
  std::string expected = "\n\n";
  for (int i = 0; i < lines; i++)
    {
      std::string n = std::to_string (i);
      text += "G(" + n + ") int v" + n + ";\n";
      expected += "[" + n + "] [" + n + "] int v" + n + ";\n";
    }
  write_file ("m.c", text);
  address_space_limit = 64ul << 20;
  praxc_result r = praxc ({"-E", "-P", "m.c"});
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.out, expected);
}

} // namespace

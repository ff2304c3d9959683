#include "services/numbers/power_table.h"

namespace sg {

// Each entry is the number with a 64-bit significand (top bit set) nearest to the exact
// power of ten, ties to even; none is a tie. 10^1 … 10^27 are exact (5^27 < 2^63). The
// values were computed with exact rational arithmetic by make_power_table.py beside this
// file (10^k: the top 64 bits of the integer, rounded on the rest; 10^-k: the quotient
// 2^s / 10^k for the s that gives 64 bits, rounded on the remainder), and the unit tests
// re-derive every entry with their own big-integer check.
// The entries as make_power_table.py prints them, one a line.
// clang-format off
const std::array<PowerEntry, 38> kPowersOfTen{{
    PowerEntry{1, 0xA000000000000000u, -60},
    PowerEntry{2, 0xC800000000000000u, -57},
    PowerEntry{3, 0xFA00000000000000u, -54},
    PowerEntry{4, 0x9C40000000000000u, -50},
    PowerEntry{5, 0xC350000000000000u, -47},
    PowerEntry{6, 0xF424000000000000u, -44},
    PowerEntry{7, 0x9896800000000000u, -40},
    PowerEntry{8, 0xBEBC200000000000u, -37},
    PowerEntry{16, 0x8E1BC9BF04000000u, -10},
    PowerEntry{24, 0xD3C21BCECCEDA100u, 16},
    PowerEntry{32, 0x9DC5ADA82B70B59Eu, 43},
    PowerEntry{40, 0xEB194F8E1AE525FDu, 69},
    PowerEntry{48, 0xAF298D050E4395D7u, 96},
    PowerEntry{56, 0x82818F1281ED44A0u, 123},
    PowerEntry{64, 0xC2781F49FFCFA6D5u, 149},
    PowerEntry{128, 0x93BA47C980E98CE0u, 362},
    PowerEntry{192, 0xE070F78D3927556Bu, 574},
    PowerEntry{256, 0xAA7EEBFB9DF9DE8Eu, 787},
    PowerEntry{320, 0x81842F29F2CCE376u, 1000},
    PowerEntry{-1, 0xCCCCCCCCCCCCCCCDu, -67},
    PowerEntry{-2, 0xA3D70A3D70A3D70Au, -70},
    PowerEntry{-3, 0x83126E978D4FDF3Bu, -73},
    PowerEntry{-4, 0xD1B71758E219652Cu, -77},
    PowerEntry{-5, 0xA7C5AC471B478423u, -80},
    PowerEntry{-6, 0x8637BD05AF6C69B6u, -83},
    PowerEntry{-7, 0xD6BF94D5E57A42BCu, -87},
    PowerEntry{-8, 0xABCC77118461CEFDu, -90},
    PowerEntry{-16, 0xE69594BEC44DE15Bu, -117},
    PowerEntry{-24, 0x9ABE14CD44753B53u, -143},
    PowerEntry{-32, 0xCFB11EAD453994BAu, -170},
    PowerEntry{-40, 0x8B61313BBABCE2C6u, -196},
    PowerEntry{-48, 0xBB127C53B17EC159u, -223},
    PowerEntry{-56, 0xFB158592BE068D2Fu, -250},
    PowerEntry{-64, 0xA87FEA27A539E9A5u, -276},
    PowerEntry{-128, 0xDDD0467C64BCE4A1u, -489},
    PowerEntry{-192, 0x91FF83775423CC06u, -701},
    PowerEntry{-256, 0xC0314325637A193Au, -914},
    PowerEntry{-320, 0xFD00B897478238D1u, -1127},
}};
// clang-format on

}  // namespace sg

// What LeakSanitizer passes over in a program that reads with Open Babel: the library's own
// allocations (its reading of formats without bonds, XYZ, leaks the bond table it builds in
// OBMol::ConnectTheDots) and those of its format plug-ins, which it loads at run time from
// its plug-in directory (/usr/lib/<arch>/openbabel/<version>/*.so; the MOL2 reader leaks on
// a file it stops reading), and libxml2's, whose strings the XML readers (CML, MRV, CDXML)
// take and do not free. Every leak of this program's own is still reported. A program
// built with LeakSanitizer returns it from __lsan_default_suppressions.
#pragma once

namespace sg {

inline constexpr const char* kOpenBabelLeaks =
    "leak:libopenbabel.so\n"
    "leak:lib/*/openbabel/*.so\n"
    "leak:libxml2.so\n";

}  // namespace sg

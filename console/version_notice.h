// What every program prints after its name and version for --version: the copyright, the
// licence and the warranty, as GNU programs do. Literals, so that each program's text stays
// one constant.
#pragma once

#define LPDA_COPYRIGHT_NOTICE                       \
    "Copyright (C) 2026 the lpdacalc developers.\n" \
    "License GPLv2+: GNU GPL version 2 or later\n"  \
    "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"

#define LPDA_WARRANTY_NOTICE                                               \
    "This is free software: you are free to change and redistribute it.\n" \
    "There is NO WARRANTY, to the extent permitted by law.\n"

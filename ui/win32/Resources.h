#pragma once

// The identifiers of the program's resources, shared by its resource script and its code.
#define ORVANE_ICON 1
#define ORVANE_CARTRIDGE_BITMAP 2

// SPDX-License-Identifier: MIT
// Resource identifiers shared by the program's resource script and its code (plain defines: the
// resource compiler reads this file too).
#pragma once

// The application icon. A program that carries none (a test) shows the system's default icon.
#define VONDREL_ICON_RESOURCE 1

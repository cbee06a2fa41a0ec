#pragma once

// What the launcher (main.cpp, on the C library alone) hands to the command-line
// program (CommandLineProgram.cpp, on Qt Core and qpdf) it starts in its place.

// The launcher's version text, in the environment of the program it starts: the
// program runs only for a launcher of its own build.
inline constexpr char folioweaveLauncherVersionVariable[] = "FOLIOWEAVE_LAUNCHER_VERSION";

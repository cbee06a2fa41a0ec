#pragma once

// What the launcher (main.cpp, on the C library alone) calls in the command-line
// module (CommandLineModule.cpp, on Qt Core and qpdf). Plain C, so that the
// launcher needs no C++ library either.

extern "C" {

// The build's version text; the launcher runs only a module of its own version.
using FolioweaveModuleVersionFunction = const char* (*)();
inline constexpr char folioweaveModuleVersionSymbol[] = "folioweave_command_line_version";

// Runs the program with the launcher's arguments and returns its exit status.
using FolioweaveModuleMainFunction = int (*)(int argc, char** argv);
inline constexpr char folioweaveModuleMainSymbol[] = "folioweave_command_line_main";
}

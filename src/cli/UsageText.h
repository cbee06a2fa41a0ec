#pragma once

// The text of "folioweave -h" and "--help", plain bytes (ASCII), so that the launcher
// can answer them before it loads the core.

inline constexpr char commandLineUsageText[] =
    "Usage: folioweave [FILE OPTIONS]\n"
    "  folioweave                          open the window\n"
    "  folioweave -s FILE                  open the window with FILE in the split list\n"
    "  folioweave -m FILE...               open the window with the files in the merge list\n"
    "  folioweave -qs FILE                 split FILE into one-page files beside it, without the window\n"
    "  folioweave -qm FILE... -o OUTPUT    merge the files into OUTPUT, without the window\n"
    "  folioweave split|mix|merge ...      run a job with its options, without the window;\n"
    "                                      see folioweave split --help, mix --help, merge --help\n"
    "  folioweave -h, --help               show this help\n"
    "  folioweave --version                show the version\n"
    "Exit status: 0 done, 1 the job refused or failed, 2 invalid parameters or missing file.";

/*
 * Builds the help texts of split, mix and merge as plain strings; printing them is left to the
 * caller. Each function joins its own usage and options to the shared block from commonHelp(),
 * which comes last. The option names and the rules told here are enforced by the parsers in
 * SubcommandOptions.cpp, so a change to one side needs the same change on the other.
 */
#include "cli/SubcommandHelp.h"

namespace {

// The options every subcommand takes; merge explains --password-file itself.
QString commonHelp(bool withPasswordFile = true)
{
    // Left out for merge, where the meaning of this option depends on its place among the files,
    // which this short text would not tell.
    const QString passwordFile =
        QStringLiteral("  --password-file PATH     the password of a protected input: the first line of\n"
                       "                           PATH ('-': standard input)\n");
    // The brackets around the choice are needed: + binds tighter than ?:, so without them the
    // common text would belong to the second branch alone and vanish whenever the password lines
    // are wanted. The last line has no line break, so the caller has to add one when printing.
    return (withPasswordFile ? passwordFile : QString())
           + QStringLiteral("  --encrypt-password-file PATH\n"
                            "                           lock the outputs with the password on the first line of\n"
                            "                           PATH, instead of the stored one, for this run only\n"
                            "  --watermark PICTURE --at X,Y\n"
                            "                           draw PICTURE on every page, X,Y points from the top-left\n"
                            "                           corner, instead of the stored watermark, for this run only\n"
                            "  --progress[=WHEN]        show the progress on standard error: auto (the default\n"
                            "                           WHEN: only on a terminal), always or never\n"
                            "  --json                   at the end, print {\"outputs\": [{\"path\": ..., \"pages\": N}, ...]}\n"
                            "                           on standard output: every file written, in order\n"
                            "  --help                   show this help\n"
                            "  --                       what follows are files, even when it starts with '-'\n"
                            "Counts and pages are whole numbers from 1. A password is never taken on the\n"
                            "command line.\n"
                            "Every output is stamped and dated, and locked and watermarked as set in the window\n"
                            "unless overridden here. Existing files of the same name are replaced.\n"
                            "Exit status: 0 done, 1 the job refused or failed, 2 invalid parameters or missing file.");
}

}  // namespace

// The four rules exclude one another, and --from is refused unless --groups or --every is given.
// The sample "1-4,6;5,6;12" describes three files: pages 1 to 4 and 6, then 5 and 6, then 12. With
// --every 3 --from 2 the groups are 2-4, 5-7 and so on, which takes pages 4, 7 and on. A page
// count of 120 has three digits, so the numbers start at 001.
QString splitHelp()
{
    return QStringLiteral("Usage: folioweave split [RULE] [OPTION]... FILE\n"
                          "Split FILE into numbered files by one rule, without the window.\n"
                          "Rules (without one: one page per file):\n"
                          "  --pages-per-file N       files of N pages each\n"
                          "  --ranges TEXT            one file per group: groups separated by ';', pages and\n"
                          "                           ranges by ',', like \"1-4,6;5,6;12\"\n"
                          "  --groups N [--from S]    every group of N pages, from page S on (default 1)\n"
                          "  --every N [--from S]     only the N-th page of each group of N, from page S on\n"
                          "Options:\n"
                          "  --into DIR               write into DIR (default: the folder of FILE)\n"
                          "  --name BASE              name the files BASE and a running number padded to the\n"
                          "                           digits of the page count, BASE01.pdf, ... (default: the\n"
                          "                           name of FILE without \".pdf\", then \"_\")\n")
           + commonHelp();
}

// As described here, with the default groups of 3, an A of six pages and a B of three give two
// outputs: A 1-3 with B 1-3, then A 4-6 with B 1-3 again. A and B are told apart by their order on
// the command line, and the parser accepts exactly two files.
QString mixHelp()
{
    return QStringLiteral("Usage: folioweave mix [OPTION]... A B\n"
                          "Interleave two files without the window: each output holds a group of pages of A\n"
                          "followed by a group of B, which starts again at its first page when it runs out.\n"
                          "  --a-groups N             take whole groups of N pages of A (default 3)\n"
                          "  --a-every N              take only the N-th page of each group of N pages of A\n"
                          "  --a-from S               start at page S of A (default 1)\n"
                          "  --b-groups N, --b-every N, --b-from S\n"
                          "                           the same for B (default: groups of 3 from page 1)\n"
                          "  --a-password-file PATH, --b-password-file PATH\n"
                          "                           the password of A or of B alone\n"
                          "  --into DIR               write into DIR (default: the folder of A)\n"
                          "  --name BASE              name the files BASE and a running number padded to the\n"
                          "                           digits of A's page count (default: the name of A\n"
                          "                           without \".pdf\", then \"_\")\n")
           + commonHelp();
}

// Place matters here, unlike in the other two texts: --pages and a later --password-file belong to
// the file just before them. In "merge --password-file p a.pdf b.pdf --password-file q -o
// out.pdf", p is for every protected input and q for b.pdf alone.
QString mergeHelp()
{
    return QStringLiteral("Usage: folioweave merge FILE [--pages SEL] FILE [--pages SEL]... -o OUTPUT [OPTION]...\n"
                          "Join the files, in the given order, into OUTPUT without the window; the bookmarks of\n"
                          "each file go under an entry named after it.\n"
                          "  --pages SEL              after a FILE: only these pages of it, in this order, like\n"
                          "                           1-3,7 (default: every page)\n"
                          "  -o, --output OUTPUT      the file to write\n"
                          "  --password-file PATH     before the files: for every protected input; after a\n"
                          "                           FILE: the password of that file alone ('-': standard\n"
                          "                           input)\n")
           + commonHelp(false);
}

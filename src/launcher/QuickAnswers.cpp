/*
 * Matches the first argument against a few fixed forms with C string functions alone and prints
 * any answer straight to standard output. Every argument is scanned for non-ASCII bytes before the
 * first is compared, so a refusal never follows printed text. When nothing matches, the exit code
 * is left untouched and the caller carries on.
 */
#include "launcher/QuickAnswers.h"

#include "FolioweaveBuild.h"
#include "cli/UsageText.h"

#include <cstdio>
#include <cstring>

namespace {

bool isPlainAscii(const char* text)
{
    for (; *text; ++text)
        if (static_cast<unsigned char>(*text) > 0x7f)
            return false;
    return true;
}

// White space and control characters, as the core trims "/remove" (ASCII only here).
bool isBlank(char c)
{
    return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f;
}

// Trims by moving two pointers, so argv itself stays unchanged for the program started later. "
// /remove " matches; "/Remove" and "/remove x" do not.
bool isRemove(const char* text)
{
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && isBlank(*begin))
        ++begin;
    while (end > begin && isBlank(end[-1]))
        --end;
    static constexpr char remove[] = "/remove";
    // sizeof counts the closing null, so the length wanted is 8 - 1 = 7.
    return static_cast<size_t>(end - begin) == sizeof remove - 1 && std::memcmp(begin, remove, sizeof remove - 1) == 0;
}

// A console line, as the core writes one (text, new line, flushed).
void showLine(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

bool answerBeforeCore(int argc, char** argv, int* exitCode)
{
    if (argc < 2)
        return false;
    for (int i = 1; i < argc; ++i)
        if (!isPlainAscii(argv[i]))
            return false;
    const char* first = argv[1];
    if (isRemove(first)) {
        *exitCode = 0;
        return true;
    }
    if (std::strcmp(first, "-h") == 0 || std::strcmp(first, "--help") == 0) {
        showLine(commandLineUsageText);
        *exitCode = 0;
        return true;
    }
    if (std::strcmp(first, "--version") == 0) {
        showLine("Folioweave " FOLIOWEAVE_VERSION_TEXT);
        *exitCode = 0;
        return true;
    }
    return false;
}

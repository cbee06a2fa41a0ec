#pragma once

// Runs tests/tools/job_probe (one inspection, merge or split) in a process of its
// own under memory, CPU and file-size ceilings, so that a crash, a runaway
// allocation or a hang of the job shows up as a failed expectation.

#include <QString>
#include <QStringList>

#include <string>

// The build runs under AddressSanitizer: several times slower, and the probe sets
// no address-space ceiling (the sanitizer reserves terabytes of address space).
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

struct ProbeCeilings {
    int memoryMb = 2048;   // address space of the whole process
    int cpuSeconds = 60;   // CPU time; past it the kernel ends the process (SIGXCPU)
    qint64 fileSize = -1;  // largest file it may write; -1: no ceiling
};

struct ProbeRun {
    bool finished = false;  // ended before the wall-clock budget
    bool crashed = false;   // ended by a signal (a crash, the CPU ceiling)
    int exitCode = -1;
    bool allocationFailed = false;  // an allocation ran into the memory ceiling
    int pages = -2;                 // the inspection's page count (-2: none printed)
    QString result;                 // "ok", "error: <text>", or empty when the job printed none
    QStringList messages;           // every message shown
    QString output;                 // everything it printed, for failure messages

    bool ok() const { return result == QLatin1String("ok"); }
    bool endedOnError() const { return result.startsWith(QLatin1String("error: ")); }
    QString error() const { return endedOnError() ? result.mid(7) : QString(); }
    // Finished normally, within the ceilings, with an outcome of the program's own.
    bool wellBehaved() const;
    std::string describe() const;
};

// `arguments` are the probe's options and action, e.g. {"merge", "pdfium", out, a, b}.
ProbeRun runJobProbe(const QStringList& arguments, const ProbeCeilings& ceilings = {});

// Every name in the folder, hidden files (the writer's temporary files) included, sorted.
QStringList allEntries(const QString& folder);

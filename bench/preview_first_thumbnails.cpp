// How soon the first thumbnails of a listed file are there: the time from asking
// for the first `count` pages of FILE (what a preview window shows first) until the
// renderer has drawn them all, starting its drawing program included, and the peak
// memory of the window's side and of the drawing program. Median of RUNS fresh
// renderers. Then every page is asked for, a screenful at a time as a
// scrolling view asks, and the peak memory after drawing them all shows that the
// cache keeps it bounded.
//   bench_preview_first_thumbnails FILE [COUNT] [RUNS]

#include "app/PageRenderer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPdfDocument>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [COUNT] [RUNS]\n", argv[0]);
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int count = argc > 2 ? std::atoi(argv[2]) : 24;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 5;
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        PageRenderer renderer;
        const PageSource source = PageSource::of(file, QString());
        int drawn = 0;
        QEventLoop loop;
        QObject::connect(&renderer, &PageRenderer::pageReady, &loop, [&](const QString&, int) {
            if (++drawn == count)
                loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QElapsedTimer clock;
        clock.start();
        for (int page = count; page >= 1; --page)  // newest first: page 1 is drawn first
            renderer.page(source, page);
        loop.exec();
        if (drawn < count) {
            std::fprintf(stderr, "only %d of %d pages drawn within a minute\n", drawn, count);
            return 1;
        }
        seconds.push_back(clock.nsecsElapsed() / 1e9);
    }
    std::sort(seconds.begin(), seconds.end());
    rusage usage{};
    rusage program{};
    getrusage(RUSAGE_SELF, &usage);
    getrusage(RUSAGE_CHILDREN, &program);  // the drawing programs ended with their renderers
    std::printf("first %d thumbnails of %s: %.3f s (median of %d), peak memory %.1f MB + drawing program %.1f MB\n", count,
                argv[1], seconds[seconds.size() / 2], runs, usage.ru_maxrss / 1024.0, program.ru_maxrss / 1024.0);

    QPdfDocument document;
    document.load(file);
    const int pageCount = document.pageCount();
    document.close();
    auto renderer = std::make_unique<PageRenderer>();
    const PageSource source = PageSource::of(file, QString());
    QElapsedTimer clock;
    clock.start();
    for (int first = 1; first <= pageCount; first += count) {
        const int last = std::min(pageCount, first + count - 1);
        int drawn = 0;
        QEventLoop loop;
        QObject::connect(renderer.get(), &PageRenderer::pageReady, &loop, [&](const QString&, int) {
            if (++drawn == last - first + 1)
                loop.quit();
        });
        for (int page = last; page >= first; --page)
            renderer->page(source, page);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const int pages = pageCount;
    const double allSeconds = clock.nsecsElapsed() / 1e9;
    renderer.reset();  // its drawing program ends and is counted
    getrusage(RUSAGE_SELF, &usage);
    getrusage(RUSAGE_CHILDREN, &program);
    std::printf("all %d thumbnails, a screenful at a time: %.2f s, peak memory %.1f MB + drawing program %.1f MB"
                " (cache bound %lld MB)\n",
                pages, allSeconds, usage.ru_maxrss / 1024.0, program.ru_maxrss / 1024.0,
                PageRenderer::CacheBytes / (1024 * 1024));
    std::fflush(stdout);
    std::printf("ratio first thumbnails / 1 s goal: %.2f\n", seconds[seconds.size() / 2]);
    return 0;
}

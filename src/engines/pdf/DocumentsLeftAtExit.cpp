#include "engines/pdf/DocumentsLeftAtExit.h"

#include <qpdf/QPDF.hh>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<bool> g_leaveAtExit{false};
std::mutex g_heldMutex;
int g_pagesHeld = 0;

std::vector<std::shared_ptr<QPDF>>& held()
{
    // Never destroyed: what it holds is given back by the end of the process. It
    // stays reachable, so a leak checker does not count it as lost.
    static auto* documents = new std::vector<std::shared_ptr<QPDF>>();
    return *documents;
}

}  // namespace

namespace DocumentsLeftAtExit {

void leaveDocumentsAtExit(bool leave)
{
    g_leaveAtExit.store(leave);
}

void release(std::shared_ptr<QPDF>&& document, int pages) noexcept
{
    std::shared_ptr<QPDF> mine = std::move(document);
    if (!mine || !g_leaveAtExit.load() || pages < kLeftPagesMin)
        return;  // freed here
    try {
        std::lock_guard<std::mutex> lock(g_heldMutex);
        if (g_pagesHeld + pages > kLeftPagesMax)
            return;
        held().push_back(std::move(mine));
        g_pagesHeld += pages;
    } catch (...) {
        // Not held: freed here.
    }
}

int documentsHeld()
{
    std::lock_guard<std::mutex> lock(g_heldMutex);
    return static_cast<int>(held().size());
}

void freeHeld()
{
    std::vector<std::shared_ptr<QPDF>> freed;  // let go of outside the lock
    std::lock_guard<std::mutex> lock(g_heldMutex);
    freed.swap(held());
    g_pagesHeld = 0;
}

}  // namespace DocumentsLeftAtExit

#pragma once

// Process-wide bookkeeping of the update checks' worker threads, so that none is still
// running (or still allocated) when the application object goes away, and no late
// answer is handed over while the application quits.

class UpdateFetchThread;

// True once the application has begun to quit (aboutToQuit or its destruction).
// Safe to call from any thread.
bool updateChecksStopping();

// True when the main thread must not start a check or take an answer: the application
// is quitting, being destroyed, or gone. Main thread only.
bool applicationShuttingDown();

// Kept by UpdateFetchThread's constructor and destructor (main thread).
void registerUpdateThread(UpdateFetchThread* thread);
void unregisterUpdateThread(UpdateFetchThread* thread);

// Worker threads whose objects still exist (running, or ended and not yet freed).
int liveUpdateThreadCount();

// Asks every worker to give up, waits up to waitMs in all for them to end, and frees
// those that have ended. True when none is left. Main thread only.
bool stopUpdateThreads(int waitMs);

// Connects the current application object's aboutToQuit and destruction to the stop
// above, once per application object. Main thread only.
void installUpdateShutdownHooks();

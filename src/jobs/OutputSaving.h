#pragma once

#include <QString>

class JobEngine;
class JobHost;
class OutputFinishing;

// Saves the engine's output under `path` and tells the host what was written.
void saveOutputAndTell(JobEngine& engine, JobHost& host, const QString& path, const OutputFinishing& finishing);

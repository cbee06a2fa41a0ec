#pragma once

// Finds and loads the picture reader module (see PictureDecoding.h) the first
// time a watermark picture is read. It is looked for beside the running program
// (the build tree) and then in the program's private library folder of the
// installed tree (<program folder>/../lib/folioweave). Once loaded it stays loaded
// for the life of the process.

#include "engines/PictureDecoding.h"

#include <QString>

// The reader; throws EOleException naming picturePath (the picture that was to
// be read) and the module when the module is missing, cannot be loaded, or was
// built for another interface version.
const picture::Reader& pictureReaderFor(const QString& picturePath);

// The file name of the module ("folioweave-picture-reader.so").
QString pictureReaderFileName();

// For tests: look for the module in this folder only (and load it afresh each
// time); an empty folder goes back to the usual search and the module loaded then.
void setPictureReaderFolderForTesting(const QString& folder);

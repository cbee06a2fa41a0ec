#pragma once

#include "base/PasswordTrouble.h"

#include <QString>

#include <exception>
#include <memory>

class QPDF;
class QPDFWriter;

// What every output receives: the stamp text, the two dates, and optionally the
// output password (both passwords, AES-256) and a watermark picture on every page.
struct ProtectionSettings {
    QString stampText;          // "<window caption> (<maker's host>)"; empty: defaultStampText("Folioweave")
    QString outputPdfPassword;  // empty: not encrypted
    QString watermarkPath;      // empty: no watermark
    QString watermarkX;         // whole number as text, converted for every page
    QString watermarkY;
    // A password is stored but could not be read back (keyring locked, key file gone,
    // settings file damaged...): jobs refuse to write rather than write outputs without
    // the protection asked for.
    PasswordTrouble outputPasswordTrouble = PasswordTrouble::None;
};

// The stamp text for this build: "Folioweave (<host>)".
QString defaultStampText(const QString& windowCaption);

// Finishing applied to a document while it is written. Usage by a writer:
//   std::exception_ptr failure = finishing.apply(doc);   // never half-applies
//   with a failure and locksOutputs(): rethrow it without writing anything;
//   else write the document, calling finishing.configureWriter(writer) only when
//   failure is null, then rethrow failure, if any.
class OutputFinishing {
public:
    explicit OutputFinishing(ProtectionSettings settings);
    ~OutputFinishing();

    const ProtectionSettings& settings() const { return settings_; }

    // Checks everything that can fail first (the picture, then the position, then
    // reading every page), then writes the stamp into /Producer and the current
    // local time into /CreationDate and /ModDate, and draws the picture on every
    // page. A document without pages loads no picture. On failure nothing of doc
    // is changed and the error (EOleException, EConvertError) is returned.
    std::exception_ptr apply(QPDF& doc) const;
    // Starts reading the watermark picture on a thread of its own, so that it is
    // ready when the first output is finished, its pages read meanwhile; apply()
    // waits for it. What goes wrong is told by apply(), which then reads the
    // picture again itself, so failures come as without this. For jobs that write.
    void readPictureAhead() const;
    // Sets the encryption of the write (both passwords, AES-256, every permission).
    void configureWriter(QPDFWriter& writer) const;
    // True when outputs get a password. A writer then writes nothing when apply()
    // fails: an output left without its finishing would be left unlocked. Without a
    // password the unfinished document is written and the error thrown on.
    bool locksOutputs() const { return !settings_.outputPdfPassword.isEmpty(); }

private:
    struct PictureCache;
    ProtectionSettings settings_;
    // The picture of the last apply(), reused while its file is unchanged (same
    // size and modification time), so a job writing many outputs decodes it once.
    std::shared_ptr<PictureCache> cache_;
};

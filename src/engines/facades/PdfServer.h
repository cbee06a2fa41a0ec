#pragma once

// The second page engine (any engine-selector text but "pdfium") and the means of
// finishing: a small document-server object model over qpdf. Failures raise
// EOleException with the server's text; a protected file opened without its
// password raises exactly "A password is required to open the PDF document".

#include <QString>
#include <memory>

class QPDF;
class OutputFinishing;
class PdfDocument;
class PdfPage;

enum PdfDocumentOpenMode {
    pdfModify = 0,  // the document can be changed and saved back
    pdfImport = 1,  // its pages can be added to another document
};

class PdfPage {
public:
    PdfPage();
    ~PdfPage();
    PdfPage(const PdfPage&);
    PdfPage& operator=(const PdfPage&);
    PdfDocument* Owner() const;

    struct Impl;
    std::shared_ptr<Impl> d;
};

class PdfPages {
public:
    explicit PdfPages(PdfDocument& owner)
        : owner_(owner)
    {}
    int Count() const;
    PdfPage Item(int index) const;  // from 0; EOleException when out of range
private:
    PdfDocument& owner_;
};

class PdfDocumentInformation {
public:
    explicit PdfDocumentInformation(PdfDocument& owner)
        : owner_(owner)
    {}
    void setProducer(const QString& text);
    void setCreationDate();      // the current local time
    void setModificationDate();  // the current local time
private:
    PdfDocument& owner_;
};

class PdfSecuritySettings {
public:
    explicit PdfSecuritySettings(PdfDocument& owner)
        : owner_(owner)
    {}
    void setUserPassword(const QString& password);
    void setOwnerPassword(const QString& password);

private:
    PdfDocument& owner_;
};

class PdfDocument {
public:
    PdfDocument();  // a new empty document
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int PageCount() const;
    PdfPages Pages();
    // Appends a page of a document opened with pdfImport.
    void AddPage(const PdfPage& page);
    PdfDocumentInformation Info();
    PdfSecuritySettings SecuritySettings();
    // Writes the document, replacing any file there, through a temporary file renamed
    // over the target. `finishing` as for TPdf::SaveAs.
    void Save(const QString& path, const OutputFinishing* finishing = nullptr);

    // Split and mix support, as TPdf::setCopyUsedResourcesOnly: pages added from this
    // document take along only the fonts and images their own content uses.
    void setCopyUsedResourcesOnly(bool on);
    // Split and mix support, as TPdf::ForgetPagesRead: between two outputs.
    void ForgetPagesRead();

    // Merge support, as TPdf::AddSourceOutline.
    void AddSourceOutline(PdfDocument& source, const QString& title);

    QPDF& qpdf() const;

    struct Impl;
    std::unique_ptr<Impl> d;
};

class PdfReaderClass {
public:
    std::shared_ptr<PdfDocument> Open(const QString& path, int openMode);
    std::shared_ptr<PdfDocument> Open(const QString& path, const QString& password, int openMode);
    // Documents opened after this with `on` read the pages of a large file as they
    // are needed (as TPdf::setPagesOnDemand).
    void setPagesOnDemand(bool on) { pagesOnDemand_ = on; }

private:
    bool pagesOnDemand_ = false;
};

class XImageClass {
public:
    // Loads the picture once; EOleException when it is missing or no usable picture.
    static std::shared_ptr<XImageClass> FromFile(const QString& path);
    ~XImageClass();

    struct Impl;
    std::unique_ptr<Impl> d;
};

class XGraphicsClass {
public:
    static std::shared_ptr<XGraphicsClass> FromPdfPage(const PdfPage& page);
    ~XGraphicsClass();
    // Draws the image with its top-left corner at (x, y) points from the top-left
    // corner of the page as a viewer shows it, at the image's own size.
    void DrawImage(XImageClass& image, double x, double y);

    struct Impl;
    std::unique_ptr<Impl> d;
};

// Creators, named like the server's class factories.
struct CoPdfReaderClass {
    static std::shared_ptr<PdfReaderClass> Create();
};
struct CoPdfDocument {
    static std::shared_ptr<PdfDocument> Create();
};

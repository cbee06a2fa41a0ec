/*
 * Creates the helpers for copying from a document when they are first asked for and keeps them for
 * later calls. They hold objects of the current reading, so documentReplaced must be called after
 * the document is read again, before they are used.
 */
#include "engines/pdf/DocumentCopyHelpers.h"
#include "engines/pdf/DictionaryEntry.h"

#include "engines/pdf/PageResourceTrimmer.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFAcroFormDocumentHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

DocumentCopyHelpers::DocumentCopyHelpers(const std::shared_ptr<QPDF>& document)
    : document_(document)
{}

DocumentCopyHelpers::~DocumentCopyHelpers()
{
    trimmer_.reset();  // before the helpers it may refer to
}

QPDFAcroFormDocumentHelper& DocumentCopyHelpers::forms()
{
    if (!forms_)
        forms_ = std::make_unique<QPDFAcroFormDocumentHelper>(*document_);
    return *forms_;
}

QPDFObjectHandle DocumentCopyHelpers::namedDestination(QPDFObjectHandle name)
{
    QPDFObjectHandle result = QPDFObjectHandle::newNull();
    try {
        if (name.isName()) {
            auto dests = document_->getRoot().getKey("/Dests");
            if (dests.isDictionary())
                result = dests.getKey(name.getName());
        } else if (name.isString()) {
            if (!destinationNamesRead_) {
                // Set before the lookup, so a missing or broken tree is not read again for every
                // name.
                destinationNamesRead_ = true;
                auto tree = dictionaryEntry(document_->getRoot().getKey("/Names"), "/Dests");
                // The false turns off qpdf's automatic repair, so a lookup does not alter the
                // document.
                if (tree.isDictionary())
                    destinationNames_ = std::make_unique<QPDFNameTreeObjectHelper>(tree, *document_, false);
            }
            QPDFObjectHandle found;
            if (destinationNames_ && destinationNames_->findObject(name.getUTF8Value(), found))
                result = found;
        }
    } catch (const std::exception&) {
        // A broken name tree: the name stands for nothing.
    }
    return result;
}

void DocumentCopyHelpers::setCopyUsedResourcesOnly(bool on, const std::set<QPDFObjGen>* shared)
{
    if (!on)
        trimmer_.reset();
    else if (!trimmer_)
        trimmer_ = std::make_unique<PageResourceTrimmer>(*document_, shared);
}

void DocumentCopyHelpers::documentReplaced(const std::set<QPDFObjGen>* shared)
{
    forms_.reset();
    destinationNames_.reset();
    // Without this, string names would find nothing after the tree helper is dropped.
    destinationNamesRead_ = false;
    preparedPages_.clear();  // the link marks were on objects of the old reading
    if (trimmer_)
        trimmer_ = std::make_unique<PageResourceTrimmer>(*document_, shared);
}

#include "engines/pdf/DocumentAttachments.h"

#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>
#include <qpdf/QPDFNameTreeObjectHelper.hh>

namespace {

constexpr int kMaxFiles = 10000;

// A file specification of the names, description and data of `spec`, the data
// copied into `output`; null when it has no embedded data.
QPDFObjectHandle rebuiltSpec(QPDF& output, QPDFObjectHandle spec, const std::string& name, bool renamed)
{
    if (!spec.isDictionary())
        return QPDFObjectHandle::newNull();
    auto files = spec.getKey("/EF");
    if (!files.isDictionary())
        return QPDFObjectHandle::newNull();
    QPDFObjectHandle data = files.getKey("/UF");
    if (!data.isStream())
        data = files.getKey("/F");
    if (!data.isStream())
        return QPDFObjectHandle::newNull();
    auto copy = QPDFObjectHandle::newDictionary();
    copy.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    for (const char* key : {"/F", "/UF", "/Desc"}) {
        auto text = spec.getKey(key);
        if (text.isString())
            copy.replaceKey(key, QPDFObjectHandle::newString(text.getStringValue()));
    }
    if (renamed || !copy.hasKey("/UF")) {
        copy.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
        copy.replaceKey("/F", QPDFObjectHandle::newUnicodeString(name));
    }
    auto relationship = spec.getKey("/AFRelationship");
    if (relationship.isName())
        copy.replaceKey("/AFRelationship", QPDFObjectHandle::newName(relationship.getName()));
    auto embedded = QPDFObjectHandle::newDictionary();
    embedded.replaceKey("/F", output.copyForeignObject(data));
    copy.replaceKey("/EF", embedded);
    return output.makeIndirectObject(copy);
}

}  // namespace

std::string OutputDocumentData::uniqueName(const std::string& name, const std::set<std::string>& taken)
{
    if (!taken.count(name))
        return name;
    const auto dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int number = 2;; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
        if (!taken.count(candidate))
            return candidate;
    }
}

void OutputDocumentData::copyEmbeddedFiles(QPDF& output, PdfSourceFile& source)
{
    auto tree = source.qpdf().getRoot().getKey("/Names").getKey("/EmbeddedFiles");
    if (!tree.isDictionary())
        return;
    QPDFEmbeddedFileDocumentHelper files(output);
    int count = 0;
    // Read without repairing: a damaged tree gives what can be read of it.
    QPDFNameTreeObjectHelper names(tree, source.qpdf(), false);
    try {
        for (auto item = names.begin(); item != names.end() && count < kMaxFiles; ++item, ++count) {
            try {
                const std::string original = item->first;  // the tree gives its keys in UTF-8
                const std::string name = uniqueName(original.empty() ? std::string("attachment") : original, names_);
                auto spec = rebuiltSpec(output, item->second, name, name != original);
                if (spec.isNull())
                    continue;
                names_.insert(name);
                files.replaceEmbeddedFile(name, QPDFFileSpecObjectHelper(spec));
            } catch (const std::exception&) {
                // This file cannot be read; the others still come along.
            }
        }
    } catch (const std::exception&) {
        // The rest of the tree cannot be read.
    }
}

void OutputDocumentData::sourceUsed(QPDF& output, PdfSourceFile& source)
{
    if (&source.qpdf() == &output || !sources_.insert(source.serial()).second)
        return;
    if (first_) {
        first_ = false;
        try {
            auto language = source.qpdf().getRoot().getKey("/Lang");
            if (language.isString() && !output.getRoot().getKey("/Lang").isString())
                output.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(language.getStringValue()));
        } catch (const std::exception&) {
        }
    }
    if (!namesTaken_) {
        namesTaken_ = true;
        // Names the output already has: not overwritten.
        try {
            for (const auto& [name, spec] : QPDFEmbeddedFileDocumentHelper(output).getEmbeddedFiles())
                names_.insert(name);
        } catch (const std::exception&) {
        }
    }
    copyEmbeddedFiles(output, source);
}

/*
 * Carries the embedded files and the language of source documents into an output. sourceUsed is
 * the entry point and acts once for each source: it takes the language from the first, collects
 * the names the output already uses, then has copyEmbeddedFiles flatten the source's name tree and
 * add a rebuilt entry for each file with readable data. The set of names lasts across sources, so
 * a later file gets a new name instead of replacing an earlier one.
 */
#include "engines/pdf/DocumentAttachments.h"
#include "engines/pdf/DictionaryEntry.h"

#include "engines/pdf/PdfSourceFile.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFEmbeddedFileDocumentHelper.hh>
#include <qpdf/QPDFFileSpecObjectHelper.hh>

#include <utility>
#include <vector>

namespace {

// Limits for one source's tree: reading stops at this many files, and nodes more than kMaxDepth
// levels below the root are passed over.
constexpr size_t kMaxFiles = 10000;
constexpr int kMaxDepth = 32;

// A new entry for an attached file, from the names, description and data of
// `fileEntry`, the data copied into `output`; null when it has no embedded data.
QPDFObjectHandle rebuiltFileEntry(QPDF& output, QPDFObjectHandle fileEntry, const std::string& name, bool renamed)
{
    if (!fileEntry.isDictionary())
        return QPDFObjectHandle::newNull();
    auto files = fileEntry.getKey("/EF");
    if (!files.isDictionary())
        return QPDFObjectHandle::newNull();
    // Either key may hold the data; /UF is preferred and /F is used when /UF is no stream.
    QPDFObjectHandle data = files.getKey("/UF");
    if (!data.isStream())
        data = files.getKey("/F");
    if (!data.isStream())
        return QPDFObjectHandle::newNull();
    auto copy = QPDFObjectHandle::newDictionary();
    copy.replaceKey("/Type", QPDFObjectHandle::newName("/Filespec"));
    for (const char* key : {"/F", "/UF", "/Desc"}) {
        auto text = fileEntry.getKey(key);
        // The string's bytes are taken over undecoded, so the text keeps its encoding.
        if (text.isString())
            copy.replaceKey(key, QPDFObjectHandle::newString(text.getStringValue()));
    }
    // Both names are replaced together, so that a renamed file does not show its old name in a
    // viewer that reads the other key.
    if (renamed || !copy.hasKey("/UF")) {
        copy.replaceKey("/UF", QPDFObjectHandle::newUnicodeString(name));
        copy.replaceKey("/F", QPDFObjectHandle::newUnicodeString(name));
    }
    auto relationship = fileEntry.getKey("/AFRelationship");
    if (relationship.isName())
        copy.replaceKey("/AFRelationship", QPDFObjectHandle::newName(relationship.getName()));
    auto embedded = QPDFObjectHandle::newDictionary();
    // copyForeignObject needs a stream of another document; sourceUsed ensures this by returning
    // early when the source is the output itself.
    embedded.replaceKey("/F", output.copyForeignObject(data));
    copy.replaceKey("/EF", embedded);
    return output.makeIndirectObject(copy);
}

// The entries of a name tree in the order they are stored. Walked here rather than
// with qpdf's tree reader, which stops at the first kid it cannot read: a kid seen
// before (a loop), one too deep or not a dictionary is passed over, and the rest
// of the tree is still read.
void readNameTree(QPDFObjectHandle node, std::vector<std::pair<std::string, QPDFObjectHandle>>& found, std::set<QPDFObjGen>& seen,
                  int depth)
{
    if (!node.isDictionary() || depth > kMaxDepth || found.size() >= kMaxFiles)
        return;
    // Only indirect nodes have an identity to remember; direct ones are bounded by the depth
    // limit.
    if (node.isIndirect() && !seen.insert(node.getObjGen()).second)
        return;
    auto names = node.getKey("/Names");
    if (names.isArray()) {
        const int count = names.getArrayNItems();
        // Keys and values alternate, so a last key without a value is ignored: of five items, the
        // pairs at 0 and 2 are read and item 4 is not.
        for (int i = 0; i + 1 < count && found.size() < kMaxFiles; i += 2) {
            auto key = names.getArrayItem(i);
            if (key.isString())
                found.emplace_back(key.getUTF8Value(), names.getArrayItem(i + 1));
        }
    }
    auto kids = node.getKey("/Kids");
    if (kids.isArray())
        for (int i = 0; i < kids.getArrayNItems() && found.size() < kMaxFiles; ++i)
            readNameTree(kids.getArrayItem(i), found, seen, depth + 1);
}

}  // namespace

std::string OutputDocumentData::uniqueName(const std::string& name, const std::set<std::string>& taken)
{
    if (!taken.count(name))
        return name;
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: a second ".profile" becomes ".profile (2)", while
    // "a.tar.gz" splits at its last dot into "a.tar (2).gz".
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
    auto tree = dictionaryEntry(source.qpdf().getRoot().getKey("/Names"), "/EmbeddedFiles");
    if (!tree.isDictionary())
        return;
    std::vector<std::pair<std::string, QPDFObjectHandle>> found;
    std::set<QPDFObjGen> seen;
    readNameTree(tree, found, seen, 0);
    QPDFEmbeddedFileDocumentHelper files(output);
    for (auto& [original, item] : found) {
        try {
            // An empty name becomes "attachment", which also counts as renamed, so the rebuilt
            // entry shows it.
            const std::string name = uniqueName(original.empty() ? std::string("attachment") : original, names_);
            auto fileEntry = rebuiltFileEntry(output, item, name, name != original);
            if (fileEntry.isNull())
                continue;
            // Taken only once the entry has data, so a file that is skipped uses up no name.
            // replaceEmbeddedFile overwrites an entry of the same name, which the unique name
            // prevents.
            names_.insert(name);
            files.replaceEmbeddedFile(name, QPDFFileSpecObjectHelper(fileEntry));
        } catch (const std::exception&) {
            // This file cannot be read; the others still come along.
        }
    }
}

void OutputDocumentData::sourceUsed(QPDF& output, PdfSourceFile& source)
{
    // The serial is recorded before any work, so a source that fails partway is not tried again on
    // its next page.
    if (&source.qpdf() == &output || !sources_.insert(source.serial()).second)
        return;
    if (first_) {
        first_ = false;
        try {
            auto language = source.qpdf().getRoot().getKey("/Lang");
            // A language the output already has wins over the source's.
            if (language.isString() && !output.getRoot().getKey("/Lang").isString())
                output.getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(language.getStringValue()));
        } catch (const std::exception&) {}
    }
    // Must come before copyEmbeddedFiles, which checks new names against this set and adds to it,
    // so one reading is enough.
    if (!namesTaken_) {
        namesTaken_ = true;
        // Names the output already has: not overwritten.
        try {
            for (const auto& [name, fileEntry] : QPDFEmbeddedFileDocumentHelper(output).getEmbeddedFiles())
                names_.insert(name);
        } catch (const std::exception&) {}
    }
    copyEmbeddedFiles(output, source);
}

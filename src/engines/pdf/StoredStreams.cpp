#include "engines/pdf/StoredStreams.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

void markStreamsWrittenAsStored(QPDF& built)
{
    for (QPDFObjectHandle& object : built.getAllObjects()) {
        // Metadata is written uncompressed and data changed through token filters
        // is always filtered: the writer treats both apart.
        if (!object.isStream() || !object.getFilterOnWrite() || object.isDataModified()
            || object.getDict().isDictionaryOfType("/Metadata"))
            continue;
        // Without a pipeline qpdf only answers whether it would filter the data.
        if (!object.pipeStreamData(nullptr, qpdf_ef_compress, qpdf_dl_none))
            object.setFilterOnWrite(false);
    }
}

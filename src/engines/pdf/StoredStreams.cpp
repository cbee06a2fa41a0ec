#include "engines/pdf/StoredStreams.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

void markStreamsWrittenAsStored(QPDF& built)
{
    for (QPDFObjectHandle& object : built.getAllObjects()) {
        // Data changed through token filters is always filtered, metadata written
        // uncompressed: the writer treats both apart.
        if (!object.isStream() || !object.getFilterOnWrite() || object.isDataModified())
            continue;
        QPDFObjectHandle dictionary = object.getDict();
        // Unfiltered data and Flate alone the writer reads once: most streams.
        QPDFObjectHandle filter = dictionary.getKey("/Filter");
        if (filter.isNull() || filter.isNameAndEquals("/FlateDecode") || filter.isNameAndEquals("/Fl")
            || dictionary.isDictionaryOfType("/Metadata"))
            continue;
        // Without a pipeline qpdf only answers whether it would filter the data.
        if (!object.pipeStreamData(nullptr, qpdf_ef_compress, qpdf_dl_none))
            object.setFilterOnWrite(false);
    }
}

#include "engines/pdf/OutputEncryption.h"

#include <qpdf/QPDFWriter.hh>

void encryptWithAes256(QPDFWriter& writer, const std::string& user, const std::string& owner)
{
    writer.setR6EncryptionParameters(user.c_str(), owner.c_str(),
                                     true,  // accessibility
                                     true,  // extract
                                     true,  // assemble
                                     true,  // annotate and fill forms
                                     true,  // fill forms
                                     true,  // modify other
                                     qpdf_r3p_full,
                                     true);  // encrypt metadata
}

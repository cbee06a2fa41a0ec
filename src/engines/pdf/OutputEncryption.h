#pragma once

#include <string>

class QPDFWriter;

// Every protected output is written with AES-256 (revision 6), every permission
// allowed, metadata encrypted too. `owner` is the password for full rights.
void encryptWithAes256(QPDFWriter& writer, const std::string& user, const std::string& owner);

/*
 * Checks the parts of an update check that need no network: the endpoint, the default limits, the
 * request built from them, and the reading of a reply's body. The options supply the address,
 * timeout and redirect limit that buildUpdateRequest puts into a QNetworkRequest. For the reply,
 * the Content-Type value decides how bytes become text, and a failed decoding leaves the caller's
 * string as it was.
 */
#include "FolioweaveBuild.h"
#include "update/UpdateRequest.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateEndpoint, IsTheWebHostsUpdateDocumentOverHttps)
{
    const QUrl endpoint = defaultUpdateEndpoint();
    EXPECT_EQ(endpoint.scheme(), "https");
    EXPECT_EQ(endpoint.host(), QStringLiteral(FOLIOWEAVE_WEB_HOST));
    EXPECT_EQ(endpoint.path(), "/updates/folioweave.json");
    // Comparing the whole text also rules out a port, user name or query that the separate checks
    // would miss.
    EXPECT_EQ(endpoint.toString(), QStringLiteral("https://" FOLIOWEAVE_WEB_HOST "/updates/folioweave.json"));
}

TEST(UpdateRequest, DefaultsAreTheProductsLimits)
{
    const UpdateCheckOptions options;
    EXPECT_EQ(options.endpoint, defaultUpdateEndpoint());
    EXPECT_EQ(options.connectTimeoutMs, 4000);
    EXPECT_EQ(options.responseTimeoutMs, 4000);
    EXPECT_EQ(options.maxRedirects, 5);
    EXPECT_EQ(options.maxBodyBytes, 64 * 1024);
    // With the defaults this means at least 8000 ms; a smaller total would cut off a check that is
    // still within both single limits.
    EXPECT_GE(options.totalTimeoutMs, options.connectTimeoutMs + options.responseTimeoutMs);
}

TEST(UpdateRequest, CarriesUserAgentTimeoutAndSafeRedirections)
{
    const UpdateCheckOptions options;
    const QNetworkRequest request = buildUpdateRequest(options, updateUserAgent("5.2.3.4"));
    EXPECT_EQ(request.url(), defaultUpdateEndpoint());
    EXPECT_EQ(request.header(QNetworkRequest::UserAgentHeader).toString(), "Folioweave/5.2.3.4");
    EXPECT_EQ(request.transferTimeout(), 4000);
    EXPECT_EQ(request.maximumRedirectsAllowed(), 5);
    // This policy lets Qt follow http to https but not https to http, so a check begun over https
    // stays there.
    EXPECT_EQ(request.attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::NoLessSafeRedirectPolicy));
    // Qt adds Accept-Encoding itself only when the request has none, and only then
    // decompresses the body.
    EXPECT_FALSE(request.hasRawHeader("Accept-Encoding"));
}

TEST(UpdateRequest, UserAgentIsProductSlashVersion)
{
    EXPECT_EQ(updateUserAgent("1.0.0.0"), "Folioweave/1.0.0.0");
}

TEST(ContentTypeCharset, FindsTheParameter)
{
    struct Case {
        const char* contentType;
        const char* charset;
    };
    // The result is in lower case, without quotes or surrounding blanks. The name must match as a
    // whole, so xcharset does not count.
    const Case cases[] = {
        {"application/json", ""},
        {"application/json; charset=utf-8", "utf-8"},
        {"application/json;charset=ISO-8859-1", "iso-8859-1"},
        {"application/json; CHARSET = \"Latin1\" ", "latin1"},
        {"text/plain; format=flowed; charset=windows-1252", "windows-1252"},
        {"text/plain; xcharset=utf-16", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentTypeCharset(c.contentType), QByteArray(c.charset)) << c.contentType;
}

TEST(DecodeUpdateBody, UsesTheDeclaredCharsetAndUtf8Otherwise)
{
    QString text;
    ASSERT_TRUE(decodeUpdateBody("caf\xc3\xa9", "application/json", text));
    EXPECT_EQ(text, QString::fromUtf8("caf\xc3\xa9"));
    // The same word as above, but here é is the single byte E9 and not the pair C3 A9.
    ASSERT_TRUE(decodeUpdateBody("caf\xe9", "application/json; charset=ISO-8859-1", text));
    EXPECT_EQ(text, QString::fromUtf8("caf\xc3\xa9"));
    ASSERT_TRUE(decodeUpdateBody("\xef\xbb\xbf{}", "application/json", text));
    EXPECT_EQ(text, "{}") << "a byte-order mark is not part of the text";
    // The length is given because the text contains zero bytes and would otherwise end after the
    // first brace. The four bytes are two UTF-16 units, one for each brace.
    ASSERT_TRUE(decodeUpdateBody(QByteArray("{\0}\0", 4), "application/json; charset=utf-16le", text));
    EXPECT_EQ(text, "{}");
}

TEST(DecodeUpdateBody, RefusesUnknownCharsetsAndInvalidBytes)
{
    QString text = "unchanged";
    // In UTF-8, E9 opens a three-byte sequence, which is cut short here.
    EXPECT_FALSE(decodeUpdateBody("caf\xe9", "application/json", text));
    EXPECT_FALSE(decodeUpdateBody("caf\xe9", "application/json; charset=utf-8", text));
    // The body is plain ASCII, yet an unknown charset is refused and not replaced by UTF-8.
    EXPECT_FALSE(decodeUpdateBody("{}", "application/json; charset=x-no-such-charset", text));
    EXPECT_EQ(text, "unchanged");
}

}  // namespace
